// The settings store: defaults, writing rules, passwords, highlight words, HTML styles.
#include "support/db/ZezeDbTest.h"

#include "db/cZezeDBSettings.h"
#include "db/stores/StoryText.h"

#include "core/Clock.h"

#include <QDir>

using namespace zeze;
using namespace zeze::test;

namespace {

// Each test starts with an opened database and the settings object that belongs to it.
class Settings : public ZezeDbTest {
protected:
    void SetUp() override
    {
        ZezeDbTest::SetUp();
        // If the base setup skipped this backend or failed, opening would be pointless, so setup
        // stops here.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(open(), 0);
        s = db->Settings();
    }
    // Returns every stored Value for one key, with the key bound as a parameter. An empty list
    // means no row, and more than one entry would show a duplicate.
    QStringList rows(const QString& key)
    {
        QStringList out;
        Recordset rs;
        EXPECT_TRUE(rs.Open(QStringLiteral("SELECT [Value] FROM [Settings] WHERE [Item]=?"), Db(),
                            Recordset::adLockReadOnly, {key}));
        for (; !rs.IsEOF(); rs.MoveNext())
            out << rs.Fields(0).Text();
        return out;
    }
    // Dumps the whole table as "Item=Value" lines; an empty string means the table holds no rows.
    QString allValues()
    {
        QString out;
        Recordset rs;
        EXPECT_TRUE(rs.Open(QStringLiteral("SELECT [Item],[Value] FROM [Settings]"), Db()));
        for (; !rs.IsEOF(); rs.MoveNext())
            out += rs.Fields(0).Text() + QLatin1Char('=') + rs.Fields(1).Text() + QLatin1Char('\n');
        return out;
    }
    // Set in SetUp from db->Settings(); each test changes and reads this one object.
    cZezeDBSettings* s = nullptr;
};

// Moves a spread of settings off their defaults, for example words per minute 150 against 200 and
// alter range start 8000 against 9001. A write then has rows to store, and a read can be told
// apart from the defaults.
void changeEverything(cZezeDBSettings& s)
{
    s.setEmailEnabled(true);
    s.setEmailServer(QStringLiteral("mail.example.org"));
    s.setReadWordsPerMinute(150);
    s.StoryBodyFont().setName(QStringLiteral("Verdana"));
    s.StoryBodyFont().setBold(true);
    s.StoryHighlightFont().setName(QStringLiteral("Georgia"));
    s.StoryHighlightFont().setSize(5);
    s.setHighlightWords(QStringLiteral("flood|storm"));
    s.setUpdateStoriesWithAudioChanges(false);
    s.setAlterAudioRangeStart(8000);
    s.setCaptureAudioRangeEnd(1999);
    s.setSoundExBody(true);
    s.setMaxImages(7);
    s.setImageBackColour(0);
    s.setTwitterPostField(3);
    s.setTwitterPrefix(QStringLiteral("NEWS: "));
    s.setFacebookEnabled(true);
    s.TSW().PublishAudio = false;
    s.TSW().DestinationType = sotfile;
    s.TSW().Portnumber = 2121;
    s.TSW().IndividualStoryDestination = QStringLiteral("web/s*.htm");
    s.TSW().RSSSiteURL = QStringLiteral("https://radio.example.org/");
    s.TSW().CACertificateFile = QStringLiteral("/etc/zeze/station-ca.pem");
}

} // namespace

