#include "db/stores/HousekeepingStore.h"

#include "db/DbContext.h"
#include "db/ado/Connection.h"
#include "db/ado/DatabaseAdmin.h"
#include "db/ado/Recordset.h"
#include "db/stores/HistoryStore.h"
#include "db/stores/StoreEvents.h"
#include "db/stores/StoryStore.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/UiServices.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace zeze {

namespace {

// Pending events are processed, and progress raised, on rows 1, 12, 23, ...
constexpr std::size_t kProgressEvery = 11;

constexpr qint64 kMegabyte = qint64(1024) * 1024;
constexpr qint64 kGigabyte = kMegabyte * 1024;

// The sizes are 16-bit; anything larger is reported as the largest value that
// fits, so a caller never sees a wrapped, negative or small figure.
qint16 clampedSize(qint64 value)
{
    if (value <= 0)
        return 0;
    return value > std::numeric_limits<qint16>::max() ? std::numeric_limits<qint16>::max() : qint16(value);
}

void setSizes(qint64 bytes, qint16& mb, qint16& gb)
{
    mb = clampedSize(bytes / kMegabyte);
    gb = clampedSize(bytes / kGigabyte);
}

// Clears the running flag however a run ends.
struct RunningFlag {
    explicit RunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
    bool& m_flag;
};

// DeleteStories deletes a progress step's stories with a few statements; this
// transaction holds all of that step's work (rows, carts, history lines) and is
// committed before the user interface runs again, so no transaction stays open
// while the host handles its events.
class DeleteBatch {
public:
    explicit DeleteBatch(DbContext& ctx) : m_ctx(ctx) {}
    ~DeleteBatch() { Commit(); }
    DeleteBatch(const DeleteBatch&) = delete;
    DeleteBatch& operator=(const DeleteBatch&) = delete;

    void Begin()
    {
        if (m_open || !m_ctx.HasConnection())
            return;
        m_connection = m_ctx.connection;
        m_depth = m_connection->BeginTrans();
        m_open = m_depth > 0;
    }
    void Commit()
    {
        if (!m_open)
            return;
        m_open = false;
        // Only the transaction begun here; a re-opened database has a new connection.
        if (m_connection && m_connection->IsOpen() && m_connection->TransactionDepth() == m_depth &&
            !m_connection->CommitTrans())
            WriteDebugLog(QStringLiteral("HouseKeeping: committing the expired stories failed - ") +
                              m_connection->LastErrorDescription(),
                          5);
        m_connection.reset();
    }

private:
    DbContext& m_ctx;
    std::shared_ptr<Connection> m_connection;
    qint32 m_depth = 0;
    bool m_open = false;
};

} // namespace

bool HousekeepingStore::PerformHouseKeeping()
{
    LogTrace trace(QStringLiteral("cZezeDB:PerformHouseKeeping"), 5);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return false;
    }
    // The host's events run during a pass; a second pass started from one of them
    // would walk the same rows.
    if (m_ctx.houseKeeping) {
        trace.Exit(QStringLiteral("HouseKeeping already in progress"));
        return false;
    }

    {
        RunningFlag running(m_ctx.houseKeeping);
        emit m_events.HouseKeepingStarted();

        // Numbers and periods are copied first: the host may reload the tree while
        // its events are processed.
        struct Node {
            qint16 number;
            qint32 hours;
        };
        std::vector<Node> nodes;
        for (const auto& node : m_ctx.storyCategories.DepthFirst())
            if (node)
                nodes.push_back({node->ItemNumber(), node->KillHours()});

        for (const Node& node : nodes) {
            if (node.hours <= 0)
                continue;
            if (!expireCategory(node.number, node.hours))
                break; // the database went away while events were processed
        }

        if (m_ctx.HasConnection())
            m_history.SetLastItemFiled(nitStory, Clock::Now());
    }
    emit m_events.HouseKeepingFinished();
    return true;
}

