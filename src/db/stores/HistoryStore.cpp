/*
 * Writes and reads the EditHistory log of who changed which story, audio item or bulletin, and
 * from which computer, along with small item look-ups: titles, the highest reference in an item
 * table and the "last item filed" date kept in the settings table. Single entries go through a
 * cached INSERT, and batches through InsertRows, with every row built by historyRow so that all
 * entries carry the same columns. Missing dates default to the clock and missing logins to the
 * context's login.
 */
#include "db/stores/HistoryStore.h"

#include "db/DbContext.h"
#include "db/SettingsTable.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/stores/StoreSql.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/SqlText.h"

#include <algorithm>

namespace zeze {

// Settings key holding the last-filed date for each of the three item types; any other type gives
// an empty key, which the getter and setter treat as "nothing to do".
QString HistoryStore::LastItemFiledKey(enZezeItemType ZezeItemType)
{
    switch (ZezeItemType) {
    case nitStory:
        return QStringLiteral("Stories.LastItemFiledXML");
    case nitAudio:
        return QStringLiteral("Audio.LastItemFiledXML");
    case nitBulletin:
        return QStringLiteral("Bulletins.LastItemFiledXML");
    default:
        return QString();
    }
}

bool HistoryStore::AddToEditHistory(enZezeItemType ItemType, qint32 ItemReference, const QDateTime& HistoryDate,
                                    const QString& LoginName, const QString& Notes)
{
    LogTrace trace(QStringLiteral("cZezeDB:AddToEditHistory"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO connection"));
        return false;
    }
    // An invalid date means "now", and an empty login means the context's current login.
    const QDateTime when = HistoryDate.isValid() ? HistoryDate : Clock::Now();
    const QString login = LoginName.isEmpty() ? m_ctx.LoginName() : LoginName;
    const RowValues row = historyRow(ItemType, ItemReference, when, login, Notes);
    // The caller's save stands whatever happens here; the failure is only logged.
    if (m_insertSql.isEmpty())
        m_insertSql = row.insertSql();
    Connection& conn = *m_ctx.connection;
    // SQLite binds the row through its own API (each save writes one).
    const qint64 rows = conn.backend() != Backend::SQLite ? conn.Execute(m_insertSql, row.values())
                        : conn.ExecuteRows(m_insertSql, row.values(), [](const QVariantList&) { return true; }) ? 1
                                                                                                                : -1;
    if (rows < 0)
        trace.Line(QStringLiteral("Failed - ") + conn.LastErrorDescription(), 10);
    // A statement that succeeds but inserts no rows also returns false, without writing the trace
    // line.
    return rows > 0;
}

// Every reference is stamped with the same date, one clock reading when HistoryDate is invalid.
bool HistoryStore::AddToEditHistory(enZezeItemType ItemType, const std::vector<qint32>& ItemReferences,
                                    const QDateTime& HistoryDate, const QString& Notes)
{
    const QDateTime when = HistoryDate.isValid() ? HistoryDate : Clock::Now();
    std::vector<std::pair<qint32, QDateTime>> items;
    items.reserve(ItemReferences.size());
    for (const qint32 reference : ItemReferences)
        items.emplace_back(reference, when);
    return AddToEditHistory(ItemType, items, Notes);
}

// This overload always records the context's login, and all entries are handed to InsertRows in a
// single call; a failure is traced and returns false.
bool HistoryStore::AddToEditHistory(enZezeItemType ItemType, const std::vector<std::pair<qint32, QDateTime>>& Items,
                                    const QString& Notes)
{
    LogTrace trace(QStringLiteral("cZezeDB:AddToEditHistory"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO connection"));
        return false;
    }
    const QString login = m_ctx.LoginName();
    std::vector<RowValues> rows;
    rows.reserve(Items.size());
    for (const auto& [reference, when] : Items)
        rows.push_back(historyRow(ItemType, reference, when, login, Notes));
    if (!InsertRows(*m_ctx.connection, rows)) {
        trace.Line(QStringLiteral("Failed - ") + m_ctx.connection->LastErrorDescription(), 10);
        return false;
    }
    return true;
}

RowValues HistoryStore::historyRow(enZezeItemType type, qint32 reference, const QDateTime& when, const QString& login,
                                   const QString& notes) const
{
    // Column names are those of the EditHistory table; the computer name always comes from the
    // context, not from the caller.
    RowValues row(QStringLiteral("EditHistory"));
    row.set("ItemType", qint32(type))
        .set("ItemReference", reference)
        .set("ActionDate", when)
        .set("LoginName", login)
        .set("ComputerName", m_ctx.computerName)
        .set("Notes", notes);
    return row;
}

// Each filter is optional: nitUnknown, a zero reference and empty names add no condition. For
// example, a story type with login "ann" gives "WHERE Reference>0 AND ItemType=? AND LoginName=?"
// bound to (type, "ann"). Rows come oldest first by Reference; null means no connection or a
// failed query.
RecordsetPtr HistoryStore::GetEditHistory(enZezeItemType ItemType, qint32 ItemReference, const QString& LoginName,
                                          const QString& ComputerName)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetEditHistory"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO connection"));
        return nullptr;
    }
    // "Reference>0" gives each optional filter a clause to begin with " AND".
    QString sql = QStringLiteral("SELECT * FROM [EditHistory] WHERE Reference>0");
    QVariantList parameters;
    if (ItemType != nitUnknown) {
        sql += QStringLiteral(" AND ItemType=?");
        parameters << qint32(ItemType);
    }
    if (ItemReference != 0) {
        sql += QStringLiteral(" AND ItemReference=?");
        parameters << ItemReference;
    }
    if (!LoginName.isEmpty()) {
        sql += QStringLiteral(" AND LoginName=?");
        parameters << LoginName;
    }
    if (!ComputerName.isEmpty()) {
        sql += QStringLiteral(" AND ComputerName=?");
        parameters << ComputerName;
    }
    sql += QStringLiteral(" ORDER BY Reference ASC;");
    auto rs = std::make_shared<Recordset>();
    if (!rs->Open(sql, *m_ctx.connection, Recordset::adLockReadOnly, parameters)) {
        trace.Exit(QStringLiteral("failed to get Recordset - ") + rs->LastErrorDescription());
        return nullptr;
    }
    return rs;
}

