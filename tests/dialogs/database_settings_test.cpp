// The settings window over a real news database on both backends, driven by
// clicks and typing: the options list and the newer settings, the checks on OK
// in their order, the category delete refusals with real counts, destinations,
// write-only passwords, the send-to list, the sound-alike recompute with its
// cancel, and what another workstation (a second connection, a zezetool
// process) reads or keeps.
#include "DialogTest.h"
#include "publish/cZezeTSW.h"
#include "support/db/ZezeDbTest.h"

#include "components/directory/clsCategories.h"
#include "core/PasswordCodec.h"
#include "core/Text.h"
#include "db/SoundExRecomputeJob.h"
#include "db/cZezeDBSettings.h"
#include "dialogs/frmCategoryDetails.h"
#include "dialogs/frmDatabaseSettings.h"
#include "dialogs/frmProgress.h"
#include "dialogs/frmSendToDetails.h"
#include "model/cSendTo.h"
#include "model/cTwitterRSSFeed.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"
#include "publish/cZezeTSW.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QTableWidget>

using namespace zeze;
using namespace zeze::test;

namespace {

// Fixture run once per database backend through ZEZE_INSTANTIATE_BACKEND_TEST. Helpers such as db,
// Db(), one() and count() come from OpenZezeDbTest.
class SettingsDialog : public OpenZezeDbTest {
protected:
    // The publisher is registered but not created: the dialog's tests make it
    // when they need it.
    void SetUp() override
    {
        cZezeTSW::RegisterWithDatabase();
        OpenZezeDbTest::SetUp();
    }
    std::unique_ptr<frmDatabaseSettings> dialog()
    {
        // Opens the window on the open database's settings and shows it. It then waits until the
        // window is active, because key clicks and Alt shortcuts act only on the active window. A
        // failed load or wait is recorded, but the window is still returned.
        auto d = std::make_unique<frmDatabaseSettings>();
        EXPECT_TRUE(d->DisplaySettings(db->Settings()));
        d->show();
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d.get()));
        return d;
    }

    // A stored setting as the table holds it ("<none>" without a row).
    QString stored(const QString& key)
    {
        // Looks up one row of the Settings table by its Item column.
        return one(QStringLiteral("SELECT [Value] FROM [Settings] WHERE [Item]=?"), {key});
    }

    // zezetool as another workstation: its own process, the same database and station key.
    QString tool(const QStringList& args, int* exitCode = nullptr)
    {
        // SQLite needs only the file location; the server backend also takes the server connection
        // and the database name.
        QStringList full;
        if (backend() == Backend::SQLite)
            full << QStringLiteral("--db") << DBLocation();
        else
            full << QStringLiteral("--db") << DBLocation() << QStringLiteral("--server") << DBConnect()
                 << QStringLiteral("--name") << DBName();
        QProcess p;
        // The child process gets a registry file and a config folder under m_home, and ZEZE_DB is
        // taken out of its environment.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEZE_REGISTRY"), m_home.filePath(QStringLiteral("registry.ini")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("ZEZE_DB"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZEZE_BINARY_DIR) + QStringLiteral("/apps/zezetool/zezetool"), full + args);
        // The tool gets two minutes. A timeout or a nonzero exit fails the test and shows stderr,
        // but the trimmed stdout is still returned. If exitCode is given, it receives the code.
        EXPECT_TRUE(p.waitForFinished(120000));
        if (exitCode)
            *exitCode = p.exitCode();
        EXPECT_EQ(p.exitCode(), 0) << s(QString::fromUtf8(p.readAllStandardError()));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Saves a story whose body is built from its title, files it in the given category, and
    // returns its reference.
    qint32 story(qint16 category, const QString& title = QStringLiteral("A story"))
    {
        auto st = db->GetNewStory();
        st->setTitle(title);
        st->setBody(QStringLiteral("<p>Words about ") + title + QStringLiteral("</p>"));
        st->setCategory(category);
        EXPECT_TRUE(db->SaveStory(st));
        return st->Reference();
    }

    // Selects the tree line whose first column has this text; clickItem fails the test if there is
    // no such line.
    void choose(QTreeWidget* tree, const QString& text) { clickItem(tree, findItem(tree, text)); }
};

} // namespace

