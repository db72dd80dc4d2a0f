// The story list's commands as a user gives them: the row menu opened by a
// context-menu event or the keyboard, real drag events carrying the codec's
// MIME data onto tree nodes and rows, both backends.
#include "controls/storylist/widgets/StoryListWidgetFixture.h"

#include "components/directory/clsCategories.h"
#include "components/playout/cFolderCartStore.h"
#include "components/playout/clsHDItem.h"
#include "controls/common/DragText.h"
#include "controls/storylist/StoryListCommands.h"
#include "core/UiServices.h"
#include "model/cSendTo.h"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>

using namespace zeze;
using namespace zeze::test;

namespace {

// Adds a folder cart store under the test's home as the playout audio system. It also adds
// bulletin categories 31 and 32, which the bulletin tests lock and drop onto.
class StoryListCommandsWidget : public StoryListWidget {
protected:
    void SetUp() override
    {
        StoryListWidget::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The store is kept in carts as well, so tests can save carts into the same folder the
        // database reads.
        carts = std::make_shared<cFolderCartStore>(m_home.filePath(QStringLiteral("carts")));
        db->setPlayoutSysAudio(carts);
        clsBulletinCategory(31, QStringLiteral("Breakfast"));
        clsBulletinCategory(32, QStringLiteral("Drive"));
        // The tree is rebuilt again so the two bulletin nodes appear.
        ASSERT_TRUE(db->UpdateCategoryTree());
    }

    // Bulletin nodes get no parent, so both sit at the top of the bulletin tree.
    void clsBulletinCategory(qint16 number, const QString& name)
    {
        clsCategory node;
        node.setItemNumber(number);
        node.setDescription(name);
        ASSERT_TRUE(db->SaveCategoryNode(db->BulletinCategories(), node));
    }

    // Opens the row menu on the row of the reference, as a right click does.
    QMenu* menuOn(qint32 reference)
    {
        const QAbstractItemModel* m = list->Grid()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex i = m->index(r, StoryListModel::ColTitle);
            if (i.data(StoryListModel::ReferenceRole).toInt() != reference)
                continue;
            const QPoint pos = list->Grid()->visualRect(i).center();
            QContextMenuEvent e(QContextMenuEvent::Mouse, pos, list->Grid()->viewport()->mapToGlobal(pos));
            QApplication::sendEvent(list->Grid()->viewport(), &e);
            return list->ItemMenu();
        }
        ADD_FAILURE() << "no row for " << reference;
        return nullptr;
    }

