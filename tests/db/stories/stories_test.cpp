// Story storage, display queries and attachments on both backends.
#include "support/db/ZezeDbTest.h"

#include "core/PrintQt.h"

#include "db/DbContext.h"
#include "db/ado/SqlDialect.h"
#include "db/ado/Transaction.h"
#include "db/cZezeDBSettings.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/directory/clsCurrentUser.h"
#include "components/playout/cFolderCartStore.h"
#include "components/playout/clsHDItems.h"
#include "core/Text.h"
#include "model/cZezeStory.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <iostream>

using namespace zeze;
using namespace zeze::test;

namespace {

// One StorySaved signal's arguments: the reference, the story object, which is null when the
// change was made without one, as with ChangeStoryPriority, and the edited flag.
struct SavedEvent {
    qint32 reference;
    std::shared_ptr<cZezeStory> story;
    bool edited;
};

// Records StorySaved and ItemDeleted while it lives.
struct Events {
    // Each lambda captures this; the destructor disconnects both, so a signal raised after an
    // Events goes out of scope does not write into it.
    explicit Events(cZezeDB& db)
    {
        saved = QObject::connect(&db, &cZezeDB::StorySaved, [this](qint32 r, std::shared_ptr<cZezeStory> s, bool e) {
            savedEvents.push_back({r, std::move(s), e});
        });
        deleted = QObject::connect(&db, &cZezeDB::ItemDeleted, [this](enZezeItemType t, qint32 r) {
            deletedEvents.push_back({t, r});
        });
    }
    ~Events()
    {
        QObject::disconnect(saved);
        QObject::disconnect(deleted);
    }
    std::vector<SavedEvent> savedEvents;
    std::vector<std::pair<enZezeItemType, qint32>> deletedEvents;
    QMetaObject::Connection saved, deleted;
};

// Stories opens a fresh database per test with every table built; the helpers make stories, carts
// and attachment files and read rows back through the raw connection.
class Stories : public ZezeDbTest {
protected:
    void SetUp() override
    {
        ZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Build every table whatever version a new database reports.
        writeRegistry(QStringLiteral("AlwaysValidateDatabases=1"));
        // With ZEZE_TEST_DEBUGLOG set the debug level is raised, so a failing test can print the
        // log in TearDown.
        if (qEnvironmentVariableIsSet("ZEZE_TEST_DEBUGLOG"))
            setDebugMode(10);
        ASSERT_EQ(open(), 0);
    }

    void TearDown() override
    {
        // The value "all" prints the whole log; any other value prints its last 6000 characters.
        if (HasFailure() && qEnvironmentVariableIsSet("ZEZE_TEST_DEBUGLOG"))
            std::cerr
                << (qgetenv("ZEZE_TEST_DEBUGLOG") == "all" ? debugLogText() : debugLogText().right(6000)).toStdString()
                << std::endl;
        ZezeDbTest::TearDown();
    }

    // The raw connection of the open database, used to check rows beside what cZezeDB reports.
    Connection& conn() { return *db->ADOConnection(); }
    qint64 count(const QString& sql) { return ZezeDbTest::count(conn(), sql); }

    // An unsaved story; the default body gives the save a body, so only a missing title or other
    // field is reported.
    std::shared_ptr<cZezeStory> newStory(const QString& title, const QString& body = QStringLiteral("<p>Text</p>"))
    {
        auto s = db->GetNewStory();
        s->setTitle(title);
        s->setBody(body);
        return s;
    }

    // EXPECT rather than ASSERT, as the helper returns a value; a failed save still returns the
    // story.
    std::shared_ptr<cZezeStory> saved(const QString& title, const QStringList& carts = {})
    {
        auto s = newStory(title);
        for (const QString& c : carts)
            s->HDItems()->Add(c);
        EXPECT_TRUE(db->SaveStory(s));
        return s;
    }

    // A real cart store with empty carts, which the newsroom may alter in 9001..9999.
    std::shared_ptr<cFolderCartStore> playout(const QStringList& carts)
    {
        auto store = std::make_shared<cFolderCartStore>(QDir(m_home.path()).filePath(QStringLiteral("carts")));
        store->setSilentMode(true);
        for (const QString& c : carts) {
            clsHDItem item(c);
            item.setTitle(QStringLiteral("Cart ") + c);
            EXPECT_TRUE(store->SaveHDItem(c, item, hdmFull, hdfNone));
        }
        // Installed as the database's playout audio, so story saves can add Audio rows and update
        // carts.
        db->setPlayoutSysAudio(store);
        return store;
    }

    QStringList attachmentNames(const std::shared_ptr<cZezeStory>& s)
    {
        QStringList names;
        // Attachments are numbered from 1 up to NumberAttachments.
        for (qint16 i = 1; i <= s->NumberAttachments(); ++i)
            names << s->AttachmentFileName(i);
        return names;
    }

    QStringList storedAttachmentOrder(qint32 story)
    {
        QStringList names;
        Recordset rs;
        // Reads the order kept in the table by Position, apart from the story object's own list.
        rs.Open(QStringLiteral("SELECT [ImageFilename] FROM [StoryAttachments] WHERE [StoryReference]=? ORDER BY "
                               "[Position]"),
                conn(), Recordset::adLockReadOnly, {story});
        for (; !rs.IsEOF(); rs.MoveNext())
            names << rs.Fields(0).Text();
        return names;
    }

