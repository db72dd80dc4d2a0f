#pragma once
// What the story list's commands and drops do to the news database, without
// widgets: archive, the story lock, items dropped on category nodes, carts
// dropped on stories, and the drag texts of several rows. uStoryList asks the
// host first (CanAlterStory) and raises the events; this class does the work.
#include "controls/common/DragText.h"
#include "core/Export.h"
#include "model/ZezeTypes.h"

#include <QList>
#include <QString>

#include <memory>

class QMimeData;

namespace zeze {

class cZezeDB;
class cZezeStory;

class ZEZE_EXPORT StoryListCommands {
public:
    // What dropping an item on a category node does.
    enum class DropAction {
        None,         // refused: locked, a root, or a node of an unsuitable type
        Move,         // a story or audio item to another category of its type
        NewStory,     // audio on a story category: a new, unsaved story with its cart
        NewBulletin,  // a story or audio item on a bulletin category: a new bulletin holding it
        MoveBulletin, // a bulletin to another bulletin category, saved
    };
    static DropAction DropActionFor(const ZezeItemDrag& item, enZezeItemType nodeType, qint16 nodeCategory);

    struct DropResult {
        DropAction Action = DropAction::None;
        bool Ok = false;
        std::shared_ptr<iZezeItem> Item; // the new story or bulletin
    };
    static DropResult DropOnCategory(cZezeDB& db, const ZezeItemDrag& item, enZezeItemType nodeType,
                                     qint16 nodeCategory);

    // A Ctrl-drop of a move: a new copy of the item in that category, saved;
    // the original stays where it was.
    static bool CopyToCategory(cZezeDB& db, const ZezeItemDrag& item, qint16 category);

    // A saved copy of the story as a new item (category 0: the original's):
    // the texts, carts, destinations (not yet sent) and attached files, with a
    // new GUID and without the lock. Nothing, with nothing stored, when the
    // story cannot be read or the copy cannot be saved.
    static std::shared_ptr<cZezeStory> CopyStory(cZezeDB& db, qint32 reference, qint16 category = 0);

    // Moves the item to the archive (900).
    static bool Archive(cZezeDB& db, enZezeItemType type, qint32 reference);
    // Flips the story's lock bit and saves it; false when it cannot be read or saved.
    static bool ToggleStoryLock(cZezeDB& db, qint32 reference);
    // Adds the dragged cart to the story, through the playout system, and saves
    // it. False, with nothing changed, for an unknown story or cart, or a cart
    // dragged from the story's own cart list back onto it.
    static bool AddCartToStory(cZezeDB& db, qint32 storyReference, const HardDiskItemDrag& cart);

    // The drag text of several rows: one line each.
    static QString WriteItems(const QList<ZezeItemDrag>& items);
    // Every line of a drag; empty (refused whole) when any line is not a valid
    // item, or there are more lines than any list holds.
    static QList<ZezeItemDrag> ReadItems(const QMimeData* data);
    static constexpr int MaxDraggedItems = 1000;
};

} // namespace zeze
