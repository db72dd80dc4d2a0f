/*
 * Loads the five category-like lists (story, audio and bulletin categories, story priorities and
 * destinations) from their tables into the context's collections, and writes single nodes back.
 * UpdateCategoryTree and UpdatePriorityTree drive loadAndSeed. That method loads a list, seeds
 * built-in rows into an empty table, loads again and then sorts. Saving a node goes through
 * SaveNode, which takes a per-table lock inside a transaction and walks the stored parent chain
 * for loops before writeNode updates or inserts the row. The category icons are PNGs read from a
 * compiled-in Qt resource, which is registered on first use.
 */
#include "db/stores/CategoryStore.h"

#include "db/DbContext.h"
#include "db/ado/Catalog.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/Transaction.h"
#include "db/stores/StoreSql.h"

#include "core/Log.h"

#include <QFile>
#include <QSet>

// Resources of a static library must be registered by name, outside any namespace.
static void initCategoryIconResources()
{
    // A static local's initializer runs exactly once, even when several threads arrive together,
    // so Q_INIT_RESOURCE is called a single time however often icons are read.
    static const bool done = [] {
        Q_INIT_RESOURCE(zeze_db_icons);
        return true;
    }();
    (void)done;
}

namespace zeze {

namespace {

constexpr qint32 kWhite = 16777215;
constexpr qint32 kGreen = 65280;
constexpr qint32 kBlue = 16711680;
constexpr qint32 kOrange = 33023;
constexpr qint32 kYellow = 65535;
constexpr qint32 kRed = 255;

// One built-in row. number and parent become ItemNumber and ParentItemNumber, where parent 0 ends
// the chain that SaveNode walks. foreColour has a default so the brace lists below can leave it
// out.
struct DefaultNode {
    qint16 number;
    qint16 parent;
    QString name;
    QString icon;
    qint32 backColour;
    qint32 killHours;
    qint32 userLong;
    qint32 foreColour = kSystemColourWindowText;
};

// Children are numbered within their parent's hundred. Local Stories is 100 with children 101 to
// 103, and the 13 wire names become 201 to 213 under 200, each with KillHours 240.
QList<DefaultNode> defaultStoryCategories()
{
    QList<DefaultNode> out;
    out.append({100, 0, QStringLiteral("Local Stories"), QString(), kGreen, 0, 0});
    for (int i = 1; i <= 3; ++i)
        out.append(
            {qint16(100 + i), 100, QStringLiteral("Local Stories ") + QString::number(i), QString(), kGreen, 0, 0});
    out.append({200, 0, QStringLiteral("WireFeeds"), QString(), kWhite, 0, 0});
    const QStringList wire = {
        QStringLiteral("Bulletin"),   QStringLiteral("Packages"),      QStringLiteral("City"),
        QStringLiteral("Sport"),      QStringLiteral("Entertainment"), QStringLiteral("Government"),
        QStringLiteral("Highlights"), QStringLiteral("Advisory"),      QStringLiteral("Prospects"),
        QStringLiteral("Headlines"),  QStringLiteral("Finance"),       QStringLiteral("International"),
        QStringLiteral("Weather")};
    for (int i = 0; i < wire.size(); ++i)
        out.append({qint16(201 + i), 200, wire.at(i), QString(), kWhite, 240, 0});
    out.append({400, 0, QStringLiteral("Twitter"), QStringLiteral("Twitter"), kBlue, 0, 0});
    out.append({401, 400, QStringLiteral("ExampleNewsDesk"), QStringLiteral("Twitter"), kBlue, 0, 0});
    out.append({500, 0, QStringLiteral("RSS"), QStringLiteral("RSS"), kOrange, 0, 0});
    out.append({900, 0, QStringLiteral("Story Archive"), QStringLiteral("Filing"), kWhite, 0, 0});
    return out;
}

// The six local folders become 101 to 106 under 100 and, like their parent, carry UserLong 1;
// Captured Audio and Audio Archive carry 0.
QList<DefaultNode> defaultAudioCategories()
{
    QList<DefaultNode> out;
    const QString wave = QStringLiteral("Waveform");
    out.append({100, 0, QStringLiteral("Local Audio"), wave, kWhite, 0, 1});
    const QStringList local = {QStringLiteral("Bulletin"),      QStringLiteral("Preparation"),
                               QStringLiteral("Interviews"),    QStringLiteral("Sport"),
                               QStringLiteral("Entertainment"), QStringLiteral("Weekend")};
    for (int i = 0; i < local.size(); ++i)
        out.append({qint16(101 + i), 100, local.at(i), wave, kWhite, 0, 1});
    out.append({200, 0, QStringLiteral("Captured Audio"), wave, kWhite, 0, 0});
    out.append({900, 0, QStringLiteral("Audio Archive"), QStringLiteral("Filing"), kWhite, 0, 0});
    return out;
}

QList<DefaultNode> defaultBulletinCategories()
{
    return {{1, 0, QStringLiteral("Local Bulletins"), QStringLiteral("ClipboardClock"), kWhite, 0, 1}};
}

QList<DefaultNode> defaultPriorities()
{
    return {{1, 0, QStringLiteral("Normal"), QString(), kSystemColourWindow, 0, 0},
            {2, 0, QStringLiteral("Important"), QString(), kYellow, 0, 0},
            {3, 0, QStringLiteral("Flash"), QString(), kRed, 0, 0}};
}

// The list order is the 1-based icon index: CategoryIcon(1) is Page and CategoryIcon(6) is Filing.
// Each key is also the PNG's file name in the resource.
const QStringList& iconKeys()
{
    static const QStringList keys = {
        QStringLiteral("Page"),    QStringLiteral("Waveform"), QStringLiteral("ClipboardClock"),
        QStringLiteral("Twitter"), QStringLiteral("RSS"),      QStringLiteral("Filing")};
    return keys;
}

} // namespace

qint32 CategoryStore::NumberCategoryIcons()
{
    return qint32(iconKeys().size());
}

// Index 0, a negative index or anything above the key count gives an empty picture without
// touching the resource.
CategoryIconPicture CategoryStore::CategoryIcon(qint32 Index)
{
    if (Index < 1 || Index > NumberCategoryIcons())
        return {};
    initCategoryIconResources();
    CategoryIconPicture picture;
    picture.Key = iconKeys().at(Index - 1);
    picture.ResourcePath = QStringLiteral(":/zeze/categoryicons/") + picture.Key + QStringLiteral(".png");
    QFile file(picture.ResourcePath);
    // When the resource cannot be opened, the picture still carries its key and path, with Png
    // left empty.
    if (file.open(QIODevice::ReadOnly))
        picture.Png = file.readAll();
    return picture;
}

// Example: " rss " is trimmed and matched case-insensitively to RSS at position 4, so
// CategoryIcon(5) is returned.
CategoryIconPicture CategoryStore::CategoryIconByKey(const QString& Key)
{
    for (qint32 i = 0; i < NumberCategoryIcons(); ++i) {
        if (iconKeys().at(i).compare(Key.trimmed(), Qt::CaseInsensitive) == 0)
            return CategoryIcon(i + 1);
    }
    return {};
}

// The table is chosen by the collection's address, so only the context's own five collections map
// to a table. Any other collection gives an empty name, which AddCategory treats as failure.
QString CategoryStore::TableOf(const clsCategories* collection) const
{
    if (collection == &m_ctx.storyCategories)
        return QStringLiteral("StoryCategories");
    if (collection == &m_ctx.audioCategories)
        return QStringLiteral("AudioCategories");
    if (collection == &m_ctx.bulletinCategories)
        return QStringLiteral("BulletinCategories");
    if (collection == &m_ctx.storyPriorities)
        return QStringLiteral("StoryPriorities");
    if (collection == &m_ctx.destinations)
        return QStringLiteral("Destinations");
    return QString();
}

bool CategoryStore::loadList(clsCategories& collection, const QString& table, const QString& rootCaption)
{
    LogTrace trace(QStringLiteral("cZezeDB:LoadCategoryList ") + table, 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO connection"));
        return false;
    }
    // Cleared before the query, so a failed read leaves the collection empty rather than holding
    // the old nodes.
    collection.Clear();
    collection.setRootCaption(rootCaption);
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT * FROM [") + table + QStringLiteral("] ORDER BY [SortKey],[ItemNumber]"),
                 *m_ctx.connection)) {
        ReportProblem(QStringLiteral("reading the contents of the ") + table + QStringLiteral(" table using '") +
                          m_ctx.connection->MaskedConnectionString() + QLatin1Char('\''),
                      rs.LastErrorDescription(), m_ctx.silentMode);
        trace.Exit(QStringLiteral("Couldn't read ") + table);
        return false;
    }
    // Rows arrive ordered by SortKey and then ItemNumber, and are added to the collection in that
    // order.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        auto node = std::make_shared<clsCategory>();
        node->setItemNumber(qint16(rs.Fields(QStringLiteral("ItemNumber")).Int()));
        node->setDescription(rs.Fields(QStringLiteral("Description")).Text());
        node->setSortKey(rs.Fields(QStringLiteral("SortKey")).Int());
        node->setParentItemNumber(qint16(rs.Fields(QStringLiteral("ParentItemNumber")).Int()));
        node->setEndHours(rs.Fields(QStringLiteral("EndHours")).Int());
        node->setKillHours(rs.Fields(QStringLiteral("KillHours")).Int());
        node->setAverageDuration(rs.Fields(QStringLiteral("AverageDuration")).Int());
        // A null colour column leaves the new node's default colour in place.
        if (const Field f = rs.Fields(QStringLiteral("BackColour")); !f.IsNull())
            node->setBackColour(f.Int());
        if (const Field f = rs.Fields(QStringLiteral("ForeColour")); !f.IsNull())
            node->setForeColour(f.Int());
        node->setUserLong(rs.Fields(QStringLiteral("UserLong")).Int());
        node->setUserString(rs.Fields(QStringLiteral("UserString")).Text());
        node->setIconReference(rs.Fields(QStringLiteral("IconReference")).Text());
        collection.Add(node);
    }
    return true;
}