    // Writes bytes under home/sources and returns the path; an empty QByteArray gives an empty
    // file.
    QString sourceFile(const QString& name, const QByteArray& bytes = "data")
    {
        QDir dir(m_home.path());
        dir.mkpath(QStringLiteral("sources"));
        const QString path = dir.filePath(QStringLiteral("sources/") + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_P(Stories, AnEmptyDatabaseGetsTheSampleStoryOnce)
{
    const QString where = QStringLiteral(" FROM [Stories] WHERE [Title]='Corvane Zeze by Tarvex'");
    // A new database has exactly one sample story with that title.
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*)") + where), 1);
    Recordset rs;
    ASSERT_TRUE(rs.Open(QStringLiteral("SELECT [Reference]") + where, conn()));
    auto sample = db->GetStory(rs.Fields(0).Int());
    rs.Close();
    ASSERT_NE(sample, nullptr);
    // The sample story is in category 100 and has list items in its body and notes.
    EXPECT_EQ(sample->Category(), 100);
    EXPECT_TRUE(sample->Body().contains(QStringLiteral("<li>")));
    EXPECT_FALSE(sample->Notes().isEmpty());
    db->CloseZezeDatabase();
    // A reopen does not add the sample again: the sample remains the only story.
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Stories]")), 1);
}

TEST_P(Stories, NewStoryTakesItsDefaults)
{
    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("jsmith"));
    // The user's default category is taken by every new story.
    user->setStoryDefaultCategory(201);
    db->setCurrentUser(user);
    db->Settings()->setReadWordsPerMinute(120);
    auto s = db->GetNewStory();
    EXPECT_EQ(s->Category(), 201);
    EXPECT_EQ(s->Author(), QStringLiteral("jsmith"));
    EXPECT_EQ(s->StoryType(), stStory);
    EXPECT_TRUE(s->FullStory());
    // The GUID is filled in at creation, 36 characters long.
    EXPECT_EQ(s->GUID().size(), 36);
    EXPECT_EQ(s->AttachmentPath(), QDir(DBLocation()).filePath(QStringLiteral("StoryFiles")));
    s->setBody(QStringLiteral("<p>One two three four</p>"));
    // Four words at 120 words per minute take 4 / 120 minutes, that is 2 seconds.
    EXPECT_FLOAT_EQ(s->ReadDuration(), 2.0f);

    // With -1 as the user's default a new story falls back to category 100.
    user->setStoryDefaultCategory(-1);
    EXPECT_EQ(db->GetNewStory()->Category(), 100);
}

TEST_P(Stories, SavedStoryReadsBackWithItsListsAndBookkeeping)
{
    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("editor1"));
    db->setCurrentUser(user);
    Events events(*db);
    auto& saved = events.savedEvents;

    auto s = newStory(QStringLiteral("Council meets"), QStringLiteral("<p>The council met today.</p>"));
    s->setCategory(201);
    s->setPriority(2);
    s->setflags(sfAsCaptured);
    s->setOutCue(QStringLiteral("...ends"));
    s->setBodyShort(QStringLiteral("<p>Short</p>"));
    s->setWebTitle(QStringLiteral("Web title"));
    s->setWebSubTitle(QStringLiteral("Sub"));
    s->setWebBody(QStringLiteral("<p>Web body</p>"));
    s->setDABBody(QStringLiteral("DAB text"));
    s->setNotes(QStringLiteral("<p>It's a note</p>"));
    // Quotes in the values check that they are stored as given.
    s->setHyperlink(QStringLiteral("http://example.invalid/a?b='c'"));
    s->setExternalReference(QStringLiteral("EXT-1"));
    s->setStartDate(QDateTime(QDate(2024, 3, 1), QTime(9, 30, 0)));
    s->AddDestinationByNumber(5);
    s->AddDestinationByNumber(7);
    s->HDItems()->Add(QStringLiteral("0100"));
    s->HDItems()->Add(QStringLiteral("0200"));
    // The setters mark the new story edited before its first save.
    ASSERT_TRUE(s->Edited());

    ASSERT_TRUE(db->SaveStory(s));
    const qint32 ref = s->Reference();
    EXPECT_GT(ref, 0);
    // A good save clears Edited and leaves no corruption reason.
    EXPECT_FALSE(s->Edited());
    EXPECT_TRUE(s->CorruptedReason().isEmpty()) << s->CorruptedReason().toStdString();
    // The lists stored with the first save stay on the object.
    EXPECT_EQ(s->NumberDestinations(), 2);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].reference, ref);
    // The signal carries the very object that was saved.
    EXPECT_EQ(saved[0].story, s);
    EXPECT_TRUE(saved[0].edited);
    // The saving user has the story marked as read.
    EXPECT_TRUE(user->IsStoryRead(ref));
    // One history row is written for the save of this story.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemType]=41 AND [Notes]='Story Saved' "
                                   "AND [ItemReference]=") +
                    QString::number(ref)),
              1);
    // The last filed time for stories is the saved story's LastModified.
    EXPECT_EQ(db->GetLastItemFiled(nitStory), s->LastModified());

    auto r = db->GetStory(ref);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->Edited());
    EXPECT_TRUE(r->FullStory());
    EXPECT_EQ(r->Title(), QStringLiteral("Council meets"));
    EXPECT_EQ(r->GUID(), s->GUID());
    EXPECT_EQ(r->Category(), 201);
    EXPECT_EQ(r->Priority(), 2);
    EXPECT_EQ(r->flags(), qint32(sfAsCaptured));
    EXPECT_EQ(r->OutCue(), QStringLiteral("...ends"));
    // Body and notes are compared as plain text, so only their text must survive the round trip.
    EXPECT_EQ(HtmlToPlainText(r->Body()).trimmed(), QStringLiteral("The council met today."));
    EXPECT_EQ(HtmlToPlainText(r->Notes()).trimmed(), QStringLiteral("It's a note"));
    EXPECT_EQ(r->DABBody(), QStringLiteral("DAB text"));
    EXPECT_EQ(r->WebTitle(), QStringLiteral("Web title"));
    EXPECT_EQ(r->Hyperlink(), QStringLiteral("http://example.invalid/a?b='c'"));
    EXPECT_EQ(r->ExternalReference(), QStringLiteral("EXT-1"));
    EXPECT_EQ(r->Author(), QStringLiteral("editor1"));
    EXPECT_EQ(r->StartDate(), s->StartDate());
    EXPECT_EQ(r->Created(), s->Created());
    EXPECT_EQ(r->LastModified(), s->LastModified());
    // An end date never set reads back invalid.
    EXPECT_FALSE(r->EndDate().isValid());
    ASSERT_EQ(r->NumberDestinations(), 2);
    EXPECT_EQ(r->Destination(1)->DestinationItemNumber(), 5);
    EXPECT_EQ(r->HDItems()->HDReferences(), QStringList({QStringLiteral("0100"), QStringLiteral("0200")}));

    // Destinations: one removed, one added, a status changed -> the rows follow.
    r->RemoveDestination(5);
    r->AddDestinationByNumber(9);
    r->Destination(1)->setStatus(3);
    r->Destination(1)->setDateSent(QDateTime(QDate(2024, 3, 2), QTime(10, 0, 0)));
    ASSERT_TRUE(db->SaveStory(r));
    auto again = db->GetStory(ref);
    ASSERT_EQ(again->NumberDestinations(), 2);
    EXPECT_EQ(again->Destination(1)->DestinationItemNumber(), 7);
    EXPECT_EQ(again->Destination(1)->Status(), 3);
    EXPECT_EQ(again->Destination(1)->DateSent(), QDateTime(QDate(2024, 3, 2), QTime(10, 0, 0)));
    EXPECT_EQ(again->Destination(2)->DestinationItemNumber(), 9);
    // The added destination has no send date.
    EXPECT_FALSE(again->Destination(2)->DateSent().isValid());
    // The second save raised the second StorySaved.
    EXPECT_EQ(saved.size(), 2u);

    // Display form: only the display row, and it cannot be saved.
    auto display = db->GetStoryDisplay(ref);
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->FullStory());
    EXPECT_EQ(display->Title(), QStringLiteral("Council meets"));
    EXPECT_TRUE(display->Body().isEmpty());
    // The display form holds only the display row, and saving it is refused.
    EXPECT_FALSE(db->SaveStory(display));

    // GetStories in row order, full and display.
    saved.clear();
    // this-> is needed: the local reference saved hides the helper of that name.
    auto second = this->saved(QStringLiteral("Second"));
    // Ordered by reference descending, so the newer "Second" comes first; full reads carry the
    // destination lists.
    const auto list = db->GetStories(
        QStringLiteral("SELECT * FROM [Stories] WHERE [Reference] IN (") + QString::number(ref) + QLatin1Char(',') +
            QString::number(second->Reference()) + QStringLiteral(") ORDER BY [Reference] DESC"),
        true);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->Title(), QStringLiteral("Second"));
    EXPECT_EQ(list[1]->NumberDestinations(), 2);
    // An empty query gives an empty list; an unknown reference gives null.
    EXPECT_TRUE(db->GetStories(QString(), true).isEmpty());
    EXPECT_EQ(db->GetStory(999999), nullptr);
}

