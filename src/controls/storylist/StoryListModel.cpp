#include "controls/storylist/StoryListModel.h"

#include "core/Log.h"
#include "core/Registry.h"
#include "db/ado/Connection.h"
#include "db/ado/SqlDialect.h"
#include "db/cZezeDB.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

#include <algorithm>

namespace zeze {

namespace {

// Rows of one held page of texts, and how many such pages are held.
constexpr int kCachePageRows = 256;
constexpr int kCachedPages = 16;
// Page statements start at the pause count and double up to this many rows:
// each one sorts the whole list again where no index serves the order. A page
// is read within one turn of the event loop, so the next one is sized from the
// time the last took per row to take about kPageNanos (down to kMinPageRows),
// short enough that a page slowed a few times by a busy machine still leaves
// the window responsive; where the smallest pages take far longer twice running
// (kFixedCostNanos: each statement sorts the whole list), pages double instead.
constexpr qint32 kMaxPageRows = 16384;
constexpr qint32 kMinPageRows = 32;
constexpr double kPageNanos = 5e6;
constexpr double kFixedCostNanos = 30e6;

const char* const kRegistryKey = "Software\\Tarvex\\Corvane Zeze v4\\Edit\\StoriesList";

} // namespace

// A row as read: its values only, until it is first asked for; then its texts.
struct StoryListModel::HeldRow {
    StoryListValues values;
    std::shared_ptr<StoryListRow> row;
    bool longDate = false; // row's LongDateText made
    // The row of the kept first page it is in; its values but the reference
    // are still to be read from it (-1: read).
    qint32 keptAt = -1;
};

// The first page's statement, kept while its rows are read when first needed:
// a whole PostgreSQL result, which holds nothing on the server.
struct StoryListModel::KeptRows {
    std::unique_ptr<QSqlQuery> query;
    StoryListColumns columns;
};

// Where a running fill stands: the ORDER column, the phase (rows whose ORDER
// column is set, or NULL) and the last row read.
struct StoryListModel::Fill {
    QString keyColumn;
    bool descending = true;
    bool nullPhase = false;
    bool haveCursor = false;
    QVariant cursorKey;
    qint32 cursorReference = 0;
    bool phaseDone = false;
    qint32 nextLimit = 0;
    // The page read and not yet shown, from `taken` on.
    QList<HeldRow> page;
    qsizetype taken = 0;
    bool cancel = false;
    qint32 percent = 0;
    // Pages running at the smallest size that took over kFixedCostNanos;
    // after two, the statement's own cost rules and pages double.
    int slowSmallPages = 0;
    bool fixedCost = false;
};

StoryListModel::StoryListModel(QObject* parent) : QAbstractTableModel(parent) {}

StoryListModel::~StoryListModel() = default;

qint32 StoryListModel::RegistryPauseEveryItemCount()
{
    bool ok = false;
    const qint32 value =
        RegistryValue(QLatin1String(kRegistryKey), QStringLiteral("PauseEveryItemCount")).trimmed().toInt(&ok);
    return ok && value > 0 ? value : kDefaultPauseEveryItemCount;
}

qint32 StoryListModel::PauseEveryItemCount() const
{
    // The registry is read when the count is first needed: a host that sets it
    // reads no file.
    if (m_pauseEvery <= 0)
        m_pauseEvery = RegistryPauseEveryItemCount();
    return m_pauseEvery;
}

void StoryListModel::setPauseEveryItemCount(qint32 value)
{
    m_pauseEvery = value > 0 ? value : kDefaultPauseEveryItemCount;
}

void StoryListModel::setZezeDatabase(cZezeDB* db)
{
    if (m_db == db)
        return;
    if (m_db)
        disconnect(m_db, nullptr, this, nullptr);
    beginResetModel();
    m_fill.reset();
    ++m_generation;
    m_references.clear();
    dropCache();
    m_db = db;
    endResetModel();
    if (!db)
        return;
    connect(db, &cZezeDB::StorySaved, this, &StoryListModel::onStorySaved);
    connect(db, &cZezeDB::AudioSaved, this, &StoryListModel::onAudioSaved);
    connect(db, &cZezeDB::BulletinSaved, this, &StoryListModel::onBulletinSaved);
    connect(db, &cZezeDB::ItemDeleted, this, &StoryListModel::onItemDeleted);
}

void StoryListModel::setQuery(const StoryListQuery& query)
{
    m_query = query;
}

bool StoryListModel::UpdateDisplay()
{
    LogTrace trace(QStringLiteral("StoryListModel:UpdateDisplay"), 10);
    if (m_fill) {
        trace.Exit(QStringLiteral("Already updating"));
        return false;
    }
    if (!m_db || !m_db->ADOConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return false;
    }
    const enZezeItemType type = m_query.CategoryType();
    if (type != nitStory && type != nitAudio && type != nitBulletin) {
        trace.Exit(QStringLiteral("Not a list item type"));
        return false;
    }

    beginResetModel();
    ++m_generation;
    m_references.clear();
    dropCache();
    m_sql = m_query.Build();
    m_shownType = type;
    m_rebuildPending = false;
    m_fill = std::make_unique<Fill>();
    if (m_sql.SortByTitle) {
        m_fill->keyColumn = QStringLiteral("Title");
        m_fill->descending = false;
    } else {
        m_fill->keyColumn = m_sql.DateFieldMode == 1 ? QStringLiteral("Created") : QStringLiteral("LastModified");
        m_fill->descending = true;
    }
    // NULLs are the lowest values: last going down, first going up.
    m_fill->nullPhase = !m_fill->descending;
    m_fill->nextLimit = std::min(kMaxPageRows, PauseEveryItemCount());
    endResetModel();

    // The first page now, so that the first screen shows at once.
    runSlice(m_generation);
    return true;
}

void StoryListModel::Clear()
{
    const bool filling = m_fill != nullptr;
    beginResetModel();
    m_fill.reset();
    ++m_generation;
    m_references.clear();
    dropCache();
    endResetModel();
    if (filling)
        emit FillFinished(false);
}

void StoryListModel::Cancel()
{
    if (m_fill)
        m_fill->cancel = true;
}

void StoryListModel::runSlice(quint64 generation)
{
    if (generation != m_generation || !m_fill)
        return;
    Fill& f = *m_fill;
    const qint32 pauseEvery = PauseEveryItemCount();
    qint32 shown = 0;
    while (!f.cancel) {
        if (shown >= pauseEvery) {
            f.percent = (f.percent + 10) % 100;
            emit FillProgress(NumberItems(), f.percent);
            // The event loop runs before the next slice; Cancel() may come in between.
            QTimer::singleShot(0, this, [this, generation] {
                if (generation == m_generation)
                    readKeptRows();
                runSlice(generation);
            });
            return;
        }
        if (f.taken < f.page.size()) {
            const qsizetype n = std::min<qsizetype>(pauseEvery - shown, f.page.size() - f.taken);
            appendRows(f.page, f.taken, n);
            f.taken += n;
            shown += qint32(n);
            continue;
        }
        if (f.phaseDone) {
            // The other phase follows when this one came first.
            if (f.nullPhase == !f.descending) {
                f.nullPhase = !f.nullPhase;
                f.haveCursor = false;
                f.phaseDone = false;
                continue;
            }
            finishFill(true);
            return;
        }
        const qint32 limit = f.nextLimit;
        f.page.clear();
        f.taken = 0;
        QElapsedTimer took;
        took.start();
        if (!readPage(limit, f.page)) {
            finishFill(false);
            return;
        }
        const double nanos = double(took.nsecsElapsed());
        // Slow twice running at the smallest size: the statement itself (a sort)
        // costs more than a turn, so fewer, larger pages from then on. One slow
        // page alone is the machine being busy.
        if (limit <= kMinPageRows)
            f.slowSmallPages = nanos > kFixedCostNanos ? f.slowSmallPages + 1 : 0;
        if (f.slowSmallPages >= 2)
            f.fixedCost = true;
        const double perRow = std::max(1.0, nanos / double(std::max<qsizetype>(1, f.page.size())));
        f.nextLimit = f.fixedCost
                          ? std::min(kMaxPageRows, limit * 2)
                          : qBound(kMinPageRows, qint32(std::min(kPageNanos / perRow, 2.0 * limit)), kMaxPageRows);
        f.phaseDone = f.page.size() < limit;
    }
    finishFill(false);
}

bool StoryListModel::readPage(qint32 limit, QList<HeldRow>& page)
{
    Fill& f = *m_fill;
    const QString column = QLatin1Char('[') + f.keyColumn + QLatin1Char(']');
    const QString after = f.descending ? QStringLiteral(" < ") : QStringLiteral(" > ");
    QString keyset;
    if (f.nullPhase) {
        keyset = column + QStringLiteral(" IS NULL");
        if (f.haveCursor)
            keyset += QStringLiteral(" AND [Reference]") + after + QString::number(f.cursorReference);
    } else {
        keyset = column + QStringLiteral(" IS NOT NULL");
        if (f.haveCursor) {
            // Values read back from a row, written as literals of the same type.
            const QString value = f.cursorKey.metaType().id() == QMetaType::QDateTime
                                      ? SqlDialect::DateLiteral(f.cursorKey.toDateTime())
                                      : SqlDialect::TextLiteral(f.cursorKey.toString());
            // The first condition alone bounds an index range.
            keyset += QStringLiteral(" AND ") + column +
                      (f.descending ? QStringLiteral(" <= ") : QStringLiteral(" >= ")) + value +
                      QStringLiteral(" AND (") + column + after + value + QStringLiteral(" OR [Reference]") + after +
                      QString::number(f.cursorReference) + QLatin1Char(')');
        }
    }
    const QString where =
        m_sql.Where.trimmed().isEmpty() ? keyset : QLatin1Char('(') + m_sql.Where + QStringLiteral(") AND ") + keyset;
    const QString direction = f.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    const QString order =
        column + direction + QStringLiteral(", [Reference]") + direction + SqlDialect::LimitClause(limit);

    QVariant lastKey;
    page.reserve(limit);
    // The first screen reads only the rows it shows; the rest of the first page
    // follows in the next slice.
    const bool keep = NumberItems() == 0 && !m_kept;
    if (!readRows(where, order, m_sql.OuterWhere, page, f.keyColumn, &lastKey, keep))
        return false;
    if (!page.isEmpty()) {
        f.haveCursor = true;
        f.cursorKey = lastKey;
        f.cursorReference = page.constLast().values.Reference;
    }
    return true;
}

void StoryListModel::appendRows(QList<HeldRow>& page, qsizetype from, qsizetype n)
{
    if (n <= 0)
        return;
    const int first = NumberItems();
    beginInsertRows(QModelIndex(), first, first + int(n) - 1);
    m_references.reserve(m_references.size() + size_t(n));
    for (qsizetype i = from; i < from + n; ++i) {
        HeldRow& r = page[i];
        const int row = NumberItems();
        const int pageIndex = row / kCachePageRows;
        m_references.push_back(r.values.Reference);
        // Rows of the page being filled are held while it fills.
        if (row % kCachePageRows == 0) {
            QList<HeldRow> fresh;
            fresh.reserve(kCachePageRows);
            cachePage(pageIndex, std::move(fresh));
        }
        if (auto it = m_cache.find(pageIndex); it != m_cache.end())
            it->append(std::move(r));
    }
    endInsertRows();
}

void StoryListModel::finishFill(bool completed)
{
    readKeptRows();
    m_fill.reset();
    emit FillFinished(completed);
    if (m_rebuildPending) {
        // A change came in while filling that the rows read may not show.
        m_rebuildPending = false;
        const quint64 generation = m_generation;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation)
                UpdateDisplay();
        });
    }
}

