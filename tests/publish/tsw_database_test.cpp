// The publisher of a cZezeDB: its settings come from the database, and category
// and priority names from the database's trees. Both backends.
#include "publish/TswDbTest.h"

#include "components/directory/clsCategories.h"
#include "core/Clock.h"
#include "core/UiServices.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeStory.h"
#include "publish/cFilePublisher.h"
#include "publish/cRSSWriter.h"
#include "publish/cZezeTSW.h"

using namespace zeze;
using namespace zeze::test;

namespace {

// The shared database fixture as it stands; ZEZE_INSTANTIATE_BACKEND_TEST below runs each test
// once per backend.
class TswDatabase : public TswDbTest {};

TEST_P(TswDatabase, PropertiesComeFromTheSettings)
{
    // Defaults, and the folders below the database's.
    EXPECT_EQ(tsw->IndividualStoryTemplate(), QStringLiteral("storytemplate.htm"));
    // The '?' stands for a bulletin story's place, as bulletinstory3 and bulletinstory1 elsewhere
    // show.
    EXPECT_EQ(tsw->BulletinStoryDestination(), QStringLiteral("zeze/bulletinstory?.htm"));
    // With nothing stored, the destination type defaults to FTP on port 21.
    EXPECT_EQ(tsw->DestinationType(), sotftp);
    EXPECT_EQ(tsw->Portnumber(), 21);
    EXPECT_TRUE(tsw->PublishAudio());
    // QDir comparison, so the path's spelling need not match exactly.
    EXPECT_EQ(QDir(tsw->TemplatePath()), QDir(QDir(DBLocation()).filePath(QStringLiteral("HTMLDocs"))));
    EXPECT_EQ(QDir(tsw->PreparationPath()), QDir(QDir(DBLocation()).filePath(QStringLiteral("HTMLPreparation"))));
    EXPECT_TRUE(QDir(tsw->PreparationPath()).exists());

    // The last argument is the value stored; the reads below see it only after
    // ReadDatabaseSettings.
    cZezeDBSettings* s = db->Settings();
    s->setDatabaseSetting(QStringLiteral("TSW.IndividualStoryDestination"), QStringLiteral("zeze/story*.htm"),
                          QStringLiteral("web/@Y/s*.htm"));
    s->setDatabaseSetting(QStringLiteral("TSW.PortNumber"), 21, 2121);
    // The stored 2 reads back as sotfile.
    s->setDatabaseSetting(QStringLiteral("TSW.DestinationType"), 1, 2);
    s->setDatabaseSetting(QStringLiteral("TSW.RSSTitle"), QString(), QStringLiteral("Zeze News"));
    s->setDatabaseSetting(QStringLiteral("TSW.PublishImages"), 1, 0);
    // Re-reading the database is what brings the stored values into the publisher.
    ASSERT_TRUE(db->ReadDatabaseSettings());
    EXPECT_EQ(tsw->IndividualStoryDestination(), QStringLiteral("web/@Y/s*.htm"));
    EXPECT_EQ(tsw->Portnumber(), 2121);
    // Changed from the default sotftp by the stored 2.
    EXPECT_EQ(tsw->DestinationType(), sotfile);
    EXPECT_FALSE(tsw->PublishImages());
    EXPECT_EQ(tsw->RSSFeed()->Title(), QStringLiteral("Zeze News"));

    // Changes made through the publisher are what the settings write.
    tsw->setBulletinListDestination(QStringLiteral("zeze/index.htm"));
    // Set through the feed object the publisher owns; WriteSettings then stores it under
    // TSW.RSSDescription.
    tsw->RSSFeed()->setDescription(QStringLiteral("Local news"));
    tsw->RSSFeed();
    // Writes what the publisher now holds back to the database, read back below.
    ASSERT_TRUE(s->WriteSettings(false));
    EXPECT_EQ(s->DatabaseSetting(QStringLiteral("TSW.BulletinListDestination"), QString()).toString(),
              QStringLiteral("zeze/index.htm"));
    EXPECT_EQ(s->DatabaseSetting(QStringLiteral("TSW.RSSDescription"), QString()).toString(),
              QStringLiteral("Local news"));
}

TEST_P(TswDatabase, StoryPageNamesItsCategoryAndPriority)
{
    // Fixes the clock for the test's lifetime.
    ScopedClock clock(QDateTime(QDate(2018, 2, 14), QTime(10, 3, 26)));
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    QFile t(QDir(tsw->TemplatePath()).filePath(QStringLiteral("storytemplate.htm")));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("<p><TSW_STORY_CATEGORY>|<TSW_STORY_PRIORITY>|<TSW_STORY_TITLE></p>");
    t.close();
    // Audio publishing defaults to on here.
    tsw->setPublishAudio(false);

    auto story = db->GetNewStory();
    ASSERT_NE(story, nullptr);
    story->setReference(55);
    story->setTitle(QStringLiteral("Quay closed"));
    // Both names are looked up in the database's trees.
    story->setCategory(dscLocal);
    story->setPriority(1);

    const QString name = tsw->GenerateIndividualStory(story, true);
    ASSERT_EQ(name, QStringLiteral("zeze/story55.htm"));
    QFile page(QDir(tsw->PreparationPath()).filePath(name));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // Expected names are read from the database itself, so the test holds for either backend's
    // wording.
    const QString expected = QStringLiteral("<p>") + db->StoryCategories()->Item(dscLocal)->Description() +
                             QLatin1Char('|') + db->StoryPriorities()->Item(1)->Description() +
                             QStringLiteral("|Quay closed</p>");
    EXPECT_EQ(QString::fromLatin1(page.readAll()), expected);
    // Guards against both descriptions being empty, which would make the comparison above trivial.
    EXPECT_FALSE(db->StoryCategories()->Item(dscLocal)->Description().isEmpty());
}

// One instance of every TswDatabase test per backend.
ZEZE_INSTANTIATE_BACKEND_TEST(TswDatabase);

} // namespace