TEST_P(Stories, EditedEventOncePerChangeAfterSave)
{
    auto s = newStory(QStringLiteral("Edited once"));
    ASSERT_TRUE(db->SaveStory(s));
    std::vector<bool> edited;
    // The signal fires on each change of the edited state, not on each setter.
    QObject::connect(s.get(), qOverload<bool>(&cZezeStory::Edited), [&edited](bool e) { edited.push_back(e); });
    s->setTitle(QStringLiteral("Edited twice"));
    s->setTitle(QStringLiteral("Edited thrice"));
    s->setBody(QStringLiteral("<p>More</p>"));
    // Three changes after a save give one true; the save gives one false; two more changes give
    // one more true, three in all.
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_TRUE(edited[0]);
    ASSERT_TRUE(db->SaveStory(s));
    ASSERT_EQ(edited.size(), 2u);
    EXPECT_FALSE(edited[1]);
    s->setPriority(3);
    s->setPriority(4);
    EXPECT_EQ(edited.size(), 3u);
}

TEST_P(Stories, TitleAndBodyChecksFillCorruptedReason)
{
    struct Case {
        QString title, body;
        QString storedTitle, reason;
        bool reasonIsPrefix;
    };
    // A missing or blank title is stored as "Untitled Story"; a body of only blanks counts as no
    // body; CR and LF are allowed; a bad character is reported as "&" and its two-digit decimal
    // code, tab giving "&09", bell "&07", escape "&27".
    const QList<Case> cases = {
        {QString(), QString(), QStringLiteral("Untitled Story"), QStringLiteral("No story title, No story body"),
         false},
        {QStringLiteral("   "), QStringLiteral("<p> </p>"), QStringLiteral("Untitled Story"),
         QStringLiteral("No story title, No story body"), false},
        {QStringLiteral("Fire\tin town"), QStringLiteral("<p>Text</p>"), QStringLiteral("Fire\tin town"),
         QStringLiteral("Invalid characters in title [Code &"), true},
        {QStringLiteral("Fire\tin town"), QStringLiteral("<p>Text</p>"), QStringLiteral("Fire\tin town"),
         QStringLiteral("Invalid characters in title [Code &09]"), false},
        {QStringLiteral("Lines"), QStringLiteral("Line one\r\nLine two\rthree\nfour"), QStringLiteral("Lines"),
         QString(), false},
        {QStringLiteral("Bell"), QStringLiteral("<p>Ring") + QChar(7) + QStringLiteral("</p>"), QStringLiteral("Bell"),
         QStringLiteral("Invalid character in story body [Code &07]"), false},
        {QString(), QStringLiteral("<p>Body only</p>"), QStringLiteral("Untitled Story"),
         QStringLiteral("No story title"), false},
        // Far into long texts, after line breaks that are allowed.
        {QString(40, QLatin1Char('t')) + QChar(1), QStringLiteral("<p>Text</p>"),
         QString(40, QLatin1Char('t')) + QChar(1), QStringLiteral("Invalid characters in title [Code &01]"), false},
        {QStringLiteral("Escape"),
         QStringLiteral("<p>") + QString(40, QLatin1Char('x')) + QStringLiteral("\r\n") +
             QString(30, QLatin1Char('y')) + QChar(27) + QStringLiteral("</p>"),
         QStringLiteral("Escape"), QStringLiteral("Invalid character in story body [Code &27]"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + " / " + c.body.toStdString());
        auto s = newStory(c.title, c.body);
        // These saves succeed; the problem is only recorded in CorruptedReason.
        ASSERT_TRUE(db->SaveStory(s));
        EXPECT_EQ(s->Title(), c.storedTitle);
        // Only the first tab case checks a prefix; the next checks the same input exactly.
        if (c.reasonIsPrefix)
            EXPECT_TRUE(s->CorruptedReason().startsWith(c.reason)) << s->CorruptedReason().toStdString();
        else
            EXPECT_EQ(s->CorruptedReason(), c.reason);
        // A fresh read gives the same stored title.
        EXPECT_EQ(db->GetStory(s->Reference())->Title(), c.storedTitle);
    }
}

TEST_P(Stories, TitleFillsItsColumnAndKeysAreCutToFit)
{
    // Many one-letter words: the sound-alike key is longer than the title itself.
    QString title;
    // "a " is added until 254 characters; cut to 253 and a "b" appended, the title is exactly 254
    // characters, the column limit.
    while (title.size() < 254)
        title += QStringLiteral("a ");
    title.truncate(253);
    title += QStringLiteral("b");
    auto s = newStory(title);
    ASSERT_TRUE(db->SaveStory(s));
    EXPECT_EQ(db->GetStory(s->Reference())->Title(), title);
}

// One rule for every limited text column: the save is refused, nothing is cut,
// and the report names the field, its limit and the database's own message.
TEST_P(Stories, OverLongTextIsRefusedNamingTheFieldAndLimit)
{
    // 300 characters, past the 254-character limit the message names.
    const QString tooLong = QString(300, QLatin1Char('x'));
    const std::vector<std::pair<const char*, std::function<void(cZezeStory&)>>> fields = {
        {"Title", [&](cZezeStory& s) { s.setTitle(tooLong); }},
        {"Author", [&](cZezeStory& s) { s.setAuthor(tooLong); }},
        {"WebTitle", [&](cZezeStory& s) { s.setWebTitle(tooLong); }},
        {"WebSubTitle", [&](cZezeStory& s) { s.setWebSubTitle(tooLong); }},
        {"OutCue", [&](cZezeStory& s) { s.setOutCue(tooLong); }},
    };
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM [Stories]"));
    // Each field is tried alone on a new story, so the report names that field.
    for (const auto& [field, set] : fields) {
        auto s = newStory(QStringLiteral("Short title"));
        set(*s);
        // Cleared first, so the problem read below is this save's.
        ClearLastProblem();
        EXPECT_FALSE(db->SaveStory(s)) << field;
        // A refused new story gets no reference.
        EXPECT_EQ(s->Reference(), 0) << field;
        const QString why = LastProblem().description;
        EXPECT_TRUE(why.startsWith(
            QStringLiteral("the %1 is longer than its limit of 254 characters (300) - ").arg(QLatin1String(field))))
            << why.toStdString();
        // The database's message follows.
        EXPECT_GT(why.size(), why.indexOf(QStringLiteral(" - ")) + 3) << why.toStdString();
    }
    // No refused save added a row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Stories]")), before);
}

TEST_P(Stories, ThreeCartsThenOneLeaveOneRow)
{
    auto s = saved(QStringLiteral("Carts"), {QStringLiteral("0101"), QStringLiteral("0102"), QStringLiteral("0103")});
    const QString where =
        QStringLiteral(" FROM [StoriesAudio] WHERE [StoryReference]=") + QString::number(s->Reference());
    // Three carts give three rows.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*)") + where), 3);
    s->HDItems()->Clear();
    s->HDItems()->Add(QStringLiteral("0105"));
    // The rows are replaced, not added to: one row, at position 1.
    ASSERT_TRUE(db->SaveStory(s));
    Recordset rs;
    ASSERT_TRUE(rs.Open(QStringLiteral("SELECT [HDReference],[Position]") + where, conn()));
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.Fields(QStringLiteral("HDReference")).Text(), QStringLiteral("0105"));
    EXPECT_EQ(rs.Fields(QStringLiteral("Position")).Int(), 1);
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());

    s->HDItems()->Clear();
    // An empty cart list leaves no row.
    ASSERT_TRUE(db->SaveStory(s));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*)") + where), 0);
}