QDateTime StoryListModel::rowNow() const
{
    if (m_query.Now().isValid())
        return m_query.Now();
    // The local time looks at the zone file on every reading, which costs more
    // than the rest of a row's read state: the rows a view asks for in one go
    // share one. The bare milliseconds are cheap, and a clock set back reads again.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (!m_now.isValid() || ms < m_nowMs || ms - m_nowMs >= kNowReuseMs) {
        m_now = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        m_nowMs = ms;
    }
    return m_now;
}

void StoryListModel::completeRow(StoryListRow& row) const
{
    if (!m_db || !m_db->PlayoutSysAudio() || row.ItemType == nitBulletin)
        return;
    for (const QString& cart : row.Carts) {
        if (m_db->AudioInCaptureAudioRange(cart)) {
            row.InCaptureAudioRange = true;
            break;
        }
    }
}

StoryListModel::HeldRow StoryListModel::goneRow(qint32 reference) const
{
    HeldRow gone;
    gone.values.ItemType = m_shownType;
    gone.values.Reference = reference;
    gone.row = std::make_shared<StoryListRow>();
    gone.row->ItemType = m_shownType;
    gone.row->Reference = reference;
    return gone;
}

bool StoryListModel::readRows(const QString& where, const QString& order, const QString& outerWhere,
                              QList<HeldRow>& rows, const QString& keyColumn, QVariant* lastKey, bool keep) const
{
    if (!m_db || !m_db->ADOConnection())
        return false;
    const QString outer = m_shownType == nitStory ? outerWhere : QString();
    // SQLite steps its statement: kept, it would hold a read transaction open.
    keep = keep && m_db->ADOConnection()->backend() == Backend::PostgreSQL;
    // Straight from the query: a page's rows are mostly never shown, so each
    // keeps its values as read and its date is made with its texts.
    return m_db->ReadDisplayRows(m_shownType, where, order, outer, [&](std::unique_ptr<QSqlQuery>& statement) {
        QSqlQuery& query = *statement;
        keep = keep && !query.isForwardOnly();
        const QSqlRecord record = query.record();
        const StoryListColumns columns = StoryListColumns::Of(record, m_shownType, m_sql.DateFieldMode);
        qint32 key = keyColumn.isEmpty() ? -1 : record.indexOf(keyColumn);
        if (key < 0 && !keyColumn.isEmpty())
            key = record.indexOf(keyColumn + QStringLiteral("Text")); // a date read as a text
        QVariant lastValue;
        const qsizetype before = rows.size();
        while (query.next()) {
            HeldRow& held = rows.emplace_back();
            if (keep) {
                // The driver converts each value asked for: the reference only for now.
                held.values.ItemType = columns.itemType;
                held.values.Reference = query.value(columns.reference).toInt();
                held.keptAt = query.at();
                continue;
            }
            StoryListRowText::ReadQueryValues(query, columns, held.values);
            // The date is held as read; another key column is taken as it goes.
            if (key >= 0 && key != columns.date)
                lastValue = query.value(key);
        }
        if (keep && rows.size() > before) {
            if (key >= 0 && query.seek(rows.constLast().keptAt))
                lastValue = query.value(key);
            m_kept = std::make_unique<KeptRows>(KeptRows{std::move(statement), columns});
        }
        if (!lastKey || key < 0 || rows.size() == before)
            return;
        if (key == columns.date && !keep)
            lastValue = rows.constLast().values.Date;
        // As a record set reads it: a date (every key but Title) as a local
        // date, a text that is no date as it is.
        const QDateTime date = keyColumn != QLatin1String("Title") ? StoryListRowText::DateOf(lastValue) : QDateTime();
        *lastKey = date.isValid() ? QVariant(date) : lastValue;
    });
}