bool CategoryStore::SaveNode(const QString& table, const clsCategory& node)
{
    if (!m_ctx.HasConnection())
        return false;
    Connection& c = *m_ctx.connection;
    const QList<CatalogColumn> columns = Catalog::Columns(c, table);
    const QString what = QStringLiteral("saving CAtegory ") + node.Description() + QStringLiteral(" to the database");
    // The loop check reads the tree as stored and the write follows under the
    // same lock: two administrators re-parenting at once cannot build a loop
    // that each check alone would have passed.
    Transaction tx(c);
    // The lock key carries the lower-cased table name, so saves to different tables use different
    // keys.
    if (!tx.IsActive() || !c.LockUntilTransactionEnds(QStringLiteral("categories:") + table.toLower())) {
        ReportProblem(what, c.LastErrorDescription(), m_ctx.silentMode);
        return false;
    }
    // seen stops the walk if the stored tree already holds a loop that does not pass through this
    // node; such a walk would otherwise never reach 0.
    QSet<qint32> seen;
    // The walk goes up from the new parent through the stored rows until it reaches 0, a missing
    // or null parent, or a number already seen. Meeting the node's own number means the new parent
    // sits beneath it. Example: saving 101 with parent 103, where 103 is stored under 101, meets
    // 101 on the second step and refuses.
    for (qint32 above = node.ParentItemNumber(); above != 0 && !seen.contains(above);) {
        if (above == node.ItemNumber()) {
            ReportProblem(what,
                          QStringLiteral("category ") + QString::number(node.ParentItemNumber()) +
                              QStringLiteral(" lies under ") + QString::number(node.ItemNumber()),
                          m_ctx.silentMode);
            return false;
        }
        seen.insert(above);
        Recordset rs;
        if (!rs.Open(QStringLiteral("SELECT [ParentItemNumber] FROM [") + table +
                         QStringLiteral("] WHERE [ItemNumber]=?"),
                     c, Recordset::adLockReadOnly, {above})) {
            ReportProblem(what, rs.LastErrorDescription(), m_ctx.silentMode);
            return false;
        }
        above = rs.IsEOF() || rs.Fields(0).IsNull() ? 0 : rs.Fields(0).Int();
    }
    if (!writeNode(table, node, columns))
        return false;
    if (!tx.Commit()) {
        ReportProblem(what, c.LastErrorDescription(), m_ctx.silentMode);
        return false;
    }
    return true;
}