// The in-memory values are changed first and every row is then deleted. Reading must reset each
// value to its default rather than keep what was in memory.
TEST_P(Settings, EmptyTableYieldsEveryDefault)
{
    changeEverything(*s);
    ASSERT_GE(Db().Execute(QStringLiteral("DELETE FROM [Settings]")), 0);
    ASSERT_TRUE(db->ReadDatabaseSettings());

    EXPECT_FALSE(s->EmailEnabled());
    EXPECT_FALSE(s->EmailServerLogin());
    EXPECT_TRUE(s->EmailServer().isEmpty());
    EXPECT_TRUE(s->EmailUserName().isEmpty());
    EXPECT_TRUE(s->EmailPassword().isEmpty());
    EXPECT_EQ(s->ReadWordsPerMinute(), 200);
    EXPECT_EQ(s->StoryBodyFont().Name(), QStringLiteral("Tahoma"));
    EXPECT_EQ(s->StoryBodyFont().Size(), 3);
    EXPECT_EQ(s->StoryBodyFont().Colour(), 0);
    EXPECT_FALSE(s->StoryBodyFont().Bold() || s->StoryBodyFont().Italic() || s->StoryBodyFont().Underline() ||
                 s->StoryBodyFont().StrikeThru());
    EXPECT_EQ(s->StoryHighlightFont().Name(), QStringLiteral("Tahoma"));
    EXPECT_EQ(s->StoryHighlightFont().Colour(), 255);
    EXPECT_TRUE(s->StoryHighlightFont().Bold());
    EXPECT_EQ(s->StoryHighlightFont().Size(), 3);
    EXPECT_TRUE(s->HighlightWords().isEmpty());
    EXPECT_FALSE(s->UpdateAudioWithStoryDetails());
    EXPECT_FALSE(s->DeleteStoryAudio());
    EXPECT_TRUE(s->UpdateStoriesWithAudioChanges());
    EXPECT_TRUE(s->WarnForAudioInCaptureRange());
    EXPECT_FALSE(s->AlwaysCreatePeakFiles());
    // With no rows, the default ranges are alter 9001 to 9999, capture 0 to 0 and archive 9900 to
    // 9999.
    EXPECT_EQ(s->AlterAudioRangeStart(), 9001);
    EXPECT_EQ(s->AlterAudioRangeEnd(), 9999);
    EXPECT_EQ(s->CaptureAudioRangeStart(), 0);
    EXPECT_EQ(s->CaptureAudioRangeEnd(), 0);
    EXPECT_EQ(s->ArchiveAudioRangeStart(), 9900);
    EXPECT_EQ(s->ArchiveAudioRangeEnd(), 9999);
    EXPECT_TRUE(s->SoundExTitle());
    EXPECT_FALSE(s->SoundExBody());
    EXPECT_TRUE(s->SoundExWebTitle());
    EXPECT_TRUE(s->SoundExWebSubTitle());
    EXPECT_FALSE(s->SoundExWebBody() || s->SoundExWebBodyShort() || s->SoundExNotes());
    EXPECT_TRUE(s->StripEmptyEdgeParagraphs());
    EXPECT_TRUE(s->WarnBodyNotWebBodyChanged());
    EXPECT_TRUE(s->WarnTitleNotWebTitleChanged());
    EXPECT_TRUE(s->WarnNoBody());
    EXPECT_FALSE(s->WarnNoWebBody() || s->WarnNoWebShortBody() || s->WarnNoWebTitle() || s->WarnNoWebSubTitle());
    EXPECT_TRUE(s->WarnNoAudioOutCue());
    EXPECT_TRUE(s->DisplayImagesPanel());
    EXPECT_EQ(s->MaxImages(), 3);
    EXPECT_FALSE(s->FixedImageSize());
    EXPECT_EQ(s->ImageWidth(), 800);
    EXPECT_EQ(s->ImageHeight(), 600);
    EXPECT_EQ(s->ImageBackColour(), 16777215);
    EXPECT_TRUE(s->TwitterUsername().isEmpty());
    EXPECT_EQ(s->TwitterPostField(), 2);
    EXPECT_TRUE(s->TwitterPrefix().isEmpty() && s->TwitterSuffix().isEmpty());
    EXPECT_FALSE(s->TwitterEnabled() || s->AudioBooEnabled() || s->FacebookEnabled());
    EXPECT_TRUE(s->ReloadSettingsPrompt());

    // The web publishing group has its own defaults, including an ftp destination on port 21 and
    // template names under "zeze/".
    const TSWSettings& t = s->TSW();
    EXPECT_TRUE(t.WarnIfMissingWebTitle && t.WarnIfMissingWebSubTitle && t.WarnIfMissingWebBody &&
                t.WarnIfMissingShortWebBody);
    EXPECT_TRUE(t.PublishNotifyEmailAddress.isEmpty());
    EXPECT_TRUE(t.PublishAudio && t.PublishImages);
    EXPECT_EQ(t.DestinationType, sotftp);
    EXPECT_TRUE(t.DestinationLocation.isEmpty());
    EXPECT_EQ(t.Portnumber, 21);
    EXPECT_TRUE(t.Username.isEmpty() && t.Password.isEmpty());
    EXPECT_EQ(t.IndividualStoryTemplate, QStringLiteral("storytemplate.htm"));
    EXPECT_EQ(t.IndividualStoryDestination, QStringLiteral("zeze/story*.htm"));
    EXPECT_EQ(t.BulletinStoryTemplate, QStringLiteral("storytemplate.htm"));
    EXPECT_EQ(t.BulletinStoryDestination, QStringLiteral("zeze/bulletinstory?.htm"));
    EXPECT_EQ(t.BulletinListTemplate, QStringLiteral("bulletintemplate.htm"));
    EXPECT_EQ(t.BulletinListDestination, QStringLiteral("zeze/bulletin.htm"));
    EXPECT_EQ(t.RSSDestinationFilename, QStringLiteral("zeze/zeze.xml"));
    EXPECT_EQ(t.PublishedBaseLocation, TSWSettings::DefaultPublishedBaseLocation());
    EXPECT_TRUE(t.RSSTitle.isEmpty() && t.RSSDescription.isEmpty() && t.RSSCopyright.isEmpty() &&
                t.RSSAuthorsNames.isEmpty() && t.RSSAuthorsEmails.isEmpty());
    EXPECT_EQ(t.RSSSiteURL, QStringLiteral("http://"));
    EXPECT_EQ(t.RSSImageURL, QStringLiteral("http://"));
    // Both folders default to places under the database location, and reading the settings leaves
    // them existing on disk.
    EXPECT_EQ(t.TemplatePath, QDir(DBLocation()).filePath(QStringLiteral("HTMLDocs")));
    EXPECT_EQ(t.PreparationPath, QDir(DBLocation()).filePath(QStringLiteral("HTMLPreparation")));
    EXPECT_TRUE(QDir(t.TemplatePath).exists());
    EXPECT_TRUE(QDir(t.PreparationPath).exists());

    // Writing the defaults back stores nothing.
    ASSERT_TRUE(s->WriteSettings(false));
    // On failure, the message prints whatever rows were stored.
    EXPECT_TRUE(allValues().isEmpty()) << allValues().toStdString();
}