QList<StoryListModel::HeldRow>* StoryListModel::cachedPage(int page) const
{
    auto it = m_cache.find(page);
    if (it == m_cache.end())
        return nullptr;
    // A view asks for the cells of one page many times running.
    if (m_cacheOrder.constLast() != page) {
        m_cacheOrder.removeOne(page);
        m_cacheOrder.append(page);
    }
    return &it.value();
}

void StoryListModel::cachePage(int page, QList<HeldRow> rows) const
{
    m_cache.insert(page, std::move(rows));
    m_cacheOrder.removeOne(page);
    m_cacheOrder.append(page);
    while (m_cacheOrder.size() > kCachedPages)
        m_cache.remove(m_cacheOrder.takeFirst());
}

void StoryListModel::dropCache()
{
    m_cache.clear();
    m_cacheOrder.clear();
    m_kept.reset();
}

void StoryListModel::readKept(HeldRow& held) const
{
    if (held.keptAt < 0 || !m_kept)
        return;
    if (m_kept->query->seek(held.keptAt))
        StoryListRowText::ReadQueryValues(*m_kept->query, m_kept->columns, held.values);
    held.keptAt = -1;
}

void StoryListModel::readKeptRows()
{
    if (!m_kept)
        return;
    if (m_fill) {
        for (HeldRow& held : m_fill->page)
            readKept(held);
    }
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        for (HeldRow& held : *it)
            readKept(held);
    }
    m_kept.reset();
}

