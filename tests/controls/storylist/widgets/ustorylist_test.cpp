// The story list control as a user drives it: real widgets under the offscreen
// platform, keys and clicks through QTest, real news databases on both backends,
// and another workstation played by the zezetool binary.
#include "controls/storylist/widgets/StoryListWidgetFixture.h"

using namespace zeze;
using namespace zeze::test;

namespace {

// Seeds thirteen stories, one in the archive and one a week old, then drives the search box case
// by case; each case's titles are compared sorted, so the order the rows arrive in does not
// matter.
TEST_P(StoryListWidget, SearchesAsTheUserTypesThem)
{
    const QDateTime now = QDateTime::currentDateTime();
    // "1200" here and "12000" below let the cart search show that it matches a whole cart and not
    // a prefix of one.
    story(QStringLiteral("Harbour fire"), dscLocal, {QStringLiteral("1200")});
    story(QStringLiteral("Harbour fire follow-up"), dscLocal, {QStringLiteral("12000"), QStringLiteral("77")});
    // An archive story with cart 1200: it is missing from the all-items list yet returned by the
    // CART: search, so the cart search reaches into the archive.
    story(QStringLiteral("Old harbour"), dscArchive, {QStringLiteral("1200")});
    // The apostrophe in this author, with the searches for "It's", "100%", "a_b" and the DROP
    // TABLE text, checks that search terms reach the database as plain text and not as quotes,
    // LIKE wildcards or SQL; "1000 sure" and "axb" are the rows a wildcard reading would also have
    // matched.
    story(QStringLiteral("Council rates"), 600, {}, QDateTime(), QStringLiteral("Ann O'Hara"));
    story(QStringLiteral("Minutes of the meeting"), 611);
    story(QStringLiteral("Sport round-up"), 650);
    story(QStringLiteral("100% sure"));
    story(QStringLiteral("1000 sure"));
    story(QStringLiteral("a_b"));
    story(QStringLiteral("axb"));
    story(QStringLiteral("It's here"));
    story(QStringLiteral("Archived items"), dscArchive);
    // Seven days old, so it is listed only because the wider range is chosen below.
    story(QStringLiteral("Last week"), dscLocal, {}, now.addDays(-7));
    makeList();
    // Index 2 of the date range selector is "All Items", as another test reads from its item text;
    // without it the week-old story would fall outside the default range.
    chooseRange(2); // "All Items"

    ASSERT_TRUE(list->SetCategory(nitStory, 0, true));
    ASSERT_TRUE(waitIdle());
    const QStringList everything = sortedTitles();
    // Thirteen stories less the two in dscArchive gives 11.
    EXPECT_EQ(everything.size(), 11); // all but the archive
    EXPECT_FALSE(everything.contains(QStringLiteral("Old harbour")));

    struct Case {
        const char* search;
        QStringList expected;
    };
    // "<All Items>" in either case is expected to give the full list, the same as no search at
    // all.
    const Case cases[] = {
        // Exactly that cart, in any category, the archive included.
        {"CART:1200", {QStringLiteral("Harbour fire"), QStringLiteral("Old harbour")}},
        {"cart:77", {QStringLiteral("Harbour fire follow-up")}},
        {"<All Items>", everything},
        {"<ALL ITEMS>", everything},
        {"It's", {QStringLiteral("It's here")}},
        {"100%", {QStringLiteral("100% sure")}},
        {"a_b", {QStringLiteral("a_b")}},
        {"AUTHOR:O'Hara", {QStringLiteral("Council rates")}},
        {"'; DROP TABLE [Stories]; --", {}},
    };
    for (const Case& c : cases) {
        search(QString::fromUtf8(c.search));
        EXPECT_EQ(sortedTitles(), c.expected) << c.search;
    }
    // The row count still being 13 after every search shows that the DROP TABLE text ran as a
    // search term and left the table as it was.
    EXPECT_EQ(count(*db->ADOConnection(), QStringLiteral("SELECT COUNT(*) FROM [Stories]")), 13);

    // The scope follows the selector, which is off while nothing is searched.
    search(QStringLiteral("rates"));
    EXPECT_TRUE(part<QComboBox>("comboIn")->isEnabled());
    chooseScope(QStringLiteral("Author"));
    EXPECT_EQ(sortedTitles(), QStringList());
    search(QStringLiteral("hara"));
    EXPECT_EQ(sortedTitles(), QStringList{QStringLiteral("Council rates")});
    // The clear button lists everything again and shows the placeholder.
    QTest::mouseClick(part<QToolButton>("cmdClearSearchFor"), Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sortedTitles(), everything);
    // With the search emptied, the scope selector is disabled again.
    EXPECT_FALSE(part<QComboBox>("comboIn")->isEnabled());
}

// Checks which rows each category, the archive and the date range bring in, and their order: the
// unsorted titles() shows date-ordered categories newest first and category 700 in title order.
TEST_P(StoryListWidget, CategoriesArchiveTitleOrderAndDateRanges)
{
    const QDateTime now = QDateTime::currentDateTime();
    story(QStringLiteral("Council"), 600, {}, now.addSecs(-3600));
    story(QStringLiteral("Meeting"), 610, {}, now.addSecs(-7200));
    story(QStringLiteral("Minute"), 611, {}, now.addSecs(-60));
    story(QStringLiteral("Sport"), 650, {}, now.addSecs(-120));
    story(QStringLiteral("Archived"), dscArchive, {}, now.addSecs(-30));
    story(QStringLiteral("Zebra crossing"), 700, {}, now.addDays(-30));
    story(QStringLiteral("Apple harvest"), 700, {}, now.addSecs(-10));
    story(QStringLiteral("Three days ago"), dscLocal, {}, now.addDays(-3));
    makeList();

    // First range: last 12 hours; no progress bar for so short a range.
    ASSERT_TRUE(list->SetCategory(nitStory, 0, true));
    ASSERT_TRUE(waitIdle());
    // The default range is the last 12 hours, so the 30-day and 3-day stories and the archived one
    // are left out; the rest come newest first: Apple harvest at 10 seconds, Minute 60, Sport 120,
    // Council 3600, Meeting 7200.
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Apple harvest"), QStringLiteral("Minute"), QStringLiteral("Sport"),
                                     QStringLiteral("Council"), QStringLiteral("Meeting")}));

    // A parent lists its descendants; the tree click selects the category.
    clickCategory(nitStory, 600);
    EXPECT_EQ(list->SelectedCategory(), 600);
    // Category 600 brings in 610 and 611 as well, still newest first; Sport in 650 is not among
    // them.
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Minute"), QStringLiteral("Council"), QStringLiteral("Meeting")}));

    // The archive lists only when chosen.
    clickCategory(nitStory, dscArchive);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Archived")});

    // Title order ignores the date range, whose selector hides.
    clickCategory(nitStory, 700);
    // Category 700 orders by title, so the 30-day-old Zebra crossing is listed despite the 12-hour
    // range, after Apple harvest alphabetically.
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Apple harvest"), QStringLiteral("Zebra crossing")}));
    EXPECT_FALSE(part<QComboBox>("comboDateRange")->isVisible());
    clickCategory(nitStory, 650);
    EXPECT_TRUE(part<QComboBox>("comboDateRange")->isVisible());

    // "All Items" always shows the progress bar while filling; 48 hours does not.
    ASSERT_TRUE(list->SetCategory(nitStory, 0, false));
    // The range is changed through the selector itself, so the progress bar's state can be read
    // while the fill is still running and again after waitIdle.
    QProgressBar* bar = part<QProgressBar>("prgUpdate");
    part<QComboBox>("comboDateRange")->setCurrentIndex(2);
    EXPECT_TRUE(bar->isVisible());
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(bar->isVisible());
    // Three days old: inside "All Items" at index 2, outside the 48 hours of index 1.
    EXPECT_TRUE(titles().contains(QStringLiteral("Three days ago")));
    part<QComboBox>("comboDateRange")->setCurrentIndex(1);
    EXPECT_FALSE(bar->isVisible());
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(titles().contains(QStringLiteral("Three days ago")));

    // Unknown categories change nothing.
    EXPECT_FALSE(list->SetCategory(nitStory, 4321, true));
    EXPECT_FALSE(list->SetCategory(nitBulletin, 4321, true));
    EXPECT_EQ(list->SelectedCategory(), 0);
    EXPECT_EQ(list->SelectedCategoryType(), nitStory);

    // With no user the dates shown are the creation dates; with a user who
    // sorts by last change, the last change orders and shows.
    const qint32 old = story(QStringLiteral("Edited today"), dscLocal, {}, now.addDays(-20));
    db->ADOConnection()->Execute(QStringLiteral("UPDATE [Stories] SET [LastModified]=") +
                                 SqlDialect::DateLiteral(now.addSecs(-5)) + QStringLiteral(" WHERE [Reference]=") +
                                 QString::number(old));
    // "All Items" is needed here, or the 20-day-old creation date would put the story outside the
    // range.
    chooseRange(2);
    list->setSearchText(QStringLiteral("Edited"));
    ASSERT_TRUE(waitIdle());
    const QAbstractItemModel* m = list->Grid()->model();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->index(0, StoryListModel::ColDate).data().toString(),
              StoryListRowText::DateColumnText(now.addDays(-20)));
    // The user is attached to the database and the database is then set on the list again, after
    // which the same search shows the last-change date in the date column.
    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("tester"));
    user->setStoriesListSortOrder(0);
    db->setCurrentUser(user);
    list->setZezeDatabase(db.get());
    list->setSearchText(QStringLiteral("Edited"));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->index(0, StoryListModel::ColDate).data().toString(),
              StoryListRowText::DateColumnText(now.addSecs(-5)));
    // "All Stories" is the user's text; the list says "Items".
    EXPECT_EQ(part<QComboBox>("comboDateRange")->itemText(2), QStringLiteral("All Items"));
}