TEST_P(Settings, ValuesSurviveWriteAndReadOnAnotherObject)
{
    changeEverything(*s);
    ASSERT_TRUE(s->WriteSettings(false));
    // The highlight font's name is written under a key that differs in case from the read key.
    EXPECT_EQ(rows(QStringLiteral("Stories.HighLightFont")), QStringList{QStringLiteral("Georgia")});
    // A true flag is stored as the text "1".
    EXPECT_EQ(rows(QStringLiteral("Stories.NormalBold")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(rows(QStringLiteral("Email.Enabled")), QStringList{QStringLiteral("1")});

    // A second, independent connection to the same database reads only what the first one wrote to
    // the table.
    cZezeDB other;
    other.setSilentMode(true);
    ASSERT_EQ(other.OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit), 0);
    cZezeDBSettings& o = *other.Settings();
    EXPECT_TRUE(o.EmailEnabled());
    EXPECT_EQ(o.EmailServer(), QStringLiteral("mail.example.org"));
    EXPECT_EQ(o.ReadWordsPerMinute(), 150);
    EXPECT_EQ(o.StoryBodyFont().Name(), QStringLiteral("Verdana"));
    EXPECT_TRUE(o.StoryBodyFont().Bold());
    EXPECT_EQ(o.StoryHighlightFont().Name(), QStringLiteral("Georgia"));
    EXPECT_EQ(o.StoryHighlightFont().Size(), 5);
    EXPECT_EQ(o.HighlightWords(), QStringLiteral("flood|storm"));
    EXPECT_FALSE(o.UpdateStoriesWithAudioChanges());
    EXPECT_EQ(o.AlterAudioRangeStart(), 8000);
    EXPECT_EQ(o.CaptureAudioRangeEnd(), 1999);
    EXPECT_TRUE(o.SoundExBody());
    EXPECT_EQ(o.MaxImages(), 7);
    EXPECT_EQ(o.ImageBackColour(), 0);
    EXPECT_EQ(o.TwitterPostField(), 3);
    EXPECT_EQ(o.TwitterPrefix(), QStringLiteral("NEWS: "));
    EXPECT_TRUE(o.FacebookEnabled());
    EXPECT_FALSE(o.TSW().PublishAudio);
    EXPECT_EQ(o.TSW().DestinationType, sotfile);
    EXPECT_EQ(o.TSW().Portnumber, 2121);
    EXPECT_EQ(o.TSW().IndividualStoryDestination, QStringLiteral("web/s*.htm"));
    EXPECT_EQ(o.TSW().RSSSiteURL, QStringLiteral("https://radio.example.org/"));
    EXPECT_EQ(o.TSW().CACertificateFile, QStringLiteral("/etc/zeze/station-ca.pem"));
}

TEST_P(Settings, ReadWordsPerMinuteDeletesInsertsAndUpdates)
{
    const QString key = QStringLiteral("Stories.ReadWordsPerMinute");
    // Debug mode 5 records the writes in the text that debugLogText returns. 180 inserts a row,
    // 170 updates it, and 200, the default, deletes it.
    setDebugMode(5);
    s->setReadWordsPerMinute(180);
    s->WriteSettings(false);
    EXPECT_EQ(rows(key), QStringList{QStringLiteral("180")});
    s->setReadWordsPerMinute(170);
    s->WriteSettings(false);
    EXPECT_EQ(rows(key), QStringList{QStringLiteral("170")});
    s->setReadWordsPerMinute(200);
    s->WriteSettings(false);
    EXPECT_TRUE(rows(key).isEmpty());
    setDebugMode(0);

    // The checks look for exact phrases in the log, including the CR-LF that ends the finish line.
    const QString log = debugLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Start ADO_DatabaseFunctions:WriteSettingToTableADO "
                                            "Name='Stories.ReadWordsPerMinute', Value='180', Default='200'")));
    EXPECT_TRUE(log.contains(QStringLiteral(" INSERTed")));
    EXPECT_TRUE(log.contains(QStringLiteral("Value UPDATEd")));
    EXPECT_TRUE(log.contains(QStringLiteral("Set to Default so removing value")));
    EXPECT_TRUE(log.contains(QStringLiteral("Finish ADO_DatabaseFunctions:WriteSettingToTableADO\r\n")));
}