StoryListRow StoryListModel::RowAt(int row) const
{
    if (row < 0 || row >= NumberItems())
        return StoryListRow();
    return shownRow(row, true);
}

const StoryListRow& StoryListModel::shownRow(int row, bool longDate) const
{
    const int pageIndex = row / kCachePageRows;
    const int first = pageIndex * kCachePageRows;
    QList<HeldRow>* page = cachedPage(pageIndex);
    if (!page || page->size() <= row - first) {
        // Read the page again by the references it held; an item gone since
        // keeps its row with the reference only.
        const int last = std::min(NumberItems(), first + kCachePageRows);
        QStringList refs;
        for (int i = first; i < last; ++i)
            refs.append(QString::number(m_references[size_t(i)]));
        QList<HeldRow> read;
        readRows(QStringLiteral("[Reference] IN (") + refs.join(QLatin1Char(',')) + QLatin1Char(')'), QString(),
                 QString(), read);
        QHash<qint32, qsizetype> byReference;
        for (qsizetype i = 0; i < read.size(); ++i)
            byReference.insert(read[i].values.Reference, i);
        QList<HeldRow> rows;
        rows.reserve(last - first);
        for (int i = first; i < last; ++i) {
            const qint32 reference = m_references[size_t(i)];
            const auto it = byReference.constFind(reference);
            rows.append(it != byReference.constEnd() ? read[*it] : goneRow(reference));
        }
        cachePage(pageIndex, std::move(rows));
        page = cachedPage(pageIndex);
    }
    HeldRow& held = (*page)[row - first];
    if (!held.row) {
        readKept(held);
        held.row = std::make_shared<StoryListRow>(
            StoryListRowText::FromValues(held.values, m_query.CurrentUser().get(), rowNow()));
        completeRow(*held.row);
    }
    if (longDate && !held.longDate) {
        held.row->LongDateText = StoryListRowText::LongDateText(held.row->Date);
        held.longDate = true;
    }
    return *held.row;
}

