// The bulletin editor's rules without a window: drag texts, the drop steps and
// their refusals, the menu, the chooser's save question, the bulletin lock set
// by another workstation, back-timing and the snapshots undo is built on.
#include "controls/bulletin/BulletinEditor.h"
#include "controls/bulletin/BulletinItemsModel.h"
#include "controls/bulletin/BulletinTiming.h"

#include "controls/ModelTesterWarnings.h"
#include "support/db/ZezeDbTest.h"

#include "components/directory/clsCurrentUser.h"
#include "components/playout/cFolderCartStore.h"
#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "controls/common/DragText.h"
#include "core/UiServices.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"
#include "support/ToneWav.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zeze;
using namespace zeze::test;

namespace {

using Effect = BulletinEditor::DropEffect;

QString zezeText(qint32 reference, enZezeItemType type)
{
    ZezeItemDrag d;
    d.Reference = reference;
    d.ItemType = type;
    d.HasLocked = true;
    return DragText::Write(d);
}

QString cartText(const QString& cart)
{
    HardDiskItemDrag d;
    d.Reference = cart;
    return DragText::Write(d);
}

// ---- Back-timing and snapshots (no database) ------------------------------------------

std::shared_ptr<cZezeStory> storyOf(const QString& title, float cartSeconds)
{
    auto s = std::make_shared<cZezeStory>();
    s->setTitle(title);
    auto cart = std::make_shared<clsHDItem>(QStringLiteral("5001"));
    cart->setDuration(cartSeconds);
    s->HDItems()->Add(cart);
    return s;
}

std::shared_ptr<cZezeAudio> audioOf(const QString& title, float seconds)
{
    auto a = std::make_shared<cZezeAudio>();
    a->setTitle(title);
    a->setHDReference(QStringLiteral("1234"));
    a->setAudioDuration(seconds);
    return a;
}

// Each row's on-air time is the bulletin time plus the lengths of all the rows above it.
TEST(BulletinTiming, RowsShowTheirTimeOnAirAndTheEndFollowsEveryChange)
{
    ModelTesterWarnings warnings;
    auto bulletin = std::make_shared<cZezeBulletin>();
    // 8 * 3600 = 28800 seconds after midnight, which is shown as 08:00:00.
    bulletin->setBulletinTime(8 * 3600);
    // The rows add up to 30 + 12.5 + 30 = 72.5 s, so against this 60 s target the bulletin is 12.5
    // s over.
    bulletin->setMaxRecordingLength(60);
    auto advert = std::make_shared<cZezeAdvert>();
    advert->setAudioDuration(30);
    bulletin->AppendItem(storyOf(QStringLiteral("Council"), 30));
    bulletin->AppendItem(audioOf(QStringLiteral("Jingle"), 12.5f));
    bulletin->AppendItem(advert);
    BulletinItemsModel model;
    // In Warning mode the tester logs broken model rules under qt.modeltest instead of aborting,
    // so the ModelTesterWarnings above catches them and the last check fails on any.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setBulletin(bulletin);

    // Reads the display text of the on-air column for each row, top to bottom.
    auto times = [&] {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.index(r, BulletinItemsModel::ColOnAir).data().toString();
        return out;
    };
    // The story starts at 08:00:00 and takes its cart's 30 s, and the jingle adds 12.5 s, which
    // puts the advert at 08:00:42.5.
    EXPECT_EQ(times(), (QStringList{"08:00:00", "08:00:30", "08:00:42.5"}));
    // The end is 28800 + 72.5 = 28872.5 s, which is shown as 08:01:12.5.
    EXPECT_EQ(FormatOnAirTime(model.EndSeconds()), QStringLiteral("08:01:12.5"));
    EXPECT_EQ(FormatOverUnder(model.Length(), bulletin->MaxRecordingLength()), QStringLiteral("+12.5 s over"));
    // ColumnKeyRole gives a fixed key for each column, independent of its visible caption.
    EXPECT_EQ(model.headerData(BulletinItemsModel::ColOnAir, Qt::Horizontal, BulletinItemsModel::ColumnKeyRole),
              QStringLiteral("ONAIR"));

    // A move changes the times below it at once, and says so.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy timing(&model, &BulletinItemsModel::TimingChanged);
    // Rows here are counted from one, so the 30 s advert moves from the bottom to the top. The
    // starts become 0, 30 and 30 + 30 = 60 s past eight, and the jingle now starts at 08:01:00.
    ASSERT_TRUE(model.MoveItem(3, 1));
    EXPECT_EQ(times(), (QStringList{"08:00:00", "08:00:30", "08:01:00"}));
    EXPECT_GE(timing.size(), 1);
    bool onAirRedrawn = false;
    // The second argument of dataChanged is the bottom-right index, so the check only needs one
    // signalled range that reaches the on-air column.
    for (const auto& args : changed)
        onAirRedrawn |= args.at(1).value<QModelIndex>().column() == BulletinItemsModel::ColOnAir;
    EXPECT_TRUE(onAirRedrawn);

    // A new bulletin time moves every row; an unset one empties the column.
    timing.clear();
    // 23:59:30 is 86370 s. The rows below it, at 86400 and 86430 s, wrap past midnight to 00:00:00
    // and 00:00:30.
    bulletin->setBulletinTime(23 * 3600 + 59 * 60 + 30);
    EXPECT_GE(timing.size(), 1);
    EXPECT_EQ(times(), (QStringList{"23:59:30", "00:00:00", "00:00:30"}));
    // A bulletin time of -1 counts as unset. HasBulletinTime then reports false, and every row's
    // on-air text is empty.
    bulletin->setBulletinTime(-1);
    EXPECT_FALSE(model.HasBulletinTime());
    EXPECT_EQ(times(), (QStringList{"", "", ""}));
    // With no bulletin time, OnAirRole gives an invalid variant rather than a zero time.
    EXPECT_FALSE(model.index(0, BulletinItemsModel::ColOnAir).data(BulletinItemsModel::OnAirRole).isValid());
    EXPECT_EQ(warnings.Messages(), QStringList());
}

TEST(BulletinTiming, Texts)
{
    // Over and under are rounded to a tenth of a second. At 60.02 vs 60 the 0.02 s vanishes and
    // the text is "on time". At one minute or more the text switches to m:ss form: 155.5 - 60 =
    // 95.5 gives +1:35.5.
    struct {
        double length, target;
        const char* text;
    } overUnder[] = {
        {72.5, 60, "+12.5 s over"},  {55, 60, "-5 s under"},  {60.02, 60, "on time"},
        {155.5, 60, "+1:35.5 over"}, {0, 240, "-4:00 under"}, {60.4, 60, "+0.4 s over"},
    };
    for (const auto& c : overUnder)
        EXPECT_EQ(FormatOverUnder(c.length, c.target), QLatin1String(c.text)) << c.length << " vs " << c.target;
    // Clock times are rounded to a tenth and wrap around the day. 28842.54 shows as 42.5, and
    // 86399.96 rounds up to 86400, which is shown as 00:00:00. Negative values wrap backwards: -30
    // gives 23:59:30.
    struct {
        double seconds;
        const char* text;
    } times[] = {
        {0, "00:00:00"},        {28800, "08:00:00"},      {28842.5, "08:00:42.5"}, {28842.54, "08:00:42.5"},
        {86399.96, "00:00:00"}, {86400 + 61, "00:01:01"}, {-30, "23:59:30"},
    };
    for (const auto& c : times)
        EXPECT_EQ(FormatOnAirTime(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(BulletinSnapshots, EveryChangeRecordsTheOrderBeforeItAndRestoreGivesItBack)
{
    ModelTesterWarnings warnings;
    auto bulletin = std::make_shared<cZezeBulletin>();
    for (const char* t : {"A", "B", "C"})
        bulletin->AppendItem(storyOf(QLatin1String(t), 10));
    BulletinItemsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setBulletin(bulletin);
    QList<BulletinItemsSnapshot> befores;
    // ItemsChanged carries the snapshot taken before each change, and that is what an undo step
    // would restore.
    QObject::connect(&model, &BulletinItemsModel::ItemsChanged, [&](const BulletinItemsSnapshot& s) { befores << s; });

    // states[i] is the state before change i and states[i + 1] the state after it, so the two
    // lists should line up entry by entry.
    QList<BulletinItemsSnapshot> states{model.Snapshot()};
    // Inserting X at 2 gives A X B C. Moving 4 to 1 then gives C A X B, and the lock, the check
    // box and the removal follow. That makes five recorded changes.
    ASSERT_TRUE(model.InsertItem(audioOf(QStringLiteral("X"), 5), 2));
    states << model.Snapshot();
    ASSERT_TRUE(model.MoveItem(4, 1));
    states << model.Snapshot();
    ASSERT_TRUE(model.SetItemLocked(2, true));
    states << model.Snapshot();
    ASSERT_TRUE(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    states << model.Snapshot();
    ASSERT_TRUE(model.RemoveItem(1));
    states << model.Snapshot();
    // Not changes: the same lock again, a refresh from the database.
    EXPECT_TRUE(model.SetItemLocked(1, true));
    ASSERT_TRUE(model.RefreshItem(1, model.ItemAt(1)));
    ASSERT_EQ(befores.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(befores[i] == states[i]) << "change " << i;

    // Back step by step: each earlier order exactly, locks included.
    for (int i = 4; i >= 0; --i) {
        ASSERT_TRUE(model.Restore(states[i]));
        EXPECT_TRUE(model.Snapshot() == states[i]) << "state " << i;
        EXPECT_EQ(bulletin->NumberItems(), qint32(states[i].items.size()));
        for (qint32 r = 1; r <= bulletin->NumberItems(); ++r) {
            // The bulletin counts its items from one while the snapshot vectors count from zero,
            // hence r - 1.
            EXPECT_EQ(bulletin->ZezeItem(r), states[i].items[size_t(r - 1)]);
            EXPECT_EQ(bulletin->ZezeItem(r)->Locked(), bool(states[i].locked[size_t(r - 1)]));
        }
    }
    EXPECT_EQ(befores.size(), 5); // restoring is not itself recorded
    // A restore is still a change to the bulletin, so the bulletin stays marked as edited even
    // after returning to the first order.
    EXPECT_TRUE(bulletin->Edited());
    EXPECT_EQ(warnings.Messages(), QStringList());
}

// ---- The rules over a real database -----------------------------------------------------

class BulletinEditorTest : public OpenZezeDbTest {
protected:
    // The editor only gets the database after the base set-up has opened it. A skipped or failed
    // base returns first, so db is never touched then.
    void SetUp() override
    {
        OpenZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        carts = useFolderCarts(false);
        setDebugMode(-1);
        editor.setZezeDatabase(db.get());
    }
    // Any model rule that the tester saw broken during the test fails it here, before the base
    // tears the database down.
    void TearDown() override
    {
        EXPECT_EQ(warnings.Messages(), QStringList());
        ZezeDbTest::TearDown();
    }

    // Returns the reference the database assigned to the story when it was saved.
    qint32 addStory(const QString& title)
    {
        auto s = db->GetNewStory();
        s->setTitle(title);
        s->setBody(QStringLiteral("<p>") + title + QStringLiteral(" body text.</p>"));
        EXPECT_TRUE(db->SaveStory(s));
        return s->Reference();
    }
    qint32 addAudio(const QString& cart, float seconds)
    {
        auto a = db->GetNewAudio();
        a->setHDReference(cart);
        a->setTitle(QStringLiteral("Cut ") + cart);
        a->setAudioDuration(seconds);
        EXPECT_TRUE(db->SaveAudio(a, false));
        return a->Reference();
    }
    // A stored bulletin of stories titled by the letters.
    std::shared_ptr<cZezeBulletin> stored(const QString& letters, enBulletinType type = btDynamic,
                                          const QString& title = QStringLiteral("Breakfast"))
    {
        auto b = db->GetNewBulletin();
        b->setTitle(title);
        b->setBulletinType(type);
        for (QChar c : letters)
            b->AppendItem(db->GetStory(addStory(QString(c))));
        EXPECT_TRUE(db->SaveBulletin(b));
        return db->GetBulletin(b->Reference());
    }
    // Column 0 of each row, joined by single spaces, e.g. "A B C".
    QString titles() const
    {
        QString out;
        for (int r = 0; r < editor.Model().rowCount(); ++r)
            out += editor.Model().index(r, 0).data().toString() + QLatin1Char(' ');
        return out.trimmed();
    }
    bool logHas(const QString& line) const { return debugLogText().contains(line); }

    ModelTesterWarnings warnings;
    std::shared_ptr<cFolderCartStore> carts;
    BulletinEditor editor;
    // The order of these members matters. warnings is built before the tester, so complaints made
    // while the tester starts are caught. The tester comes after editor because it watches
    // editor.Model(), and it is destroyed before the editor.
    QAbstractItemModelTester tester{&editor.Model(), QAbstractItemModelTester::FailureReportingMode::Warning};
};

// Rows are counted from one. A move upwards puts the item before the target row. A move downwards
// makes it land just above the target row, because the rows in between shift up.
TEST_P(BulletinEditorTest, InternalMovesFollowTheDropArithmetic)
{
    struct {
        qint32 from, onto; // onto 0: the empty area below the rows
        const char* result;
        Effect effect;
        const char* reason;
    } cases[] = {
        {5, 2, "A E B C D", Effect::Move, nullptr}, // up: the items T..P-1 shift down
        {4, 1, "D A B C E", Effect::Move, nullptr},
        {1, 4, "B C A D E", Effect::Move, nullptr}, // down: P+1..T-1 shift up, lands at T-1
        {2, 5, "A C D B E", Effect::Move, nullptr},
        {2, 0, "A C D E B", Effect::Move, nullptr}, // to the end
        {2, 3, "A B C D E", Effect::Move, nullptr}, // onto the row below: order stays
        {3, 3, "A B C D E", Effect::None, "Exit uBulletin:lvwItems_OLEDragDrop - Dropped onto self"},
        {5, 0, "A B C D E", Effect::None, "Exit uBulletin:lvwItems_OLEDragDrop - Item is already at end of list"},
    };
    const auto original = stored(QStringLiteral("ABCDE"));
    for (const auto& c : cases) {
        // Each case starts from the stored bulletin, so the cases do not build on each other's
        // moves.
        editor.setBulletin(db->GetBulletin(original->Reference()));
        const QString text = editor.StartDrag(c.from);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_EQ(editor.Drop(text, c.onto), c.effect) << c.from << "->" << c.onto;
        EXPECT_EQ(titles(), QLatin1String(c.result)) << c.from << "->" << c.onto;
        // The model counts as edited only when the order really changed. The 2 onto 3 move reports
        // Move but leaves the bulletin unedited.
        EXPECT_EQ(editor.Model().Edited(), c.effect == Effect::Move && QLatin1String(c.result) != "A B C D E");
        if (c.reason) {
            EXPECT_TRUE(logHas(QLatin1String(c.reason))) << c.reason;
        }
    }
    EXPECT_TRUE(logHas(QStringLiteral("Setting DragText=!VXZezeItem Reference=")));
    EXPECT_TRUE(logHas(QStringLiteral("RaisingEvent BulletinEditingStarted")));
    EXPECT_TRUE(logHas(QStringLiteral("Finish uBulletin:lvwItems_OLEDragDrop")));

    // A locked item is not dragged at all.
    editor.setBulletin(db->GetBulletin(original->Reference()));
    // Locks B, at row 2.
    editor.Model().SetItemLocked(2, true);
    QSignalSpy started(&editor, &BulletinEditor::BulletinEditingStarted);
    // A refused drag gives a null string and no BulletinEditingStarted signal.
    EXPECT_TRUE(editor.StartDrag(2).isNull());
    EXPECT_EQ(started.size(), 0);
    EXPECT_TRUE(logHas(QStringLiteral("Exit uBulletin:lvwItems_OLEStartDrag - Bulletin Zeze Item is Locked")));
    // Alt+Up and Alt+Down: an internal drop one place, and a locked row stays put.
    EXPECT_TRUE(editor.MoveRow(4, -1));
    EXPECT_EQ(titles(), QStringLiteral("A B D C E"));
    EXPECT_TRUE(editor.MoveRow(3, 1));
    EXPECT_EQ(titles(), QStringLiteral("A B C D E"));
    // Moving C up would mean swapping it with the locked B, so it is refused and the order stays.
    EXPECT_FALSE(editor.MoveRow(3, -1)); // would move the locked B
    EXPECT_FALSE(editor.MoveRow(2, 1));  // B itself
    // The last row cannot go down and the first cannot go up.
    EXPECT_FALSE(editor.MoveRow(5, 1));
    EXPECT_FALSE(editor.MoveRow(1, -1));
    EXPECT_EQ(titles(), QStringLiteral("A B C D E"));
}

TEST_P(BulletinEditorTest, ARowFromAnotherControlIsCopiedNotMoved)
{
    const auto first = stored(QStringLiteral("AB"));
    const auto second = stored(QStringLiteral("XY"), btDynamic, QStringLiteral("Lunch"));
    editor.setBulletin(first);
    BulletinEditor other;
    other.setZezeDatabase(db.get());
    other.setBulletin(second);
    // The copy-or-move answers below depend on the two editors holding different values here.
    ASSERT_NE(other.RandomBulletinBaseReference(), editor.RandomBulletinBaseReference());
    const QString text = other.StartDrag(2);
    bool highlight = false;
    // Y comes from the other editor, so dropping it onto row 1 copies it in before A and leaves
    // the source bulletin as it was.
    EXPECT_EQ(editor.DragOver(text, 1, &highlight), Effect::Copy);
    EXPECT_TRUE(highlight);
    EXPECT_EQ(editor.Drop(text, 1), Effect::Copy);
    EXPECT_EQ(titles(), QStringLiteral("Y A B"));
    EXPECT_EQ(other.Model().NumberItems(), 2);
    EXPECT_FALSE(other.Model().Edited());
    // Its own row text, seen by the other control, is a copy too.
    EXPECT_EQ(other.DragOver(editor.StartDrag(1), 0), Effect::Copy);
    EXPECT_EQ(editor.DragOver(editor.StartDrag(1), 2), Effect::Move);
}

// In a template, a drop replaces an unlocked placeholder of the matching kind. Every other target
// is refused.
TEST_P(BulletinEditorTest, TemplatePlaceholdersTakeOnlyTheirOwnKindWhenUnlocked)
{
    const qint32 story = addStory(QStringLiteral("Weather"));
    // The audio record is saved with cart 4321, so a later drop of that cart can find it.
    const qint32 audio = addAudio(QStringLiteral("4321"), 20);
    auto b = db->GetNewBulletin();
    b->setBulletinType(btTemplate);
    b->AppendItem(db->GetNewStory());     // 1 story placeholder
    b->AppendItem(db->GetNewAudio());     // 2 audio placeholder
    auto lockedStory = db->GetNewStory(); // 3 locked story placeholder
    lockedStory->setLocked(true);
    b->AppendItem(lockedStory);
    b->AppendItem(std::make_shared<cZezeAdvert>()); // 4 advert
    ASSERT_TRUE(db->SaveBulletin(b));
    editor.setBulletin(db->GetBulletin(b->Reference()));
    ASSERT_EQ(editor.Model().NumberItems(), 4);

    struct {
        QString text;
        qint32 row;
        Effect effect;
        const char* reason;
    } cases[] = {
        {zezeText(story, nitStory), 2, Effect::None, "Bulletin is Template, Locked, or not a story item"},
        {zezeText(story, nitStory), 3, Effect::None, "Bulletin is Template, Locked, or not a story item"},
        {zezeText(story, nitStory), 4, Effect::None, "Bulletin is Template, Locked, or not a story item"},
        {zezeText(audio, nitAudio), 1, Effect::None, "Bulletin is Template, Locked, or not a audio item"},
        {cartText(QStringLiteral("4321")), 1, Effect::None,
         "Bulletin is Template, Locked, or item is not an audio placeholder for this cart"},
        {zezeText(story, nitStory), 1, Effect::Copy, nullptr},
        {cartText(QStringLiteral("4321")), 2, Effect::Copy, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editor.DragOver(c.text, c.row), c.effect) << c.text.toStdString() << " on " << c.row;
        EXPECT_EQ(editor.Drop(c.text, c.row), c.effect) << c.text.toStdString() << " on " << c.row;
        if (c.reason) {
            EXPECT_TRUE(logHas(QStringLiteral("Exit uBulletin:lvwItems_OLEDragDrop - ") + QLatin1String(c.reason)));
        }
        // Refused or accepted, the row count stays four.
        EXPECT_EQ(editor.Model().NumberItems(), 4); // a template replaces, never inserts
    }
    EXPECT_EQ(editor.Model().ItemAt(1)->Reference(), story);
    EXPECT_EQ(editor.Model().ItemAt(2)->Reference(), audio);
    // The locked placeholder is still the bulletin's own empty item, with reference 0.
    EXPECT_EQ(editor.Model().ItemAt(3), editor.Bulletin()->ZezeItem(3));
    EXPECT_EQ(editor.Model().ItemAt(3)->Reference(), 0);
    EXPECT_TRUE(logHas(QStringLiteral("Dropped Cart=4321, AudioRef=") + QString::number(audio)));

    // A dynamic bulletin inserts before the row, or appends below the rows.
    editor.setBulletin(stored(QStringLiteral("AB")));
    // In a dynamic bulletin, a drop onto row 2 inserts before B, and a drop onto 0 appends after
    // the last row.
    EXPECT_EQ(editor.Drop(zezeText(story, nitStory), 2), Effect::Copy);
    EXPECT_EQ(editor.Drop(zezeText(audio, nitAudio), 0), Effect::Copy);
    EXPECT_EQ(titles(), QStringLiteral("A Weather B Cut 4321"));
    // Items that cannot go in, and texts that are not drag texts, change nothing.
    for (const QString& text : {zezeText(999999, nitStory), zezeText(1, nitAdvert), QStringLiteral("hello"),
                                QStringLiteral("!VXZezeItem Reference=abc ItemType=41"), QString()}) {
        EXPECT_EQ(editor.Drop(text, 1), Effect::None) << text.toStdString();
        // Dragging over reads the text only: a story that has gone is found out on the drop.
        if (text != zezeText(999999, nitStory)) {
            EXPECT_EQ(editor.DragOver(text, 1), Effect::None) << text.toStdString();
        }
    }
    EXPECT_TRUE(logHas(QStringLiteral("Exit uBulletin:lvwItems_OLEDragDrop - Item not found")));
    EXPECT_EQ(titles(), QStringLiteral("A Weather B Cut 4321"));
    EXPECT_TRUE(logHas(QStringLiteral("Exit uBulletin:lvwItems_OLEDragDrop - No Database or no Drag Text")));
}

TEST_P(BulletinEditorTest, ADroppedBulletinReplacesTheShownOneAfterTheSaveQuestion)
{
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    const auto shown = stored(QStringLiteral("AB"));
    const auto other = stored(QStringLiteral("XYZ"), btDynamic, QStringLiteral("Lunch"));
    editor.setBulletin(shown);
    QSignalSpy saves(&editor, &BulletinEditor::SaveBulletin);

    // The bulletin already shown: nothing, and no question.
    EXPECT_EQ(editor.DragOver(zezeText(shown->Reference(), nitBulletin), 1), Effect::Copy);
    EXPECT_EQ(editor.Drop(zezeText(shown->Reference(), nitBulletin), 1), Effect::None);
    EXPECT_EQ(editor.Bulletin(), shown);

    // This removal marks the shown bulletin as edited, so the next bulletin drops ask the save
    // question.
    editor.Model().RemoveItem(1);
    const QString question = QStringLiteral(
        "The current bulletin has been edited, do you want save the changes before opening the new bulletin?");
    // Cancel: stays.
    ui.queuedAnswers = {MsgResult::Cancel};
    EXPECT_EQ(editor.Drop(zezeText(other->Reference(), nitBulletin), 0), Effect::None);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, question);
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(editor.Bulletin(), shown);
    // Yes, but the host does not save: the edits are kept, not thrown away.
    ui.queuedAnswers = {MsgResult::Yes};
    // Yes emits SaveBulletin. No slot is connected to save, so the bulletin is still edited
    // afterwards, and the drop is abandoned with the edits intact.
    EXPECT_EQ(editor.Drop(zezeText(other->Reference(), nitBulletin), 0), Effect::None);
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0][0].toBool(), false);
    EXPECT_EQ(editor.Bulletin(), shown);
    EXPECT_TRUE(logHas(QStringLiteral("Exit uBulletin:lvwItems_OLEDragDrop - Current Bulletin was not saved")));
    // Yes, and the host saves: the dropped bulletin is shown.
    auto save =
        QObject::connect(&editor, &BulletinEditor::SaveBulletin, [&](bool) { db->SaveBulletin(editor.Bulletin()); });
    ui.queuedAnswers = {MsgResult::Yes};
    QSignalSpy replaced(&editor, &BulletinEditor::BulletinReplaced);
    EXPECT_EQ(editor.Drop(zezeText(other->Reference(), nitBulletin), 0), Effect::Copy);
    QObject::disconnect(save);
    EXPECT_EQ(replaced.size(), 1);
    EXPECT_EQ(titles(), QStringLiteral("X Y Z"));
    EXPECT_EQ(db->GetBulletin(shown->Reference())->NumberItems(), 1);
    // No: replaced without saving.
    editor.Model().RemoveItem(1);
    ui.queuedAnswers = {MsgResult::No};
    // The stored AB bulletin lost A when it was saved above, so only B comes back.
    EXPECT_EQ(editor.Drop(zezeText(shown->Reference(), nitBulletin), 0), Effect::Copy);
    EXPECT_EQ(titles(), QStringLiteral("B"));
    EXPECT_EQ(db->GetBulletin(other->Reference())->NumberItems(), 3);
}

TEST_P(BulletinEditorTest, AnUnknownCartOffersToCreateItsAudioRecord)
{
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    const QString wav = m_home.filePath(QStringLiteral("interview.wav"));
    // A 2.5 s tone is imported as cart 7007. Its title holds quotes and angle brackets, which must
    // come through unchanged as the title of the audio record.
    ASSERT_TRUE(WriteToneWav(wav, 2.5));
    ASSERT_TRUE(carts->ImportAudioFile(wav, QStringLiteral("7007"), QStringLiteral("Interview \"Mayor\" <live>")));
    const auto cut = *carts->GetHDItem(QStringLiteral("7007"));
    ASSERT_NEAR(cut.Duration(), 2.5, 0.05);
    // The new audio record should take its author from this login name and its category from the
    // user's default, 200.
    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("jbloggs"));
    user->setAudioDefaultCategory(200);
    db->setCurrentUser(user);
    editor.setBulletin(stored(QStringLiteral("A")));
    // The Audio row count before the drops, so that the refused drops can be shown to add no rows.
    const qint64 audioRows = count(*db->ADOConnection(), QStringLiteral("SELECT COUNT(*) FROM [Audio]"));

    // No: nothing changes.
    ui.queuedAnswers = {MsgResult::No};
    // The cart has no audio record, so the editor asks first. No leaves the bulletin and the Audio
    // table as they were.
    EXPECT_EQ(editor.Drop(cartText(QStringLiteral("7007")), 0), Effect::None);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text,
              QStringLiteral("Cart 7007 has not been added to the Zeze Audio Database so cannot be added to this "
                             "Bulletin.\n\nDo you want it to be added to the Zeze Audio Database now?"));
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(titles(), QStringLiteral("A"));
    EXPECT_FALSE(editor.Model().Edited());
    EXPECT_EQ(count(*db->ADOConnection(), QStringLiteral("SELECT COUNT(*) FROM [Audio]")), audioRows);
    EXPECT_TRUE(logHas(QStringLiteral("Dropped Cart=7007, AudioRef=0")));
    EXPECT_TRUE(logHas(QStringLiteral(
        "Exit uBulletin:lvwItems_OLEDragDrop - User didn't want non-audio cart added to the audio databse")));

    // Yes, for a cart the playout system does not have.
    ui.queuedAnswers = {MsgResult::Yes};
    // Cart 7008 was never imported into the cart store, so even after Yes no record can be made.
    EXPECT_EQ(editor.Drop(cartText(QStringLiteral("7008")), 0), Effect::None);
    EXPECT_TRUE(
        logHas(QStringLiteral("Exit uBulletin:lvwItems_OLEDragDrop - Invalid Cart so could not be added to database")));
    EXPECT_EQ(count(*db->ADOConnection(), QStringLiteral("SELECT COUNT(*) FROM [Audio]")), audioRows);

    // Yes: the record is made from the playout system's item and goes in.
    ui.queuedAnswers = {MsgResult::Yes};
    // Yes creates the record from the cart store's item, and the drop onto row 1 inserts it before
    // A.
    EXPECT_EQ(editor.Drop(cartText(QStringLiteral("7007")), 1), Effect::Copy);
    EXPECT_EQ(titles(), QStringLiteral("Interview \"Mayor\" <live> A"));
    const qint32 reference = db->GetAudioReferenceByHDRef(QStringLiteral("7007"));
    ASSERT_GT(reference, 0);
    const auto audio = db->GetAudio(reference);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->Title(), cut.Title());
    EXPECT_FLOAT_EQ(audio->AudioDuration(), cut.Duration());
    EXPECT_EQ(audio->Author(), QStringLiteral("jbloggs"));
    EXPECT_EQ(audio->Category(), 200);
    // The model and the bulletin agree on the total length once the new audio is in.
    EXPECT_FLOAT_EQ(editor.Model().Length(), editor.Bulletin()->Length());

