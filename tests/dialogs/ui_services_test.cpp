// The widgets' user-interface services under the offscreen platform, driven by
// real key presses and clicks: message-box buttons, icons and defaults, the
// input box variants, the list-of-strings editor, the progress window and its
// Cancel (also stopping a running job), the hourglass, the category icons.
#include "controls/common/widgets/CategoryIcons.h"
#include "core/Job.h"
#include "db/cZezeDB.h"
#include "dialogs/QtUiServices.h"
#include "dialogs/frmGoodInputBox.h"
#include "dialogs/frmListStrings.h"
#include "dialogs/frmProgress.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace zeze;

namespace {

// Converts to std::string so gtest prints readable text when a comparison fails.
std::string s(const QString& t)
{
    return t.toStdString();
}

// Runs act on the next modal window of type W once it is shown (the code under
// test is blocked in its exec meanwhile). Fails the test if none appears.
template <class W> void whenShown(std::function<void(W*)> act)
{
    // The timer and the stopwatch live on the heap because they must outlive this call and keep
    // running inside the caller's exec; the timer checks for the window every 10 ms.
    auto* timer = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        // Any other modal window, or none at all, counts as not yet shown until 5000 ms have
        // passed.
        if (!w && waited->elapsed() < 5000)
            return;
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (!w) {
            ADD_FAILURE() << "no window appeared";
            // On timeout, closing whatever modal window is up unblocks the code under test, so the
            // test fails instead of hanging.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        // act runs only after the timer is stopped, so it fires once even if it opens its own
        // modal loop.
        act(w);
    });
    timer->start(10);
}

// A job that works in slices until cancelled (or 30 s pass).
class EndlessJob : public Job {
public:
    // The job's title is the text the progress window title is later compared with.
    EndlessJob() : Job(QStringLiteral("Rebuilding the sound-alike codes")) {}
    int steps = 0;

protected:
    void DoStart() override
    {
        RunInSlices(
            [this] {
                ++steps;
                // The percent cycles from 0 to 99, so it passes 20 again every 100 steps; the
                // test's handler has to guard against acting twice.
                SetPercent(steps % 100);
                SetCurrentTask(QStringLiteral("Story %1").arg(steps));
                QThread::msleep(2);
                // The slice function returns whether to go on. After 15000 steps the job ends by
                // itself, so a cancel is proven only if it stops sooner.
                return steps < 15000;
            },
            [this] { EmitResult(!IsCancelled(), IsCancelled() ? CancelledText : QString()); });
    }
};

} // namespace