TEST_P(Settings, DatabaseSettingGetAndLet)
{
    // An absent key yields the caller's default.
    EXPECT_EQ(s->DatabaseSetting(QStringLiteral("Custom.Key"), QStringLiteral("fallback")).toString(),
              QStringLiteral("fallback"));
    s->setDatabaseSetting(QStringLiteral("Custom.Key"), QStringLiteral("fallback"), QStringLiteral("it's set"));
    // The value written under "Custom.Key" is found under "custom.KEY", so keys are matched
    // without regard to case.
    EXPECT_EQ(s->DatabaseSetting(QStringLiteral("custom.KEY"), QString()).toString(), QStringLiteral("it's set"));
    s->setDatabaseSetting(QStringLiteral("Custom.Flag"), false, true);
    EXPECT_EQ(rows(QStringLiteral("Custom.Flag")), QStringList{QStringLiteral("1")});
    // Writing a value equal to the given default removes the row instead of storing it.
    s->setDatabaseSetting(QStringLiteral("Custom.Key"), QStringLiteral("fallback"), QStringLiteral("fallback"));
    EXPECT_TRUE(rows(QStringLiteral("Custom.Key")).isEmpty());

    db->CloseZezeDatabase();
    // Once the database is closed, a read falls back to the caller's default.
    EXPECT_EQ(s->DatabaseSetting(QStringLiteral("Custom.Flag"), 7).toInt(), 7); // no connection: the default
}

TEST_P(Settings, PasswordsNeverStoredOrLoggedInClear)
{
    const QString mailSecret = QStringLiteral("Mail-Secret-4711");
    const QString ftpSecret = QStringLiteral("Ftp-Secret-0815");
    // Logging is turned on around the write so that the log can be searched for the secrets.
    setDebugMode(-1);
    s->setEmailPassword(mailSecret);
    s->TSW().Password = ftpSecret;
    ASSERT_TRUE(s->WriteSettings(true));
    setDebugMode(0);

    const QString stored = allValues();
    // Each password has exactly one row, yet neither clear text appears in the table or in the
    // log.
    EXPECT_FALSE(stored.contains(mailSecret));
    EXPECT_FALSE(stored.contains(ftpSecret));
    EXPECT_EQ(rows(QStringLiteral("Email.Password")).size(), 1);
    EXPECT_EQ(rows(QStringLiteral("TSW.Password")).size(), 1);
    const QString log = debugLogText();
    EXPECT_FALSE(log.contains(mailSecret));
    EXPECT_FALSE(log.contains(ftpSecret));

    // The in-memory passwords are blanked first, so matching values can only come from decoding
    // the stored rows.
    s->setEmailPassword(QString());
    s->TSW().Password.clear();
    ASSERT_TRUE(db->ReadDatabaseSettings());
    EXPECT_EQ(s->EmailPassword(), mailSecret);
    EXPECT_EQ(s->TSW().Password, ftpSecret);

    // An empty password removes its row.
    s->setEmailPassword(QString());
    s->WriteSettings(false);
    EXPECT_TRUE(rows(QStringLiteral("Email.Password")).isEmpty());
}