    // A story's cart is read without its audio: the shown bulletin asks the
    // playout system, so the story's cart column and the times are right.
    auto withCart = db->GetNewStory();
    withCart->setTitle(QStringLiteral("Mayor interview"));
    withCart->setBody(QStringLiteral("<p>The mayor said.</p>"));
    withCart->HDItems()->Add(QStringLiteral("7007"));
    ASSERT_TRUE(db->SaveStory(withCart));
    auto b = db->GetNewBulletin();
    b->AppendItem(db->GetStory(withCart->Reference()));
    ASSERT_TRUE(db->SaveBulletin(b));
    editor.setBulletin(db->GetBulletin(b->Reference()));
    // The cart column shows 2.5 s as 0:03.
    EXPECT_EQ(editor.Model().index(0, BulletinItemsModel::ColCartDuration).data().toString(), QStringLiteral("0:03"));
    EXPECT_GE(editor.Model().Length(), cut.Duration());
    // Looking up cart durations while a bulletin is shown is not an edit.
    EXPECT_FALSE(editor.Model().Edited());
}

TEST_P(BulletinEditorTest, TheChooserAsksBeforeLeavingAnEditedBulletin)
{
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    const auto shown = stored(QStringLiteral("AB"), btDynamic, QStringLiteral("Zulu news"));
    const auto other = stored(QStringLiteral("XY"), btDynamic, QStringLiteral("Alpha news"));
    // The titles come sorted by title: Alpha news is listed before Zulu news, although Zulu was
    // stored first.
    const auto titlesList = editor.BulletinTitles();
    ASSERT_EQ(titlesList.size(), 2);
    EXPECT_EQ(titlesList[0].second, QStringLiteral("Alpha news"));
    EXPECT_EQ(titlesList[1].first, shown->Reference());
    editor.setBulletin(shown);
    // The removal makes the bulletin edited, so the chooser asks before leaving it.
    editor.Model().RemoveItem(1);

    ui.queuedAnswers = {MsgResult::Cancel};
    EXPECT_FALSE(editor.ChooseBulletin(other->Reference()));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("Do you want to save the current bulletin?"));
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(editor.Bulletin(), shown);

    // Yes with a save that fails: the edited bulletin stays, unsaved and still edited.
    ASSERT_GE(Db().Execute(QStringLiteral("ALTER TABLE BulletinItems RENAME TO BulletinItemsAway")), 0);
    ui.queuedAnswers = {MsgResult::Yes};
    EXPECT_FALSE(editor.ChooseBulletin(other->Reference()));
    ASSERT_GE(Db().Execute(QStringLiteral("ALTER TABLE BulletinItemsAway RENAME TO BulletinItems")), 0);
    EXPECT_EQ(editor.Bulletin(), shown);
    EXPECT_TRUE(editor.Model().Edited());
    // The failed save stored nothing, so the database still holds both items.
    EXPECT_EQ(db->GetBulletin(shown->Reference())->NumberItems(), 2);

    // No: the other one is shown, the edit is not stored.
    ui.queuedAnswers = {MsgResult::No};
    // No leaves the edit unsaved, and the other bulletin is shown.
    EXPECT_TRUE(editor.ChooseBulletin(other->Reference()));
    EXPECT_EQ(titles(), QStringLiteral("X Y"));
    EXPECT_EQ(db->GetBulletin(shown->Reference())->NumberItems(), 2);
    // Yes with a save that works.
    editor.Model().RemoveItem(2);
    ui.queuedAnswers = {MsgResult::Yes};
    EXPECT_TRUE(editor.ChooseBulletin(shown->Reference()));
    EXPECT_EQ(titles(), QStringLiteral("A B"));
    EXPECT_EQ(db->GetBulletin(other->Reference())->NumberItems(), 1);
    // Not edited: no question.
    const auto asked = ui.messages.size();
    EXPECT_TRUE(editor.ChooseBulletin(other->Reference()));
    EXPECT_EQ(ui.messages.size(), asked);
}