// Toggles three options, fills publisher, station and Twitter fields, and saves. Then it checks
// the stored rows, a second connection, the tool process, and the change notice going the other
// way.
TEST_P(SettingsDialog, OptionsAndNewerSettingsAreStoredAndReadByAnotherWorkstation)
{
    Boxes boxes;
    auto d = dialog();
    // Every boolean the settings carry is a line of the options list, with its key.
    const QStringList keys = d->OptionKeys();
    for (const char* key : {"Stories.WarnTitleNotWebTitleChanged",
                            "Stories.WarnBodyNotWebBodyChanged",
                            "Stories.WarnNoBody",
                            "Stories.WarnNoAudioOutCue",
                            "Stories.WarnNoWebTitle",
                            "Stories.WarnNoWebSubTitle",
                            "Stories.WarnNoWebBody",
                            "Stories.WarnNoWebShortBody",
                            "Stories.SoundExTitle",
                            "Stories.SoundExBody",
                            "Stories.SoundExWebTitle",
                            "Stories.SoundExWebSubTitle",
                            "Stories.SoundExWebBody",
                            "Stories.SoundExWebBodyShort",
                            "Stories.SoundExNotes",
                            "Stories.StripEmptyEdgeParagraphs",
                            "Audio.UpdateAudioWithStoryDetails",
                            "Audio.WarnForAudioInCaptureRange",
                            "Audio.DeleteStoryAudio",
                            "Audio.UpdateStoriesWithAudioChanges",
                            "Audio.AlwaysCreatePeakFiles",
                            "AudioBoo.Enabled",
                            "Facebook.Enabled",
                            "TSW.WarnIfMissingWebTitle",
                            "TSW.WarnIfMissingWebSubTitle",
                            "TSW.WarnIfMissingWebBody",
                            "TSW.WarnIfMissingShortWebBody",
                            "TSW.AllowScriptsInBodies",
                            "Settings.ReloadSettingsPrompt"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(key))) << key;
    // Pins the count, so a boolean added to or dropped from the list without updating the key list
    // above fails here.
    EXPECT_EQ(keys.size(), 29);
    EXPECT_EQ(s(d->windowTitle()), s(QStringLiteral("Zeze Database Settings - ") + DBName()));
    EXPECT_TRUE(findItem(d->listAudioSettings, QStringLiteral("From Cart 0 to 0")));

    // Space on a line switches it, as a click on its box does.
    for (const char* key : {"TSW.AllowScriptsInBodies", "Facebook.Enabled", "Stories.WarnNoBody"}) {
        // Select, then Space, toggles each line. AllowScriptsInBodies ends Checked, so it started
        // unchecked; WarnNoBody ends Unchecked, so it started checked.
        QTreeWidgetItem* item = d->OptionItem(QString::fromLatin1(key));
        clickItem(d->listAudioSettings, item);
        QTest::keyClick(d->listAudioSettings, Qt::Key_Space);
    }
    EXPECT_EQ(d->OptionItem(QStringLiteral("TSW.AllowScriptsInBodies"))->checkState(0), Qt::Checked);
    EXPECT_EQ(d->OptionItem(QStringLiteral("Stories.WarnNoBody"))->checkState(0), Qt::Unchecked);

    // chooseTab compares the visible tab text with & mnemonics removed and && turned into &, so
    // "E-mail & Twitter" matches the tab titled "&E-mail && Twitter" checked at the end of the
    // file.
    chooseTab(d->tabSettings, QStringLiteral("Web Publishing"));
    click(d->chkEnableTSW);
    type(d->txtOCPDestination, QStringLiteral("ftp.example.org/news"));
    type(d->txtOCPPortNumber, QStringLiteral("40021"));
    type(d->txtOCPCACertificateFile, QStringLiteral("/etc/zeze/station-ca.pem"));
    type(d->txtOCPSSHKnownHostsFile, QStringLiteral("/etc/zeze/known_hosts"));
    type(d->txtOCPSSHPrivateKeyFile, QStringLiteral("/etc/zeze/id_ed25519"));
    chooseTab(d->tabSettings, QStringLiteral("Station"));
    type(d->comboTimeZone, QStringLiteral("Pacific/Auckland"));
    chooseTab(d->tabSettings, QStringLiteral("E-mail & Twitter"));
    type(d->txtTwitterPrefix, QStringLiteral("NEWS: "));
    // A successful save shows exactly one box, the restart note, and Boxes answers it with its
    // default button.
    click(d->cmdOK);
    EXPECT_EQ(boxes.take(), QStringList{QStringLiteral(
                                "NOTE: If you have any other Corvane Zeze or Corvane Zeze Capture workstations, you "
                                "should restart them now so they can read the new settings from the database.")});
    EXPECT_EQ(d->result(), QDialog::Accepted);

    // Booleans are stored as "1" and "0".
    EXPECT_EQ(s(stored(QStringLiteral("TSW.AllowScriptsInBodies"))), "1");
    EXPECT_EQ(s(stored(QStringLiteral("Stories.WarnNoBody"))), "0");
    EXPECT_EQ(s(stored(QStringLiteral("TSW.CACertificateFile"))), "/etc/zeze/station-ca.pem");
    EXPECT_EQ(s(stored(QStringLiteral("Station.TimeZone"))), "Pacific/Auckland");
    // Saving also writes a Settings.LastChanged row.
    EXPECT_NE(s(stored(QStringLiteral("Settings.LastChanged"))), "<none>");

    // A second workstation on its own connection reads what was saved, and knows it changed.
    cZezeDB other;
    other.setSilentMode(true);
    // A return value of 0 is success; natEdit is the mode the connection is opened in.
    ASSERT_EQ(other.OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit), 0);
    const cZezeDBSettings& o = *other.Settings();
    EXPECT_TRUE(o.TSW().AllowScriptsInBodies);
    EXPECT_TRUE(o.FacebookEnabled());
    EXPECT_FALSE(o.WarnNoBody());
    EXPECT_EQ(s(o.TSW().DestinationLocation), "ftp.example.org/news");
    EXPECT_EQ(quint16(o.TSW().Portnumber), 40021);
    EXPECT_EQ(s(o.TSW().SSHKnownHostsFile), "/etc/zeze/known_hosts");
    EXPECT_EQ(s(o.TSW().SSHPrivateKeyFile), "/etc/zeze/id_ed25519");
    EXPECT_EQ(s(o.TwitterPrefix()), "NEWS: ");
    // The tool prints a true boolean as "on".
    EXPECT_EQ(s(tool({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("TSW.AllowScriptsInBodies")})),
              "on");
    EXPECT_EQ(s(tool({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Station.TimeZone")})),
              "Pacific/Auckland");

    // Another workstation saves; this one is told the settings changed.
    tool({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Twitter.Suffix"), QStringLiteral("#fm")});
    // The tool wrote Twitter.Suffix from its own process, so this connection's check must report
    // that the settings changed.
    EXPECT_TRUE(db->Settings()->CheckSettingsUpdated());
}

// Every check fails at once. Each OK shows the first failing check only, and the test fixes just
// that one before pressing OK again, until the save goes through.
TEST_P(SettingsDialog, OkChecksRunInOrderAndNothingIsStoredUntilAllPass)
{
    Boxes boxes;
    auto d = dialog();
    // Presses OK and returns the boxes shown, clearing the record for the next round.
    auto ok = [&] {
        click(d->cmdOK);
        return boxes.take();
    };
    auto only = [](const char* text) { return QStringList{QString::fromLatin1(text)}; };

    auto tab = [&](const char* name) { chooseTab(d->tabSettings, QString::fromLatin1(name)); };

    // Everything wrong at once; each OK shows the first failing check only.
    tab("E-mail & Twitter");
    // 100 + 40 = 140 characters, which reaches the Tweet limit and is refused; 100 + 39 = 139
    // passes later.
    type(d->txtTwitterPrefix, QString(100, QLatin1Char('p')));
    type(d->txtTwitterSuffix, QString(40, QLatin1Char('s')));
    // The list is emptied through the code because the window refuses to delete the last bulletin
    // category.
    d->EditedList(CategoryUsage::List::Bulletin)->Clear(); // the window never lets the last one go
    tab("Web Publishing");
    // Turning the publisher on with an empty destination and an address without "@" sets up two
    // later failures.
    click(d->chkEnableTSW);
    type(d->txtOCPDestination, QString());
    type(d->txtOCPPublishNotifyEmailAddress, QStringLiteral("editor at example.org"));
    tab("Options");
    // Turning on audio updates with a cart range of 0 to 0 makes both range checks fail.
    QTreeWidgetItem* update = d->OptionItem(QStringLiteral("Audio.UpdateAudioWithStoryDetails"));
    clickItem(d->listAudioSettings, update);
    QTest::keyClick(d->listAudioSettings, Qt::Key_Space);
    ASSERT_EQ(update->checkState(0), Qt::Checked);
    type(d->txtUpdateCartRangeStart, QStringLiteral("0"));
    type(d->txtUpdateCartRangeEnd, QStringLiteral("0"));
    tab("Stories");
    // The maximum-images check is forced on with 0 images, and the size limit is turned on with an
    // empty height.
    if (!d->chkMaxNumberImages->isChecked())
        click(d->chkMaxNumberImages);
    type(d->txtImagesMax, QStringLiteral("0"));
    click(d->chkRestrictImageSize);
    type(d->txtImageHeight, QString());
    tab("RSS Feed");
    // Adding an author opens an inline editor in the grid. Only the name is typed, which leaves
    // the e-mail empty for a later check.
    click(d->cmdAddRSSAuthor);
    QLineEdit* editor = d->gridRSSAuthors->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("Night Desk"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits the edit from its event queue
    ASSERT_EQ(s(d->gridRSSAuthors->item(0, 0)->text()), "Night Desk");

    EXPECT_EQ(ok(), only("The combined Twitter Prefix and Suffix values constitute or exceed the maximum length for a "
                         "Tweet (140 characters).  Reduce the length of one or both values."));
    EXPECT_TRUE(d->isVisible());
    tab("E-mail & Twitter");
    type(d->txtTwitterSuffix, QString(39, QLatin1Char('s'))); // 139 characters pass

    EXPECT_EQ(ok(), only("You must create at least 1 Bulletin Category!"));
    tab("Categories");
    // Adding a category under the selected top line opens the details window. Its handler is
    // queued before the click, which blocks in that window.
    clickItem(d->treeBulletinCategories, d->treeBulletinCategories->topLevelItem(0));
    whenShown<frmCategoryDetails>([](frmCategoryDetails* f) {
        type(f->txtName, QStringLiteral("Hourly Bulletins"));
        QTest::mouseClick(f->cmdOK, Qt::LeftButton);
    });
    click(d->AddButton(d->treeBulletinCategories));
    ASSERT_EQ(d->EditedList(CategoryUsage::List::Bulletin)->Count(), 1);

    EXPECT_EQ(ok(), only("You must enter a Destination for the TSW Publisher"));
    tab("Web Publishing");
    type(d->txtOCPDestination, QStringLiteral("/srv/www"));
    EXPECT_EQ(ok(), only("The e-mail address you have entered to send a notice e-mail to when a bulletin is "
                         "published is not valid"));
    tab("Web Publishing");
    type(d->txtOCPPublishNotifyEmailAddress, QStringLiteral("editor@example.org"));

    // No e-mail server: a warning, and the checks go on.
    EXPECT_EQ(ok(), (QStringList{QStringLiteral("Warning: No emails will be sent when bulletins are published becuase "
                                                "you have not entered the details of an email server"),
                                 QStringLiteral("Your Start Cart for your update range must be from 1 to 99999")}));
    tab("E-mail & Twitter");
    // Turning e-mail on requires a server; turning the login on then also requires a username.
    click(d->chkEnableEmail);
    EXPECT_EQ(ok(), only("You must enter the name or IP address of an SMTP e-mail server"));
    tab("E-mail & Twitter");
    type(d->txtEmailServer, QStringLiteral("smtp.example.org"));
    click(d->chkEmailLogin);
    EXPECT_EQ(ok(), only("You must enter the Username required by your e-mail server"));
    tab("E-mail & Twitter");
    type(d->txtEmailUsername, QStringLiteral("newsroom"));

    EXPECT_EQ(ok(), only("Your Start Cart for your update range must be from 1 to 99999"));
    tab("Options");
    type(d->txtUpdateCartRangeStart, QStringLiteral("9500"));
    EXPECT_EQ(ok(), only("Your End Cart for your update range must be from 1 to 99999"));
    // Equal ends, 9500 and 9500, are refused as not higher.
    type(d->txtUpdateCartRangeEnd, QStringLiteral("9500"));
    EXPECT_EQ(ok(), only("Your End Cart in your update range must be higher than your Start Cart"));
    // The validator keeps out what is no cart number at all.
    type(d->txtUpdateCartRangeEnd, QStringLiteral("x99999999"));
    EXPECT_EQ(s(d->txtUpdateCartRangeEnd->text()), "99999");

    EXPECT_EQ(ok(), only("You have not specified the maximum number of images allowed to be attached to Stories."));
    tab("Stories");
    type(d->txtImagesMax, QStringLiteral("4"));
    EXPECT_EQ(ok(), only("You must specify a width and height for images"));
    tab("Stories");
    type(d->txtImageHeight, QStringLiteral("480"));

    EXPECT_EQ(ok(), only("You must have an e-mail address for each TSW Web Author"));
    tab("RSS Feed");
    // F2 opens an editor on the grid's current cell, which the check below shows is the e-mail
    // cell of the new row.
    QTest::keyClick(d->gridRSSAuthors, Qt::Key_F2);
    editor = nullptr;
    for (QLineEdit* e : d->gridRSSAuthors->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e; // the one just opened (the last one closed waits to be deleted)
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("night@example.org"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits the edit from its event queue
    ASSERT_EQ(s(d->gridRSSAuthors->item(0, 1)->text()), "night@example.org");

    // Until now nothing was stored.
    EXPECT_EQ(s(stored(QStringLiteral("Settings.LastChanged"))), "<none>");
    EXPECT_EQ(s(stored(QStringLiteral("Twitter.Prefix"))), "<none>");
    // The database still has its one bulletin category, although the edited list was emptied.
    EXPECT_EQ(db->BulletinCategories()->Count(), 1);

    // The final OK shows only the restart note.
    const QStringList last = ok();
    ASSERT_EQ(last.size(), 1);
    EXPECT_TRUE(last.first().startsWith(QStringLiteral("NOTE: ")));
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(s(stored(QStringLiteral("Audio.AlterAudioRangeEnd"))), "99999");
    EXPECT_EQ(s(stored(QStringLiteral("TSW.RSSAuthorsNames"))), "Night Desk");
    EXPECT_EQ(s(stored(QStringLiteral("TSW.RSSAuthorsEmails"))), "night@example.org");
    EXPECT_EQ(s(stored(QStringLiteral("Email.Server"))), "smtp.example.org");
    EXPECT_EQ(s(stored(QStringLiteral("Stories.MaxImages"))), "4");
    // The one bulletin category left is the new one, under a number of its own.
    ASSERT_EQ(db->BulletinCategories()->Count(), 1);
    // With a count of 1, index 1 is the only entry.
    EXPECT_EQ(s(db->BulletinCategories()->ItemByIndex(1)->Description()), "Hourly Bulletins");
    EXPECT_EQ(db->BulletinCategories()->ItemByIndex(1)->ItemNumber(), 2);
}

// Each store holds two records: stories in 101, audio in audio category 101, bulletins in 1,
// Twitter feeds in 102 and RSS feeds in 103. An unused second bulletin category is added. Each
// delete is either refused with the real count or goes through.
TEST_P(SettingsDialog, ACategoryInUseIsRefusedWithItsRealCount)
{
    // Two of each, in their own categories.
    for (int i = 0; i < 2; ++i) {
        story(101);
        auto a = db->GetNewAudio();
        a->setTitle(QStringLiteral("Clip %1").arg(i));
        a->setHDReference(QString::number(5000 + i));
        a->setCategory(101);
        ASSERT_TRUE(db->SaveAudio(a, false));
        auto b = db->GetNewBulletin();
        b->setTitle(QStringLiteral("Bulletin %1").arg(i));
        b->setCategory(1);
        ASSERT_TRUE(db->SaveBulletin(b));
        for (enCaptureFeedType type : {enTwitter, enRSS}) {
            auto f = std::make_shared<cTwitterRSSFeed>();
            f->FeedType = type;
            f->source = QStringLiteral("source%1-%2").arg(int(type)).arg(i);
            f->Category = type == enTwitter ? 102 : 103;
            ASSERT_TRUE(db->SaveFeedSettings(f));
        }
    }
    clsCategory second;
    second.setItemNumber(2);
    second.setDescription(QStringLiteral("Weekend Bulletins"));
    // The new node is saved, then the category trees are updated before the window reads them.
    ASSERT_TRUE(db->SaveCategoryNode(db->BulletinCategories(), second));
    ASSERT_TRUE(db->UpdateCategoryTree());

    Boxes boxes;
    auto d = dialog();
    chooseTab(d->tabSettings, QStringLiteral("Categories"));
    struct Case {
        QTreeWidget* tree;
        QString node;
        QString message;
    };
    // Order matters. Removing "Weekend Bulletins" first makes "Local Bulletins" the last bulletin
    // category, so the second attempt on it gets the last-category refusal instead of the count.
    const Case cases[] = {
        {d->treeStoryCategories, QStringLiteral("Story Categories"),
         QStringLiteral("You cannot remove the top Category")},
        {d->treeStoryCategories, QStringLiteral("Local Stories"),
         QStringLiteral("You cannot remove a Category that has Sub Categories")},
        {d->treeStoryCategories, QStringLiteral("Local Stories 1"),
         QStringLiteral("There are 2 stories in that Category, so it cannot be deleted.")},
        {d->treeStoryCategories, QStringLiteral("Local Stories 2"),
         QStringLiteral("There are 2 Twitter feeds in that Category, so it cannot be deleted.")},
        {d->treeStoryCategories, QStringLiteral("Local Stories 3"),
         QStringLiteral("There are 2 RSS feeds in that Category, so it cannot be deleted.")},
        {d->treeAudioCategories, QStringLiteral("Bulletin"),
         QStringLiteral("There are 2 audio items in that Category, so it cannot be deleted.")},
        {d->treeBulletinCategories, QStringLiteral("Local Bulletins"),
         QStringLiteral("There are 2 Bulletin items in that Category, so it cannot be deleted.")},
        {d->treeBulletinCategories, QStringLiteral("Weekend Bulletins"), QString()}, // unused: goes
        {d->treeBulletinCategories, QStringLiteral("Local Bulletins"),
         QStringLiteral("You cannot remove the last Category")},
        {d->treeStoryCategories, QStringLiteral("Weather"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(s(c.node));
        choose(c.tree, c.node);
        click(d->DeleteButton(c.tree));
        // Each delete shows one box when refused and none when it goes through.
        EXPECT_EQ(boxes.take(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // A line disappears exactly when no refusal was shown.
        EXPECT_EQ(findItem(c.tree, c.node) == nullptr, c.message.isEmpty());
    }
    click(d->cmdOK);
    boxes.take();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    // After OK, bulletin category 2 and story category 213 (the "Weather" line) are gone from both
    // table and cache, leaving 21 story categories.
    EXPECT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [BulletinCategories] WHERE [ItemNumber]=2")), 0);
    EXPECT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [StoryCategories] WHERE [ItemNumber]=213")), 0);
    EXPECT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [StoryCategories]")), 21);
    EXPECT_FALSE(db->StoryCategories()->Exists(213));
}

// "Weather" (213) is deleted in the window, then the tool files a story in it. OK must then fail
// with the save error, keep the window open, and leave 213 in both the table and the cache.
TEST_P(SettingsDialog, ADeletedCategoryUsedMeanwhileElsewhereIsNotRemoved)
{
    Boxes boxes;
    auto d = dialog();
    chooseTab(d->tabSettings, QStringLiteral("Categories"));
    choose(d->treeStoryCategories, QStringLiteral("Weather"));
    click(d->DeleteButton(d->treeStoryCategories));
    ASSERT_TRUE(boxes.take().isEmpty());
    // Another workstation files a story in it before OK is pressed.
    tool({QStringLiteral("story"), QStringLiteral("add"), QStringLiteral("--title"), QStringLiteral("Rain"),
          QStringLiteral("--category"), QStringLiteral("213")});
    click(d->cmdOK);
    EXPECT_EQ(boxes.take(),
              QStringList{QStringLiteral("The categories could not be saved: There are 1 stories in that Category, so "
                                         "it cannot be deleted.")});
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [StoryCategories] WHERE [ItemNumber]=213")), 1);
    EXPECT_TRUE(db->StoryCategories()->Exists(213));
}

// A destination used by two stories. Deleting it shows a warning and then a question. The first
// try answers No and keeps it; the second answers Yes, and after OK no destination or story
// marking is left.
TEST_P(SettingsDialog, DeletingAUsedDestinationWarnsAndAsks)
{
    clsCategory web;
    web.setItemNumber(1);
    web.setDescription(QStringLiteral("Website"));
    ASSERT_TRUE(db->SaveCategoryNode(db->Destinations(), web));
    ASSERT_TRUE(db->UpdateCategoryTree());
    for (int i = 0; i < 2; ++i) {
        auto st = db->GetNewStory();
        st->setTitle(QStringLiteral("Marked %1").arg(i));
        st->AddDestinationByNumber(1);
        ASSERT_TRUE(db->SaveStory(st));
    }
    Boxes boxes;
    auto d = dialog();
    chooseTab(d->tabSettings, QStringLiteral("Priorities & Destinations"));
    const QStringList expected = {QStringLiteral("Warning: There are 2 stories marked for that Destination!"),
                                  QStringLiteral("Are you sure you want to delete this Destinatino?")};
    choose(d->treeDestinations, QStringLiteral("Website"));
    // Boxes uses queued answers in order: Ok for the warning, No for the question.
    boxes.answer(QMessageBox::Ok);
    boxes.answer(QMessageBox::No);
    click(d->DeleteButton(d->treeDestinations));
    EXPECT_EQ(boxes.take(), expected);
    EXPECT_TRUE(findItem(d->treeDestinations, QStringLiteral("Website")));
    boxes.answer(QMessageBox::Ok);
    boxes.answer(QMessageBox::Yes);
    click(d->DeleteButton(d->treeDestinations));
    EXPECT_EQ(boxes.take(), expected);
    EXPECT_FALSE(findItem(d->treeDestinations, QStringLiteral("Website")));
    click(d->cmdOK);
    ASSERT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [Destinations]")), 0);
    // No story stays marked for a destination that is gone.
    EXPECT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [StoryDestinations]")), 0);
}

// While the window is open, the tool changes 101's hours, creates 214 under 200 and sets the mail
// server. The window renames 101, adds "Travel" under "WireFeeds" (200) and changes the prefix.
// The save must keep every other change the tool made.
TEST_P(SettingsDialog, EditsKeepWhatAnotherWorkstationChangedMeanwhile)
{
    Boxes boxes;
    auto d = dialog();
    // While the window is open another workstation changes a category, adds
    // one with the number this window will give its new one, and changes a setting.
    tool({QStringLiteral("category"), QStringLiteral("set"), QStringLiteral("story"), QStringLiteral("101"),
          QStringLiteral("--kill-hours"), QStringLiteral("48")});
    tool({QStringLiteral("category"), QStringLiteral("set"), QStringLiteral("story"), QStringLiteral("214"),
          QStringLiteral("--name"), QStringLiteral("Elsewhere"), QStringLiteral("--parent"), QStringLiteral("200")});
    tool({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Email.Server"),
          QStringLiteral("mail.example.org")});

    chooseTab(d->tabSettings, QStringLiteral("Categories"));
    choose(d->treeStoryCategories, QStringLiteral("Local Stories 1"));
    whenShown<frmCategoryDetails>([](frmCategoryDetails* f) {
        type(f->txtName, QStringLiteral("Courts"));
        QTest::mouseClick(f->cmdOK, Qt::LeftButton);
    });
    click(d->DetailsButton(d->treeStoryCategories));
    choose(d->treeStoryCategories, QStringLiteral("WireFeeds"));
    whenShown<frmCategoryDetails>([](frmCategoryDetails* f) {
        type(f->txtName, QStringLiteral("Travel"));
        QTest::mouseClick(f->cmdOK, Qt::LeftButton);
    });
    click(d->AddButton(d->treeStoryCategories));
    ASSERT_TRUE(findItem(d->treeStoryCategories, QStringLiteral("Travel")));
    chooseTab(d->tabSettings, QStringLiteral("E-mail & Twitter"));
    type(d->txtTwitterPrefix, QStringLiteral("BREAKING: "));
    click(d->cmdOK);
    boxes.take();
    ASSERT_EQ(d->result(), QDialog::Accepted);

    EXPECT_EQ(s(one(QStringLiteral("SELECT [Description] FROM [StoryCategories] WHERE [ItemNumber]=101"))), "Courts");
    EXPECT_EQ(s(one(QStringLiteral("SELECT [KillHours] FROM [StoryCategories] WHERE [ItemNumber]=101"))), "48");
    EXPECT_EQ(s(one(QStringLiteral("SELECT [Description] FROM [StoryCategories] WHERE [ItemNumber]=214"))),
              "Elsewhere");
    // The new category may not take 214, which the tool has used since the window opened.
    EXPECT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [StoryCategories] WHERE [Description]='Travel' AND "
                                         "[ParentItemNumber]=200 AND [ItemNumber]<>214")),
              1);
    EXPECT_EQ(s(stored(QStringLiteral("Email.Server"))), "mail.example.org");
    EXPECT_EQ(s(stored(QStringLiteral("Twitter.Prefix"))), "BREAKING: ");
    EXPECT_EQ(s(tool({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Twitter.Prefix")})),
              "BREAKING:"); // the tool's line, trimmed here
}

TEST_P(SettingsDialog, PasswordsAreWriteOnlyKeptWhenEmptyAndClearedOnPurpose)
{
    // Seeds both passwords through the settings object and writes them before any window opens.
    cZezeDBSettings& settings = *db->Settings();
    settings.setEmailEnabled(true);
    settings.setEmailServerLogin(true);
    settings.setEmailServer(QStringLiteral("smtp.example.org"));
    settings.setEmailUserName(QStringLiteral("desk"));
    settings.setEmailPassword(QStringLiteral("s3cret-mail"));
    settings.TSW().DestinationLocation = QStringLiteral("ftp.example.org/www");
    settings.TSW().Password = QStringLiteral("s3cret-ftp");
    ASSERT_TRUE(settings.WriteSettings(true));
    struct Field {
        QString key;
        const char* tab;
        // Pointers to members let one loop drive the e-mail and the publisher password fields
        // alike.
        QLineEdit* frmDatabaseSettings::*edit;
        QCheckBox* frmDatabaseSettings::*clear;
        QString first;
    };
    const Field fields[] = {
        {QStringLiteral("Email.Password"), "E-mail & Twitter", &frmDatabaseSettings::txtEmailPassword,
         &frmDatabaseSettings::chkClearEmailPassword, QStringLiteral("s3cret-mail")},
        {QStringLiteral("TSW.Password"), "Web Publishing", &frmDatabaseSettings::txtOCPPassword,
         &frmDatabaseSettings::chkClearOCPPassword, QStringLiteral("s3cret-ftp")},
    };
    Boxes boxes;
    for (const Field& f : fields) {
        SCOPED_TRACE(s(f.key));
        // Stored encoded; DecodePassword recovers the plain text.
        ASSERT_EQ(s(DecodePassword(stored(f.key))), s(f.first));
        {
            // Never shown back; an untouched field keeps the password.
            auto d = dialog();
            chooseTab(d->tabSettings, QString::fromLatin1(f.tab));
            // Picks this field's line edit from the open dialog.
            QLineEdit* edit = (*d).*f.edit;
            EXPECT_TRUE(edit->isEnabled());
            EXPECT_EQ(s(edit->text()), "");
            // The placeholder says a password is stored without revealing it.
            EXPECT_TRUE(edit->placeholderText().contains(QStringLiteral("stored")));
            EXPECT_FALSE(edit->placeholderText().contains(f.first));
            click(d->cmdOK);
            boxes.take();
            ASSERT_EQ(d->result(), QDialog::Accepted);
            EXPECT_EQ(s(DecodePassword(stored(f.key))), s(f.first));
        }
        {
            auto d = dialog();
            chooseTab(d->tabSettings, QString::fromLatin1(f.tab));
            type((*d).*f.edit, QStringLiteral("n3w-pass"));
            click(d->cmdOK);
            boxes.take();
            ASSERT_EQ(d->result(), QDialog::Accepted);
            const QString now = stored(f.key);
            // The new password is not stored as plain text, yet it decodes back.
            EXPECT_FALSE(now.contains(QStringLiteral("n3w-pass")));
            EXPECT_EQ(s(DecodePassword(now)), "n3w-pass");
            // Another workstation with the station key reads it, and never prints it.
            EXPECT_EQ(s(tool({QStringLiteral("settings"), QStringLiteral("get"), f.key})), "(set)");
        }
        {
            auto d = dialog();
            chooseTab(d->tabSettings, QString::fromLatin1(f.tab));
            // The clear check disables the field. OK then deletes the row, and the tool reports
            // "(not set)".
            click((*d).*f.clear);
            EXPECT_FALSE(((*d).*f.edit)->isEnabled());
            click(d->cmdOK);
            boxes.take();
            EXPECT_EQ(s(stored(f.key)), "<none>");
            EXPECT_EQ(s(tool({QStringLiteral("settings"), QStringLiteral("get"), f.key})), "(not set)");
        }
    }
}

TEST_P(SettingsDialog, SendToLocationsAreAddedEditedAndDeletedAndSavedOnOk)
{
    // A temporary directory serves as the file path of each location.
    QTemporaryDir exports;
    Boxes boxes;
    auto d = dialog();
    chooseTab(d->tabSettings, QStringLiteral("Send-To"));
    for (const QString& name : {QStringLiteral("Playout"), QStringLiteral("Archive")}) {
        // name is copied into the handler, which the timer runs while the click blocks in the
        // details window.
        whenShown<frmSendToDetails>([&exports, name](frmSendToDetails* f) {
            type(f->txtDescription, name);
            type(f->txtFilePath, exports.path());
            QTest::mouseClick(f->cmdOK, Qt::LeftButton);
        });
        click(d->cmdAddSendTo);
    }
    ASSERT_EQ(d->lvwSendTo->topLevelItemCount(), 2);
    // Columns 1 and 2 show the defaults a new location gets.
    EXPECT_EQ(s(d->lvwSendTo->topLevelItem(0)->text(1)), "Audio");
    EXPECT_EQ(s(d->lvwSendTo->topLevelItem(0)->text(2)), "Transport File");
    EXPECT_EQ(s(d->lvwSendTo->topLevelItem(0)->text(4)), s(exports.path()));
    choose(d->lvwSendTo, QStringLiteral("Archive"));
    whenShown<frmSendToDetails>([](frmSendToDetails* f) {
        type(f->txtDescription, QStringLiteral("Archive copies"));
        QTest::mouseClick(f->cmdOK, Qt::LeftButton);
    });
    click(d->cmdEditSendTo);
    choose(d->lvwSendTo, QStringLiteral("Playout"));
    // No keeps both lines; the later Yes removes "Playout", so only the renamed "Archive" is
    // saved.
    boxes.answer(QMessageBox::No);
    click(d->cmdDeleteSendTo);
    EXPECT_EQ(boxes.take(), QStringList{QStringLiteral("Are you sure you want to delete this Send-To Location?")});
    EXPECT_EQ(d->lvwSendTo->topLevelItemCount(), 2);
    // Nothing is stored before OK.
    EXPECT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [SendTo]")), 0);
    boxes.answer(QMessageBox::Yes);
    click(d->cmdDeleteSendTo);
    boxes.take();
    click(d->cmdOK);
    boxes.take();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    const auto saved = db->GetSendToLocations();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(s(saved.first()->Description()), "Archive copies");
    EXPECT_EQ(s(saved.first()->Filepath()), s(exports.path()));
}

TEST_P(SettingsDialog, SoundExRecomputeTurnsEveryStoryToTheNewOptionsAndACancelLeavesNoneHalfDone)
{
    // Two full slices plus 20 stories, so a cancel after the first slice leaves both updated and
    // old stories.
    const int n = SoundExRecomputeJob::kSliceStories * 2 + 20;
    for (int i = 0; i < n; ++i)
        story(100, QStringLiteral("Council meets Smith %1").arg(i));
    // Title keys only, as the defaults give them.
    ASSERT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [BodySoundEx] IS NULL OR "
                                         "[BodySoundEx]=''")),
              count(Db(), QStringLiteral("SELECT COUNT(*) FROM [Stories]")));
    // Reads the title and body keys of every story, ordered by reference.
    auto keysOf = [this] {
        std::vector<std::pair<QString, QString>> keys;
        Recordset rs;
        EXPECT_TRUE(
            rs.Open(QStringLiteral("SELECT [TitleSoundEx],[BodySoundEx] FROM [Stories] ORDER BY [Reference]"), Db()));
        for (; !rs.IsEOF(); rs.MoveNext())
            keys.emplace_back(rs.Fields(0).Text(), rs.Fields(1).Text());
        return keys;
    };
    const qint64 total = count(Db(), QStringLiteral("SELECT COUNT(*) FROM [Stories]"));

    // Title off, body on; cancelled as soon as the first slice is done.
    Boxes boxes;
    bool cancelled = false;
    // An app-wide filter catches the Show of the progress window, which opens while OK blocks. It
    // hooks the overall bar, and the first value strictly between 0 and 100 clicks Cancel. The
    // flag limits this to one click, and returning false lets the event go on.
    struct Watcher : QObject {
        std::function<void(QObject*)> onShow;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show && qobject_cast<frmProgress*>(o))
                onShow(o);
            return false;
        }
    } watcher;
    watcher.onShow = [&cancelled](QObject* o) {
        auto* progress = static_cast<frmProgress*>(o);
        QObject::connect(progress->progOverallProcess, &QProgressBar::valueChanged, progress,
                         [progress, &cancelled](int v) {
                             if (!cancelled && v > 0 && v < 100) {
                                 cancelled = true;
                                 QTest::mouseClick(progress->cmdCancel, Qt::LeftButton);
                             }
                         });
    };
    qApp->installEventFilter(&watcher);
    {
        auto d = dialog();
        // Toggles title keys off and body keys on.
        for (const char* key : {"Stories.SoundExTitle", "Stories.SoundExBody"}) {
            clickItem(d->listAudioSettings, d->OptionItem(QString::fromLatin1(key)));
            QTest::keyClick(d->listAudioSettings, Qt::Key_Space);
        }
        // Ok answers the notice and Yes the question; the cancel report and the note get their
        // default buttons.
        boxes.answer(QMessageBox::Ok);
        boxes.answer(QMessageBox::Yes);
        click(d->cmdOK);
        const QStringList texts = boxes.take();
        ASSERT_EQ(texts.size(), 4) << s(texts.join('\n'));
        EXPECT_EQ(s(texts[0]), "Because of the changes to the story text settings, the SoundEx codes stored in the "
                               "database need to be updated");
        EXPECT_EQ(s(texts[1]), "Do you want to do this now (this may take several minutes)?");
        // The reported count equals one slice, which shows the cancel landed right after the first
        // slice.
        EXPECT_EQ(s(texts[2]), s(QStringLiteral("The SoundEx codes of %1 stories were updated before you cancelled. "
                                                "The other stories keep their old codes until they are saved again.")
                                     .arg(SoundExRecomputeJob::kSliceStories)));
        EXPECT_TRUE(texts[3].startsWith(QStringLiteral("NOTE: ")));
    }
    EXPECT_TRUE(cancelled);
    int fresh = 0, old = 0;
    // EXPECT_NE on the two isEmpty results: exactly one key is set, so no story is half updated.
    for (const auto& [title, body] : keysOf()) {
        // Every story fully old (title key, no body key) or fully new (the other way round).
        EXPECT_NE(title.isEmpty(), body.isEmpty());
        (title.isEmpty() ? fresh : old)++;
    }
    // With total stories, one slice's worth are fresh and the rest keep their old keys.
    EXPECT_EQ(fresh, SoundExRecomputeJob::kSliceStories);
    EXPECT_EQ(old, total - SoundExRecomputeJob::kSliceStories);

    // Run to the end: every story has the new keys.
    qApp->removeEventFilter(&watcher);
    {
        auto d = dialog();
        clickItem(d->listAudioSettings, d->OptionItem(QStringLiteral("Stories.SoundExNotes")));
        QTest::keyClick(d->listAudioSettings, Qt::Key_Space);
        boxes.answer(QMessageBox::Ok);
        boxes.answer(QMessageBox::Yes);
        click(d->cmdOK);
        EXPECT_EQ(boxes.take().size(), 3);
    }
    for (const auto& [title, body] : keysOf()) {
        EXPECT_TRUE(title.isEmpty());
        EXPECT_FALSE(body.isEmpty());
    }
    EXPECT_TRUE(db->Settings()->SoundExBody());
}

TEST_P(SettingsDialog, TheDialogIsWhatTheSettingsShowOnceRegistered)
{
    Boxes boxes;
    // Once registered, the settings' DisplaySettings opens this window; Cancel makes it return
    // false. It is unregistered afterwards so later tests do not open it.
    frmDatabaseSettings::RegisterWithSettings();
    whenShown<frmDatabaseSettings>([](frmDatabaseSettings* d) {
        EXPECT_EQ(d->tabSettings->count(), 9);
        QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(db->Settings()->DisplaySettings());
    cZezeDBSettings::RegisterSettingsDialog(nullptr);

    frmDatabaseSettings d;
    // A null settings pointer is refused.
    EXPECT_FALSE(d.DisplaySettings(nullptr));

    // The help texts, and the templates offered being the files of the HTMLDocs folder.
    QFile extra(QDir(db->Settings()->TSW().TemplatePath).filePath(QStringLiteral("late-night.htm")));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.close();
    {
        auto h = dialog();
        chooseTab(h->tabSettings, QStringLiteral("E-mail & Twitter"));
        click(h->cmdTwitterInfo);
        chooseTab(h->tabSettings, QStringLiteral("Web Publishing"));
        click(h->cmdOCPFilenameHelp);
        const QStringList help = boxes.take();
        ASSERT_EQ(help.size(), 2);
        EXPECT_TRUE(help[0].startsWith(QStringLiteral("The following tags can be used here to automatically insert "
                                                      "information when the Tweet is being created")));
        for (const char* tag : {"<CURRENTHOUR12>", "<CURRENTHOUR24>", "<NEXTHOUR12>", "<NEXTHOUR24>"})
            EXPECT_TRUE(help[0].contains(QString::fromLatin1(tag))) << tag;
        for (const char* mark : {"*\t", "?\t", "@D", "@M", "@Y"})
            EXPECT_TRUE(help[1].contains(QString::fromLatin1(mark))) << mark;
        QComboBox* templates = h->comboOCPBulletinListTemplate;
        EXPECT_GE(templates->findText(QStringLiteral("late-night.htm")), 0);
        templates->setFocus();
        QTest::keyClick(templates, Qt::Key_Home);
        // Steps down until the new template is current or the last entry is reached, so a missing
        // file cannot loop forever.
        while (templates->currentText() != QLatin1String("late-night.htm") &&
               templates->currentIndex() < templates->count() - 1)
            QTest::keyClick(templates, Qt::Key_Down);
        click(h->cmdOK);
        boxes.take();
        EXPECT_EQ(s(stored(QStringLiteral("TSW.BulletinListTemplate"))), "late-night.htm");
    }

    // Keyboard: Alt and a tab's letter opens it; a label's letter moves to its field;
    // Tab walks the fields in reading order.
    auto shown = dialog();
    // Alt plus the tab's letter switches tabs, and the shown text keeps its & mnemonics.
    QTest::keyClick(shown.get(), Qt::Key_W, Qt::AltModifier);
    EXPECT_EQ(s(shown->tabSettings->tabText(shown->tabSettings->currentIndex())), "&Web Publishing");
    QTest::keyClick(shown.get(), Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(s(shown->tabSettings->tabText(shown->tabSettings->currentIndex())), "&E-mail && Twitter");
    // On this page, "Enable &Twitter" is the first label with T, so Alt+T focuses its check; Tab
    // then walks to the username and the prefix.
    QTest::keyClick(shown.get(), Qt::Key_T, Qt::AltModifier); // "Enable &Twitter" comes first on the page
    EXPECT_TRUE(shown->chkTwitter->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(shown->txtTwitterUsername->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(shown->txtTwitterPrefix->hasFocus());
}

ZEZE_INSTANTIATE_BACKEND_TEST(SettingsDialog);
