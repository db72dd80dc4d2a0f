/*
 * Exercises the story model through its setters and checks both the stored values and the exact
 * sequence of Edited signals. The fixture records every Edited(bool) emission into a vector, and
 * Saved() imitates a database save by clearing the flag and the recording, so later expectations
 * see only what follows it. Tests cover which setters mark the story edited, range checks on
 * priority and category, the read time worked out from the body text, attachments and the image
 * view over them, destinations, reference changes, date text and the durations of attached audio
 * carts.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "components/playout/cFolderCartStore.h"
#include "components/playout/clsHDItems.h"
#include "core/DateText.h"
#include "core/PrintQt.h"
#include "model/EditedRecorder.h"
#include "model/cZezeStory.h"
#include "support/ToneWav.h"

using namespace zeze;

namespace {

// Each test gets a fresh story and an empty event list.
struct StoryFixture : ::testing::Test {
    std::shared_ptr<cZezeStory> story = std::make_shared<cZezeStory>();
    std::vector<bool> events;
    // qOverload<bool> picks the Edited signal that carries the new flag value, not the Edited()
    // getter of the same name.
    void SetUp() override { RecordEdited(story.get(), qOverload<bool>(&cZezeStory::Edited), &events); }
    // Call after setting up a starting state so that its own edit events do not count.
    void Saved()
    {
        story->setEdited(false);
        events.clear();
    }
};

} // namespace

TEST_F(StoryFixture, EditedRaisedOnlyWhenTheFlagChanges)
{
    EXPECT_FALSE(story->Edited());
    story->setTitle(QStringLiteral("Fire in the High Street"));
    story->setTitle(QStringLiteral("Fire in the High Street"));
    story->setBody(QStringLiteral("Crews attended."));
    // Three assignments give one event because the signal fires only when the flag moves from
    // false to true, not once per setter.
    EXPECT_EQ(events, std::vector<bool>({true}));
    EXPECT_TRUE(story->Edited());

    // The database clears the flag after a save: that is an event too.
    story->setEdited(false);
    // The second clear emits nothing, since the flag is already false.
    story->setEdited(false);
    EXPECT_EQ(events, std::vector<bool>({true, false}));

    // Every plain assignment marks edited, even with the same value.
    story->setTitle(QStringLiteral("Fire in the High Street"));
    EXPECT_EQ(events, std::vector<bool>({true, false, true}));
}

// The hyperlink compares against the stored value case-sensitively: the same text is not an edit,
// but a change only in letter case is.
TEST_F(StoryFixture, HyperlinkMarksOnlyWhenChanged)
{
    story->setHyperlink(QStringLiteral("http://example.org/a"));
    Saved();
    story->setHyperlink(QStringLiteral("http://example.org/a"));
    EXPECT_FALSE(story->Edited());
    story->setHyperlink(QStringLiteral("http://example.org/A"));
    EXPECT_EQ(events, std::vector<bool>({true}));
}

// Rejected values leave the old value in place and raise no event: priority keeps 3 through 10, -1
// and 32767, and category keeps 200 through -1 and -5.
TEST_F(StoryFixture, OutOfRangePriorityAndCategoryAreIgnored)
{
    story->setPriority(3);
    story->setCategory(200);
    Saved();
    for (qint16 p : {qint16(10), qint16(-1), qint16(32767)})
        story->setPriority(p);
    story->setCategory(-1);
    // The same range check applies when the call goes through the item interface.
    static_cast<iZezeItem*>(story.get())->setCategory(-5);
    EXPECT_EQ(story->Priority(), 3);
    EXPECT_EQ(story->Category(), 200);
    EXPECT_TRUE(events.empty());

    // Both ends of the priority range, 0 and 9, are accepted.
    for (qint16 p : {qint16(0), qint16(9)}) {
        story->setPriority(p);
        EXPECT_EQ(story->Priority(), p);
    }
    story->setCategory(0);
    EXPECT_EQ(story->Category(), 0);
}

// Read time is words divided by words per minute, in seconds: four words at 120 wpm give 4 / 120 *
// 60 = 2 s.
TEST_F(StoryFixture, ReadDurationFromTheBodyText)
{
    struct Case {
        const char* body;
        float wpm;
        float seconds;
    } cases[] = {
        {"<p>One two three four</p>", 120, 2.0f},
        {"<P class=\"x\">One <b>two</b> three four</P>", 120, 2.0f},
        {"<html><body><p>One &amp; two</p><script>var a = b + c;</script></body></html>", 60, 2.0f},
        {"One two three four five six", 180, 2.0f},
        // Text that merely mentions a tag is not HTML: every word counts.
        {"a <b> c", 60, 3.0f},
        // A marker after other tags still makes it HTML.
        {"<b>One two</b><p>three</p>", 60, 3.0f},
        {"<p>One two three four</p>", 0, 0.0f},
        {"<p>One two three four</p>", -10, 0.0f},
        {"", 200, 0.0f},
    };
    // A separate story per case, so each starts from default values.
    for (const Case& c : cases) {
        // Names the failing body in the output.
        SCOPED_TRACE(c.body);
        cZezeStory s;
        s.setWordsPerMinute(c.wpm);
        s.setBody(QString::fromUtf8(c.body));
        EXPECT_FLOAT_EQ(s.ReadDuration(), c.seconds);
        // With no audio attached, the total length equals the read time.
        EXPECT_FLOAT_EQ(s.TotalDuration(), c.seconds);
    }

    // The speed may come after the body (the database sets it on a new story).
    story->setBody(QStringLiteral("<p>One two three four</p>"));
    // The fixture story has no speed set yet, so its read time is 0.
    EXPECT_FLOAT_EQ(story->ReadDuration(), 0.0f);
    story->setWordsPerMinute(120);
    // The read time is worked out again from the current speed once it is set: 4 words at 120 wpm
    // give 2 s.
    EXPECT_FLOAT_EQ(story->ReadDuration(), 2.0f);
}

// Only a.JPG, c.gif and f.bmp count as images, so images 1, 2 and 3 map to attachments 1, 3 and 6.
// d.jpeg and e.png are listed as attachments but not as images.
TEST_F(StoryFixture, AttachmentsAndTheImageView)
{
    story->setReference(12);
    story->setAttachmentPath(QStringLiteral("/srv/news/StoryFiles"));
    Saved();
    for (const char* name : {"a.JPG", "b.doc", "c.gif", "d.jpeg", "e.png", "f.bmp"})
        EXPECT_TRUE(story->AddAttachment(QString::fromLatin1(name))) << name;
    // Duplicate names are refused regardless of letter case.
    EXPECT_FALSE(story->AddAttachment(QStringLiteral("A.jpg"))); // same name, other case
    EXPECT_FALSE(story->AddAttachment(QString()));
    // Names are joined to the attachment folder and must stay inside it.
    for (const char* name : {"../x.jpg", "sub/x.jpg", "sub\\x.jpg", "..", "."})
        EXPECT_FALSE(story->AddAttachment(QString::fromLatin1(name))) << name;
    // Adding attachments does not mark the story edited.
    EXPECT_FALSE(story->Edited());

    EXPECT_EQ(story->NumberAttachments(), 6);
    EXPECT_EQ(story->NumberAttachedImages(), 3);
    EXPECT_EQ(story->AttachedImageIndex(1), 1);
    EXPECT_EQ(story->AttachedImageIndex(2), 3);
    EXPECT_EQ(story->AttachedImageIndex(3), 6);
    // Image numbers are 1-based, and any number outside 1..3 maps to 0.
    EXPECT_EQ(story->AttachedImageIndex(4), 0);
    EXPECT_EQ(story->AttachedImageIndex(0), 0);
    EXPECT_EQ(story->AttachedImageIndex(-1), 0);
    // The full name is the attachment folder, then the reference, a dash and the stored name.
    EXPECT_EQ(story->AttachedImageFullFileName(2), QStringLiteral("/srv/news/StoryFiles/12-c.gif"));
    EXPECT_EQ(story->AttachedImageFullFileName(4), QString());

    EXPECT_EQ(story->AttachmentFileName(2), QStringLiteral("b.doc"));
    // Attachment numbers are 1-based too: 0, negative and past-the-end numbers give an empty name.
    for (int bad : {0, -1, 7})
        EXPECT_EQ(story->AttachmentFileName(bad), QString()) << bad;
    EXPECT_EQ(story->AttachmentFullFileName(7), QString());
    // Lookup by name ignores case and returns the 1-based position, or 0 when the name is absent
    // or empty.
    EXPECT_EQ(story->GetAttachedFileIndex(QStringLiteral("C.GIF")), 3);
    EXPECT_EQ(story->GetAttachedFileIndex(QStringLiteral("x.gif")), 0);
    EXPECT_EQ(story->GetAttachedFileIndex(QString()), 0);

    story->ClearAttachments();
    EXPECT_EQ(story->NumberAttachments(), 0);
    EXPECT_EQ(story->NumberAttachedImages(), 0);
}

// AddDestination returns the destination's 1-based position and stores the very object passed in,
// not a copy.
TEST_F(StoryFixture, DestinationsKeepTheObjectsAndRefuseDuplicates)
{
    auto first = std::make_shared<cStoryDestination>();
    first->setDestinationItemNumber(5);
    first->setStatus(2);
    EXPECT_EQ(story->AddDestination(first), 1);
    EXPECT_EQ(story->Destination(1).get(), first.get());
    EXPECT_TRUE(story->Edited());

    Saved();
    // Adding a destination number that is already present returns the existing position and keeps
    // the first object, so its status of 2 survives.
    EXPECT_EQ(story->AddDestinationByNumber(5), 1);
    auto again = std::make_shared<cStoryDestination>();
    again->setDestinationItemNumber(5);
    EXPECT_EQ(story->AddDestination(again), 1);
    // A null destination, one with no number, and number 0 are all refused with 0.
    EXPECT_EQ(story->AddDestination(nullptr), 0);
    EXPECT_EQ(story->AddDestination(std::make_shared<cStoryDestination>()), 0);
    EXPECT_EQ(story->AddDestinationByNumber(0), 0);
    EXPECT_EQ(story->NumberDestinations(), 1);
    EXPECT_EQ(story->Destination(1)->Status(), 2);
    // Neither duplicates nor refusals mark the story edited.
    EXPECT_TRUE(events.empty());

    EXPECT_EQ(story->AddDestinationByNumber(7), 2);
    // A destination created from a bare number starts with status 0.
    EXPECT_EQ(story->Destination(2)->Status(), 0);
    EXPECT_EQ(story->AddDestinationByNumber(9), 3);
    EXPECT_EQ(story->Destination(0), nullptr);
    EXPECT_EQ(story->Destination(4), nullptr);

    Saved();
    // RemoveDestination takes a destination number, not a position. Numbers that are not present
    // give false and no edit.
    EXPECT_FALSE(story->RemoveDestination(0));
    EXPECT_FALSE(story->RemoveDestination(8));
    EXPECT_FALSE(story->Edited());
    EXPECT_TRUE(story->RemoveDestination(7));
    EXPECT_TRUE(story->Edited());
    ASSERT_EQ(story->NumberDestinations(), 2);
    EXPECT_EQ(story->Destination(1).get(), first.get());
    // Removing number 7 closes the gap, so number 9 moves from position 3 to position 2.
    EXPECT_EQ(story->Destination(2)->DestinationItemNumber(), 9);
}

TEST_F(StoryFixture, ANewReferenceDropsAttachmentsAndDestinations)
{
    auto fill = [this] {
        story->AddAttachment(QStringLiteral("a.jpg"));
        story->AddDestinationByNumber(3);
    };
    story->setReference(12);
    fill();
    // Setting the same reference again keeps the attachments and destinations.
    story->setReference(12);
    EXPECT_EQ(story->NumberAttachments(), 1);
    EXPECT_EQ(story->NumberDestinations(), 1);

    // A different reference clears both lists.
    story->setReference(13);
    EXPECT_EQ(story->NumberAttachments(), 0);
    EXPECT_EQ(story->NumberDestinations(), 0);

    fill();
    Saved();
    iZezeItem* item = story.get();
    item->ClearReference();
    EXPECT_EQ(item->Reference(), 0);
    EXPECT_EQ(story->NumberAttachments(), 0);
    EXPECT_EQ(story->NumberDestinations(), 0);
    // Clearing the reference, the attachments and the destinations together produces a single edit
    // event.
    EXPECT_EQ(events, std::vector<bool>({true}));
}

TEST_F(StoryFixture, ItemInterfaceAndDates)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 30));
    story->setCreated(when);
    story->setLastModified(when);
    Saved();

    iZezeItem* item = story.get();
    // The item interface reports this object as a story.
    EXPECT_EQ(item->ItemType(), nitStory);
    item->setLocked(true);
    EXPECT_TRUE(item->Locked());
    // Locking leaves the flag bits at zero and does not mark the story edited.
    EXPECT_EQ(story->flags(), 0); // the lock is not a flag bit
    EXPECT_FALSE(story->Edited());

    item->setTitle(QStringLiteral("Via the interface"));
    EXPECT_EQ(story->Title(), QStringLiteral("Via the interface"));
    EXPECT_TRUE(story->Edited());

    Saved();
    item->ResetDates();
    EXPECT_TRUE(story->Created().isNull());
    EXPECT_TRUE(story->LastModified().isNull());
    // ResetDates nulls both dates and counts as one edit.
    EXPECT_EQ(events, std::vector<bool>({true}));
}

TEST_F(StoryFixture, DateTextsAcceptOnlyDates)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 30, 15));
    story->setCreated(when);
    // The text form of the created date is used below as input, to check the round trip.
    const QString text = story->CreatedString();
    EXPECT_FALSE(text.isEmpty());

    // What the story writes reads back.
    story->setCreated(QDateTime());
    story->setCreatedString(text);
    // Parsing the story's own text gives back the same date and time, seconds included.
    EXPECT_EQ(story->Created(), when);

    Saved();
    // Empty, non-date and out-of-range texts are ignored: the date stays null and no edit is
    // raised.
    for (const char* junk : {"", "tomorrow", "32/13/2024", "12:99"})
        story->setLastModifiedString(QString::fromLatin1(junk));
    EXPECT_TRUE(story->LastModified().isNull());
    EXPECT_FALSE(story->Edited());

    // An ISO-style date with a time is accepted and counts as an edit.
    story->setLastModifiedString(QStringLiteral("2024-06-01 18:05:00"));
    EXPECT_EQ(story->LastModified(), QDateTime(QDate(2024, 6, 1), QTime(18, 5)));
    EXPECT_TRUE(story->Edited());
}

// The four words at 120 wpm take 2 s. The 12.5 s cut adds to that, giving 14.5 s, and changing the
// cart list marks the story edited.
TEST_F(StoryFixture, HDItemsChangesMarkTheStoryAndAddToTheLength)
{
    story->setWordsPerMinute(120);
    story->setBody(QStringLiteral("One two three four"));
    Saved();

    auto cut = std::make_shared<clsHDItem>(QStringLiteral("9500"));
    cut->setDuration(12.5f);
    story->HDItems()->Add(cut);
    EXPECT_EQ(events, std::vector<bool>({true}));
    EXPECT_FLOAT_EQ(story->TotalDuration(), 14.5f);

    // An empty cart (negative duration) adds nothing.
    auto empty = std::make_shared<clsHDItem>(QStringLiteral("9501"));
    empty->setDuration(-1);
    story->HDItems()->Add(empty);
    EXPECT_FLOAT_EQ(story->TotalDuration(), 14.5f);
}

TEST_F(StoryFixture, GetAudioDurationWithoutAPlayoutSystem)
{
    story->HDItems()->Add(QStringLiteral("9500"));
    // Without a playout system the audio length is 0, even when carts are listed.
    EXPECT_FLOAT_EQ(story->GetAudioDuration(nullptr), 0.0f);
}

// Two carts made from the same 2.5 s file give 5.0 s in total. Cart 9502 exists but has no audio,
// and 4040 does not exist, so neither adds to the total.
TEST_F(StoryFixture, GetAudioDurationRefreshesFromThePlayoutSystemWithoutMarking)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wave = dir.filePath(QStringLiteral("cut.wav"));
    ASSERT_TRUE(test::WriteSilenceWav(wave, 2.5));
    cFolderCartStore carts(dir.filePath(QStringLiteral("carts")));
    ASSERT_TRUE(carts.ImportAudioFile(wave, QStringLiteral("9500"), QStringLiteral("Mayor"), QString(), 100,
                                      QStringLiteral("Zeze"), false, hdfNone));
    ASSERT_TRUE(carts.ImportAudioFile(wave, QStringLiteral("9501"), QStringLiteral("Again"), QString(), 100,
                                      QStringLiteral("Zeze"), false, hdfNone));
    clsHDItem emptyCart;
    emptyCart.setTitle(QStringLiteral("Nothing yet"));
    ASSERT_TRUE(carts.SaveHDItem(QStringLiteral("9502"), emptyCart, hdmFull, hdfNone));

    for (const char* cart : {"9500", "9501", "9502", "4040"}) // 4040 does not exist
        story->HDItems()->Add(QString::fromLatin1(cart));
    Saved();

    // The refresh reads lengths and titles from the store without marking the story edited.
    EXPECT_NEAR(story->GetAudioDuration(&carts), 5.0f, 0.05f);
    EXPECT_FALSE(story->Edited());
    EXPECT_EQ(story->HDItems()->Item(1)->Title(), QStringLiteral("Mayor"));
    EXPECT_NEAR(story->TotalDuration(), 5.0f, 0.05f);

    // Once done, a change to the list is an edit again.
    story->HDItems()->Remove(4);
    EXPECT_TRUE(story->Edited());
}