// Called by SaveNode under its lock and transaction, and by seed inside its own transaction. The
// columns are read once by each caller, not once per row.
bool CategoryStore::writeNode(const QString& table, const clsCategory& node, const QList<CatalogColumn>& columns)
{
    LogTrace trace(QStringLiteral("cZezeDB:SaveCategory ") + table, 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO connection"));
        return false;
    }
    // ItemNumber stays out of the SET list because the WHERE clause matches on it; it is added
    // only for the insert.
    RowValues row(table);
    row.set("Description", node.Description())
        .set("SortKey", node.SortKey())
        .set("ParentItemNumber", qint32(node.ParentItemNumber()))
        .set("EndHours", node.EndHours())
        .set("KillHours", node.KillHours())
        .set("BackColour", node.BackColour())
        .set("ForeColour", node.ForeColour())
        .set("UserLong", node.UserLong())
        .set("IconReference", node.IconReference());
    // Not every table layout has these two; the node keeps them in memory then.
    if (Catalog::FindColumn(columns, QStringLiteral("AverageDuration")))
        row.set("AverageDuration", node.AverageDuration());
    if (Catalog::FindColumn(columns, QStringLiteral("UserString")))
        row.set("UserString", node.UserString());
    Connection& c = *m_ctx.connection;
    const qint32 number = node.ItemNumber();
    // The row is found by its number: rewritten when there, added when not.
    qint64 rows = c.Execute(row.updateSql(QStringLiteral("[ItemNumber]=?")), row.values() + QVariantList{number});
    // Zero rows updated means no row has that number, so the same columns plus ItemNumber are
    // inserted. A negative result, which is an error, skips the insert and is reported below.
    if (rows == 0) {
        RowValues added(table);
        added.set("ItemNumber", number);
        for (qsizetype i = 0; i < row.columns().size(); ++i)
            added.set(row.columns()[i], row.values()[i]);
        rows = c.Execute(added.insertSql(), added.values());
    }
    // Both paths end here: an UPDATE error, or an INSERT that failed or wrote nothing, is reported
    // with the connection's last error.
    if (rows < 1) {
        const QString description = c.LastErrorDescription();
        ReportProblem(QStringLiteral("saving CAtegory ") + node.Description() + QStringLiteral(" to the database"),
                      description, m_ctx.silentMode);
        trace.Exit(QStringLiteral("Failed - ") + description);
        return false;
    }
    return true;
}

