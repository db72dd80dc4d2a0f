// uBulletin on screen (offscreen): drops as real QDropEvents carrying the drag
// codec's QMimeData, keys, the undo stack, the toolbar, the chooser and the
// back-timing footer, over a real database on both backends.
#include "controls/bulletin/widgets/uBulletin.h"

#include "controls/bulletin/BulletinEditor.h"
#include "controls/bulletin/BulletinItemsModel.h"
#include "support/db/ZezeDbTest.h"

#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "controls/common/DragText.h"
#include "core/UiServices.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace zeze;
using namespace zeze::test;

namespace {

class uBulletinTest : public ZezeDbTest {
protected:
    void SetUp() override
    {
        ZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(open(), 0);
        setDebugMode(-1);
        control = std::make_unique<uBulletin>();
        control->resize(640, 420);
        control->setZezeDatabase(db.get());
        control->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(control.get()));
    }
    void TearDown() override
    {
        control.reset();
        ZezeDbTest::TearDown();
    }

    qint32 addStory(const QString& title)
    {
        auto s = db->GetNewStory();
        s->setTitle(title);
        s->setBody(QStringLiteral("<p>") + title + QStringLiteral("</p>"));
        EXPECT_TRUE(db->SaveStory(s));
        return s->Reference();
    }
    std::shared_ptr<cZezeBulletin> stored(const QString& letters, const QString& title = QStringLiteral("Breakfast"))
    {
        auto b = db->GetNewBulletin();
        b->setTitle(title);
        for (QChar c : letters)
            b->AppendItem(db->GetStory(addStory(QString(c))));
        EXPECT_TRUE(db->SaveBulletin(b));
        return db->GetBulletin(b->Reference());
    }
    static QString storyText(qint32 reference)
    {
        ZezeItemDrag d;
        d.Reference = reference;
        d.ItemType = nitStory;
        d.HasLocked = true;
        return DragText::Write(d);
    }