TEST_P(Stories, DisplayQueryListsCartsAndWrapsTheOuterCondition)
{
    auto two = saved(QStringLiteral("Two carts"), {QStringLiteral("0300"), QStringLiteral("0100")});
    auto none = saved(QStringLiteral("No carts"));
    const qint64 total = count(QStringLiteral("SELECT COUNT(*) FROM [Stories]"));

    // Maps each story reference to its HDReferences; a null recordset gives an empty map.
    auto readAll = [](const RecordsetPtr& rs) {
        QMap<qint32, QVariant> carts;
        for (; rs && !rs->IsEOF(); rs->MoveNext())
            carts.insert(rs->Fields(QStringLiteral("Reference")).Int(),
                         rs->Fields(QStringLiteral("HDReferences")).Value());
        return carts;
    };

    // No arguments: every story.
    const auto all = readAll(db->GetStoriesDisplayRS(QString(), QString()));
    EXPECT_EQ(all.size(), total);
    // Joined by commas in position order, not sorted: 0300 before 0100.
    EXPECT_EQ(all.value(two->Reference()).toString(), QStringLiteral("0300,0100")); // position order
    // A story without carts has NULL, not an empty string.
    EXPECT_TRUE(all.value(none->Reference()).isNull());

    // Only the outer condition: it may test HDReferences.
    const auto outer =
        readAll(db->GetStoriesDisplayRS(QString(), QString(), QStringLiteral("HDReferences LIKE '%0100%'")));
    EXPECT_EQ(outer.keys(), QList<qint32>({two->Reference()}));

    // Inner, outer and order together.
    auto rs = db->GetStoriesDisplayRS(QStringLiteral("[Category]=100"), QStringLiteral("[Reference] DESC"),
                                      QStringLiteral("[HDReferences] IS NULL"));
    ASSERT_NE(rs, nullptr);
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields(QStringLiteral("Reference")).Int(), none->Reference());
    EXPECT_EQ(rs->Fields(QStringLiteral("Title")).Text(), QStringLiteral("No carts"));

    auto one = db->GetStoryDisplayRS(two->Reference());
    ASSERT_NE(one, nullptr);
    ASSERT_FALSE(one->IsEOF());
    EXPECT_EQ(one->Fields(QStringLiteral("HDReferences")).Text(), QStringLiteral("0300,0100"));

    // A query that cannot run gives null.
    EXPECT_EQ(db->GetStoriesDisplayRS(QStringLiteral("[Category] = = 1"), QString()), nullptr);
}