// An existing row is left as it is and counts as success. If the lookup cannot be opened, the
// category is saved as though it were new.
bool CategoryStore::AddCategory(clsCategories& collection, qint16 ItemNumber, const QString& Description,
                                qint16 ParentItemNumber, qint32 BackColour, qint32 ForeColour,
                                const QString& IconReference)
{
    const QString table = TableOf(&collection);
    if (table.isEmpty() || !m_ctx.HasConnection())
        return false;
    // An existing category keeps what the station made of it.
    Recordset rs;
    if (rs.Open(QStringLiteral("SELECT [ItemNumber] FROM [") + table + QStringLiteral("] WHERE [ItemNumber]=?"),
                *m_ctx.connection, Recordset::adLockReadOnly, {qint32(ItemNumber)}) &&
        !rs.IsEOF())
        return true;
    // Only the passed fields are set; SortKey, the hours and the user fields keep clsCategory's
    // defaults.
    clsCategory node;
    node.setItemNumber(ItemNumber);
    node.setDescription(Description);
    node.setParentItemNumber(ParentItemNumber);
    node.setBackColour(BackColour);
    node.setForeColour(ForeColour);
    node.setIconReference(IconReference);
    if (!SaveNode(table, node))
        return false;
    // The node joins the in-memory collection only when that number is not there already, so
    // repeated adds do not duplicate it.
    if (!collection.Exists(ItemNumber))
        collection.Add(std::make_shared<clsCategory>(node));
    return true;
}