    QTreeView* view() const { return control->lvwItems(); }
    QPoint pointOf(qint32 row) const
    {
        if (row > 0)
            return view()->visualRect(view()->model()->index(row - 1, 0)).center();
        return QPoint(20, view()->viewport()->height() - 4); // below the rows
    }
    // Drags the text over a row (0: below the rows) and drops it there, as the
    // platform's drag would: enter, move, drop. The effect is the drop's.
    Qt::DropAction dragAndDrop(const QString& text, qint32 row, Qt::DropAction* overEffect = nullptr)
    {
        QMimeData data;
        DragText::SetMimeData(data, text);
        const QPoint pos = pointOf(row);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view()->viewport(), &enter);
        if (!enter.isAccepted()) {
            // Refused on entering: the platform delivers no drop.
            if (overEffect)
                *overEffect = Qt::IgnoreAction;
            return Qt::IgnoreAction;
        }
        QDragMoveEvent move(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view()->viewport(), &move);
        if (overEffect)
            *overEffect = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
        QDropEvent drop(QPointF(pos), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view()->viewport(), &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
    QString titles() const
    {
        QString out;
        for (int r = 0; r < view()->model()->rowCount(); ++r) {
            const QModelIndex i = view()->model()->index(r, 0);
            out += i.data().toString() + (i.data(Qt::CheckStateRole).toInt() == Qt::Checked ? "*" : "") + " ";
        }
        return out.trimmed();
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(view(), Qt::Key(k), m); }
    bool logHas(const QString& line) const { return debugLogText().contains(line); }

    std::unique_ptr<uBulletin> control;
};

TEST_P(uBulletinTest, DropsThroughRealDropEvents)
{
    control->setBulletin(stored(QStringLiteral("ABC")));
    QSignalSpy edited(control.get(), &uBulletin::BulletinEdited);
    const qint32 late = addStory(QStringLiteral("Late"));

    // A story from the list, onto row 2 of a dynamic bulletin: inserted there.
    Qt::DropAction over = Qt::IgnoreAction;
    EXPECT_EQ(dragAndDrop(storyText(late), 2, &over), Qt::CopyAction);
    EXPECT_EQ(over, Qt::CopyAction);
    EXPECT_EQ(titles(), QStringLiteral("A Late B C"));
    EXPECT_EQ(control->SelectedIndex(), 2);
    ASSERT_GE(edited.size(), 1);
    EXPECT_TRUE(edited.last().at(0).toBool());

    // This control's own row: moved, in both directions.
    EXPECT_EQ(dragAndDrop(control->Editor().StartDrag(4), 1, &over), Qt::MoveAction);
    EXPECT_EQ(over, Qt::MoveAction);
    EXPECT_EQ(titles(), QStringLiteral("C A Late B"));
    EXPECT_EQ(dragAndDrop(control->Editor().StartDrag(1), 0), Qt::MoveAction);
    EXPECT_EQ(titles(), QStringLiteral("A Late B C"));
    // Onto itself, and the last row below the rows: refused, as the log says.
    EXPECT_EQ(dragAndDrop(control->Editor().StartDrag(2), 2), Qt::IgnoreAction);
    EXPECT_EQ(dragAndDrop(control->Editor().StartDrag(4), 0), Qt::IgnoreAction);
    EXPECT_EQ(titles(), QStringLiteral("A Late B C"));
    EXPECT_TRUE(logHas(QStringLiteral("Exit uBulletin:lvwItems_OLEDragDrop - Dropped onto self")));
    EXPECT_TRUE(logHas(QStringLiteral("Exit uBulletin:lvwItems_OLEDragDrop - Item is already at end of list")));
    EXPECT_TRUE(logHas(QStringLiteral("Drag Text=!VXZezeItem Reference=")));

    // A row of another uBulletin is copied; the other keeps it.
    uBulletin other;
    other.setZezeDatabase(db.get());
    other.setBulletin(stored(QStringLiteral("XY"), QStringLiteral("Lunch")));
    EXPECT_EQ(dragAndDrop(other.Editor().StartDrag(1), 0), Qt::CopyAction);
    EXPECT_EQ(titles(), QStringLiteral("A Late B C X"));
    EXPECT_EQ(other.Editor().Model().NumberItems(), 2);

    // Text that is not a drag text is not accepted, even over a row.
    EXPECT_EQ(dragAndDrop(QStringLiteral("!VXZezeItem Reference=1 ItemType=41 Reference=2"), 1, &over),
              Qt::IgnoreAction);
    EXPECT_EQ(over, Qt::IgnoreAction);

    // In a template, drag-over already refuses a row of the wrong kind.
    auto t = db->GetNewBulletin();
    t->setBulletinType(btTemplate);
    t->AppendItem(db->GetNewAudio());
    t->AppendItem(db->GetNewStory());
    ASSERT_TRUE(db->SaveBulletin(t));
    control->setBulletin(db->GetBulletin(t->Reference()));
    EXPECT_EQ(dragAndDrop(storyText(late), 1, &over), Qt::IgnoreAction);
    EXPECT_EQ(over, Qt::IgnoreAction);
    EXPECT_EQ(dragAndDrop(storyText(late), 2, &over), Qt::CopyAction);
    EXPECT_EQ(titles(), QStringLiteral("<--Empty--> Late"));

    // A whole bulletin, dropped anywhere on the list, replaces it (no edits here: no question).
    control->setBulletin(db->GetBulletin(t->Reference()));
    ZezeItemDrag whole;
    whole.Reference = other.Bulletin()->Reference();
    whole.ItemType = nitBulletin;
    EXPECT_EQ(dragAndDrop(DragText::Write(whole), 1), Qt::CopyAction);
    EXPECT_EQ(titles(), QStringLiteral("X Y"));
    EXPECT_EQ(control->comboTitle()->currentText(), QStringLiteral("Lunch"));
}

TEST_P(uBulletinTest, KeysAndUndoGiveBackEachEarlierRunningOrder)
{
    control->setBulletin(stored(QStringLiteral("ABCD")));
    view()->setFocus();
    QSignalSpy doubleClicked(control.get(), &uBulletin::ItemDoubleClicked);
    QSignalSpy selected(control.get(), &uBulletin::ItemSelected);
    QStringList states{titles()};
    control->SelectItem(3);
    EXPECT_EQ(selected.last().at(0).toInt(), 3);
    EXPECT_TRUE(logHas(QStringLiteral("RaisingEvent ItemSelected(3)")));

    // Five edits, each a different kind.
    key(Qt::Key_Up, Qt::AltModifier); // C up
    states << titles();
    EXPECT_EQ(states.last(), QStringLiteral("A C B D"));
    EXPECT_EQ(control->SelectedIndex(), 2);
    key(Qt::Key_Space); // lock tick on C
    states << titles();
    EXPECT_EQ(states.last(), QStringLiteral("A C* B D"));
    EXPECT_EQ(dragAndDrop(storyText(addStory(QStringLiteral("E"))), 0), Qt::CopyAction);
    states << titles();
    EXPECT_EQ(states.last(), QStringLiteral("A C* B D E"));
    control->SelectItem(1);
    key(Qt::Key_Delete); // A goes
    states << titles();
    EXPECT_EQ(states.last(), QStringLiteral("C* B D E"));
    control->SelectItem(3);
    key(Qt::Key_Down, Qt::AltModifier); // D down
    states << titles();
    EXPECT_EQ(states.last(), QStringLiteral("C* B E D"));
    ASSERT_EQ(control->UndoStack()->count(), 5);

    // Locked rows stay put, and a refused key is no edit.
    control->SelectItem(2);
    key(Qt::Key_Up, Qt::AltModifier);
    control->SelectItem(1);
    key(Qt::Key_Delete);
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(titles(), QStringLiteral("C* B E D"));
    EXPECT_EQ(control->UndoStack()->count(), 5);

    // Enter is a double-click on the selected row.
    control->SelectItem(2);
    key(Qt::Key_Return);
    ASSERT_EQ(doubleClicked.size(), 1);
    EXPECT_EQ(doubleClicked[0][0].toInt(), 2);
    EXPECT_TRUE(logHas(QStringLiteral("ItemDoubleClicked (2)")));

    // Ctrl+Z step by step: each earlier list exactly; Ctrl+Shift+Z forward again.
    for (int i = 4; i >= 0; --i) {
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(titles(), states[i]) << "undo to state " << i;
        EXPECT_EQ(control->Bulletin()->NumberItems(), view()->model()->rowCount());
    }
    for (int i = 1; i <= 5; ++i) {
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(titles(), states[i]) << "redo to state " << i;
    }
    // The bulletin object holds what is shown, and saves it.
    ASSERT_TRUE(db->SaveBulletin(control->Bulletin()));
    QStringList storedTitles;
    const auto reread = db->GetBulletin(control->Bulletin()->Reference());
    for (qint32 i = 1; i <= reread->NumberItems(); ++i)
        storedTitles << reread->ZezeItem(i)->Title() + (reread->ZezeItem(i)->Locked() ? "*" : "");
    EXPECT_EQ(storedTitles.join(' '), states[5]);

    // Loading another bulletin clears the stack.
    control->setBulletin(stored(QStringLiteral("Z"), QStringLiteral("Other")));
    EXPECT_EQ(control->UndoStack()->count(), 0);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(titles(), QStringLiteral("Z"));
}

TEST_P(uBulletinTest, ToolbarChooserAndBackTimingFooter)
{
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    auto shown = db->GetNewBulletin();
    shown->setTitle(QStringLiteral("Zulu 08:00"));
    shown->setBulletinTime(8 * 3600);
    shown->setMaxRecordingLength(60);
    auto story = db->GetNewStory();
    story->setTitle(QStringLiteral("Council"));
    story->setBody(QString()); // no reading time: its one cart is its length
    auto cart = std::make_shared<clsHDItem>(QStringLiteral("5001"));
    cart->setDuration(30);
    story->HDItems()->Add(cart);
    auto jingle = std::make_shared<cZezeAudio>();
    jingle->setTitle(QStringLiteral("Jingle"));
    jingle->setHDReference(QStringLiteral("9004"));
    jingle->setAudioDuration(12.5f);
    auto advert = std::make_shared<cZezeAdvert>();
    advert->setAudioDuration(30);
    shown->AppendItem(story);
    shown->AppendItem(jingle);
    shown->AppendItem(advert);
    shown->setEdited(false);
    control->setShowButtons(true);
    control->setBulletin(shown);

    // Back-timing: each row's time on air, the end, and over the 60 s target in red.
    auto label = [&](const char* name) { return control->findChild<QLabel*>(QLatin1String(name)); };
    EXPECT_FALSE(view()->isColumnHidden(BulletinItemsModel::ColOnAir));
    EXPECT_EQ(view()->header()->visualIndex(BulletinItemsModel::ColOnAir), 0);
    QStringList times;
    for (int r = 0; r < 3; ++r)
        times << view()->model()->index(r, BulletinItemsModel::ColOnAir).data().toString();
    EXPECT_EQ(times, (QStringList{"08:00:00", "08:00:30", "08:00:42.5"}));
    EXPECT_EQ(label("lblBulletinLength")->text(), QStringLiteral("1:13"));
    EXPECT_EQ(label("lblBulletinEnd")->text(), QStringLiteral("Ends 08:01:12.5"));
    EXPECT_EQ(label("lblOverUnder")->text(), QStringLiteral("+12.5 s over"));
    EXPECT_TRUE(label("lblOverUnder")->styleSheet().contains(QStringLiteral("#c00000")));
    // Live: the advert break goes, the bulletin runs under.
    control->SelectItem(3);
    key(Qt::Key_Delete);
    EXPECT_EQ(label("lblBulletinEnd")->text(), QStringLiteral("Ends 08:00:42.5"));
    EXPECT_EQ(label("lblOverUnder")->text(), QStringLiteral("-17.5 s under"));
    EXPECT_FALSE(label("lblOverUnder")->styleSheet().contains(QStringLiteral("#c00000")));

    // The toolbar: save buttons only while edited; each click logged and raised.
    QToolBar* bar = control->toolButtons();
    ASSERT_TRUE(bar->isVisible());
    QAction* save = bar->findChild<QAction*>(QStringLiteral("save"));
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->isEnabled());
    QSignalSpy saves(control.get(), &uBulletin::SaveBulletin);
    QTest::mouseClick(bar->widgetForAction(save), Qt::LeftButton);
    ASSERT_EQ(saves.size(), 1);
    EXPECT_FALSE(saves[0][0].toBool());
    EXPECT_TRUE(logHas(QStringLiteral("toolButtons_Buttonclick save")));
    ASSERT_TRUE(db->SaveBulletin(control->Bulletin()));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(logHas(QStringLiteral("BulletinEdited False")));
    control->setShowButtons(false);
    EXPECT_FALSE(bar->isVisible());