TEST_P(Settings, ReloadPromptIsLiveAndChangesElsewhereAreNoticed)
{
    // The clock is fixed; Clock::Advance counts milliseconds, so 60 * 1000 is one minute.
    ScopedClock clock(QDateTime(QDate(2024, 3, 1), QTime(9, 0, 0)));
    cZezeDB other;
    other.setSilentMode(true);
    ASSERT_EQ(other.OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit), 0);
    ASSERT_TRUE(db->ReadDatabaseSettings());
    EXPECT_FALSE(s->CheckSettingsUpdated());

    Clock::Advance(60 * 1000);
    ASSERT_TRUE(other.Settings()->WriteSettings(true));
    // A write from another connection is reported once, then counted as seen. The writer never
    // reports its own write.
    EXPECT_TRUE(s->CheckSettingsUpdated());
    EXPECT_FALSE(s->CheckSettingsUpdated());                // adopted
    EXPECT_FALSE(other.Settings()->CheckSettingsUpdated()); // its own stamp

    // Switched off on one workstation, off for all, at once.
    other.Settings()->setReloadSettingsPrompt(false);
    // The prompt flag is read live, so switching it off on one connection shows at once on the
    // other and is stored as "0".
    EXPECT_FALSE(s->ReloadSettingsPrompt());
    EXPECT_EQ(rows(QStringLiteral("Settings.ReloadSettingsPrompt")), QStringList{QStringLiteral("0")});
    Clock::Advance(60 * 1000);
    other.Settings()->WriteSettings(true);
    // With the prompt off, a later write elsewhere is not reported.
    EXPECT_FALSE(s->CheckSettingsUpdated());
    s->setReloadSettingsPrompt(true);
    // Setting it back to true, its default, removes the row. The write still pending is then
    // reported.
    EXPECT_TRUE(rows(QStringLiteral("Settings.ReloadSettingsPrompt")).isEmpty());
    EXPECT_TRUE(s->CheckSettingsUpdated());
}

TEST_P(Settings, HighlightWordsAreMarkedAndReReadAfterFiveMinutes)
{
    ScopedClock clock(QDateTime(QDate(2024, 3, 1), QTime(9, 0, 0)));
    s->setHighlightWords(QStringLiteral("Fire|police"));
    s->WriteSettings(false);
    ASSERT_TRUE(db->ReadDatabaseSettings());

    QString text = QStringLiteral("Police say the fire is out");
    // Matching ignores case but keeps the text's own spelling: "Police" and "fire" are each
    // wrapped in a highlight span.
    EXPECT_TRUE(s->MarkHighlightWords(text));
    EXPECT_EQ(text, QStringLiteral("<span class=\"highlight\">Police</span> say the <span "
                                   "class=\"highlight\">fire</span> is out"));

    QString none = QStringLiteral("<p>Sunshine all day</p>");
    // With no match, it returns false and leaves the text unchanged.
    EXPECT_FALSE(s->MarkHighlightWords(none));
    EXPECT_EQ(none, QStringLiteral("<p>Sunshine all day</p>"));

    // Another workstation changes the list: seen only once five whole minutes have passed.
    ASSERT_EQ(
        Db().Execute(QStringLiteral("UPDATE [Settings] SET [Value]='storm' WHERE [Item]='Stories.HighlightWords'")), 1);
    // 4 min 59 s after the read, the cached list is still used; one more second makes five
    // minutes, and the new value is read.
    Clock::Advance(4 * 60 * 1000 + 59 * 1000);
    EXPECT_EQ(s->HighlightWords(), QStringLiteral("Fire|police"));
    Clock::Advance(1000);
    EXPECT_EQ(s->HighlightWords(), QStringLiteral("storm"));
}