bool HousekeepingStore::expireCategory(qint16 number, qint32 hours)
{
    LogTrace trace(QStringLiteral("cZezeDB:HouseKeepCategory"), 10);
    emit m_events.HouseKeepingCategory(nitStory, number, QStringLiteral("Expiring Stories"));
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return false;
    }

    const QDateTime now = Clock::Now();
    // One query per category; the references are read in full before any delete,
    // so the deletes never run under an open cursor on the same table.
    std::vector<qint32> references;
    {
        Recordset rs;
        if (!rs.Open(QStringLiteral("SELECT Reference FROM [Stories] WHERE [Category]=? AND ("
                                    "((NOT KillDate IS NULL) AND (KillDate<?)) OR (Created<?)) ORDER BY Reference"),
                     *m_ctx.connection, Recordset::adLockReadOnly,
                     {qint32(number), now, now.addSecs(-3600 * qint64(hours))})) {
            trace.Exit(QStringLiteral("Failed to read the expired Stories - ") + rs.LastErrorDescription());
            return true;
        }
        while (!rs.IsEOF()) {
            references.push_back(rs.Fields(0).Int());
            rs.MoveNext();
        }
    }
    trace.Line(QStringLiteral("Category ") + QString::number(number) + QStringLiteral(": ") +
               QString::number(references.size()) + QStringLiteral(" expired"));

    // The stories between two progress points are deleted together, a few
    // statements for the lot; when the database refuses a batch its stories are
    // deleted one at a time, so only the refused one stays.
    DeleteBatch batch(m_ctx);
    for (std::size_t from = 0; from < references.size(); from += kProgressEvery) {
        batch.Commit();
        Ui().ProcessEvents();
        if (!m_ctx.HasConnection()) {
            trace.Exit(QStringLiteral("Database closed"));
            return false;
        }
        emit m_events.HouseKeepingCategory(
            nitStory, number, QStringLiteral("Expired ") + QString::number(from + 1) + QStringLiteral(" Stories"));
        batch.Begin();
        const auto first = references.begin() + std::ptrdiff_t(from);
        const auto last = references.begin() + std::ptrdiff_t(std::min(references.size(), from + kProgressEvery));
        m_stories.DeleteStories(std::vector<qint32>(first, last));
    }
    return true;
}

bool HousekeepingStore::HouseKeeping() const
{
    return m_ctx.houseKeeping;
}

bool HousekeepingStore::CheckDatabaseHealthy()
{
    LogTrace trace(QStringLiteral("cZezeDB:CheckDatabaseHealthy"), 10);
    if (m_ctx.houseKeeping) {
        trace.Exit(QStringLiteral("HouseKeeping in progress"));
        return false;
    }
    // A connection the driver closed after a lost server still calls for the
    // re-open below; only a database that was never opened has nothing to check.
    if (!m_ctx.connection || !m_ctx.databaseInfo) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return false;
    }
    {
        Recordset rs;
        if (m_ctx.HasConnection() &&
            rs.Open(QStringLiteral("SELECT TOP 1 Reference FROM [Stories]"), *m_ctx.connection)) {
            rs.Close();
            return true;
        }
        QString description = rs.LastErrorDescription();
        if (description.isEmpty())
            description = m_ctx.connection->LastErrorDescription();
        if (description.isEmpty())
            description = QStringLiteral("the connection is closed");
        const QString text = QStringLiteral("Error checking Database Health - ") + description;
        WriteDebugLog(text, 5);
        m_ctx.AppendToActivityLog(m_ctx.Location(), text);
    }

    // Copies: opening again replaces the database information.
    if (!m_ctx.databaseInfo) {
        trace.Exit(QStringLiteral("No DBInfo"));
        return false;
    }
    const QString location = m_ctx.databaseInfo->Location();
    const QString connect = m_ctx.databaseInfo->ConnectText();
    const QString name = m_ctx.databaseInfo->DBName();
    const enZezeAppType application = m_ctx.applicationType;
    if (m_reopen && m_reopen(location, connect, name, application) == 0) {
        const QString text = QStringLiteral("Successfully re-opened database");
        WriteDebugLog(text, 5);
        m_ctx.AppendToActivityLog(m_ctx.Location(), text);
        return true;
    }
    const QString text = QStringLiteral("Failed to re-open database");
    WriteDebugLog(text, 5);
    // A failed open leaves no database information, so the activity log is
    // found from the location saved above.
    if (!m_ctx.AppendToActivityLog(m_ctx.Location(), text))
        m_ctx.AppendToActivityLog(location, text);
    return false;
}

bool HousekeepingStore::GetSQLServerDBSize(const QString& Name, qint16& DataMb, qint16& LogMb, qint16& DataGb,
                                           qint16& LogGb)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetSQLServerDBSize"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return false;
    }
    // A database that is not found has no size.
    DataMb = LogMb = DataGb = LogGb = 0;
    qint64 dataBytes = 0;
    qint64 logBytes = 0;
    QString reason;
    if (!DatabaseSize(*m_ctx.connection, Name, dataBytes, logBytes, &reason)) {
        trace.Exit(reason);
        return true;
    }
    setSizes(dataBytes, DataMb, DataGb);
    setSizes(logBytes, LogMb, LogGb);
    return true;
}

} // namespace zeze
