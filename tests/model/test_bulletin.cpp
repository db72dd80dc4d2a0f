/*
 * Tests of cZezeBulletin: the default title taken from the clock or the bulletin time, the flag
 * that says the title is still the default, BulletinEdited events and the switch that silences
 * them, the item list addressed by 1-based positions with a cached Length, the used history,
 * Clear, and the round trip of the created date as text. The helpers build stories and audio with
 * a known duration, so expected lengths can be added up by hand.
 */
#include <gtest/gtest.h>

#include "components/playout/clsHDItems.h"
#include "core/Clock.h"
#include "core/DateText.h"
#include "core/PrintQt.h"
#include "model/EditedRecorder.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

using namespace zeze;

namespace {

// At 60 words per minute each word lasts one second, so N words give N seconds; the cast truncates
// any fractional part. For example, 30 gives 30 words and 30 seconds.
std::shared_ptr<cZezeStory> StoryOf(float seconds)
{
    auto story = std::make_shared<cZezeStory>();
    story->setWordsPerMinute(60);
    QStringList words;
    for (int i = 0; i < static_cast<int>(seconds); ++i)
        words << QStringLiteral("word");
    story->setBody(words.join(QLatin1Char(' ')));
    return story;
}

std::shared_ptr<cZezeAudio> AudioOf(float seconds)
{
    auto audio = std::make_shared<cZezeAudio>();
    audio->setAudioDuration(seconds);
    return audio;
}

QString DayText(const QDate& day)
{
    // The time of noon is only there to make a QDateTime; only the day part is formatted, as it
    // appears in a default title.
    return FormatDate(QDateTime(day, QTime(12, 0)), QStringLiteral("dd mmm yyyy"));
}

} // namespace