TEST(QtUiServices, MessageBoxesHaveTheClassicButtonsIconsAndDefault)
{
    struct Case {
        MsgButtons buttons;
        MsgIcon icon;
        // The 1-based position of the default button in the set, traced through the cases: 2 with
        // OK and Cancel makes Cancel the answer to Return, and 3 with Abort, Retry and Ignore
        // makes it Ignore.
        int defaultButton;
        QList<QMessageBox::StandardButton> shown;
        QMessageBox::Icon shownIcon;
        MsgResult onReturn;
        MsgResult onEscape; // what Escape gives; onReturn when the set has no way out
    };
    const Case cases[] = {
        {MsgButtons::OK,
         MsgIcon::Information,
         1,
         {QMessageBox::Ok},
         QMessageBox::Information,
         MsgResult::OK,
         MsgResult::OK},
        {MsgButtons::OKCancel,
         MsgIcon::Exclamation,
         2,
         {QMessageBox::Ok, QMessageBox::Cancel},
         QMessageBox::Warning,
         MsgResult::Cancel,
         MsgResult::Cancel},
        {MsgButtons::YesNo,
         MsgIcon::Question,
         2,
         {QMessageBox::Yes, QMessageBox::No},
         QMessageBox::Question,
         MsgResult::No,
         MsgResult::No},
        {MsgButtons::YesNoCancel,
         MsgIcon::Question,
         1,
         {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
         QMessageBox::Question,
         MsgResult::Yes,
         MsgResult::Cancel},
        {MsgButtons::AbortRetryIgnore,
         MsgIcon::Critical,
         3,
         {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
         QMessageBox::Critical,
         MsgResult::Ignore,
         MsgResult::Ignore},
        {MsgButtons::RetryCancel,
         MsgIcon::None,
         1,
         {QMessageBox::Retry, QMessageBox::Cancel},
         QMessageBox::NoIcon,
         MsgResult::Retry,
         MsgResult::Cancel},
    };
    QtUiServices ui;
    for (const Case& c : cases) {
        for (const bool escape : {false, true}) {
            // The trace number is the buttons value times ten plus the Escape flag, e.g. 31 for
            // buttons value 3 with Escape.
            SCOPED_TRACE(int(c.buttons) * 10 + int(escape));
            // Escape is pressed only where its expected result differs from Return's, or for the
            // lone OK box. Elsewhere the Escape pass presses Return again and expects Return's
            // result.
            const bool hasWayOut = c.onEscape != c.onReturn || c.buttons == MsgButtons::OK;
            // Capturing by reference works here because the handler runs inside the ui.MessageBox
            // call below, within this loop iteration.
            whenShown<QMessageBox>([&](QMessageBox* box) {
                QList<QMessageBox::StandardButton> shown;
                for (QAbstractButton* b : box->buttons())
                    shown << box->standardButton(b);
                // The order of buttons() follows the platform layout, so both lists are sorted
                // before comparing.
                std::sort(shown.begin(), shown.end());
                QList<QMessageBox::StandardButton> expected = c.shown;
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(shown, expected);
                EXPECT_EQ(box->icon(), c.shownIcon);
                EXPECT_EQ(s(box->text()), "Are you sure you want lock this Bulletin?");
                EXPECT_EQ(s(box->windowTitle()), "Zeze");
                if (escape && hasWayOut) {
                    QTest::keyClick(box, Qt::Key_Escape);
                } else {
                    // Return presses the default button, whatever has the focus.
                    QTest::keyClick(box, Qt::Key_Return);
                }
            });
            MessageBoxRequest r;
            r.text = QStringLiteral("Are you sure you want lock this Bulletin?");
            r.buttons = c.buttons;
            r.icon = c.icon;
            r.defaultButton = c.defaultButton;
            r.title = QStringLiteral("Zeze");
            const MsgResult got = ui.MessageBox(r);
            EXPECT_EQ(int(got), int(escape && hasWayOut ? c.onEscape : c.onReturn));
        }
    }
}

TEST(QtUiServices, InputBoxVariantsReturnTheValueOnlyOnOK)
{
    QtUiServices ui;
    // The Ui() call below relies on scope, which is held for the whole test.
    ScopedUi scope(&ui);
    // Text, through the services (as the database asks for the station's name).
    whenShown<frmGoodInputBox>([](frmGoodInputBox* box) {
        EXPECT_EQ(s(box->lblPrompt->text()), "What is the name of your Station?");
        EXPECT_EQ(s(box->txtInput->text()), "Zeze FM");
        QTest::keyClicks(box->txtInput, QStringLiteral("Radio \"North\""));
        QTest::keyClick(box->txtInput, Qt::Key_Return);
    });
    QString value = QStringLiteral("Zeze FM");
    EXPECT_TRUE(Ui().InputBox(QStringLiteral("What is the name of your Station?"), QStringLiteral("Zeze"), value));
    EXPECT_EQ(s(value), "Radio \"North\""); // the default was selected, so typing replaced it

    whenShown<frmGoodInputBox>([](frmGoodInputBox* box) {
        QTest::keyClicks(box->txtInput, QStringLiteral("lost"));
        QTest::mouseClick(box->cmdCancel, Qt::LeftButton);
    });
    value = QStringLiteral("kept");
    // Cancel leaves the value as it was, even though text was typed.
    EXPECT_FALSE(GoodInputBox(nullptr, QStringLiteral("Name?"), QStringLiteral("Zeze"), value));
    EXPECT_EQ(s(value), "kept");

    // Combo: the current entry starts at the given value; the arrow keys choose.
    const QStringList items{QStringLiteral("Local"), QStringLiteral("Wirefeeds"), QStringLiteral("Archive")};
    whenShown<frmGoodInputBox>([](frmGoodInputBox* box) {
        // The combo starts at the passed value, Wirefeeds at index 1; one Down moves to Archive at
        // index 2.
        EXPECT_EQ(s(box->comboInput->currentText()), "Wirefeeds");
        box->comboInput->setFocus();
        QTest::keyClick(box->comboInput, Qt::Key_Down);
        QTest::mouseClick(box->cmdOK, Qt::LeftButton);
    });
    value = QStringLiteral("Wirefeeds");
    EXPECT_TRUE(GoodInputCombo(nullptr, QStringLiteral("Category?"), QStringLiteral("Zeze"), items, value));
    EXPECT_EQ(s(value), "Archive");

    // An editable combo takes a typed value.
    whenShown<frmGoodInputBox>([](frmGoodInputBox* box) {
        // Selecting all first makes the typed text replace "Archive", left in value by the last
        // call, instead of being added to it.
        box->comboInput->lineEdit()->selectAll();
        QTest::keyClicks(box->comboInput->lineEdit(), QStringLiteral("Sport"));
        QTest::mouseClick(box->cmdOK, Qt::LeftButton);
    });
    EXPECT_TRUE(GoodInputCombo(nullptr, QStringLiteral("Category?"), QStringLiteral("Zeze"), items, value, true));
    EXPECT_EQ(s(value), "Sport");

    // Multi-select: ticked with the space bar, handed back in list order.
    whenShown<frmGoodInputBox>([](frmGoodInputBox* box) {
        QListWidget* list = box->listInput;
        // Archive starts ticked because it is in the passed selection. Space toggles the current
        // row: Local on, Archive off, Wirefeeds on, and the result keeps list order, not tick
        // order.
        EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
        list->setFocus();
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Space);
        list->setCurrentRow(2);
        QTest::keyClick(list, Qt::Key_Space); // unticks Archive
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Space);
        QTest::mouseClick(box->cmdOK, Qt::LeftButton);
    });
    QStringList selected{QStringLiteral("Archive")};
    EXPECT_TRUE(GoodInputMultiSelect(nullptr, QStringLiteral("Categories?"), QStringLiteral("Zeze"), items, selected));
    EXPECT_EQ(selected, (QStringList{QStringLiteral("Local"), QStringLiteral("Wirefeeds")}));

    // Escape rejects the box, so the selection from the last OK stays as it was.
    whenShown<frmGoodInputBox>([](frmGoodInputBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_FALSE(GoodInputMultiSelect(nullptr, QStringLiteral("Categories?"), QStringLiteral("Zeze"), items, selected));
    EXPECT_EQ(selected, (QStringList{QStringLiteral("Local"), QStringLiteral("Wirefeeds")}));
}

TEST(QtUiServices, ListOfStringsEditsAndReturnsTheListOnlyOnOK)
{
    const QStringList start{QStringLiteral("alpha"), QStringLiteral("bravo"), QStringLiteral("charlie")};
    // Edit returns an empty optional unless OK is clicked.
    whenShown<frmListStrings>([](frmListStrings* f) {
        EXPECT_EQ(f->listStrings->count(), 3);
        // Add with the button and with Return; blanks alone add nothing.
        QTest::keyClicks(f->txtString, QStringLiteral("delta one"));
        QTest::mouseClick(f->cmdAdd, Qt::LeftButton);
        QTest::keyClicks(f->txtString, QStringLiteral("   "));
        EXPECT_FALSE(f->cmdAdd->isEnabled());
        QTest::keyClick(f->txtString, Qt::Key_Return);
        // The blanks are still in the box after Return, and keyClicks would add to them, so it is
        // cleared first.
        f->txtString->clear();
        QTest::keyClicks(f->txtString, QStringLiteral("echo"));
        QTest::keyClick(f->txtString, Qt::Key_Return);
        EXPECT_TRUE(f->isVisible()) << "Return in the text box must not close the window";
        // Remove bravo; move charlie to the top; echo can go no lower.
        f->listStrings->setCurrentRow(1);
        QTest::mouseClick(f->cmdRemove, Qt::LeftButton);
        f->listStrings->setCurrentRow(1);
        EXPECT_EQ(s(f->listStrings->currentItem()->text()), "charlie");
        QTest::mouseClick(f->cmdUp, Qt::LeftButton);
        EXPECT_FALSE(f->cmdUp->isEnabled());
        f->listStrings->setCurrentRow(f->listStrings->count() - 1);
        EXPECT_FALSE(f->cmdDown->isEnabled());
        QTest::mouseClick(f->cmdOK, Qt::LeftButton);
    });
    const auto edited = frmListStrings::Edit(nullptr, QStringLiteral("Story Destinations"), start);
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(*edited, (QStringList{QStringLiteral("charlie"), QStringLiteral("alpha"), QStringLiteral("delta one"),
                                    QStringLiteral("echo")}));

    whenShown<frmListStrings>([](frmListStrings* f) {
        f->listStrings->setCurrentRow(0);
        QTest::mouseClick(f->cmdRemove, Qt::LeftButton);
        QTest::mouseClick(f->cmdCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(frmListStrings::Edit(nullptr, QStringLiteral("Story Destinations"), start).has_value());
}

TEST(QtUiServices, ProgressWindowShowsTheTaskAndItsCancelStopsAJob)
{
    frmProgress form;
    // The spy counts Cancel signals, to show that two clicks emit only one.
    QSignalSpy cancels(&form, &frmProgress::Cancel);
    form.SetWindowCaption(QStringLiteral("Publishing"));
    form.SetCurrentTaskCaption(QStringLiteral("Uploading index.htm..."));
    form.SetProgress(42);
    form.SetBackColour(QColor(Qt::yellow));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(s(form.windowTitle()), "Publishing");
    EXPECT_EQ(s(form.lblCurrentTask->text()), "Uploading index.htm...");
    EXPECT_EQ(form.progOverallProcess->value(), 42);
    form.SetProgress(250);
    // A value above 100 is clamped, so 250 shows as 100.
    EXPECT_EQ(form.progOverallProcess->value(), 100);
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::yellow));
    form.setShowCancel(false);
    EXPECT_FALSE(form.cmdCancel->isVisible());
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.Cancelled()) << "no cancel while the button is hidden";
    EXPECT_TRUE(form.isVisible());
    form.setShowCancel(true);
    QTest::mouseClick(form.cmdCancel, Qt::LeftButton);
    // The second click neither emits again nor clears the flag; Reset below clears it so the form
    // can be used again.
    QTest::mouseClick(form.cmdCancel, Qt::LeftButton);
    EXPECT_TRUE(form.Cancelled());
    EXPECT_EQ(cancels.count(), 1);
    form.Reset();
    EXPECT_FALSE(form.Cancelled());

    // A job shown through the services: the window follows it, Cancel stops it.
    QtUiServices ui;
    ScopedUi scope(&ui);
    EndlessJob job;
    // With the delegate attached, the services' progress window is expected to show and follow the
    // job.
    new JobUiDelegate(&job);
    bool sawWindow = false;
    // The handler waits for 20 percent so the window has had updates to show, and sawWindow keeps
    // the cancel to a single click.
    QObject::connect(&job, &Job::PercentChanged, [&](int percent) {
        frmProgress* window = ui.ProgressWindow();
        if (!window || percent < 20 || sawWindow)
            return;
        sawWindow = true;
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(s(window->windowTitle()), "Rebuilding the sound-alike codes");
        EXPECT_TRUE(window->lblCurrentTask->text().startsWith(QStringLiteral("Story ")));
        EXPECT_GE(window->progOverallProcess->value(), 1);
        QTest::mouseClick(window->cmdCancel, Qt::LeftButton);
    });
    // Exec runs the job's slices until it ends and returns false because it was cancelled.
    EXPECT_FALSE(job.Exec());
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(s(job.ErrorText()), s(Job::CancelledText));
    // Fewer than 15000 steps shows the cancel stopped the job, not the step limit.
    EXPECT_LT(job.steps, 15000);
    EXPECT_EQ(ui.ProgressWindow(), nullptr) << "the window goes with the job";
}

TEST(QtUiServices, HourglassNestsAndEventsAreProcessed)
{
    QtUiServices ui;
    ui.Hourglass(true);
    // Busy calls nest: after two trues, one false still leaves the wait cursor, and an extra false
    // does not go below zero.
    ui.Hourglass(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ui.Hourglass(false);
    EXPECT_NE(QApplication::overrideCursor(), nullptr) << "still busy: one level left";
    ui.Hourglass(false);
    ui.Hourglass(false); // one too many is harmless
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    bool ran = false;
    // A zero-delay single shot is only queued, so it runs only if ProcessEvents really handles
    // pending events.
    QTimer::singleShot(0, [&] { ran = true; });
    ui.ProcessEvents();
    EXPECT_TRUE(ran);
}

TEST(QtUiServices, CategoryIconsAreMadeFromTheDatabasesPictures)
{
    cZezeDB db;
    const auto all = CategoryIcons::All(db);
    ASSERT_FALSE(all.isEmpty());
    QStringList keys;
    for (const auto& entry : all) {
        keys << entry.first;
        // Every entry is a key and an icon; the icon, and a 16 by 16 pixmap made from it, must
        // both be non-null.
        EXPECT_FALSE(entry.second.isNull()) << s(entry.first);
        EXPECT_FALSE(entry.second.pixmap(16, 16).isNull()) << s(entry.first);
    }
    EXPECT_TRUE(keys.contains(QStringLiteral("Page")));
    EXPECT_TRUE(keys.contains(QStringLiteral("Waveform")));
    EXPECT_FALSE(CategoryIcons::ByKey(db, QStringLiteral("Page")).isNull());
    // An unknown key and a default-constructed picture both give a null icon rather than an error.
    EXPECT_TRUE(CategoryIcons::ByKey(db, QStringLiteral("NoSuchIcon")).isNull());
    EXPECT_TRUE(CategoryIcons::Icon(CategoryIconPicture{}).isNull());
}