qint32 StoryListModel::RowOfReference(qint32 reference) const
{
    const auto it = std::find(m_references.begin(), m_references.end(), reference);
    return it == m_references.end() ? -1 : qint32(it - m_references.begin());
}

qint32 StoryListModel::ReferenceAt(int row) const
{
    return row >= 0 && row < NumberItems() ? m_references[size_t(row)] : 0;
}

bool StoryListModel::ReloadRow(qint32 reference)
{
    LogTrace trace(QStringLiteral("StoryListModel:ReloadRow"), 10);
    const qint32 row = RowOfReference(reference);
    if (row < 0) {
        trace.Exit(QStringLiteral("Not shown"));
        return false;
    }
    QList<HeldRow> read;
    readRows(QStringLiteral("[Reference]=") + QString::number(reference), QString(), QString(), read);
    const int pageIndex = row / kCachePageRows;
    if (auto it = m_cache.find(pageIndex); it != m_cache.end() && it->size() > row % kCachePageRows)
        (*it)[row % kCachePageRows] = !read.isEmpty() ? read.constFirst() : goneRow(reference);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    return true;
}

void StoryListModel::UpdateStoriesReadDisplay()
{
    if (m_references.empty())
        return;
    const QDateTime now = rowNow();
    const clsCurrentUser* user = m_query.CurrentUser().get();
    // Rows whose texts are not made yet take the read state when they are.
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        for (HeldRow& held : *it) {
            if (held.row && held.row->ItemType == nitStory)
                held.row->Read = StoryListRowText::IsRead(held.row->Reference, held.row->Date, user, now);
        }
    }
    emit dataChanged(index(0, 0), index(NumberItems() - 1, ColumnCount - 1), {ReadRole});
}