    // The chooser: filled when it opens, sorted by title.
    const auto alpha = stored(QStringLiteral("AB"), QStringLiteral("Alpha"));
    QComboBox* combo = control->comboTitle();
    combo->showPopup();
    combo->hidePopup();
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Alpha"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Zulu 08:00"));
    // Edited, then Cancel: the bulletin and its title stay.
    control->SelectItem(1);
    key(Qt::Key_Delete);
    ui.queuedAnswers = {MsgResult::Cancel};
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(control->Bulletin(), shown);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Zulu 08:00"));
    // No: Alpha is shown, and the undo stack starts again.
    ui.queuedAnswers = {MsgResult::No};
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(titles(), QStringLiteral("A B"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Alpha"));
    EXPECT_EQ(control->UndoStack()->count(), 0);
    EXPECT_TRUE(view()->isColumnHidden(BulletinItemsModel::ColOnAir)); // no BulletinTime
    EXPECT_FALSE(label("lblOverUnder")->isVisible());
    EXPECT_EQ(alpha->Reference(), control->Bulletin()->Reference());
}

TEST_P(uBulletinTest, MouseDragsMenuAndProperties)
{
    control->setBulletin(stored(QStringLiteral("ABC")));
    QSignalSpy started(control.get(), &uBulletin::BulletinEditingStarted);
    QSignalSpy finished(control.get(), &uBulletin::BulletinEditingFinished);
    auto drag = [&](qint32 row) {
        const QPoint from = pointOf(row);
        QTest::mousePress(view()->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 4; ++step) {
            const QPointF to = from + QPoint(10 * step, 8 * step);
            QMouseEvent move(QEvent::MouseMove, to, view()->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(view()->viewport(), &move);
        }
        QTest::mouseRelease(view()->viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 30));
    };
    drag(2);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(logHas(QStringLiteral("RaisingEvent BulletinEditingStarted")));
    EXPECT_TRUE(logHas(QStringLiteral("RaisingEvent BulletinEditingFinished")));
    // A locked row does not start a drag.
    control->Editor().Model().SetItemLocked(3, true);
    drag(3);
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(logHas(QStringLiteral("Exit uBulletin:lvwItems_OLEStartDrag - Bulletin Zeze Item is Locked")));

    // Locked on another workstation: a lock tick is refused here too.
    ASSERT_TRUE(control->Bulletin()->Reference() > 0);
    auto other = std::make_unique<cZezeDB>();
    other->setSilentMode(true);
    ASSERT_EQ(other->OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit), 0);
    ASSERT_TRUE(other->SetBulletinLock(control->Bulletin()->Reference(), true));
    control->SelectItem(1);
    view()->setFocus();
    key(Qt::Key_Space);
    EXPECT_EQ(titles(), QStringLiteral("A B C*"));
    EXPECT_TRUE(logHas(QStringLiteral("Exit uBulletin:lvwItems_ItemCheck - Bulletin is Locked")));
    ASSERT_TRUE(other->SetBulletinLock(control->Bulletin()->Reference(), false));
    key(Qt::Key_Space);
    EXPECT_EQ(titles(), QStringLiteral("A* B C*"));

    // The menu's Edit raises EditItem with the selected item.
    QSignalSpy editItem(control.get(), &uBulletin::EditItem);
    control->SelectItem(2);
    control->ItemMenu()->findChild<QAction*>(QStringLiteral("mnuBBEdit"))->trigger();
    ASSERT_EQ(editItem.size(), 1);
    EXPECT_EQ(editItem[0][0].value<std::shared_ptr<iZezeItem>>(), control->Bulletin()->ZezeItem(2));

    // The persisted properties, as a host's property store sets them.
    EXPECT_EQ(control->property("ShowHeader").toBool(), true);
    EXPECT_EQ(control->property("ShowButtons").toBool(), false);
    EXPECT_EQ(control->property("EditorMode").toBool(), false);
    ASSERT_TRUE(control->setProperty("ShowHeader", false));
    ASSERT_TRUE(control->setProperty("ShowButtons", true));
    ASSERT_TRUE(control->setProperty("EditorMode", true));
    EXPECT_FALSE(control->comboTitle()->isVisible());
    EXPECT_TRUE(control->toolButtons()->isVisible());
    EXPECT_TRUE(control->EditorMode());
}

ZEZE_INSTANTIATE_BACKEND_TEST(uBulletinTest);

} // namespace