void CategoryStore::seed(Kind kind)
{
    QList<DefaultNode> rows;
    QString table;
    // Destination has no built-in rows, so seed returns before any catalog read or transaction.
    switch (kind) {
    case Kind::Story:
        rows = defaultStoryCategories();
        table = QStringLiteral("StoryCategories");
        break;
    case Kind::Audio:
        rows = defaultAudioCategories();
        table = QStringLiteral("AudioCategories");
        break;
    case Kind::Bulletin:
        rows = defaultBulletinCategories();
        table = QStringLiteral("BulletinCategories");
        break;
    case Kind::Priority:
        rows = defaultPriorities();
        table = QStringLiteral("StoryPriorities");
        break;
    case Kind::Destination:
        return; // no defaults
    }
    WriteDebugLog(QStringLiteral("Adding default ") + table, 5);
    // The columns are read once, before the loop, and passed to every writeNode call.
    const QList<CatalogColumn> columns = Catalog::Columns(*m_ctx.connection, table);
    Transaction tx(*m_ctx.connection);
    for (const DefaultNode& row : rows) {
        clsCategory node;
        node.setItemNumber(row.number);
        node.setParentItemNumber(row.parent);
        node.setDescription(row.name);
        node.setIconReference(row.icon);
        node.setBackColour(row.backColour);
        node.setForeColour(row.foreColour);
        node.setKillHours(row.killHours);
        node.setUserLong(row.userLong);
        if (!writeNode(table, node, columns))
            return; // rolled back: the next load seeds again
    }
    tx.Commit();
}

// Only the three category kinds set a default icon key; for priorities and destinations
// defaultIcon stays empty and is skipped below.
bool CategoryStore::loadAndSeed(Kind kind)
{
    clsCategories* collection = nullptr;
    QString table, caption, defaultIcon, prefix;
    switch (kind) {
    case Kind::Story:
        collection = &m_ctx.storyCategories;
        table = QStringLiteral("StoryCategories");
        caption = QStringLiteral("Story Categories");
        defaultIcon = QStringLiteral("Page");
        prefix = QStringLiteral("scat");
        break;
    case Kind::Audio:
        collection = &m_ctx.audioCategories;
        table = QStringLiteral("AudioCategories");
        caption = QStringLiteral("Audio Categories");
        defaultIcon = QStringLiteral("Waveform");
        prefix = QStringLiteral("acat");
        break;
    case Kind::Bulletin:
        collection = &m_ctx.bulletinCategories;
        table = QStringLiteral("BulletinCategories");
        caption = QStringLiteral("Bulletin Categories");
        defaultIcon = QStringLiteral("ClipboardClock");
        prefix = QStringLiteral("bcat");
        break;
    case Kind::Priority:
        collection = &m_ctx.storyPriorities;
        table = QStringLiteral("StoryPriorities");
        caption = QStringLiteral("Story Priorities");
        prefix = QStringLiteral("pcat");
        break;
    case Kind::Destination:
        collection = &m_ctx.destinations;
        table = QStringLiteral("Destinations");
        caption = QStringLiteral("Destinations");
        prefix = QStringLiteral("dcat");
        break;
    }
    if (!loadList(*collection, table, caption))
        return false;
    // An empty table is seeded and read again, but Destinations are never seeded. If seeding
    // fails, the reload still succeeds with no nodes, and the next load tries seeding again.
    if (collection->Count() == 0 && kind != Kind::Destination) {
        seed(kind);
        if (!loadList(*collection, table, caption))
            return false;
    }
    if (!defaultIcon.isEmpty())
        collection->setDefaultIconKey(defaultIcon);
    collection->Sort(prefix);
    return true;
}

bool CategoryStore::UpdateCategoryTree()
{
    LogTrace trace(QStringLiteral("cZezeDB:UpdateCategoryTree"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO connection"));
        return false;
    }
    // loadAndSeed comes before && ok, so each list is loaded even after an earlier one fails, and
    // the result is false if any of them failed.
    bool ok = loadAndSeed(Kind::Story);
    ok = loadAndSeed(Kind::Audio) && ok;
    ok = loadAndSeed(Kind::Bulletin) && ok;
    ok = loadAndSeed(Kind::Destination) && ok;
    return ok;
}

bool CategoryStore::UpdatePriorityTree()
{
    LogTrace trace(QStringLiteral("cZezeDB:UpdatePriorityTree"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO connection"));
        return false;
    }
    return loadAndSeed(Kind::Priority);
}

} // namespace zeze