TEST_P(Stories, MisspeltTitleWordFoundThroughItsSoundAlikeKey)
{
    auto s = saved(QStringLiteral("Ambulance crews strike over pay"));
    saved(QStringLiteral("Weather warning"));
    // As the story list builds it: the search words' codes, blanks as "%".
    QString key = SoundexPhrase(QStringLiteral("ambulence strik"));
    key.replace(QLatin1Char(' '), QLatin1Char('%'));
    const QString where = QStringLiteral("[TitleSoundEx] LIKE '%") + key + QStringLiteral("%'");
    // The misspelt words still find the story, and only that one.
    auto rs = db->GetStoriesDisplayRS(where, QString());
    ASSERT_NE(rs, nullptr);
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields(QStringLiteral("Reference")).Int(), s->Reference());
    rs->MoveNext();
    EXPECT_TRUE(rs->IsEOF());
}

TEST_P(Stories, HighlightMarksAreNotWrappedAgainOnEachSave)
{
    db->Settings()->setHighlightWords(QStringLiteral("fire"));
    auto s = newStory(QStringLiteral("Fire"), QStringLiteral("<p>The fire is out</p>"));
    ASSERT_TRUE(db->SaveStory(s));
    EXPECT_TRUE(s->HasHighlightWords());
    for (int i = 0; i < 2; ++i) {
        auto r = db->GetStory(s->Reference());
        // However often the story is read and saved again, the body keeps one highlight span.
        EXPECT_EQ(r->Body().count(QStringLiteral("<span class=\"highlight\">")), 1) << r->Body().toStdString();
        EXPECT_TRUE(r->HasHighlightWords());
        r->setTitle(QStringLiteral("Fire ") + QString::number(i));
        ASSERT_TRUE(db->SaveStory(r));
    }
    Recordset rs;
    ASSERT_TRUE(rs.Open(QStringLiteral("SELECT [Body] FROM [Stories] WHERE [Reference]=?"), conn(),
                        Recordset::adLockReadOnly, {s->Reference()}));
    // The same holds for the stored row itself.
    EXPECT_EQ(rs.Fields(0).Text().count(QStringLiteral("<span class=\"highlight\">")), 1);
}

TEST_P(Stories, AttachmentsAreCopiedOrderedMovedAndRemoved)
{
    auto s = saved(QStringLiteral("Pictures"));
    // Refused: a story never saved, an empty file, a stored name leading outside the folder.
    EXPECT_FALSE(db->AddAttachmentToStory(db->GetNewStory(), sourceFile(QStringLiteral("x.jpg")))); // unsaved
    EXPECT_FALSE(db->AddAttachmentToStory(s, sourceFile(QStringLiteral("empty.jpg"), QByteArray())));
    EXPECT_FALSE(db->AddAttachmentToStory(s, sourceFile(QStringLiteral("y.jpg")), QStringLiteral("../y.jpg")));
    ASSERT_TRUE(db->AddAttachmentToStory(s, sourceFile(QStringLiteral("a.jpg"))));
    // The second argument gives the stored name, apostrophe included.
    ASSERT_TRUE(db->AddAttachmentToStory(s, sourceFile(QStringLiteral("b.gif")), QStringLiteral("b's.gif")));
    ASSERT_TRUE(db->AddAttachmentToStory(s, sourceFile(QStringLiteral("c.doc"))));
    // Adding a name already listed succeeds but does not list it twice.
    EXPECT_TRUE(db->AddAttachmentToStory(s, sourceFile(QStringLiteral("a.jpg")))); // listed already
    const QStringList start{QStringLiteral("a.jpg"), QStringLiteral("b's.gif"), QStringLiteral("c.doc")};
    EXPECT_EQ(attachmentNames(s), start);
    EXPECT_EQ(storedAttachmentOrder(s->Reference()), start);
    const QString files = QDir(DBLocation()).filePath(QStringLiteral("StoryFiles"));
    // Files are kept in StoryFiles as the story reference, a hyphen and the stored name.
    EXPECT_TRUE(QFile::exists(QDir(files).filePath(QString::number(s->Reference()) + QStringLiteral("-b's.gif"))));
    EXPECT_EQ(s->AttachmentFullFileName(2),
              QDir(files).filePath(QString::number(s->Reference()) + QStringLiteral("-b's.gif")));

    // First up and last down change nothing.
    EXPECT_FALSE(db->MoveStoryAttachment(s, QStringLiteral("a.jpg"), true));
    EXPECT_FALSE(db->MoveStoryAttachment(s, QStringLiteral("c.doc"), false));
    EXPECT_FALSE(db->MoveStoryAttachment(s, QStringLiteral("missing.png"), true));
    EXPECT_EQ(storedAttachmentOrder(s->Reference()), start);

    // b up gives b, a, c; then a down gives b, c, a; the table and the object follow.
    ASSERT_TRUE(db->MoveStoryAttachment(s, QStringLiteral("b's.gif"), true));
    const QStringList moved{QStringLiteral("b's.gif"), QStringLiteral("a.jpg"), QStringLiteral("c.doc")};
    EXPECT_EQ(storedAttachmentOrder(s->Reference()), moved);
    EXPECT_EQ(attachmentNames(s), moved);
    ASSERT_TRUE(db->MoveStoryAttachment(s, QStringLiteral("a.jpg"), false));
    EXPECT_EQ(storedAttachmentOrder(s->Reference()),
              QStringList({QStringLiteral("b's.gif"), QStringLiteral("c.doc"), QStringLiteral("a.jpg")}));

    // A full read carries the list; removing drops the row and the file.
    EXPECT_EQ(db->GetStory(s->Reference())->NumberAttachments(), 3);
    // Removing one attachment removes its file and its entry in the object's list.
    ASSERT_TRUE(db->RemoveAttachmentFromStory(s, QStringLiteral("b's.gif")));
    EXPECT_FALSE(QFile::exists(QDir(files).filePath(QString::number(s->Reference()) + QStringLiteral("-b's.gif"))));
    EXPECT_EQ(attachmentNames(s), QStringList({QStringLiteral("c.doc"), QStringLiteral("a.jpg")}));

    // Deleting the story takes its rows and files with it.
    ASSERT_TRUE(db->DeleteStory(s->Reference(), true, false));
    // No file with the story's prefix is left, and no row.
    EXPECT_TRUE(QDir(files).entryList({QString::number(s->Reference()) + QStringLiteral("-*")}, QDir::Files).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [StoryAttachments] WHERE [StoryReference]=") +
                    QString::number(s->Reference())),
              0);
}