TEST_P(BulletinEditorTest, ABulletinLockedOnAnotherWorkstationIsNotEditedOrUnlockedHere)
{
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    const auto shown = stored(QStringLiteral("ABC"));
    const qint32 extra = addStory(QStringLiteral("Late news"));
    editor.setBulletin(db->GetBulletin(shown->Reference()));
    // C is removed before the other workstation locks the bulletin. That edit stays in the editor
    // and is later saved.
    ASSERT_TRUE(editor.Model().RemoveItem(3)); // an edit made before the lock

    // The second workstation: its own cZezeDB and connection on the same database.
    auto other = std::make_unique<cZezeDB>();
    other->setSilentMode(true);
    ASSERT_EQ(other->OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit), 0);
    ASSERT_TRUE(other->SetBulletinLock(shown->Reference(), true));

    // While the lock stands, inserts, internal moves, removals and resets are all refused.
    EXPECT_EQ(editor.Drop(zezeText(extra, nitStory), 0), Effect::None);
    EXPECT_EQ(editor.Drop(editor.StartDrag(1), 0), Effect::None);
    EXPECT_FALSE(editor.RemoveItem(1));
    EXPECT_FALSE(editor.ResetItem(1));
    EXPECT_EQ(titles(), QStringLiteral("A B"));
    EXPECT_TRUE(logHas(QStringLiteral("Exit uBulletin:lvwItems_OLEDragDrop - Bulletin is Locked")));

    // Saving from the chooser keeps the other workstation's lock in the database.
    ui.queuedAnswers = {MsgResult::Yes};
    const auto next = stored(QStringLiteral("Q"), btDynamic, QStringLiteral("Next"));
    EXPECT_TRUE(editor.ChooseBulletin(next->Reference()));
    // The save stores the edit, so A B is stored, but the other workstation's lock stays set.
    EXPECT_TRUE(other->IsZezeItemLocked(nitBulletin, shown->Reference()));
    EXPECT_EQ(other->GetBulletin(shown->Reference())->NumberItems(), 2);

    // Unlocked over there: editing works again here.
    editor.setBulletin(db->GetBulletin(shown->Reference()));
    ASSERT_TRUE(other->SetBulletinLock(shown->Reference(), false));
    EXPECT_EQ(editor.Drop(zezeText(extra, nitStory), 0), Effect::Copy);
    EXPECT_EQ(titles(), QStringLiteral("A B Late news"));
}