TEST(SettingsMarking, EmptyEntriesAndMarkupAreSafe)
{
    cZezeDBSettings s;
    // Empty entries are ignored. Words inside tags and entities ("fire" in the class, "p", "amp")
    // are not marked, only "Fire" in the text.
    s.setHighlightWords(QStringLiteral("|fire||p|amp|"));
    // The list is in memory only (no database): keep the cache fresh.
    ScopedClock clock(QDateTime::currentDateTime());
    QString html = QStringLiteral("<p class=\"fire\">Fire &amp; flood</p>");
    EXPECT_TRUE(s.MarkHighlightWords(html));
    EXPECT_EQ(html, QStringLiteral("<p class=\"fire\"><span class=\"highlight\">Fire</span> &amp; flood</p>"));
}

// A long body with many matches: the marking rebuilt the whole text at each
// match, so a body of a few megabytes did not finish within this test's time
// limit; one pass marks it in well under a second. Unmarking is one pass too.
TEST(SettingsMarking, LongBodiesAreMarkedAndUnmarkedWhole)
{
    // Each paragraph has two matches, so 60000 copies give 120000 spans. The expected text is
    // built by plain replacement of one paragraph.
    cZezeDBSettings s;
    s.setHighlightWords(QStringLiteral("fire|POLICE"));
    ScopedClock clock(QDateTime::currentDateTime());
    QString paragraph = QStringLiteral("<p>Fire crews and police &amp; rescue worked all night.</p>");
    QString html;
    for (int i = 0; i < 60000; ++i) // about 3.5 MB, 120,000 matches
        html += paragraph;
    const QString original = html;
    ASSERT_TRUE(s.MarkHighlightWords(html));
    QString expected = paragraph;
    expected.replace(QStringLiteral("Fire"), QStringLiteral("<span class=\"highlight\">Fire</span>"));
    expected.replace(QStringLiteral("police"), QStringLiteral("<span class=\"highlight\">police</span>"));
    EXPECT_EQ(html.size(), expected.size() * 60000);
    EXPECT_TRUE(html.startsWith(expected + expected));
    EXPECT_TRUE(html.endsWith(expected + expected));
    EXPECT_EQ(html.count(QStringLiteral("<span class=\"highlight\">")), 120000);
    // Removing the markup must restore the original, byte for byte.
    EXPECT_EQ(RemoveHighlightMarkup(html), original);
}

TEST(SettingsHtml, SetupHTMLDocAddsBothStylesAndTheBodyClass)
{
    cZezeDBSettings s;
    QString empty;
    // An empty string is refused.
    EXPECT_FALSE(s.SetupHTMLDoc(empty));

    s.StoryBodyFont().setItalic(true);
    s.StoryHighlightFont().setUnderline(true);
    s.StoryHighlightFont().setStrikeThru(true);
    s.StoryHighlightFont().setSize(7);
    QString doc = QStringLiteral("<html><head><title>t</title></head><body class=\"x\"><p>Hi</p></body></html>");
    // Body size 3 renders as "medium" and highlight size 7 as "300%". The highlight default colour
    // and bold are kept, and underline and strike-through are combined in one text-decoration.
    ASSERT_TRUE(s.SetupHTMLDoc(doc));
    EXPECT_TRUE(doc.contains(QStringLiteral(".default{ font-family: Tahoma; font-size: medium; font-style: italic;}")))
        << doc.toStdString();
    EXPECT_TRUE(doc.contains(QStringLiteral(".highlight{ font-family: Tahoma; color: #FF0000; font-size: 300%; "
                                            "font-weight: bold; text-decoration:  underline line-through ;}")))
        << doc.toStdString();
    // Any existing body class is replaced with "default", and the style block goes inside the
    // head.
    EXPECT_TRUE(doc.contains(QStringLiteral("<body class=\"default\"><p>Hi</p></body>")));
    EXPECT_TRUE(doc.startsWith(QStringLiteral("<html><head><style")));

    // A bare fragment gains a body with the default class and both styles.
    QString fragment = QStringLiteral("<p>Just a paragraph</p>");
    ASSERT_TRUE(s.SetupHTMLDoc(fragment));
    EXPECT_TRUE(fragment.contains(QStringLiteral("<body class=\"default\"><p>Just a paragraph</p></body>")));
    EXPECT_TRUE(fragment.contains(QStringLiteral(".highlight{")));
}

// Runs each Settings TEST_P once for each database backend.
ZEZE_INSTANTIATE_BACKEND_TEST(Settings);