TEST_P(Stories, SavingAddsAudioRowsForCartsTheNewsroomMayAlter)
{
    // 9500 lies in the alterable range, 1200 does not.
    auto store = playout({QStringLiteral("9500"), QStringLiteral("1200")});
    auto s = newStory(QStringLiteral("With audio"));
    s->setOutCue(QStringLiteral("...out"));
    s->HDItems()->Add(QStringLiteral("9500"));
    s->HDItems()->Add(QStringLiteral("1200")); // outside the alter range
    ASSERT_TRUE(db->SaveStory(s));
    // Only the alterable cart gets an Audio row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Audio] WHERE [HDReference]='9500'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Audio] WHERE [HDReference]='1200'")), 0);
    // A second save keeps the one row.
    s->setTitle(QStringLiteral("With audio again"));
    ASSERT_TRUE(db->SaveStory(s));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Audio] WHERE [HDReference]='9500'")), 1);

    // With UpdateAudioWithStoryDetails the alterable cart takes the story's title.
    db->Settings()->setUpdateAudioWithStoryDetails(true);
    ASSERT_TRUE(db->SaveStory(s));
    // Only the alterable cart takes the title; 1200 keeps "Cart 1200".
    EXPECT_EQ(store->GetHDItem(QStringLiteral("9500"))->Title(), QStringLiteral("With audio again"));
    EXPECT_EQ(store->GetHDItem(QStringLiteral("1200"))->Title(), QStringLiteral("Cart 1200"));
}

// The lists are written many rows to a statement; what is stored is what row
// by row gave: every place past a statement's worth, the first place of a cart
// used twice gives its Audio row, a destination listed twice keeps its last values.
TEST_P(Stories, LongListsAndRepeatedEntriesAreStoredAsRowByRow)
{
    playout({QStringLiteral("9500")});
    auto s = newStory(QStringLiteral("Long lists"));
    constexpr int kPlaces = 230;
    // Place 199 uses 9021, the cart already at place 20, so 230 places hold 229 different carts.
    auto cartAt = [](int i) { return QString::number(i == 199 ? 9021 : 9001 + i); }; // 9021 twice
    for (int i = 0; i < kPlaces; ++i) {
        auto cart = std::make_shared<clsHDItem>(cartAt(i));
        // Durations are the place plus one, so 9021 first appears with 21 and later with 200.
        cart->setDuration(float(i + 1));
        s->HDItems()->Add(cart);
    }
    s->AddDestinationByNumber(5);
    s->AddDestinationByNumber(7);
    // Destination 2 becomes another 5 with status 4: one row is expected, with those last values.
    s->Destination(2)->setDestinationItemNumber(5);
    s->Destination(2)->setStatus(4);
    ASSERT_TRUE(db->SaveStory(s));
    const QString story = QString::number(s->Reference());

    Recordset rs;
    ASSERT_TRUE(rs.Open(QStringLiteral("SELECT [HDReference],[Position] FROM [StoriesAudio] WHERE [StoryReference]=") +
                            story + QStringLiteral(" ORDER BY [Position]"),
                        conn()));
    int places = 0;
    for (; !rs.IsEOF(); rs.MoveNext(), ++places) {
        // Every place is stored, numbered 1 to 230 in list order.
        EXPECT_EQ(rs.Fields(QStringLiteral("Position")).Int(), places + 1);
        EXPECT_EQ(rs.Fields(QStringLiteral("HDReference")).Text(), cartAt(places)) << places;
    }
    EXPECT_EQ(places, kPlaces);
    // One Audio row per different cart: 230 - 1 = 229.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Audio]")), kPlaces - 1);
    ASSERT_TRUE(rs.Open(QStringLiteral("SELECT [AudioDuration] FROM [Audio] WHERE [HDReference]='9021'"), conn()));
    ASSERT_FALSE(rs.IsEOF());
    // The Audio row has 21, the duration at the cart's first place.
    EXPECT_DOUBLE_EQ(rs.Fields(0).Double(), 21.0);

    ASSERT_TRUE(rs.Open(QStringLiteral("SELECT [DestinationItemNumber],[Status] FROM [StoryDestinations] WHERE "
                                       "[StoryReference]=") +
                            story,
                        conn()));
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.Fields(QStringLiteral("DestinationItemNumber")).Int(), 5);
    EXPECT_EQ(rs.Fields(QStringLiteral("Status")).Int(), 4);
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

TEST_P(Stories, DeletingAStoryDeletesItsOnlyCartWhenNoOtherStoryUsesIt)
{
    auto store = playout({QStringLiteral("9500"), QStringLiteral("9501")});
    Events events(*db);
    auto& deleted = events.deletedEvents;
    auto only = saved(QStringLiteral("Only user"), {QStringLiteral("9500")});
    auto shared1 = saved(QStringLiteral("Shared one"), {QStringLiteral("9501")});
    auto shared2 = saved(QStringLiteral("Shared two"), {QStringLiteral("9501")});
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Audio] WHERE [HDReference]='9500'")), 1);

    // The story was the only user of 9500, so its Audio row and the cart in the store go with it.
    ASSERT_TRUE(db->DeleteStory(only->Reference(), false, false));
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Reference]=") + QString::number(only->Reference())),
        0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [StoriesAudio] WHERE [StoryReference]=") +
                    QString::number(only->Reference())),
              0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Audio] WHERE [HDReference]='9500'")), 0);
    EXPECT_EQ(store->GetHDItem(QStringLiteral("9500")), nullptr);
    bool storyEvent = false;
    for (const auto& e : deleted)
        storyEvent |= e.first == nitStory && e.second == only->Reference();
    // An ItemDeleted for the story was raised.
    EXPECT_TRUE(storyEvent);
    // One history row records the deletion.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [EditHistory] WHERE [Notes]='Story Deleted' AND "
                                   "[ItemReference]=") +
                    QString::number(only->Reference())),
              1);

    // 9501 is still listed by the second story, so its Audio row and cart stay.
    ASSERT_TRUE(db->DeleteStory(shared1->Reference(), true, true));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Audio] WHERE [HDReference]='9501'")), 1);
    EXPECT_NE(store->GetHDItem(QStringLiteral("9501")), nullptr);

    // Reference 0 is refused.
    EXPECT_FALSE(db->DeleteStory(0, false, false));
}