TEST_P(BulletinEditorTest, MenuCommandsAndRefreshBulletin)
{
    const auto shown = stored(QStringLiteral("ABC"));
    editor.setBulletin(db->GetBulletin(shown->Reference()));
    auto* b = dynamic_cast<cZezeStory*>(editor.Model().ItemAt(2).get());
    ASSERT_TRUE(b);
    // The amends and the lock belong to the bulletin's copy of the item, not to the stored story.
    b->setBulletinAmends(QStringLiteral("Read slowly"));
    editor.Model().SetItemLocked(2, true);

    // Another workstation retitles story B and C.
    auto other = std::make_unique<cZezeDB>();
    other->setSilentMode(true);
    ASSERT_EQ(other->OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit), 0);
    for (qint32 row : {2, 3}) {
        auto s = other->GetStory(editor.Model().ItemAt(row)->Reference());
        s->setTitle(s->Title() + QStringLiteral("2"));
        ASSERT_TRUE(other->SaveStory(s));
    }
    // The edited flag is cleared, so the check below shows that refreshing does not set it.
    editor.Bulletin()->setEdited(false);
    // Refreshing row 3 re-reads only C, so B keeps its old title until the whole bulletin is
    // refreshed.
    ASSERT_TRUE(editor.RefreshStory(3));
    EXPECT_EQ(titles(), QStringLiteral("A B C2"));
    ASSERT_TRUE(editor.RefreshBulletin());
    EXPECT_EQ(titles(), QStringLiteral("A B2 C2"));
    // What belongs to the bulletin survives the re-read, and refreshing is no edit.
    auto* fresh = dynamic_cast<cZezeStory*>(editor.Model().ItemAt(2).get());
    ASSERT_TRUE(fresh);
    // The re-read puts a new object in row 2, yet its amends and lock are carried over.
    EXPECT_NE(fresh, b);
    EXPECT_EQ(fresh->BulletinAmends(), QStringLiteral("Read slowly"));
    EXPECT_TRUE(fresh->Locked());
    EXPECT_FALSE(editor.Model().Edited());

    // Remove and reset leave a locked item alone.
    EXPECT_FALSE(editor.RemoveItem(2));
    EXPECT_FALSE(editor.ResetItem(2));
    EXPECT_TRUE(logHas(QStringLiteral("Exit uBulletin:mnuRemove_Click - Bulletin Zeze Item is Locked")));
    // Resetting swaps C for an empty story placeholder, which is shown as <--Empty-->.
    EXPECT_TRUE(editor.ResetItem(3));
    EXPECT_EQ(titles(), QStringLiteral("A B2 <--Empty-->"));
    EXPECT_EQ(editor.Model().ItemAt(3)->ItemType(), nitStory);
    EXPECT_TRUE(editor.RemoveItem(1));
    EXPECT_EQ(titles(), QStringLiteral("B2 <--Empty-->"));
    EXPECT_TRUE(editor.Model().Edited());

    // An editor with no database cannot refresh, and it logs why.
    BulletinEditor noDb;
    EXPECT_FALSE(noDb.RefreshBulletin());
    EXPECT_TRUE(logHas(QStringLiteral("Exit uBulletin:RefreshBulletin - No SCDatabase")));
}

// Runs every BulletinEditorTest case once for each database backend the fixture provides.
ZEZE_INSTANTIATE_BACKEND_TEST(BulletinEditorTest);

} // namespace
