/*
 * Counts, through single-value read-only queries with bound parameters, the rows that still refer
 * to a category-list node, and turns the first nonzero count into refusal text. countOf is the one
 * path to the database: each public method builds its SQL and parameters and reads back the first
 * field of the first row, with -1 standing for any failure. InUse tries its counts in order and
 * stops at the first that fails or finds something, so later tables are not queried once an
 * earlier one refuses.
 */
#include "dialogs/CategoryUsage.h"

#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/cZezeDB.h"
#include "model/ZezeTypes.h"

namespace zeze {

namespace {

// Returns -1 when there is no open connection, the query cannot be opened or it returns no row;
// otherwise the first column of the first row, so every query passed here must put its count
// first.
qint64 countOf(cZezeDB& db, const QString& sql, const QVariantList& parameters)
{
    const auto connection = db.ADOConnection();
    if (!connection || !connection->IsOpen())
        return -1;
    Recordset rs;
    if (!rs.Open(sql, *connection, Recordset::adLockReadOnly, parameters) || rs.IsEOF())
        return -1;
    return rs.Fields(0).Value().toLongLong();
}

} // namespace

// Each List maps to one fixed table name; a value outside the enum falls through to an empty
// string.
QString CategoryUsage::TableOf(List list)
{
    switch (list) {
    case List::Story:
        return QStringLiteral("StoryCategories");
    case List::Audio:
        return QStringLiteral("AudioCategories");
    case List::Bulletin:
        return QStringLiteral("BulletinCategories");
    case List::Priority:
        return QStringLiteral("StoryPriorities");
    case List::Destination:
        return QStringLiteral("Destinations");
    }
    return QString();
}

QString CategoryUsage::InUse(cZezeDB& db, List list, qint16 number, bool* failed)
{
    if (failed)
        *failed = false;
    struct Count {
        QString sql;
        QVariantList parameters;
        QString what;
    };
    QList<Count> counts;
    const QVariant n = qint32(number);
    // Story checks three sources in order: stories, then Twitter feeds, then RSS feeds, the two
    // feed counts sharing one query told apart by the FeedType parameter.
    switch (list) {
    case List::Story:
        counts = {{QStringLiteral("SELECT Count([Reference]) AS Refcount FROM [Stories] WHERE [Category]=?"),
                   {n},
                   QStringLiteral(" stories in that Category, so it cannot be deleted.")},
                  {QStringLiteral("SELECT COUNT([reference]) AS RefCount FROM [TwitterRSSFeeds] WHERE "
                                  "[FeedType]=? AND [Category]=?"),
                   {qint32(enTwitter), n},
                   QStringLiteral(" Twitter feeds in that Category, so it cannot be deleted.")},
                  {QStringLiteral("SELECT COUNT([reference]) AS RefCount FROM [TwitterRSSFeeds] WHERE "
                                  "[FeedType]=? AND [Category]=?"),
                   {qint32(enRSS), n},
                   QStringLiteral(" RSS feeds in that Category, so it cannot be deleted.")}};
        break;
    case List::Audio:
        counts = {{QStringLiteral("SELECT Count([Reference]) AS Refcount FROM [Audio] WHERE [Category]=?"),
                   {n},
                   QStringLiteral(" audio items in that Category, so it cannot be deleted.")}};
        break;
    case List::Bulletin:
        counts = {{QStringLiteral("SELECT Count([Reference]) AS Refcount FROM [Bulletins] WHERE [Category]=?"),
                   {n},
                   QStringLiteral(" Bulletin items in that Category, so it cannot be deleted.")}};
        break;
    case List::Priority:
        // Stories would keep a priority nobody can see or choose again.
        counts = {{QStringLiteral("SELECT Count([Reference]) AS Refcount FROM [Stories] WHERE [Priority]=?"),
                   {n},
                   QStringLiteral(" stories with that Priority, so it cannot be deleted.")}};
        break;
    case List::Destination:
        break; // a warning and a question, not a refusal
    }
    // The first count that fails or is nonzero decides: 0 stories then 2 Twitter feeds gives
    // "There are 2 Twitter feeds in that Category, so it cannot be deleted." and the RSS query is
    // never run.
    for (const Count& c : counts) {
        const qint64 found = countOf(db, c.sql, c.parameters);
        if (found < 0) {
            if (failed)
                *failed = true;
            return QStringLiteral("The items in that Category could not be counted, so it cannot be deleted.");
        }
        if (found > 0)
            return QStringLiteral("There are ") + QString::number(found) + c.what;
    }
    // Reached when every count was zero, or at once for Destination, whose counts list stays
    // empty.
    return QString();
}

qint64 CategoryUsage::StoriesMarkedFor(cZezeDB& db, qint16 destination)
{
    return countOf(db,
                   // The table has no Reference column: its rows are keyed by story and destination.
                   QStringLiteral("SELECT Count([StoryReference]) AS Refcount FROM [StoryDestinations] WHERE "
                                  "[DestinationItemNumber]=?"),
                   {qint32(destination)});
}

// The table name is spliced in from TableOf while the parent number is bound; COUNT(*) counts
// every stored row whose ParentItemNumber equals it.
qint64 CategoryUsage::StoredChildren(cZezeDB& db, List list, qint16 number)
{
    return countOf(
        db, QStringLiteral("SELECT COUNT(*) FROM [") + TableOf(list) + QStringLiteral("] WHERE [ParentItemNumber]=?"),
        {qint32(number)});
}

} // namespace zeze