TEST_P(Stories, PriorityChangesOnlyToADefinedPriority)
{
    auto s = saved(QStringLiteral("Priority"));
    Events events(*db);
    // The local reference saved hides the helper of that name for the rest of the test.
    auto& saved = events.savedEvents;
    ASSERT_FALSE(db->StoryPriorities()->Exists(7));
    // Priority 7 is not defined: refused, the story unchanged, no event.
    EXPECT_FALSE(db->ChangeStoryPriority(s->Reference(), 7));
    EXPECT_EQ(db->GetStory(s->Reference())->Priority(), 0);
    EXPECT_EQ(saved.size(), 0u);

    ASSERT_TRUE(db->StoryPriorities()->Exists(3));
    EXPECT_TRUE(db->ChangeStoryPriority(s->Reference(), 3));
    EXPECT_EQ(db->GetStory(s->Reference())->Priority(), 3);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].reference, s->Reference());
    // The event carries no story object but counts as edited.
    EXPECT_EQ(saved[0].story, nullptr);
    EXPECT_TRUE(saved[0].edited);
    // An unknown story is refused.
    EXPECT_FALSE(db->ChangeStoryPriority(999999, 3));
}

// Another workstation (a second cZezeDB) changes the story between our read
// and our lock: the lock changes the flag only, so its change stays.
TEST_P(Stories, LockChangesOnlyTheFlag)
{
    auto s = saved(QStringLiteral("Council vote"));
    auto mine = db->GetStory(s->Reference());
    // A second cZezeDB on the same database stands for the other workstation; silent so it raises
    // no message boxes.
    cZezeDB other;
    other.setSilentMode(true);
    ASSERT_EQ(other.OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit), 0);
    ASSERT_TRUE(other.ChangeStoryPriority(s->Reference(), 3));
    ASSERT_TRUE(other.MoveItemToCategory(nitStory, s->Reference(), 102));

    // The lock is set after the other's changes; the reread shows those changes with only the lock
    // flag added.
    ASSERT_TRUE(db->SetStoryLock(mine->Reference(), true));
    auto now = db->GetStory(s->Reference());
    EXPECT_EQ(now->Priority(), 3);
    EXPECT_EQ(now->Category(), 102);
    EXPECT_EQ(now->flags() & sfLocked, sfLocked);
    ASSERT_TRUE(db->SetStoryLock(mine->Reference(), false));
    // Unlocking clears only the lock flag.
    EXPECT_EQ(db->GetStory(s->Reference())->flags() & sfLocked, 0);

    // A story that is gone stays gone.
    ASSERT_TRUE(other.DeleteStory(s->Reference(), true, false));
    const qint64 stories = count(QStringLiteral("SELECT COUNT(*) FROM [Stories]"));
    // Locking a deleted story fails and does not bring its row back.
    EXPECT_FALSE(db->SetStoryLock(s->Reference(), true));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Stories]")), stories);
}

// The editor's save of a story deleted elsewhere keeps the journalist's text as
// a new story, and says so.
TEST_P(Stories, SavingAStoryDeletedElsewhereStoresItAsNewAndSaysSo)
{
    auto s = saved(QStringLiteral("Draft"));
    const qint32 old = s->Reference();
    cZezeDB other;
    other.setSilentMode(true);
    ASSERT_EQ(other.OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit), 0);
    ASSERT_TRUE(other.DeleteStory(old, true, false));

    std::vector<std::pair<qint32, qint32>> raised;
    // The signal gives the old and the new reference.
    QObject::connect(db.get(), &cZezeDB::StorySavedAsNew,
                     [&](qint32 from, qint32 to, std::shared_ptr<cZezeStory>) { raised.emplace_back(from, to); });
    s->setBody(QStringLiteral("<p>Two hours of work</p>"));
    ASSERT_TRUE(db->SaveStory(s));
    // The save stored the text under a new reference.
    EXPECT_NE(s->Reference(), old);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0], std::make_pair(old, s->Reference()));
    EXPECT_TRUE(db->GetStory(s->Reference())->Body().contains(QStringLiteral("Two hours of work")));
    // An ordinary save raises nothing.
    ASSERT_TRUE(db->SaveStory(s));
    EXPECT_EQ(raised.size(), 1u);
}

TEST_P(Stories, DefaultDestinationsAreThoseMarkedWithUserLongOne)
{
    clsCategories* destinations = db->Destinations();
    // Only destinations with UserLong 1 are added, in their order: 11 and 13, not 12.
    destinations->Add(11, QStringLiteral("Web"))->setUserLong(1);
    destinations->Add(12, QStringLiteral("DAB"))->setUserLong(0);
    destinations->Add(13, QStringLiteral("Air"))->setUserLong(1);
    auto s = db->GetNewStory();
    db->AddDefaultDestinationsToStory(s);
    ASSERT_EQ(s->NumberDestinations(), 2);
    EXPECT_EQ(s->Destination(1)->DestinationItemNumber(), 11);
    EXPECT_EQ(s->Destination(2)->DestinationItemNumber(), 13);
}

