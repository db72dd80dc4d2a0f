/*
 * Tests of cZezeAudio and cZezeAdvert, both through their own setters and through the iZezeItem
 * interface. The audio tests connect the Edited signal to a vector with RecordEdited and check
 * which setters mark the record. Texts, cart, category and reference mark it only when the value
 * really changes. Duration and dates mark it every time. The advert test checks its fixed
 * defaults, and that the item setters leave its title and category alone.
 */
#include <gtest/gtest.h>

#include "core/PrintQt.h"
#include "model/EditedRecorder.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"

using namespace zeze;

TEST(AudioRecord, TextsAndCategoryMarkOnlyWhenChanged)
{
    auto audio = std::make_shared<cZezeAudio>();
    std::vector<bool> events;
    RecordEdited(audio.get(), qOverload<bool>(&cZezeAudio::Edited), &events);

    audio->setHDReference(QStringLiteral("0100"));
    audio->setTitle(QStringLiteral("Mayor interview"));
    audio->setAuthor(QStringLiteral("jo"));
    audio->setOutCue(QStringLiteral("...for Zeze News"));
    audio->setCategory(100);
    audio->setReference(7);
    // Six changes from the defaults give a single true event, so further changes to a record that
    // is already edited raise nothing more here.
    EXPECT_EQ(events, std::vector<bool>({true}));

    audio->setEdited(false);
    // This drops anything the setEdited(false) call recorded, so only the repeats below are
    // counted.
    events.clear();
    audio->setHDReference(QStringLiteral("0100"));
    audio->setTitle(QStringLiteral("Mayor interview"));
    audio->setAuthor(QStringLiteral("jo"));
    audio->setOutCue(QStringLiteral("...for Zeze News"));
    audio->setCategory(100);
    audio->setReference(7);
    // Locking is not tracked as an edit.
    audio->setLocked(true);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(audio->Edited());

    // Carts compare as text: "100" is another cart than "0100".
    audio->setHDReference(QStringLiteral("100"));
    EXPECT_EQ(events, std::vector<bool>({true}));
    audio->setEdited(false);
    // Titles compare case-sensitively, so changing only the letter case marks the record.
    audio->setTitle(QStringLiteral("MAYOR interview"));
    EXPECT_TRUE(audio->Edited());
}

TEST(AudioRecord, DatesAndDurationAlwaysMark)
{
    auto audio = std::make_shared<cZezeAudio>();
    std::vector<bool> events;
    RecordEdited(audio.get(), qOverload<bool>(&cZezeAudio::Edited), &events);
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 0));
    audio->setAudioDuration(12.5f);
    audio->setCreated(when);
    audio->setLastModified(when);
    // The values are set once and then unmarked, so the calls below repeat identical values.
    audio->setEdited(false);
    events.clear();

    audio->setAudioDuration(12.5f);
    // Setting the same 12.5 seconds still raises an event.
    EXPECT_EQ(events, std::vector<bool>({true}));
    // This loops over member-function pointers so both date setters get the same repeat check.
    for (auto set : {&cZezeAudio::setCreated, &cZezeAudio::setLastModified}) {
        audio->setEdited(false);
        (audio.get()->*set)(when);
        EXPECT_TRUE(audio->Edited());
    }

    audio->setEdited(false);
    iZezeItem* item = audio.get();
    // Calling ResetDates through the interface nulls both dates and counts as an edit.
    item->ResetDates();
    EXPECT_TRUE(audio->Created().isNull());
    EXPECT_TRUE(audio->LastModified().isNull());
    EXPECT_TRUE(audio->Edited());
}

TEST(AudioRecord, ItemInterface)
{
    cZezeAudio audio;
    audio.setReference(33);
    audio.setCategory(-4); // no range rule for audio
    audio.setEdited(false);
    iZezeItem* item = &audio;
    EXPECT_EQ(item->ItemType(), nitAudio);
    EXPECT_EQ(item->Reference(), 33);
    EXPECT_EQ(item->Category(), -4);
    item->setLocked(true);
    EXPECT_TRUE(audio.Locked());
    EXPECT_FALSE(audio.Edited());
    // ClearReference sets the reference to 0 and marks the record.
    item->ClearReference();
    EXPECT_EQ(audio.Reference(), 0);
    EXPECT_TRUE(audio.Edited());
    audio.setEdited(false);
    item->ClearReference(); // already 0: not a change
    EXPECT_FALSE(audio.Edited());
}

TEST(AdvertRecord, DefaultsAndItemInterface)
{
    auto advert = std::make_shared<cZezeAdvert>();
    iZezeItem* item = advert.get();
    // A new advert defaults to 30 seconds of audio and a reference time of 0.
    EXPECT_FLOAT_EQ(advert->AudioDuration(), 30.0f);
    EXPECT_FLOAT_EQ(advert->ReferenceTime(), 0.0f);
    EXPECT_EQ(item->ItemType(), nitAdvert);
    EXPECT_EQ(static_cast<int>(item->ItemType()), 4);
    EXPECT_EQ(item->Reference(), 0);
    EXPECT_EQ(item->Title(), QStringLiteral("--Ad. Break 00:00 --"));

    // The value is 37859 seconds. The title shows only hours and minutes, so the 59 seconds are
    // dropped and it reads 10:30.
    advert->setReferenceTime(10 * 3600 + 30 * 60 + 59);
    EXPECT_EQ(item->Title(), QStringLiteral("--Ad. Break 10:30 --"));
    item->setTitle(QStringLiteral("ignored"));
    item->setCategory(12);
    item->ResetDates();
    item->ClearReference();
    EXPECT_EQ(item->Title(), QStringLiteral("--Ad. Break 10:30 --"));
    // The item setters and resets have no effect on an advert: its title still follows the
    // reference time and its category stays 0.
    EXPECT_EQ(item->Category(), 0);
    item->setLocked(true);
    EXPECT_TRUE(item->Locked());
}