void StoryListModel::rebuild()
{
    if (m_fill)
        m_rebuildPending = true;
    else
        UpdateDisplay();
}

void StoryListModel::itemSaved(enZezeItemType type, qint32 reference)
{
    if (!m_updateOnItemChange || type != m_shownType || !m_db)
        return;
    if (!ReloadRow(reference))
        rebuild();
}

void StoryListModel::onStorySaved(qint32 Reference, std::shared_ptr<cZezeStory>, bool)
{
    itemSaved(nitStory, Reference);
}

void StoryListModel::onAudioSaved(qint32 Reference, std::shared_ptr<cZezeAudio>, bool)
{
    itemSaved(nitAudio, Reference);
}

void StoryListModel::onBulletinSaved(qint32 Reference, std::shared_ptr<cZezeBulletin>, bool)
{
    itemSaved(nitBulletin, Reference);
}

void StoryListModel::onItemDeleted(enZezeItemType ItemType, qint32 Reference)
{
    if (!m_updateOnItemChange || ItemType != m_shownType)
        return;
    if (RowOfReference(Reference) >= 0)
        rebuild();
}

int StoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : NumberItems();
}

int StoryListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StoryListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    // The reference is always held: no page is read for it.
    if (role == ReferenceRole || (role == Qt::DisplayRole && index.column() == ColReference))
        return m_references[size_t(index.row())];
    const StoryListRow& row = shownRow(index.row(), role == LongDateRole);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColReference:
            return row.Reference;
        case ColDate:
            return row.DateText;
        case ColCut:
            return row.Cut;
        case ColTitle:
            return row.Title;
        case ColCart:
            return row.CartText;
        case ColDateSerial:
            return row.DateSerial;
        default:
            return QString();
        }
    case ReferenceRole:
        return row.Reference;
    case DateSerialRole:
        return row.DateSerial;
    case DateRole:
        return row.Date;
    case ReadRole:
        return row.Read;
    case HighlightRole:
        return row.HasHighlightWords;
    case LockedRole:
        return row.Locked;
    case PriorityRole:
        return row.Priority;
    case CategoryRole:
        return row.Category;
    case ItemTypeRole:
        return int(row.ItemType);
    case IconKeyRole:
        return row.IconKey;
    case LongDateRole:
        return row.LongDateText;
    case InCaptureRangeRole:
        return row.InCaptureAudioRange;
    case CartsRole:
        return row.Carts;
    default:
        return QVariant();
    }
}

QVariant StoryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColReference:
        return QStringLiteral("Reference");
    case ColIcon:
        return QString();
    case ColDate:
        return QStringLiteral("Date");
    case ColCut:
        return QStringLiteral("Cut");
    case ColTitle:
        return QStringLiteral("Title");
    case ColCart:
        return QStringLiteral("Cart");
    case ColDateSerial:
        return QStringLiteral("DateSerial");
    default:
        return QVariant();
    }
}

} // namespace zeze