// Each case fixes the clock for its own scope, so the constructor sees that moment. Any time past
// a quarter hour, even by one second or one millisecond, moves on to the next quarter, and 23:45
// and later rolls over to 00:00 of the next day.
TEST(BulletinRecord, DefaultTitleIsTheNextQuarterHour)
{
    const QDate day(2024, 3, 5);
    struct Case {
        QTime now;
        QDate titleDay;
        const char* time;
    } cases[] = {
        {QTime(10, 7), day, "10:15"},  {QTime(10, 52), day, "11:00"},    {QTime(23, 50), day.addDays(1), "00:00"},
        {QTime(10, 0), day, "10:15"},  {QTime(10, 15), day, "10:15"},    {QTime(10, 15, 1), day, "10:30"},
        {QTime(10, 45), day, "10:45"}, {QTime(10, 45, 1), day, "11:00"}, {QTime(23, 45, 0, 1), day.addDays(1), "00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString(QStringLiteral("HH:mm:ss.zzz")).toStdString());
        ScopedClock clock(QDateTime(day, c.now));
        cZezeBulletin bulletin;
        EXPECT_EQ(bulletin.Title(), DayText(c.titleDay) + QStringLiteral(", ") + QString::fromLatin1(c.time));
        EXPECT_TRUE(bulletin.TitleIsDefault());
        EXPECT_FALSE(bulletin.Edited());
        EXPECT_EQ(bulletin.BulletinType(), btDynamic);
        // A new bulletin has no bulletin time, which shows as -1.
        EXPECT_FLOAT_EQ(bulletin.BulletinTime(), -1.0f);
    }
}

TEST(BulletinRecord, BulletinTimeRenamesOnlyADefaultTitle)
{
    cZezeBulletin bulletin;
    // The value is 27000 seconds. The default title then becomes just 07:30, and the title still
    // counts as the default, but setting the time marks the bulletin edited.
    bulletin.setBulletinTime(7 * 3600 + 30 * 60);
    EXPECT_EQ(bulletin.Title(), QStringLiteral("07:30"));
    EXPECT_TRUE(bulletin.TitleIsDefault());
    EXPECT_TRUE(bulletin.Edited());

    // An explicit title clears the default flag, so later time changes leave the title alone.
    bulletin.setTitle(QStringLiteral("Breakfast news"));
    EXPECT_FALSE(bulletin.TitleIsDefault());
    bulletin.setBulletinTime(8 * 3600);
    EXPECT_EQ(bulletin.Title(), QStringLiteral("Breakfast news"));

    // Clear brings the default back, from the bulletin time now that one is set.
    bulletin.Clear();
    // 8 * 3600 seconds is 08:00.
    EXPECT_EQ(bulletin.Title(), QStringLiteral("08:00"));
    EXPECT_TRUE(bulletin.TitleIsDefault());
}

TEST(BulletinRecord, SameTitleRaisesNothingAndKeepsTheDefaultFlag)
{
    cZezeBulletin bulletin;
    std::vector<bool> events;
    RecordEdited(&bulletin, &cZezeBulletin::BulletinEdited, &events);
    // Setting the current title again is no change: no event is raised and the flag stays set.
    bulletin.setTitle(bulletin.Title());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(bulletin.TitleIsDefault());
    EXPECT_FALSE(bulletin.Edited());
}

TEST(BulletinRecord, EditedEventsEveryTimeUnlessSwitchedOff)
{
    cZezeBulletin bulletin;
    std::vector<bool> events;
    RecordEdited(&bulletin, &cZezeBulletin::BulletinEdited, &events);
    bulletin.setCategory(3);
    bulletin.setPadList(QStringLiteral("pads"));
    bulletin.setEdited(false);
    bulletin.setEdited(false);
    // Unlike audio, each marking call raises its own event, including two falses in a row.
    EXPECT_EQ(events, std::vector<bool>({true, true, false, false}));

    // Properties without edit tracking, and changes to the same value.
    events.clear();
    bulletin.setLocked(true);
    bulletin.setPadPauses(2);
    bulletin.setPostRecordingTasks(QStringLiteral("normalise"));
    bulletin.setCategory(3);
    bulletin.setPadList(QStringLiteral("pads"));
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(bulletin.Edited());

    // The used count marks the bulletin even when it is set to its current value of 0.
    bulletin.setUsedCount(0); // always marks
    EXPECT_EQ(events, std::vector<bool>({true}));

    // The database layer fills a bulletin silently.
    events.clear();
    bulletin.setRaiseEditedEvents(false);
    bulletin.setReference(44);
    bulletin.AppendItem(std::make_shared<cZezeAdvert>());
    bulletin.setEdited(false);
    bulletin.setRaiseEditedEvents(true);
    EXPECT_TRUE(events.empty());
    // Edited ends false because setEdited(false) is the last call made before events are switched
    // back on.
    EXPECT_FALSE(bulletin.Edited());
    EXPECT_EQ(bulletin.Reference(), 44);
}

TEST(BulletinRecord, LengthFollowsTheItems)
{
    cZezeBulletin bulletin;
    auto story = StoryOf(30);
    // The sums below rely on the helper giving exactly 30 seconds.
    ASSERT_FLOAT_EQ(story->TotalDuration(), 30.0f);
    // AppendItem returns the 1-based position of the new item.
    EXPECT_EQ(bulletin.AppendItem(story), 1);
    EXPECT_EQ(bulletin.AppendItem(AudioOf(12.5f)), 2);
    // 30 + 12.5 = 42.5.
    EXPECT_FLOAT_EQ(bulletin.Length(), 42.5f);
    bulletin.RemoveItem(1);
    EXPECT_FLOAT_EQ(bulletin.Length(), 12.5f);
    ASSERT_EQ(bulletin.NumberItems(), 1);
    EXPECT_EQ(bulletin.ZezeItem(1)->ItemType(), nitAudio);

    auto advert = std::make_shared<cZezeAdvert>();
    bulletin.AppendItem(advert);
    // The advert's default 30 seconds plus the remaining 12.5 gives 42.5.
    EXPECT_FLOAT_EQ(bulletin.Length(), 42.5f);

    // A story's audio counts as part of it; the length is taken when recomputed.
    auto cut = std::make_shared<clsHDItem>(QStringLiteral("9500"));
    cut->setDuration(20);
    story->HDItems()->Add(cut);
    bulletin.AppendItem(story);
    auto other = std::make_shared<cZezeBulletin>();
    bulletin.AppendItem(other); // a bulletin inside a bulletin adds nothing
    // The story adds 30 + 20 for its cut and the nested bulletin adds 0, so 42.5 + 50 = 92.5.
    EXPECT_FLOAT_EQ(bulletin.Length(), 92.5f);
    advert->setAudioDuration(10);
    // Changing the advert's duration is not seen until the length is recomputed: 92.5 - 30 + 10 =
    // 72.5.
    EXPECT_FLOAT_EQ(bulletin.Length(), 92.5f);
    bulletin.UpdateLength();
    EXPECT_FLOAT_EQ(bulletin.Length(), 72.5f);
}

TEST(BulletinRecord, InsertReplaceAndRemoveByPosition)
{
    cZezeBulletin bulletin;
    auto a = AudioOf(1), b = AudioOf(2), c = AudioOf(4);
    EXPECT_TRUE(bulletin.InsertItem(a, 1));
    EXPECT_TRUE(bulletin.InsertItem(b, 0)); // below 1 counts as 1
    EXPECT_TRUE(bulletin.InsertItem(c, 3)); // the new end
    ASSERT_EQ(bulletin.NumberItems(), 3);
    EXPECT_EQ(bulletin.ZezeItem(1), b);
    EXPECT_EQ(bulletin.ZezeItem(2), a);
    EXPECT_EQ(bulletin.ZezeItem(3), c);
    // 2 + 1 + 4 = 7.
    EXPECT_FLOAT_EQ(bulletin.Length(), 7.0f);

    // A position past the new end, or no item, changes nothing.
    bulletin.setEdited(false);
    EXPECT_FALSE(bulletin.InsertItem(AudioOf(8), 5));
    EXPECT_FALSE(bulletin.InsertItem(nullptr, 1));
    EXPECT_EQ(bulletin.AppendItem(nullptr), 0);
    EXPECT_FALSE(bulletin.ReplaceItem(0, AudioOf(8)));
    EXPECT_FALSE(bulletin.ReplaceItem(4, AudioOf(8)));
    EXPECT_FALSE(bulletin.ReplaceItem(1, nullptr));
    bulletin.RemoveItem(0);
    bulletin.RemoveItem(4);
    // A position beyond the list is ignored.
    bulletin.setZezeItem(9, AudioOf(8));
    EXPECT_EQ(bulletin.NumberItems(), 3);
    // Positions outside 1..NumberItems give nullptr.
    EXPECT_EQ(bulletin.ZezeItem(0), nullptr);
    EXPECT_EQ(bulletin.ZezeItem(4), nullptr);
    EXPECT_FLOAT_EQ(bulletin.Length(), 7.0f);
    EXPECT_FALSE(bulletin.Edited());

    // Setting an item by index recomputes the length without marking edited.
    bulletin.setZezeItem(2, AudioOf(16));
    // 2 + 16 + 4 = 22.
    EXPECT_FLOAT_EQ(bulletin.Length(), 22.0f);
    EXPECT_FALSE(bulletin.Edited());
    // ReplaceItem marks the bulletin, unlike setZezeItem, and the length goes back to 7.
    EXPECT_TRUE(bulletin.ReplaceItem(2, a));
    EXPECT_FLOAT_EQ(bulletin.Length(), 7.0f);
    EXPECT_TRUE(bulletin.Edited());

    bulletin.RemoveItem(3);
    EXPECT_EQ(bulletin.NumberItems(), 2);
    // After removing the last item, a stays at position 2.
    EXPECT_EQ(bulletin.ZezeItem(2), a);
}

TEST(BulletinRecord, UsedHistoryNewestFirstAndClear)
{
    const QDateTime first(QDate(2024, 3, 5), QTime(7, 0));
    ScopedClock clock(first);
    cZezeBulletin bulletin;
    bulletin.IncrementUsedCount();
    // Advance takes milliseconds, so this moves the clock on one hour to 08:00.
    Clock::Advance(3600 * 1000);
    bulletin.IncrementUsedCount();
    EXPECT_EQ(bulletin.UsedCount(), 2);
    EXPECT_TRUE(bulletin.Edited());

    // History lines end with CRLF, so the split leaves an empty last element, and the newest use
    // comes first.
    const QStringList lines = bulletin.UsedHistory().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("08:00"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("07:00"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[0].startsWith(FormatDate(first, QStringLiteral("Long Date"))));

    bulletin.AppendItem(AudioOf(5));
    bulletin.setLastModified(first);
    bulletin.setTitle(QStringLiteral("Named"));
    // Clear resets the items, length, used count, history, last-modified date, title and edited
    // flag.
    bulletin.Clear();
    EXPECT_EQ(bulletin.NumberItems(), 0);
    EXPECT_FLOAT_EQ(bulletin.Length(), 0.0f);
    EXPECT_EQ(bulletin.UsedCount(), 0);
    EXPECT_TRUE(bulletin.UsedHistory().isEmpty());
    EXPECT_TRUE(bulletin.LastModified().isNull());
    EXPECT_TRUE(bulletin.TitleIsDefault());
    EXPECT_FALSE(bulletin.Edited());
}

TEST(BulletinRecord, ItemInterfaceAndDateTexts)
{
    cZezeBulletin bulletin;
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 30, 15));
    bulletin.setCreated(when);
    bulletin.setReference(8);
    iZezeItem* item = &bulletin;
    EXPECT_EQ(item->ItemType(), nitBulletin);
    EXPECT_EQ(item->Reference(), 8);

    const QString text = bulletin.CreatedString();
    bulletin.setCreated(QDateTime());
    // The text form keeps the seconds, so parsing it gives back the same date and time.
    bulletin.setCreatedString(text);
    EXPECT_EQ(bulletin.Created(), when);
    bulletin.setCreatedString(QStringLiteral("not a date"));
    // Text that cannot be parsed leaves the created date unchanged.
    EXPECT_EQ(bulletin.Created(), when);

    item->ResetDates();
    EXPECT_TRUE(bulletin.Created().isNull());
    item->ClearReference();
    EXPECT_EQ(bulletin.Reference(), 0);
}