TEST_P(Stories, ASaveThatFailsHalfWayLeavesNothingBehind)
{
    playout({QStringLiteral("9600")});
    auto existing = saved(QStringLiteral("Existing title"));
    const qint64 stories = count(QStringLiteral("SELECT COUNT(*) FROM [Stories]"));
    const qint64 history = count(QStringLiteral("SELECT COUNT(*) FROM [EditHistory]"));
    // Any destination write now fails.
    ASSERT_GE(conn().Execute(QStringLiteral("DROP TABLE [StoryDestinations]")), 0);
    Events events(*db);
    auto& saved = events.savedEvents;

    auto s = newStory(QStringLiteral("Half way"));
    s->HDItems()->Add(QStringLiteral("9600"));
    s->AddDestinationByNumber(4);
    // Nothing of the failed save is left: no story, StoriesAudio or Audio row, no history row, no
    // event, no reference.
    EXPECT_FALSE(db->SaveStory(s));
    EXPECT_EQ(s->Reference(), 0);
    // The story stays edited, so its changes are not taken as saved.
    EXPECT_TRUE(s->Edited());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Stories]")), stories);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Title]='Half way'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [StoriesAudio] WHERE [HDReference]='9600'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Audio] WHERE [HDReference]='9600'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [EditHistory]")), history);
    EXPECT_EQ(saved.size(), 0u);

    // An existing story keeps its stored row.
    existing->setTitle(QStringLiteral("Changed title"));
    existing->AddDestinationByNumber(4);
    // An existing story's failed save keeps its stored title.
    EXPECT_FALSE(db->SaveStory(existing));
    EXPECT_TRUE(existing->Edited());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Title]='Existing title'")), 1);

    // The connection is usable afterwards.
    auto plain = newStory(QStringLiteral("After the failure"));
    // The failure left no transaction open to block a later save.
    EXPECT_TRUE(db->SaveStory(plain));
}

// A save fails whole (its statements need no savepoint of their own), but a
// caller's transaction around it keeps undoing a failed statement alone, and
// the save's bookkeeping may still fail without failing it.
TEST_P(Stories, AFailedSaveInsideACallersTransactionSpoilsNothingOfIt)
{
    ASSERT_GE(conn().Execute(QStringLiteral("DROP TABLE [StoryDestinations]")), 0);
    const QString insert = QStringLiteral("INSERT INTO [Settings] ([Item],[Value]) VALUES (?,?)");
    {
        // The caller's transaction wraps the failing save; its depth stays 1, so the save left no
        // level of its own open.
        Transaction caller(conn());
        ASSERT_GE(conn().Execute(insert, {QStringLiteral("Caller.Before"), QStringLiteral("1")}), 1);
        auto s = newStory(QStringLiteral("Half way"));
        s->AddDestinationByNumber(4);
        EXPECT_FALSE(db->SaveStory(s));
        EXPECT_EQ(conn().TransactionDepth(), 1);
        // "Insert, else update" in the caller's level.
        EXPECT_EQ(conn().Execute(insert, {QStringLiteral("Caller.Before"), QStringLiteral("2")}), -1);
        EXPECT_EQ(conn().Execute(QStringLiteral("UPDATE [Settings] SET [Value]=? WHERE [Item]=?"),
                                 {QStringLiteral("2"), QStringLiteral("Caller.Before")}),
                  1)
            << conn().LastErrorDescription().toStdString();
        EXPECT_TRUE(caller.Commit()) << conn().LastErrorDescription().toStdString();
    }
    // The caller's work committed with value 2; the failed story is not there.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Settings] WHERE [Item]='Caller.Before' AND [Value]='2'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Title]='Half way'")), 0);

    // Without its history table a save is still a save, its other bookkeeping written.
    ASSERT_GE(conn().Execute(QStringLiteral("DROP TABLE [EditHistory]")), 0);
    auto s = newStory(QStringLiteral("No history"));
    ASSERT_TRUE(db->SaveStory(s));
    EXPECT_GT(s->Reference(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Title]='No history'")), 1);
    EXPECT_EQ(db->GetLastItemFiled(nitStory), s->LastModified());
}

TEST_P(Stories, RefusalsWithoutDatabaseOrStory)
{
    // A null story is refused.
    EXPECT_FALSE(db->SaveStory(nullptr));
    auto s = newStory(QStringLiteral("Closed"));
    db->CloseZezeDatabase();
    // A closed database refuses saves and reads and gives null recordsets.
    EXPECT_FALSE(db->SaveStory(s));
    EXPECT_EQ(s->Reference(), 0);
    EXPECT_EQ(db->GetStory(1), nullptr);
    EXPECT_EQ(db->GetStoriesDisplayRS(QString(), QString()), nullptr);
}

// The fixture's tests run once for each backend the macro instantiates.
ZEZE_INSTANTIATE_BACKEND_TEST(Stories);

// A database another workstation holds locked is waited for within the busy
// timeout and then reported as a failure, never as a save.
class StoriesBusy : public ZezeDbTest {};

// StoriesBusy opens the database itself, without Stories' SetUp, so it can add a 300 ms busy
// timeout to the connection string.
TEST_P(StoriesBusy, ABusyDatabaseIsAFailedSave)
{
    // The lock is taken through an open transaction on a second SQLite connection; other backends
    // skip.
    if (backend() != Backend::SQLite)
        GTEST_SKIP() << "SQLite file locking";
    writeRegistry(QStringLiteral("AlwaysValidateDatabases=1"));
    ASSERT_EQ(db->OpenZezeDatabase(DBLocation(), DBConnect() + QStringLiteral(";Busy Timeout=300"), DBName(), natEdit),
              0);
    auto other = OpenConnection();
    ASSERT_TRUE(other);
    ASSERT_GT(other->BeginTrans(), 0); // takes the write lock
    auto s = db->GetNewStory();
    s->setTitle(QStringLiteral("Blocked"));
    s->setBody(QStringLiteral("<p>Text</p>"));
    // The save waits up to the timeout and then fails: no reference, still edited.
    EXPECT_FALSE(db->SaveStory(s));
    EXPECT_EQ(s->Reference(), 0);
    EXPECT_TRUE(s->Edited());
    // Once the other transaction is rolled back, the same story saves.
    ASSERT_TRUE(other->RollbackTrans());
    EXPECT_TRUE(db->SaveStory(s));
    EXPECT_GT(s->Reference(), 0);
}

// The fixture's tests run once for each backend the macro instantiates.
ZEZE_INSTANTIATE_BACKEND_TEST(StoriesBusy);

} // namespace
