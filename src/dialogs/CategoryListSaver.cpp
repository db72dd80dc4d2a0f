/*
 * Writes a window's edited category lists back to the database in one transaction, merged with
 * what other workstations stored meanwhile. Save opens the transaction, takes each list's lock and
 * re-reads the live trees. saveList then compares each list's original and edited trees with the
 * live one: it deletes removed nodes, renumbers new nodes whose number is now taken, and writes
 * only the fields the user changed. Any failure stops the whole save with a reason, and the trees
 * are re-read either way.
 */
#include "dialogs/CategoryListSaver.h"

#include "components/directory/clsCategories.h"
#include "core/Log.h"
#include "db/ado/Connection.h"
#include "db/ado/Transaction.h"
#include "db/cZezeDB.h"

#include <QHash>

#include <algorithm>

namespace zeze {

namespace {

// The live tree of a list; nullptr only for a value outside the enum.
clsCategories* liveList(cZezeDB& db, CategoryUsage::List list)
{
    switch (list) {
    case CategoryUsage::List::Story:
        return db.StoryCategories();
    case CategoryUsage::List::Audio:
        return db.AudioCategories();
    case CategoryUsage::List::Bulletin:
        return db.BulletinCategories();
    case CategoryUsage::List::Priority:
        return db.StoryPriorities();
    case CategoryUsage::List::Destination:
        return db.Destinations();
    }
    return nullptr;
}

// The fields the user changed (now differs from was) are set on base.
bool applyChanges(clsCategory& base, const clsCategory& was, const clsCategory& now)
{
    bool changed = false;
// A three-way merge: base holds the live row, so a field another workstation changed stays unless
// this window changed it too; false means there is nothing to write.
#define ZEZE_FIELD(Name)                                                                                               \
    if (now.Name() != was.Name()) {                                                                                    \
        base.set##Name(now.Name());                                                                                    \
        changed = true;                                                                                                \
    }
    ZEZE_FIELD(Description)
    ZEZE_FIELD(SortKey)
    ZEZE_FIELD(ParentItemNumber)
    ZEZE_FIELD(EndHours)
    ZEZE_FIELD(KillHours)
    ZEZE_FIELD(AverageDuration)
    ZEZE_FIELD(BackColour)
    ZEZE_FIELD(ForeColour)
    ZEZE_FIELD(UserLong)
    ZEZE_FIELD(UserString)
    ZEZE_FIELD(IconReference)
#undef ZEZE_FIELD
    return changed;
}

bool saveList(cZezeDB& db, Connection& c, const CategoryListSaver::Edits& e, QString* error)
{
    clsCategories* live = liveList(db, e.list);
    const QString table = CategoryUsage::TableOf(e.list);
    // Removed nodes, children before their parents.
    std::vector<std::shared_ptr<clsCategory>> removed = e.original->DepthFirst();
    // DepthFirst lists parents before children; reversed, a parent comes only after its children,
    // so the StoredChildren check below finds them already gone.
    std::reverse(removed.begin(), removed.end());
    for (const auto& node : removed) {
        const qint16 n = node->ItemNumber();
        // Still in the window, or already deleted by another workstation: nothing to remove.
        if (e.edited->Exists(n) || !live->Exists(n))
            continue;
        // Checked again here: another workstation may have used it since Delete was pressed.
        if (CategoryUsage::StoredChildren(db, e.list, n) != 0) {
            *error = QStringLiteral("You cannot remove a Category that has Sub Categories");
            return false;
        }
        const QString inUse = CategoryUsage::InUse(db, e.list, n);
        if (!inUse.isEmpty()) {
            *error = inUse;
            return false;
        }
        // Execute returning below zero is the failure case; the statement's error becomes the
        // reason.
        if (c.Execute(QStringLiteral("DELETE FROM [") + table + QStringLiteral("] WHERE [ItemNumber]=?"), {qint32(n)}) <
            0) {
            *error =
                QStringLiteral("removing '") + node->Description() + QStringLiteral("': ") + c.LastErrorDescription();
            return false;
        }
        // A later destination given the same number must not find these stories marked.
        if (e.list == CategoryUsage::List::Destination &&
            c.Execute(QStringLiteral("DELETE FROM [StoryDestinations] WHERE [DestinationItemNumber]=?"), {qint32(n)}) <
                0) {
            *error = QStringLiteral("removing the stories' marks for '") + node->Description() + QStringLiteral("': ") +
                     c.LastErrorDescription();
            return false;
        }
    }

    // New nodes whose number another workstation took meanwhile get the next free one.
    QHash<qint16, qint16> renumbered;
    // highest starts above every number used live or in the window, so a renumbered node clashes
    // with neither. Example: live holds 1..12, the window held 1..10 and added 11 and 12; both are
    // taken live, so 11 becomes 13 and 12 becomes 14.
    qint32 highest = 0;
    for (const auto& n : live->DepthFirst())
        highest = std::max<qint32>(highest, n->ItemNumber());
    for (const auto& n : e.edited->DepthFirst())
        highest = std::max<qint32>(highest, n->ItemNumber());
    for (const auto& node : e.edited->DepthFirst()) {
        if (e.original->Exists(node->ItemNumber()) || !live->Exists(node->ItemNumber()))
            continue;
        // 32767 is the qint16 limit of ItemNumber; one more would wrap.
        if (highest >= 32767) {
            *error = QStringLiteral("there is no free number for '") + node->Description() + QLatin1Char('\'');
            return false;
        }
        // Only clashing new nodes are keyed here; every other number maps to itself through
        // value()'s default.
        renumbered.insert(node->ItemNumber(), qint16(++highest));
    }

    for (const auto& node : e.edited->DepthFirst()) {
        clsCategory mine;
        mine.CopyValuesFrom(*node);
        mine.setItemNumber(renumbered.value(node->ItemNumber(), node->ItemNumber()));
        // The parent is remapped too, so a child added under a renumbered new parent stays under
        // it.
        mine.setParentItemNumber(renumbered.value(node->ParentItemNumber(), node->ParentItemNumber()));
        const auto was = e.original->Item(node->ItemNumber());
        // was is found by the window's own number, now by the possibly new one.
        const auto now = live->Item(mine.ItemNumber());
        clsCategory row;
        if (was && now) {
            row.CopyValuesFrom(*now);
            // Nothing changed against the original: the live row stays as it is and nothing is
            // written.
            if (!applyChanges(row, *was, mine))
                continue;
        } else {
            // New here, or removed elsewhere after it was changed here: what this window holds.
            row.CopyValuesFrom(mine);
        }
        // The reason is the connection's description, or a generic one when the save left none.
        if (!db.SaveCategoryNode(live, row)) {
            *error = QStringLiteral("saving '") + row.Description() + QStringLiteral("': ") +
                     (c.LastErrorDescription().isEmpty() ? QStringLiteral("the database refused it")
                                                         : c.LastErrorDescription());
            return false;
        }
    }
    return true;
}

} // namespace

bool CategoryListSaver::Save(cZezeDB& db, const QList<Edits>& lists, QString* error)
{
    LogTrace trace(QStringLiteral("CategoryListSaver:Save"), 5);
    QString reason;
    const auto connection = db.ADOConnection();
    if (!connection || !connection->IsOpen()) {
        if (error)
            *error = QStringLiteral("no database is open");
        return false;
    }
    Connection& c = *connection;
    bool ok = false;
    {
        // Everything below is one transaction: a failure at any step skips the rest and nothing is
        // committed.
        Transaction tx(c);
        ok = tx.IsActive();
        // The same locks a single node's save takes, so no other save interleaves.
        for (const Edits& e : lists)
            ok = ok &&
                 c.LockUntilTransactionEnds(QStringLiteral("categories:") + CategoryUsage::TableOf(e.list).toLower());
        // Only a failed start or lock sets the reason here; later steps set their own.
        if (!ok)
            reason = c.LastErrorDescription();
        // The lists as they are now, read under the locks.
        ok = ok && db.UpdateCategoryTree() && db.UpdatePriorityTree();
        for (const Edits& e : lists) {
            if (!ok)
                break;
            ok = saveList(db, c, e, &reason);
        }
        ok = ok && tx.Commit();
        // A failure that gave no reason of its own, such as a refused commit or tree read, takes
        // the connection's last error.
        if (!ok && reason.isEmpty())
            reason = c.LastErrorDescription();
    }
    // Re-read after the transaction ends, committed or not, so the in-memory trees match what the
    // database holds.
    db.UpdateCategoryTree();
    db.UpdatePriorityTree();
    if (!ok) {
        trace.Exit(QStringLiteral("Failed - ") + reason);
        if (error)
            *error = reason;
    }
    return ok;
}

} // namespace zeze