QString HistoryStore::GetItemTitle(enZezeItemType ZezeItemType, const QString& ItemReference, bool ExtendedTitle)
{
    if (!m_ctx.HasConnection())
        return QString();
    bool ok = false;
    // The reference text is trimmed before parsing, so " 42 " reads as 42, while "42a" makes ok
    // false and the title empty.
    const qint32 reference = ItemReference.trimmed().toInt(&ok);
    if (!ok)
        return QString();
    QString sql;
    switch (ZezeItemType) {
    case nitStory:
        sql = QStringLiteral("SELECT [Title] FROM Stories WHERE Reference=?");
        break;
    case nitAudio:
        sql = QStringLiteral("SELECT [Title],[HDReference] FROM Audio WHERE Reference=?");
        break;
    case nitBulletin:
        sql = QStringLiteral("SELECT Title FROM Bulletins WHERE Reference=?");
        break;
    default:
        return QString();
    }
    Recordset rs;
    if (!rs.Open(sql, *m_ctx.connection, Recordset::adLockReadOnly, {reference}) || rs.IsEOF())
        return QString();
    QString title = rs.Fields(QStringLiteral("Title")).Text();
    // With ExtendedTitle, an audio title "News" with HDReference "A1" becomes "News:A1"; the flag
    // has no effect on other types.
    if (ZezeItemType == nitAudio && ExtendedTitle)
        title += QLatin1Char(':') + rs.Fields(QStringLiteral("HDReference")).Text();
    return title;
}

QDateTime HistoryStore::GetLastItemFiled(enZezeItemType ZezeItemType)
{
    const QString key = LastItemFiledKey(ZezeItemType);
    QString value;
    // An invalid QDateTime comes back for an unsupported type, a failed read or a blank stored
    // value.
    if (key.isEmpty() || !ReadSettingFromTableADO(m_ctx.connection.get(), key, value) || value.trimmed().isEmpty())
        return QDateTime();
    return XMLDateFromText(value.trimmed());
}

void HistoryStore::SetLastItemFiled(enZezeItemType ZezeItemType, const QDateTime& ItemDate)
{
    const QString key = LastItemFiledKey(ZezeItemType);
    if (key.isEmpty())
        return;
    // The date is stored as XML date text, the form GetLastItemFiled parses back; the setter
    // returns nothing, so a failed write is not seen by the caller.
    WriteSettingToTableADO(m_ctx.connection.get(), key, XMLDateText(ItemDate), QString());
}

qint32 HistoryStore::GetLastItemReference(enZezeItemType ZezeItemType)
{
    const QString table = ItemTable(ZezeItemType);
    if (table.isEmpty() || !m_ctx.HasConnection())
        return 0;
    Recordset rs;
    // The space is added after FROM before the table name; ordering descending with TOP 1 yields
    // the highest reference, or 0 for an empty table, an unknown type or a failed query.
    if (!rs.Open(QStringLiteral("SELECT TOP 1 [Reference] FROM") + QLatin1Char(' ') + table +
                     QStringLiteral(" ORDER BY [Reference] DESC;"),
                 *m_ctx.connection) ||
        rs.IsEOF())
        return 0;
    return rs.Fields(QStringLiteral("Reference")).Int();
}

} // namespace zeze