// Builds its own dialog around the control in place of makeList, so Enter in the search box can be
// checked against a default OK button.
TEST_P(StoryListWidget, SearchBoxPlaceholderAndEnter)
{
    story(QStringLiteral("Harbour fire"));
    story(QStringLiteral("Council rates"));
    // In a dialog with a default button: Enter in the search box must not close it.
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    // Replaces the fixture's control; InitProperties and setZezeDatabase are the setup done here
    // by hand.
    list = std::make_unique<uStoryList>();
    list->InitProperties();
    list->setZezeDatabase(db.get());
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(list.get());
    layout->addWidget(ok);
    // The dialog owns the control while it shows; the fixture deletes it.
    const auto release = qScopeGuard([&] { list->setParent(nullptr); });
    dialog.resize(900, 600);
    dialog.show();
    dialog.activateWindow();
    // The window must be active before focus changes and key events reach the widgets under the
    // offscreen platform.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_TRUE(list->SetCategory(nitStory, 0, true));
    ASSERT_TRUE(waitIdle());

    QLineEdit* box = part<QLineEdit>("txtBasicSearch");
    QComboBox* scope = part<QComboBox>("comboIn");
    // With focus on the grid the box shows AllItemsText in italics, yet SearchText stays empty:
    // the placeholder is never search text.
    list->Grid()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(box->text(), uStoryList::AllItemsText);
    EXPECT_TRUE(box->font().italic());
    EXPECT_FALSE(scope->isEnabled());
    EXPECT_EQ(list->SearchText(), QString());

    // Focus empties it, in normal text.
    QTest::mouseClick(box, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(box->hasFocus());
    EXPECT_EQ(box->text(), QString());
    EXPECT_FALSE(box->font().italic());
    // Typing alone enables the scope selector; the search itself runs on Return.
    QTest::keyClicks(box, QStringLiteral("harbour"));
    EXPECT_TRUE(scope->isEnabled());
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Harbour fire")});
    // The keypad Enter also stays in the box: the dialog is still shown and was not accepted
    // through its default button.
    QTest::keyClick(box, Qt::Key_Enter);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // Leaving it with text keeps the text; leaving it empty brings the placeholder back.
    list->Grid()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(box->text(), QStringLiteral("harbour"));
    EXPECT_FALSE(box->font().italic());
    box->setFocus();
    QApplication::processEvents();
    // Emptying the box disables the scope at once, but the placeholder returns only when focus
    // leaves.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_FALSE(scope->isEnabled());
    list->Grid()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(box->text(), uStoryList::AllItemsText);
    EXPECT_TRUE(box->font().italic());

    // Ctrl+F from the list moves to the search box.
    list->Grid()->setFocus();
    // Ctrl+F is sent to the grid, not to the control.
    QTest::keyClick(list->Grid(), Qt::Key_F, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(box->hasFocus());

    // SearchText puts normal text in, and "" the placeholder.
    list->Grid()->setFocus();
    // Set in code while the box has no focus, the text still shows in the normal font; an empty
    // string brings back the placeholder and both stories.
    list->setSearchText(QStringLiteral("rates"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Council rates")});
    EXPECT_FALSE(box->font().italic());
    list->setSearchText(QString());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(box->text(), uStoryList::AllItemsText);
    EXPECT_EQ(titles().size(), 2);
}

// Inserts 20000 rows in one recursive statement and sets PauseEveryItemCount to 50, so a fill
// spans many slices and can be stopped partway through.
TEST_P(StoryListWidget, FindButtonAndEscapeStopAFill)
{
    // Enough rows for many slices.
    Connection& c = *db->ADOConnection();
    const QString created = SqlDialect::DateLiteral(QDateTime::currentDateTime().addSecs(-60));
    // Execute's result is compared with 20000 inserted rows; on a mismatch the connection's last
    // error is printed.
    ASSERT_EQ(
        c.Execute(QStringLiteral("INSERT INTO [Stories] ([GUID],[Created],[LastModified],[Category],[Priority],"
                                 "[Flags],[Type],[HasHighlightWords],[Title]) "
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                 "SELECT 'bulk-' || i, %1, %1, 100, 1, 0, 0, 0, 'Bulk story ' || i FROM n")
                      .arg(created)),
        20000)
        << c.LastErrorDescription().toStdString();
    // The control reads this pause setting, so it must be written before makeList creates it.
    writeRegistry(QStringLiteral("\n[Software\\Tarvex\\Corvane Zeze v4\\Edit\\StoriesList]\nPauseEveryItemCount=50"));
    makeList();
    QToolButton* find = part<QToolButton>("hovFind");

    // The same stop is tried twice: once with the Find button, which reads "Stop" during a fill,
    // once with Escape in the grid.
    for (const bool byEscape : {false, true}) {
        ASSERT_TRUE(list->SetCategory(nitStory, 0, true));
        QApplication::processEvents();
        ASSERT_TRUE(list->IsUpdating());
        StoryListFillJob* job = list->FillJob();
        ASSERT_NE(job, nullptr);
        // The spy is attached right after the fill starts, so the single Finished the job emits is
        // caught.
        QSignalSpy finished(job, &Job::Finished);
        EXPECT_EQ(find->text(), QStringLiteral("Stop"));
        // Let a few slices come in, then stop.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        if (byEscape) {
            list->Grid()->setFocus();
            QTest::keyClick(list->Grid(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(find, Qt::LeftButton);
        }
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(finished.size(), 1) << (byEscape ? "Escape" : "find button");
        // A stopped fill finishes with success false and Job::CancelledText as its message.
        EXPECT_FALSE(finished.at(0).at(0).toBool());
        EXPECT_EQ(finished.at(0).at(1).toString(), Job::CancelledText);
        EXPECT_GT(list->NumberItems(), 0);
        EXPECT_LT(list->NumberItems(), 20000);
        EXPECT_EQ(find->text(), QStringLiteral("Find"));
    }
    // Idle, the button searches again, to the end.
    QTest::mouseClick(find, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(list->NumberItems(), 20000);

    // Taking the database away mid-fill ends the fill; the control is idle and empty.
    ASSERT_TRUE(list->SetCategory(nitStory, 0, true));
    QApplication::processEvents();
    ASSERT_TRUE(list->IsUpdating());
    // Taking the database away stops the fill at once: the checks follow with no waitIdle.
    list->setZezeDatabase(nullptr);
    EXPECT_FALSE(list->IsUpdating());
    EXPECT_EQ(list->NumberItems(), 0);
    EXPECT_EQ(find->text(), QStringLiteral("Find"));
}

// Saves and deletes made through this program's database reach the model as dataChanged for a
// shown row and as modelReset when rows come or go.
TEST_P(StoryListWidget, SavesAndDeletesOnThisWorkstation)
{
    const qint32 shown = story(QStringLiteral("Shown"));
    story(QStringLiteral("Also shown"));
    const qint32 elsewhere = story(QStringLiteral("Sport"), 650);
    makeList();
    ASSERT_TRUE(list->SetCategory(nitStory, dscLocal, true));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(sortedTitles(), (QStringList{QStringLiteral("Also shown"), QStringLiteral("Shown")}));

    const QAbstractItemModel* m = list->Grid()->model();
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);
    QSignalSpy changes(m, &QAbstractItemModel::dataChanged);

    // A shown story: its row alone is redrawn.
    auto s = db->GetStory(shown);
    s->setTitle(QStringLiteral("Shown, retitled"));
    ASSERT_TRUE(db->SaveStory(s));
    QApplication::processEvents();
    EXPECT_EQ(resets.size(), 0);
    ASSERT_GE(changes.size(), 1);
    // The last dataChanged starts and ends on the same row, so only that row changed, with no
    // reset.
    const int row = changes.last().at(0).toModelIndex().row();
    EXPECT_EQ(changes.last().at(1).toModelIndex().row(), row);
    EXPECT_EQ(m->index(row, StoryListModel::ColTitle).data().toString(), QStringLiteral("Shown, retitled"));

    // One not shown that now belongs here: the list is rebuilt.
    auto e = db->GetStory(elsewhere);
    // Moved from 650 into the category being shown.
    e->setCategory(dscLocal);
    ASSERT_TRUE(db->SaveStory(e));
    ASSERT_TRUE(waitIdle());
    EXPECT_GE(resets.size(), 1);
    EXPECT_TRUE(sortedTitles().contains(QStringLiteral("Sport")));

    // A shown story deleted: rebuilt without it. One not shown: nothing happens.
    resets.clear();
    ASSERT_TRUE(db->DeleteStory(shown, false, false));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(sortedTitles(), (QStringList{QStringLiteral("Also shown"), QStringLiteral("Sport")}));
    resets.clear();
    // Emitted by hand for a reference that is not in the list.
    emit db->ItemDeleted(nitStory, 999999);
    QApplication::processEvents();
    EXPECT_EQ(resets.size(), 0);

    // With UpdateOnItemChange off, saves leave the list alone.
    list->setUpdateOnItemChange(false);
    // story() saves through the database, yet no fill starts and the new title stays absent.
    story(QStringLiteral("Quietly filed"));
    QApplication::processEvents();
    EXPECT_FALSE(list->IsUpdating());
    EXPECT_FALSE(sortedTitles().contains(QStringLiteral("Quietly filed")));
}

// Another process, the zezetool binary, files a story; the auto-update timer notices the changed
// last-filed date and refills, emitting NewContentAvailable once with true, false, false.
TEST_P(StoryListWidget, AnotherWorkstationFilesAStory)
{
    story(QStringLiteral("Morning bulletin notes"));
    makeList();
    QSignalSpy news(list.get(), &uStoryList::NewContentAvailable);
    ASSERT_TRUE(list->SetCategory(nitStory, dscLocal, true));
    ASSERT_TRUE(waitIdle());
    news.clear();

    // A tick with nothing filed does not refill.
    list->setAutoUpdateInterval(0.2f);
    const QAbstractItemModel* m = list->Grid()->model();
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);
    QTest::qWait(700);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(news.size(), 0);

    // A row written without the last-filed mark is not noticed ...
    db->ADOConnection()->Execute(
        QStringLiteral("INSERT INTO [Stories] ([GUID],[Created],[LastModified],[Category],[Priority],[Flags],[Type],"
                       "[HasHighlightWords],[Title]) VALUES ('quiet',%1,%1,100,1,0,0,0,'Quiet row')")
            .arg(SqlDialect::DateLiteral(QDateTime::currentDateTime())));
    QTest::qWait(700);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_FALSE(titles().contains(QStringLiteral("Quiet row")));

    // ... a story filed by another workstation is, with the stories' flag alone.
    tool::ToolEnv other;
    // PostgreSQL also needs the server and database name, besides the location every backend
    // takes.
    QStringList where{QStringLiteral("--db"), DBLocation()};
    if (backend() == Backend::PostgreSQL)
        where << QStringLiteral("--server") << DBConnect() << QStringLiteral("--name") << DBName();
    // Filed a second later than the list's last look, so the last-filed date differs.
    QTest::qWait(1100);
    const tool::ToolRun r = other.run(where + QStringList{QStringLiteral("story"), QStringLiteral("add"),
                                                          QStringLiteral("--title"), QStringLiteral("Filed elsewhere"),
                                                          QStringLiteral("--category"), QStringLiteral("100")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    QElapsedTimer t;
    t.start();
    // Polls for up to 15 seconds, since the tool's write and the timer tick do not run in step
    // with the test.
    while (news.isEmpty() && t.elapsed() < 15000)
        QTest::qWait(50);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(news.size(), 1);
    EXPECT_EQ(news.at(0).at(0).toBool(), true);
    EXPECT_EQ(news.at(0).at(1).toBool(), false);
    EXPECT_EQ(news.at(0).at(2).toBool(), false);
    EXPECT_TRUE(titles().contains(QStringLiteral("Filed elsewhere")));
    EXPECT_TRUE(titles().contains(QStringLiteral("Quiet row")));

    // An unknown last-filed date refreshes once and is then known.
    db->ADOConnection()->Execute(QStringLiteral("DELETE FROM [Settings] WHERE [Item] LIKE '%LastItemFiled%'"));
    resets.clear();
    QTest::qWait(700);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(resets.size(), 1);
    EXPECT_TRUE(db->GetLastItemFiled(nitStory).isValid());
}

// The timer is off, so a story filed by another process can reach the list only through changes
// pushed by the database; the test is skipped where ChangesPushed() stays false.
TEST_P(StoryListWidget, ChangesHeardFromElsewhereRefreshWithoutTheTimer)
{
    const qint32 shown = story(QStringLiteral("Before"));
    makeList();
    list->setAutoUpdate(false);
    ASSERT_TRUE(list->SetCategory(nitStory, dscLocal, true));
    ASSERT_TRUE(waitIdle());
    db->setWatchChanges(true, 100);
    if (!db->ChangesPushed())
        GTEST_SKIP() << "this database cannot be watched";

    tool::ToolEnv other;
    QStringList where{QStringLiteral("--db"), DBLocation()};
    if (backend() == Backend::PostgreSQL)
        where << QStringLiteral("--server") << DBConnect() << QStringLiteral("--name") << DBName();
    const tool::ToolRun r =
        other.run(where + QStringList{QStringLiteral("story"), QStringLiteral("add"), QStringLiteral("--title"),
                                      QStringLiteral("Heard"), QStringLiteral("--category"), QStringLiteral("100")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    QElapsedTimer t;
    t.start();
    while (!titles().contains(QStringLiteral("Heard")) && t.elapsed() < 10000)
        QTest::qWait(50);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sortedTitles(), (QStringList{QStringLiteral("Before"), QStringLiteral("Heard")}));
    // Row order is not assumed; the original story's reference must be on one of the two rows, so
    // it was kept and not replaced.
    EXPECT_EQ(list->Grid()->model()->index(0, 0).data(StoryListModel::ReferenceRole).toInt() == shown ||
                  list->Grid()->model()->index(1, 0).data(StoryListModel::ReferenceRole).toInt() == shown,
              true);
}

// Bulletins have no author field: the Author scope lists nothing and shows picNoItems with
// NoBulletinFieldsText, while "Entire story" finds the bulletin and hides the label.
TEST_P(StoryListWidget, BulletinsWithoutATitleScopeSaySo)
{
    auto b = db->GetNewBulletin();
    b->setTitle(QStringLiteral("Breakfast news"));
    ASSERT_TRUE(db->SaveBulletin(b));
    makeList();
    chooseRange(2);
    ASSERT_TRUE(list->SetCategory(nitBulletin, 0, true));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Breakfast news")});
    search(QStringLiteral("breakfast"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Breakfast news")});
    chooseScope(QStringLiteral("Author"));
    EXPECT_EQ(titles(), QStringList());
    QLabel* none = part<QLabel>("picNoItems");
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->text(), uStoryList::NoBulletinFieldsText);
    chooseScope(QStringLiteral("Entire story"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Breakfast news")});
    EXPECT_FALSE(none->isVisible());
}

TEST_P(StoryListWidget, RowsShowUnreadLockedHighlightedAndTheirCarts)
{
    const QDateTime now = QDateTime::currentDateTime();
    // With an unread period of 3600 seconds and created a minute ago, this story counts as unread;
    // the other is marked read and also locked.
    const qint32 unread = story(QStringLiteral("Unread"), dscLocal, {QStringLiteral("12")}, now.addSecs(-60));
    const qint32 read =
        story(QStringLiteral("Read"), dscLocal, {QStringLiteral("1"), QStringLiteral("2")}, now.addSecs(-120));
    auto l = db->GetStory(read);
    l->setflags(l->flags() | sfLocked);
    ASSERT_TRUE(db->SaveStory(l));
    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("tester"));
    user->setUnreadPeriod(3600);
    user->setStoryRead(read, true);
    db->setCurrentUser(user);
    makeList();
    list->setDoubleHeightRows(true);
    ASSERT_TRUE(list->SetCategory(nitStory, dscLocal, true));
    ASSERT_TRUE(waitIdle());
    const QAbstractItemModel* m = list->Grid()->model();
    ASSERT_EQ(m->rowCount(), 2);
    // Row order is not assumed: u is found by ReferenceRole and r is the other row.
    const int u = m->index(0, 0).data(StoryListModel::ReferenceRole).toInt() == unread ? 0 : 1;
    const int r = 1 - u;
    EXPECT_TRUE(m->index(u, StoryListModel::ColTitle).data(Qt::FontRole).value<QFont>().bold());
    // Only unread rows carry a font at all; the read row returns no FontRole data.
    EXPECT_FALSE(m->index(r, StoryListModel::ColTitle).data(Qt::FontRole).isValid());
    EXPECT_EQ(m->index(u, StoryListModel::ColCart).data().toString(), QStringLiteral("12"));
    // One cart shows as its number; two show as "2 carts", with the list "1, 2" in the tooltip.
    EXPECT_EQ(m->index(r, StoryListModel::ColCart).data().toString(), QStringLiteral("2 carts"));
    EXPECT_TRUE(
        m->index(r, StoryListModel::ColTitle).data(Qt::ToolTipRole).toString().contains(QStringLiteral("1, 2")));
    // Double-height rows put a second line after the title, following a newline.
    EXPECT_TRUE(m->index(r, StoryListModel::ColTitle).data().toString().startsWith(QStringLiteral("Read\n")));
    // The locked read story carries an icon in the icon column.
    EXPECT_FALSE(m->index(r, StoryListModel::ColIcon).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(list->Grid()->isColumnHidden(StoryListModel::ColReference));
    EXPECT_TRUE(list->Grid()->isColumnHidden(StoryListModel::ColDateSerial));

    // Marked read elsewhere in this program: UpdateStoriesReadDisplay redraws it.
    user->setStoryRead(unread, true);
    // setStoryRead changes only the user; this call is what makes the model drop the bold font.
    list->UpdateStoriesReadDisplay();
    EXPECT_FALSE(m->index(u, StoryListModel::ColTitle).data(Qt::FontRole).isValid());

    // The preview shows the selected story.
    list->setDisplayPreview(true);
    // Clicks the centre of the unread title cell to select it, and the preview then shows that
    // story's body.
    QTest::mouseClick(list->Grid()->viewport(), Qt::LeftButton, {},
                      list->Grid()->visualRect(m->index(u, StoryListModel::ColTitle)).center());
    QApplication::processEvents();
    EXPECT_EQ(list->SelectedReference(), unread);
    EXPECT_TRUE(list->Preview()->toPlainText().contains(QStringLiteral("Body of Unread")));
}

// Every display property is set, written to an INI group and read back into a new control; an
// empty file then gives the defaults.
TEST_P(StoryListWidget, PropertiesSurviveARoundTrip)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("host.ini"));
    {
        makeList();
        QSignalSpy changed(list.get(), &uStoryList::PropertyChanged);
        list->setDoubleHeightRows(true);
        list->setSortCategories(false);
        list->setDisplayStories(true);
        list->setDisplayAudio(false);
        list->setDisplayBulletins(false);
        list->setAutoUpdate(false);
        // Values above the limit are held at 60 seconds.
        list->setAutoUpdateInterval(10000); // held to a minute
        EXPECT_FLOAT_EQ(list->AutoUpdateInterval(), 60.0f);
        // Negative values are held at 0.
        list->setAutoUpdateInterval(-3);
        EXPECT_FLOAT_EQ(list->AutoUpdateInterval(), 0.0f);
        list->setAutoUpdateInterval(12.5f);
        list->setUpdateOnItemChange(false);
        list->setDisplayPreview(true);
        list->setDisplayNewItemButton(false);
        list->setBrowserMode(true);
        list->setWideMode(false);
        // Each of the 14 setter calls emits PropertyChanged once, the clamped interval values
        // included.
        EXPECT_EQ(changed.size(), 14);
        EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("DoubleHeightRows"));
        QSettings bag(file, QSettings::IniFormat);
        bag.beginGroup(QStringLiteral("StoryList"));
        list->WriteProperties(bag);
        // Audio and bulletins are gone from the tree.
        EXPECT_EQ(list->CategoryTree()->model()->rowCount(), 1);
        EXPECT_FALSE(list->SetCategory(nitAudio, 0, false));
    }
    list = std::make_unique<uStoryList>();
    QSettings bag(file, QSettings::IniFormat);
    bag.beginGroup(QStringLiteral("StoryList"));
    // A new control is uninitialised until ReadProperties loads it.
    EXPECT_FALSE(list->IsInitialised());
    list->ReadProperties(bag);
    EXPECT_TRUE(list->IsInitialised());
    EXPECT_TRUE(list->DoubleHeightRows());
    EXPECT_FALSE(list->SortCategories());
    EXPECT_TRUE(list->DisplayStories());
    EXPECT_FALSE(list->DisplayAudio());
    EXPECT_FALSE(list->DisplayBulletins());
    EXPECT_FALSE(list->AutoUpdate());
    EXPECT_FLOAT_EQ(list->AutoUpdateInterval(), 12.5f);
    EXPECT_FALSE(list->UpdateOnItemChange());
    EXPECT_TRUE(list->DisplayPreview());
    EXPECT_FALSE(list->DisplayNewItemButton());
    EXPECT_TRUE(list->BrowserMode());
    EXPECT_FALSE(list->WideMode());

    // A bag with nothing in it gives the defaults, the interval at its limit.
    QSettings empty(dir.filePath(QStringLiteral("empty.ini")), QSettings::IniFormat);
    list = std::make_unique<uStoryList>();
    list->ReadProperties(empty);
    EXPECT_FALSE(list->DoubleHeightRows());
    EXPECT_TRUE(list->SortCategories());
    EXPECT_TRUE(list->AutoUpdate());
    // With nothing stored, the interval comes back at 60, its upper limit.
    EXPECT_FLOAT_EQ(list->AutoUpdateInterval(), 60.0f);
    EXPECT_TRUE(list->WideMode());
    EXPECT_TRUE(list->DisplayNewItemButton());
    EXPECT_FALSE(list->DisplayPreview());
}

// Checks keyboard moves in the category tree, the audio-only buttons, accessible names on every
// tool button and ResetDisplay.
TEST_P(StoryListWidget, TreeAndButtonsForTheKeyboardAndScreenReaders)
{
    story(QStringLiteral("Council"), 600);
    story(QStringLiteral("Sport"), 650);
    makeList();
    chooseRange(2);
    ASSERT_TRUE(list->SetCategory(nitStory, 600, true));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Council")});

    // Arrow keys in the tree choose the category below, as a click does.
    QTreeView* tree = list->CategoryTree();
    tree->setFocus();
    // Down is pressed at most 30 times until 650 is selected, each move refilling as a click does.
    for (int i = 0; i < 30 && list->SelectedCategory() != 650; ++i) {
        QTest::keyClick(tree, Qt::Key_Down);
        ASSERT_TRUE(waitIdle());
    }
    EXPECT_EQ(list->SelectedCategory(), 650);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Sport")});

    // Audio shows its own two buttons.
    ASSERT_TRUE(list->SetCategory(nitAudio, 0, true));
    ASSERT_TRUE(waitIdle());
    // hovAddExisting shows for audio and hides again for stories.
    EXPECT_TRUE(part<QToolButton>("hovAddExisting")->isVisible());
    ASSERT_TRUE(list->SetCategory(nitStory, 0, true));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(part<QToolButton>("hovAddExisting")->isVisible());

    // Each tool button must carry an accessible name; the object name of any without one is
    // printed.
    for (QToolButton* b : list->findChildren<QToolButton*>())
        EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString();
    EXPECT_GE(list->NumberItems(), 0);
    // ResetDisplay returns the date range to index 0 and the category to 0.
    list->ResetDisplay();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(part<QComboBox>("comboDateRange")->currentIndex(), 0);
    EXPECT_EQ(list->SelectedCategory(), 0);
}

// Runs each test above once per backend the macro supplies, which is why backend() is checked
// before the tool is run.
ZEZE_INSTANTIATE_BACKEND_TEST(StoryListWidget);

} // namespace