    // Several actions can share one object name, one per cart or per priority. This returns all
    // their captions, in findChildren order.
    static QStringList captions(QMenu* menu, const char* name)
    {
        QStringList out;
        for (QAction* a : menu->findChildren<QAction*>(QLatin1String(name)))
            out << a->text();
        return out;
    }
    static QAction* action(QMenu* menu, const char* name)
    {
        // A null menu gives a null action and a recorded failure, not a crash at this point.
        QAction* a = menu ? menu->findChild<QAction*>(QLatin1String(name)) : nullptr;
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    // Used as drop positions. The node is scrolled into view first, so its centre lies inside the
    // viewport.
    QPoint nodePoint(enZezeItemType type, qint16 number)
    {
        const QModelIndex found = categoryNode(type, number);
        EXPECT_TRUE(found.isValid()) << type << ":" << number;
        return list->CategoryTree()->visualRect(found).center();
    }

    // A drag over and a drop on the widget at pos, as the window system sends
    // them; returns whether the move was accepted and the drop's effect.
    static std::pair<bool, Qt::DropAction> dragAndDrop(QWidget* target, const QPoint& pos, const QString& text,
                                                       Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction,
                                                       Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QMimeData data;
        // The text is wrapped as the drag codec's MIME data, the same form the control's own drags
        // carry.
        DragText::SetMimeData(data, text);
        QDragEnterEvent enter(pos, offered, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(pos, offered, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(target, &move);
        // A refused move means no drop is sent, as with a real drag. The result is then {false,
        // IgnoreAction}.
        if (!move.isAccepted())
            return {false, Qt::IgnoreAction};
        QDropEvent drop(QPointF(pos), offered, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(target, &drop);
        // The second value is the action the widget chose on the drop, such as Move, or Copy with
        // Ctrl held.
        return {drop.isAccepted(), drop.dropAction()};
    }

    QString itemText(qint32 reference, enZezeItemType type, bool locked = false)
    {
        ZezeItemDrag d;
        d.Reference = reference;
        d.ItemType = type;
        // HasLocked is set, so the lock flag is always written out, whether it is true or false.
        d.HasLocked = true;
        d.Locked = locked;
        return DragText::Write(d);
    }

    std::shared_ptr<cFolderCartStore> carts;
};

// The row menu changes with the row: one cart gives single captions that name the cart, two carts
// give one entry per cart, and the archive command only appears outside the archive. The keyboard
// opens the same menu.
TEST_P(StoryListCommandsWidget, MenusAndTheirCaptions)
{
    const qint32 one = story(QStringLiteral("One cart"), dscLocal, {QStringLiteral("9001")});
    const qint32 two = story(QStringLiteral("Two carts"), dscLocal, {QStringLiteral("9001"), QStringLiteral("9002")});
    const qint32 archived = story(QStringLiteral("Old"), dscArchive);
    makeList();
    chooseRange(2);
    ASSERT_TRUE(list->SetCategory(nitStory, dscLocal, true));
    ASSERT_TRUE(waitIdle());

    QMenu* menu = menuOn(one);
    ASSERT_NE(menu, nullptr);
    // With exactly one cart, the single-cart entries carry its number, and the per-cart entries
    // are absent.
    EXPECT_EQ(captions(menu, "mnuJumpToSingleCart"), QStringList{QStringLiteral("Jump to Cart 9001")});
    EXPECT_EQ(captions(menu, "mnuPlaySingleCart"), QStringList{QStringLiteral("Play Cart 9001")});
    EXPECT_EQ(captions(menu, "mnuFindSingleCart"), QStringList{QStringLiteral("Find Cart 9001")});
    EXPECT_TRUE(captions(menu, "mnuJumpToCart").isEmpty());
    EXPECT_EQ(captions(menu, "mnuArchiveStory").size(), 1);
    // There is one priority entry per child of the story priority list.
    EXPECT_EQ(captions(menu, "mnuPriority").size(), db->StoryPriorities()->NumberChildren());
    QSignalSpy jumped(list.get(), &uStoryList::JumpToHDRef);
    action(menu, "mnuJumpToSingleCart")->trigger();
    ASSERT_EQ(jumped.size(), 1);
    EXPECT_EQ(jumped.at(0).at(0).toString(), QStringLiteral("9001"));

    menu = menuOn(two);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(captions(menu, "mnuJumpToSingleCart").isEmpty());
    // With two carts, each per-cart entry is captioned "Cart: " plus the number, in the order of
    // the story's carts.
    EXPECT_EQ(captions(menu, "mnuJumpToCart"),
              (QStringList{QStringLiteral("Cart: 9001"), QStringLiteral("Cart: 9002")}));
    EXPECT_EQ(captions(menu, "mnuPlayCart"), (QStringList{QStringLiteral("Cart: 9001"), QStringLiteral("Cart: 9002")}));
    // Find Cart lists every story with that cart, the archive included.
    menu->findChildren<QAction*>(QStringLiteral("mnuFindCart")).at(0)->trigger();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(list->SelectedCategory(), 0);
    EXPECT_EQ(list->SearchText(), QStringLiteral("Cart:9001"));
    EXPECT_EQ(sortedTitles(), (QStringList{QStringLiteral("One cart"), QStringLiteral("Two carts")}));

    // No archive command while the archive is listed.
    list->setSearchText(QString());
    ASSERT_TRUE(list->SetCategory(nitStory, dscArchive, true));
    ASSERT_TRUE(waitIdle());
    menu = menuOn(archived);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(captions(menu, "mnuArchiveStory").isEmpty());

    // The keyboard opens the same menu at the current row.
    list->ItemMenu()->close();
    list->Grid()->setFocus();
    // Shift+F10 opens the menu for the current row, the only row listed (the archived story).
    QTest::keyClick(list->Grid(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(list->ItemMenu(), nullptr);
    EXPECT_TRUE(list->ItemMenu()->isVisible());
    EXPECT_TRUE(list->ItemMenu()->findChild<QAction*>(QStringLiteral("mnuOpen")));
    list->ItemMenu()->close();

    // Enter opens, Delete asks the host to delete.
    QSignalSpy opened(list.get(), &uStoryList::OpenItem);
    QSignalSpy deleted(list.get(), &uStoryList::DeleteItem);
    QTest::keyClick(list->Grid(), Qt::Key_Return);
    QTest::keyClick(list->Grid(), Qt::Key_Delete);
    ASSERT_EQ(opened.size(), 1);
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).value<std::shared_ptr<iZezeItem>>()->Reference(), archived);
}

// The host vetoes lock and priority changes through CanAlterStory. While allow is false, each
// command asks once and changes nothing. Once allowed, the lock flag toggles and the priority is
// saved.
TEST_P(StoryListCommandsWidget, ArchiveLockPriorityAndTheHostsVeto)
{
    const qint32 ref = story(QStringLiteral("Council vote"), dscLocal, {}, QDateTime(), QString());
    const qint32 other = story(QStringLiteral("Weather"), dscLocal);
    makeList();
    chooseRange(2);
    ASSERT_TRUE(list->SetCategory(nitStory, dscLocal, true));
    ASSERT_TRUE(waitIdle());
    Connection& c = *db->ADOConnection();
    // count returns the single value of the query, so the same helper reads [Flags] and
    // [Priority].
    auto flags = [&] {
        return count(c, QStringLiteral("SELECT [Flags] FROM [Stories] WHERE [Reference]=%1").arg(ref));
    };
    auto priority = [&] {
        return count(c, QStringLiteral("SELECT [Priority] FROM [Stories] WHERE [Reference]=%1").arg(ref));
    };
    const qint64 flagsBefore = flags();
    const qint64 priorityBefore = priority();

    bool allow = false;
    QList<qint32> asked;
    // The handler records every reference asked about and answers with the current value of allow.
    QObject::connect(list.get(), &uStoryList::CanAlterStory, list.get(), [&](qint32 reference, bool& allowed) {
        asked << reference;
        allowed = allow;
    });
    action(menuOn(ref), "mnuLocked")->trigger();
    ASSERT_TRUE(waitIdle());
    QMenu* menu = menuOn(ref);
    // The last priority entry is used. Its data holds the priority number it sets, kept in wanted
    // for the allowed retry.
    QAction* last = menu->findChildren<QAction*>(QStringLiteral("mnuPriority")).last();
    last->trigger();
    const qint16 wanted = qint16(last->data().toInt());
    ASSERT_TRUE(waitIdle());
    // Two refusals, one for the lock and one for the priority, and both ask about ref.
    EXPECT_EQ(asked, (QList<qint32>{ref, ref}));
    EXPECT_EQ(flags(), flagsBefore);
    EXPECT_EQ(priority(), priorityBefore);

    allow = true;
    action(menuOn(ref), "mnuLocked")->trigger();
    ASSERT_TRUE(waitIdle());
    // An allowed lock flips only the sfLocked bit, so the new flags equal the old flags XOR
    // sfLocked.
    EXPECT_EQ(flags(), flagsBefore ^ sfLocked);
    menu = menuOn(ref);
    EXPECT_TRUE(action(menu, "mnuLocked")->isChecked());
    // Menus are rebuilt each time they open, so the entry for wanted is found again by its data,
    // not reused from the old menu.
    for (QAction* a : menu->findChildren<QAction*>(QStringLiteral("mnuPriority")))
        if (a->data().toInt() == wanted)
            a->trigger();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(priority(), wanted);

    // Archive moves both selected rows to 900 and lists again without them.
    list->Grid()->selectAll();
    action(menuOn(other), "mnuArchiveStory")->trigger();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Category]=900")), 2);
    EXPECT_EQ(list->NumberItems(), 0);
}

// Find Author needs a byline, and read marks go to the current user and raise
// StoryReadStatusChanged. Locking a bulletin asks first and only acts on Yes.
TEST_P(StoryListCommandsWidget, FindAuthorReadMarksAndTheBulletinLockQuestion)
{
    const qint32 none = story(QStringLiteral("No byline"));
    const qint32 ann = story(QStringLiteral("Ann's report"), dscLocal, {}, QDateTime(), QStringLiteral("Ann Lee"));
    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("tester"));
    // The unread period is one day, in seconds: 3600 × 24 = 86400.
    user->setUnreadPeriod(3600 * 24);
    db->setCurrentUser(user);
    makeList();
    chooseRange(2);
    ASSERT_TRUE(list->SetCategory(nitStory, dscLocal, true));
    ASSERT_TRUE(waitIdle());

    // Messages the control shows are recorded in ui.messages while scoped lives, and questions
    // take their answers from ui.queuedAnswers.
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    // A story without an author gets an exclamation message and leaves the search unchanged.
    action(menuOn(none), "mnuFindAuthor")->trigger();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.at(0).text, QStringLiteral("This story does not have an 'Author'"));
    EXPECT_EQ(ui.messages.at(0).icon, MsgIcon::Exclamation);
    EXPECT_EQ(list->SearchText(), QString());
    action(menuOn(ann), "mnuFindAuthor")->trigger();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(list->SearchText(), QStringLiteral("Author:Ann Lee"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Ann's report")});

    // Read marks go to the user's read list and are announced.
    QSignalSpy marks(list.get(), &uStoryList::StoryReadStatusChanged);
    action(menuOn(ann), "mnuMarkAsRead")->trigger();
    EXPECT_TRUE(user->IsStoryRead(ann));
    // Once read, the title cell reports no font of its own.
    EXPECT_FALSE(list->Grid()->model()->index(0, StoryListModel::ColTitle).data(Qt::FontRole).isValid());
    action(menuOn(ann), "mnuMarkasUnread")->trigger();
    EXPECT_FALSE(user->IsStoryRead(ann));
    list->setSearchText(QString());
    ASSERT_TRUE(waitIdle());
    action(menuOn(ann), "mnuMarkAllRead")->trigger();
    EXPECT_TRUE(user->IsStoryRead(ann) && user->IsStoryRead(none));
    // Four changes in all: one read, one unread, and two from Mark All Read over the two listed
    // stories. The second argument is the new read state.
    ASSERT_EQ(marks.size(), 4);
    EXPECT_EQ(marks.at(0).at(1).toBool(), true);
    EXPECT_EQ(marks.at(1).at(1).toBool(), false);
    // The sort entries set the user's preference, which lists again.
    action(menuOn(ann), "mnuSortLastModified")->trigger();
    // The sort entry sets the user's preference to 0, and the list fills again.
    EXPECT_EQ(user->StoriesListSortOrder(), 0);
    ASSERT_TRUE(waitIdle());

    // Locking a bulletin asks first, No preselected.
    auto b = db->GetNewBulletin();
    b->setTitle(QStringLiteral("Breakfast 07:00"));
    b->setCategory(31);
    ASSERT_TRUE(db->SaveBulletin(b));
    ASSERT_TRUE(list->SetCategory(nitBulletin, 0, true));
    ASSERT_TRUE(waitIdle());
    ui.messages.clear();
    // The first answer is No. The question must be Yes/No, with button 2 as the default, and the
    // bulletin must stay unlocked.
    ui.queuedAnswers = {MsgResult::No};
    action(menuOn(b->Reference()), "mnuBulletinLocked")->trigger();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.at(0).text, QStringLiteral("Are you sure you want lock this Bulletin?"));
    EXPECT_EQ(ui.messages.at(0).buttons, MsgButtons::YesNo);
    EXPECT_EQ(ui.messages.at(0).icon, MsgIcon::Question);
    EXPECT_EQ(ui.messages.at(0).defaultButton, 2);
    EXPECT_FALSE(db->IsZezeItemLocked(nitBulletin, b->Reference()));
    ui.queuedAnswers = {MsgResult::Yes};
    action(menuOn(b->Reference()), "mnuBulletinLocked")->trigger();
    EXPECT_TRUE(db->IsZezeItemLocked(nitBulletin, b->Reference()));
}

// Drags carrying the codec's text go onto tree nodes and grid rows. Refused drops change nothing.
// A same-type drop moves, a Ctrl drop copies, cross-type drops create new items, and carts on rows
// need the host's consent.
TEST_P(StoryListCommandsWidget, DropsOnTheTreeAndCartsOnRows)
{
    const qint32 s = story(QStringLiteral("Harbour fire"), dscLocal);
    const qint32 locked = story(QStringLiteral("Embargoed"), dscLocal);
    auto l = db->GetStory(locked);
    // The story is locked by setting sfLocked in its flags and saving it again.
    l->setflags(l->flags() | sfLocked);
    ASSERT_TRUE(db->SaveStory(l));
    clsHDItem cart(QStringLiteral("9001"));
    cart.setTitle(QStringLiteral("Mayor on the vote"));
    ASSERT_TRUE(carts->SaveHDItem(QStringLiteral("9001"), cart));
    auto audio = db->GetNewAudio();
    audio->setHDReference(QStringLiteral("9001"));
    // The audio title holds angle brackets, so the new story made from it must escape them in its
    // body.
    audio->setTitle(QStringLiteral("Mayor <on> the vote"));
    audio->setOutCue(QStringLiteral("...for the town"));
    ASSERT_TRUE(db->SaveAudio(audio, false));
    auto b = db->GetNewBulletin();
    b->setTitle(QStringLiteral("Breakfast 07:00"));
    b->setCategory(31);
    ASSERT_TRUE(db->SaveBulletin(b));
    makeList();
    chooseRange(2);
    ASSERT_TRUE(list->SetCategory(nitStory, dscLocal, true));
    ASSERT_TRUE(waitIdle());
    QWidget* tree = list->CategoryTree()->viewport();
    Connection& c = *db->ADOConnection();
    // Reads the [Category] of one row of the given table.
    auto categoryOf = [&](const char* table, qint32 ref) {
        return count(
            c, QStringLiteral("SELECT [Category] FROM [%1] WHERE [Reference]=%2").arg(QLatin1String(table)).arg(ref));
    };

    // Dragging rows out: one line per row, move refused for a locked one.
    list->Grid()->selectAll();
    // DragData hands back a new MIME object, owned here. It carries one item line per selected
    // row.
    std::unique_ptr<QMimeData> out(list->DragData());
    ASSERT_TRUE(out);
    const QList<ZezeItemDrag> read = StoryListCommands::ReadItems(out.get());
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read.at(0).ItemType, nitStory);
    // The locked story is in the selection, so Move is not offered.
    EXPECT_FALSE(list->DragActions() & Qt::MoveAction);
    list->Grid()->setCurrentIndex(list->Grid()->model()->index(0, StoryListModel::ColTitle));
    // Which story comes first depends on the list order, so the expected Move offer is computed
    // from the current row.
    const bool firstLocked = list->SelectedReference() == locked;
    EXPECT_EQ(bool(list->DragActions() & Qt::MoveAction), !firstLocked);

    // Refused: a locked item, a node of the wrong type, a root, hostile texts. Nothing changes.
    EXPECT_FALSE(dragAndDrop(tree, nodePoint(nitStory, 650), itemText(locked, nitStory, true)).first);
    EXPECT_FALSE(dragAndDrop(tree, nodePoint(nitAudio, 0), itemText(s, nitStory)).first);
    EXPECT_FALSE(dragAndDrop(tree, nodePoint(nitStory, 0), itemText(s, nitStory)).first);
    for (const QString& hostile :
         {QStringLiteral("!VXZezeItem Reference=abc ItemType=41"), QStringLiteral("DROP TABLE [Stories]"),
          QStringLiteral("!VXZezeItem Reference=1 ItemType=41\n!VXNothing"), QString(5000, QLatin1Char('x')),
          QStringLiteral("!VXHardDiskItem Reference=9001")})
        EXPECT_FALSE(dragAndDrop(tree, nodePoint(nitStory, 650), hostile).first) << hostile.left(40).toStdString();
    EXPECT_EQ(categoryOf("Stories", s), dscLocal);

    // Same type: moved.
    auto moved = dragAndDrop(tree, nodePoint(nitStory, 650), itemText(s, nitStory));
    EXPECT_TRUE(moved.first);
    EXPECT_EQ(moved.second, Qt::MoveAction);
    EXPECT_EQ(categoryOf("Stories", s), 650);
    ASSERT_TRUE(waitIdle());

    // With Ctrl held, a copy goes there and the original stays, with its
    // destinations and a GUID of its own (feeds tell the two apart).
    {
        auto original = db->GetStory(s);
        original->AddDestinationByNumber(5);
        ASSERT_TRUE(db->SaveStory(original));
    }
    // Ctrl turns the drop into a copy. A new story appears in 611 with the same title and with
    // destination 5 copied from the original. The GUID check finds exactly one story with the
    // original's GUID, so the copy got its own.
    auto copied = dragAndDrop(tree, nodePoint(nitStory, 611), itemText(s, nitStory), Qt::CopyAction | Qt::MoveAction,
                              Qt::ControlModifier);
    EXPECT_TRUE(copied.first);
    EXPECT_EQ(copied.second, Qt::CopyAction);
    EXPECT_EQ(categoryOf("Stories", s), 650);
    EXPECT_EQ(
        count(c, QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Category]=611 AND [Title]='Harbour fire'")), 1);
    const qint64 copyRef =
        count(c, QStringLiteral("SELECT [Reference] FROM [Stories] WHERE [Category]=611 AND [Title]='Harbour fire'"));
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM [StoryDestinations] WHERE [StoryReference]=%1 AND "
                                      "[DestinationItemNumber]=5")
                           .arg(copyRef)),
              1);
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [GUID]=(SELECT [GUID] FROM [Stories] "
                                      "WHERE [Reference]=%1)")
                           .arg(s)),
              1);
    ASSERT_TRUE(waitIdle());

    // Audio on a story category: a new, unsaved story for the host to open.
    QSignalSpy newItems(list.get(), &uStoryList::NewItem);
    QSignalSpy opened(list.get(), &uStoryList::OpenItem);
    const qint64 stories = count(c, QStringLiteral("SELECT COUNT(*) FROM [Stories]"));
    // Audio dropped on story category 600 gives a new story through NewItem. Its title, escaped
    // body, out-cue, category and cart come from the audio. Nothing is saved, so the story count
    // does not change.
    EXPECT_TRUE(dragAndDrop(tree, nodePoint(nitStory, 600), itemText(audio->Reference(), nitAudio)).first);
    ASSERT_EQ(newItems.size(), 1);
    auto made = std::dynamic_pointer_cast<cZezeStory>(newItems.at(0).at(0).value<std::shared_ptr<iZezeItem>>());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Title(), QStringLiteral("Mayor <on> the vote"));
    EXPECT_EQ(made->Body(), QStringLiteral("<p>Mayor &lt;on&gt; the vote</p>"));
    EXPECT_EQ(made->OutCue(), QStringLiteral("...for the town"));
    EXPECT_EQ(made->Category(), 600);
    EXPECT_EQ(made->HDItems()->HDReferences(), QStringList{QStringLiteral("9001")});
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM [Stories]")), stories);

    // A story on a bulletin category: a new bulletin holding it.
    EXPECT_TRUE(dragAndDrop(tree, nodePoint(nitBulletin, 32), itemText(s, nitStory)).first);
    ASSERT_EQ(opened.size(), 1);
    auto bulletin = std::dynamic_pointer_cast<cZezeBulletin>(opened.at(0).at(0).value<std::shared_ptr<iZezeItem>>());
    ASSERT_TRUE(bulletin);
    EXPECT_EQ(bulletin->Category(), 32);
    ASSERT_EQ(bulletin->NumberItems(), 1);
    EXPECT_EQ(bulletin->ZezeItem(1)->Reference(), s);

    // A bulletin on another bulletin category: moved and saved.
    EXPECT_TRUE(dragAndDrop(tree, nodePoint(nitBulletin, 32), itemText(b->Reference(), nitBulletin)).first);
    EXPECT_EQ(categoryOf("Bulletins", b->Reference()), 32);

    // Carts on story rows: after the host's consent, through the playout system.
    ASSERT_TRUE(list->SetCategory(nitStory, 650, true));
    ASSERT_TRUE(waitIdle());
    QWidget* grid = list->Grid()->viewport();
    const QPoint row = list->Grid()->visualRect(list->Grid()->model()->index(0, StoryListModel::ColTitle)).center();
    HardDiskItemDrag hd;
    hd.Reference = QStringLiteral("9001");
    bool allow = false;
    QObject::connect(list.get(), &uStoryList::CanAlterStory, list.get(),
                     [&](qint32, bool& allowed) { allowed = allow; });
    // The row accepts the cart drop even when the host refuses. The refusal only stops the save,
    // so the story keeps no carts.
    EXPECT_TRUE(dragAndDrop(grid, row, DragText::Write(hd)).first);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(db->GetStory(s)->HDItems()->HDReferences().isEmpty());
    allow = true;
    EXPECT_TRUE(dragAndDrop(grid, row, DragText::Write(hd)).first);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(db->GetStory(s)->HDItems()->HDReferences(), QStringList{QStringLiteral("9001")});
    // Its own cart dragged back from its cart list: nothing.
    hd.StoryHDItemPosition = 1;
    dragAndDrop(grid, row, DragText::Write(hd));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(db->GetStory(s)->HDItems()->HDReferences(), QStringList{QStringLiteral("9001")});
    // A cart that is no number, and item texts, are refused on rows.
    hd.Reference = QStringLiteral("12; DROP");
    hd.StoryHDItemPosition = 0;
    dragAndDrop(grid, row, DragText::Write(hd));
    EXPECT_FALSE(dragAndDrop(grid, row, itemText(s, nitStory)).first);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(db->GetStory(s)->HDItems()->HDReferences(), QStringList{QStringLiteral("9001")});
}

