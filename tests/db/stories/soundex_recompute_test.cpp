// Recomputing the stories' sound-alike columns after the options change: every
// story ends with the keys a save would give it, a cancel stops between slices
// (each story done or untouched), and progress reaches 100.
#include "support/db/ZezeDbTest.h"

#include "core/Job.h"
#include "core/PrintQt.h"
#include "core/Text.h"
#include "db/SoundExRecomputeJob.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeStory.h"

#include <algorithm>

using namespace zeze;
using namespace zeze::test;

namespace {

// SoundExRecompute stores stories with one set of sound-alike options, changes the options and
// runs SoundExRecomputeJob, checking the four key columns directly in the table.
class SoundExRecompute : public ZezeDbTest {
protected:
    // The four sound-alike columns of one story; the defaulted equality compares all four at once.
    struct Keys {
        QString title, body, notes, webTitle;
        bool operator==(const Keys&) const = default;
    };
    Keys keys(qint32 reference)
    {
        Recordset rs;
        EXPECT_TRUE(rs.Open(QStringLiteral("SELECT [TitleSoundEx],[BodySoundEx],[NotesSoundEx],[WebTitleSoundEx] "
                                           "FROM [Stories] WHERE [Reference]=?"),
                            Db(), Recordset::adLockReadOnly, {reference}));
        // A missing story gives four empty keys, so later checks fail instead of reading past the
        // end.
        if (rs.IsEOF())
            return {};
        return {rs.Fields(0).Text(), rs.Fields(1).Text(), rs.Fields(2).Text(), rs.Fields(3).Text()};
    }
};

} // namespace

TEST_P(SoundExRecompute, EveryStoryGetsTheKeysASaveGivesAndACancelStopsBetweenSlices)
{
    ASSERT_EQ(open(), 0);
    cZezeDBSettings& settings = *db->Settings();
    // Title keys on, body and notes off for the stories saved below, so they start with a title
    // key and no body key.
    settings.setSoundExTitle(true);
    settings.setSoundExBody(false);
    settings.setSoundExNotes(false);
    std::vector<qint32> refs;
    // Two full slices and a partial third; with the sample story of a new database the job has n +
    // 1 stories to go through.
    const int n = SoundExRecomputeJob::kSliceStories * 2 + 30;
    for (int i = 0; i < n; ++i) {
        auto story = db->GetNewStory();
        story->setTitle(QStringLiteral("Council meets Smith %1").arg(i));
        story->setBody(QStringLiteral("<p>Flooding in Smithfield &amp; O'Brien's \"farm\" %1</p>").arg(i));
        story->setNotes(QStringLiteral("<b>Call</b> Robert Rupert"));
        story->setWebTitle(QStringLiteral("Web title"));
        ASSERT_TRUE(db->SaveStory(story));
        refs.push_back(story->Reference());
    }
    // Checks the starting state the options gave: a title key, no body key.
    ASSERT_FALSE(keys(refs.front()).title.isEmpty());
    ASSERT_TRUE(keys(refs.front()).body.isEmpty());

    // The options are reversed, so a recomputed story has body and notes keys and an empty title
    // key.
    settings.setSoundExTitle(false);
    settings.setSoundExBody(true);
    settings.setSoundExNotes(true);
    {
        SoundExRecomputeJob job(*db);
        // The handler cancels once a full slice is counted; the cancel is honoured between slices,
        // so exactly one slice is done.
        QObject::connect(&job, &Job::PercentChanged, [&job](int) {
            if (job.StoriesUpdated() >= SoundExRecomputeJob::kSliceStories)
                job.Cancel();
        });
        // A cancelled run returns false and its error text is Job::CancelledText.
        EXPECT_FALSE(job.Exec());
        EXPECT_EQ(job.ErrorText(), Job::CancelledText);
        EXPECT_EQ(job.StoriesUpdated(), SoundExRecomputeJob::kSliceStories);
    }
    // The first slice by reference (the sample story of a new database included) is done.
    std::vector<qint32> all;
    {
        Recordset rs;
        ASSERT_TRUE(rs.Open(QStringLiteral("SELECT [Reference] FROM [Stories] ORDER BY [Reference]"), Db()));
        for (; !rs.IsEOF(); rs.MoveNext())
            all.push_back(rs.Fields(0).Int());
    }
    // The job goes by reference order, so a story's position in all decides: positions below one
    // slice are done (body key, no title key), the rest untouched; the sample story is skipped.
    for (size_t i = 0; i < all.size(); ++i) {
        if (std::find(refs.begin(), refs.end(), all[i]) == refs.end())
            continue;
        const Keys k = keys(all[i]);
        const bool done = i < size_t(SoundExRecomputeJob::kSliceStories);
        EXPECT_EQ(k.body.isEmpty(), !done) << i;
        EXPECT_EQ(k.title.isEmpty(), done) << i;
    }

    // A fresh job on the same data goes through every story, those already done included.
    SoundExRecomputeJob job(*db);
    QList<int> percents;
    QObject::connect(&job, &Job::PercentChanged, [&](int p) { percents << p; });
    EXPECT_TRUE(job.Exec()) << job.ErrorText().toStdString();
    // The count includes the sample story, so it equals every row of Stories.
    EXPECT_EQ(job.StoriesUpdated(), qint64(all.size()));
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
    // Progress never goes down and ends at 100.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));

    // What a save with the new options writes is what the job wrote.
    for (const qint32 ref : {refs.front(), refs[size_t(n / 2)], refs.back()}) {
        const Keys recomputed = keys(ref);
        EXPECT_FALSE(recomputed.body.isEmpty());
        EXPECT_FALSE(recomputed.notes.isEmpty());
        EXPECT_TRUE(recomputed.title.isEmpty());
        auto story = db->GetStory(ref);
        ASSERT_TRUE(story);
        // Marked edited so the save writes the row again with keys from the current options; equal
        // keys show the job and a save agree.
        story->setEdited(true);
        ASSERT_TRUE(db->SaveStory(story));
        EXPECT_EQ(keys(ref), recomputed) << ref;
    }
}

// The fixture's tests run once for each backend the macro instantiates.
ZEZE_INSTANTIATE_BACKEND_TEST(SoundExRecompute);