// The audio row menu offers one send entry per audio send-to location, plus play, edit,
// find-stories and update-from-cart commands. Audio lists show three new-item buttons.
TEST_P(StoryListCommandsWidget, AudioMenuAndTheNewItemButtons)
{
    clsHDItem cart(QStringLiteral("9002"));
    cart.setTitle(QStringLiteral("Flood warden"));
    ASSERT_TRUE(carts->SaveHDItem(QStringLiteral("9002"), cart));
    auto audio = db->GetNewAudio();
    audio->setHDReference(QStringLiteral("9002"));
    audio->setTitle(QStringLiteral("Old title"));
    audio->setAuthor(QStringLiteral("Alan Thomson"));
    ASSERT_TRUE(db->SaveAudio(audio, false));
    story(QStringLiteral("Flood story"), dscLocal, {QStringLiteral("9002")});
    // The send-to location is limited to audio items, which is why it appears in the audio menu as
    // "Sport desk".
    auto desk = std::make_shared<cSendTo>();
    desk->setDescription(QStringLiteral("Sport desk"));
    desk->setItemType(nitAudio);
    ASSERT_TRUE(db->SaveSendToLocations({desk}));
    makeList();
    chooseRange(2);
    ASSERT_TRUE(list->SetCategory(nitAudio, 0, true));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(list->NumberItems(), 1);

    QMenu* menu = menuOn(audio->Reference());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(captions(menu, "mnuSendAudio"), QStringList{QStringLiteral("Sport desk")});
    QSignalSpy sent(list.get(), &uStoryList::SendItem);
    QSignalSpy played(list.get(), &uStoryList::PlayHDRef);
    QSignalSpy edited(list.get(), &uStoryList::EditItem);
    // All three entries are triggered from the same menu object. Each raises one signal carrying
    // the audio item, the location or the cart number.
    action(menu, "mnuSendAudio")->trigger();
    action(menu, "mnuPlayAudio")->trigger();
    action(menu, "mnuEditAudio")->trigger();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).at(0).value<std::shared_ptr<iZezeItem>>()->Reference(), audio->Reference());
    EXPECT_EQ(sent.at(0).at(1).value<std::shared_ptr<cSendTo>>()->Description(), QStringLiteral("Sport desk"));
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played.at(0).at(0).toString(), QStringLiteral("9002"));
    EXPECT_EQ(edited.size(), 1);

    // Find Stories lists the stories that use the cart.
    menu = menuOn(audio->Reference());
    // Find Stories switches the list to stories that use cart 9002.
    action(menu, "mnuAudioFindStories")->trigger();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(list->SelectedCategoryType(), nitStory);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Flood story")});
    // The audio listing is restored and its search cleared, so the audio row is back for the next
    // menu.
    ASSERT_TRUE(list->SetCategory(nitAudio, 0, true));
    list->setSearchText(QString());
    ASSERT_TRUE(waitIdle());
    menu = menuOn(audio->Reference());
    ASSERT_NE(menu, nullptr);

    // The record is read again from the playout system's cart, and the user told.
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    // The audio record is read again from the cart in the folder store, and the user gets an
    // information message.
    action(menu, "mnuUpdateAudio")->trigger();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.at(0).text, QStringLiteral("The Database was successfully updated"));
    EXPECT_EQ(ui.messages.at(0).icon, MsgIcon::Information);

    // The new-item buttons: audio lists have all three, each raising its event.
    QSignalSpy added(list.get(), &uStoryList::AddExistingItem);
    QSignalSpy imported(list.get(), &uStoryList::ImportNewItem);
    QSignalSpy made(list.get(), &uStoryList::NewItem);
    // Each button raises its own signal once. The new item created is of the audio type.
    QTest::mouseClick(part<QToolButton>("hovAddExisting"), Qt::LeftButton);
    QTest::mouseClick(part<QToolButton>("hovImportNew"), Qt::LeftButton);
    QTest::mouseClick(part<QToolButton>("hovNewItem"), Qt::LeftButton);
    ASSERT_EQ(added.size(), 1);
    ASSERT_EQ(imported.size(), 1);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.at(0).at(0).value<std::shared_ptr<iZezeItem>>()->ItemType(), nitAudio);
}

// Every TEST_P above runs once for each backend.
ZEZE_INSTANTIATE_BACKEND_TEST(StoryListCommandsWidget);

} // namespace
