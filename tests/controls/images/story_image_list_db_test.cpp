// A story's pictures as the strip shows them, changed from the strip's events
// and seen by a second workstation, on both backends.
#include "controls/images/StoryImageList.h"

#include "support/db/ZezeDbTest.h"

#include "core/PrintQt.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeStory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace zeze;
using namespace zeze::test;

namespace {

class StoryImageListTest : public OpenZezeDbTest {
protected:
    StoryImageListTest() : OpenZezeDbTest(true) {}

    void SetUp() override
    {
        OpenZezeDbTest::SetUp();
        // When the base fixture skipped this backend or failed, no story is made. gtest does not
        // run the test body after a skip or a fatal failure in SetUp.
        if (IsSkipped() || HasFatalFailure())
            return;
        story = db->GetNewStory();
        story->setTitle(QStringLiteral("Flood pictures"));
        story->setBody(QStringLiteral("The river rose overnight."));
        ASSERT_TRUE(db->SaveStory(story));
    }

    // Writes the bytes to m_home/drop/<name> and returns that path. It uses EXPECT rather than
    // ASSERT because gtest's ASSERT macros can only be used in functions returning void. The
    // default bytes are the ones the copy check compares against.
    QString source(const QString& name, const QByteArray& bytes = "picture bytes")
    {
        QDir dir(m_home.path());
        dir.mkpath(QStringLiteral("drop"));
        const QString path = dir.filePath(QStringLiteral("drop/") + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
        return path;
    }

    // The names behind the strip's paths ("<story>-<name>" in the story files folder).
    static QStringList names(const QStringList& paths)
    {
        QStringList out;
        for (const QString& p : paths)
            out << QFileInfo(p).fileName().section(QLatin1Char('-'), 1);
        return out;
    }

    // A second workstation on the same database and folders.
    std::unique_ptr<cZezeDB> otherWorkstation()
    {
        // The second connection opens the same location, connection and name as the fixture's db,
        // so both see the same stories and story files. The test treats a return of 0 as a
        // successful open.
        auto other = std::make_unique<cZezeDB>();
        other->setSilentMode(true);
        EXPECT_EQ(other->OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit), 0);
        return other;
    }

    std::shared_ptr<cZezeStory> story;
};

TEST_P(StoryImageListTest, DroppedFilesAreAttachedInOrderWithinTheLimit)
{
    // With a limit of 3 the seven inputs go as follows: river bank.jpg (1), the quoted name (2),
    // chart.png refused by type, notes.doc refused by type, the missing path refused, map.GIF (3,
    // so the extension check ignores case), fourth.bmp refused by the limit. That gives 3 added
    // and 4 refusals, in input order.
    db->Settings()->setMaxImages(3);
    StoryImageList images(*db, story);
    // Quotes, an apostrophe and non-ASCII letters must survive the copy into the story files
    // folder unchanged.
    const QString quoted = QString::fromUtf8("Bürgermeister \"Ö'Neil\" 東京.jpg");
    QStringList refused;
    const qint32 added =
        images.AddFiles({source(QStringLiteral("river bank.jpg")), source(quoted), source(QStringLiteral("chart.png")),
                         source(QStringLiteral("notes.doc")), QStringLiteral("/no/such/file.jpg"),
                         source(QStringLiteral("map.GIF")), source(QStringLiteral("fourth.bmp"))},
                        &refused);
    EXPECT_EQ(added, 3);
    EXPECT_EQ(names(images.ImageFiles()),
              QStringList({QStringLiteral("river bank.jpg"), quoted, QStringLiteral("map.GIF")}));
    ASSERT_EQ(refused.size(), 4) << refused.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("chart.png: only .jpg, .gif and .bmp")));
    EXPECT_TRUE(refused[1].startsWith(QStringLiteral("notes.doc: only")));
    EXPECT_TRUE(refused[2].contains(QStringLiteral("no such file")));
    EXPECT_TRUE(refused[3].contains(QStringLiteral("most pictures allowed (3)")));
    // The copies are where the strip reads them, byte for byte.
    for (const QString& path : images.ImageFiles()) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(f.readAll(), QByteArray("picture bytes"));
    }
    // The same name twice is refused rather than silently keeping the old picture.
    db->Settings()->setMaxImages(0);
    refused.clear();
    EXPECT_EQ(images.AddFiles({source(QStringLiteral("river bank.jpg"), "another picture")}, &refused), 0);
    EXPECT_TRUE(refused.value(0).contains(QStringLiteral("already has a picture of that name")));

    // A story never saved cannot take pictures; the refusal says it must be saved first.
    auto unsaved = db->GetNewStory();
    StoryImageList none(*db, unsaved);
    refused.clear();
    EXPECT_EQ(none.AddFiles({source(QStringLiteral("a.jpg"))}, &refused), 0);
    EXPECT_TRUE(refused.value(0).contains(QStringLiteral("must be saved")));
}

TEST_P(StoryImageListTest, MovesAndRemovalsReachTheOtherWorkstation)
{
    db->Settings()->setMaxImages(0);
    StoryImageList images(*db, story);
    // A document between the pictures: moving steps over it.
    ASSERT_TRUE(db->AddAttachmentToStory(story, source(QStringLiteral("a.jpg"))));
    ASSERT_TRUE(db->AddAttachmentToStory(story, source(QStringLiteral("script.doc"))));
    ASSERT_EQ(images.AddFiles({source(QStringLiteral("b's.gif")), source(QStringLiteral("c d.bmp"))}), 2);
    const QStringList paths = images.ImageFiles();
    ASSERT_EQ(names(paths),
              QStringList({QStringLiteral("a.jpg"), QStringLiteral("b's.gif"), QStringLiteral("c d.bmp")}));

    auto other = otherWorkstation();
    // The other workstation reads the story by its reference and must list the very same file
    // paths, because the folders are shared.
    auto theirs = other->GetStory(story->Reference());
    ASSERT_TRUE(theirs);
    StoryImageList theirImages(*other, theirs);
    EXPECT_EQ(theirImages.ImageFiles(), paths);

    // paths[1] is b's.gif. Moving it up swaps it with a.jpg, stepping over script.doc.
    ASSERT_TRUE(images.MoveUp(paths[1])); // b's.gif passes the document and a.jpg
    EXPECT_EQ(names(images.ImageFiles()),
              QStringList({QStringLiteral("b's.gif"), QStringLiteral("a.jpg"), QStringLiteral("c d.bmp")}));
    // Moves past either end, and moves of a path that is not one of this story's pictures, return
    // false and change nothing.
    EXPECT_FALSE(images.MoveUp(images.ImageFiles().first())) << "already first";
    EXPECT_FALSE(images.MoveDown(images.ImageFiles().last())) << "already last";
    EXPECT_FALSE(images.MoveUp(QStringLiteral("/elsewhere/a.jpg"))) << "not one of the story's pictures";

    // The second list is refreshed with Reload before it is compared with the order the first
    // workstation wrote.
    ASSERT_TRUE(theirImages.Reload());
    EXPECT_EQ(theirImages.ImageFiles(), images.ImageFiles());
    ASSERT_TRUE(theirImages.MoveDown(theirImages.ImageFiles()[1])); // a.jpg below c d.bmp
    ASSERT_TRUE(theirImages.Remove(theirImages.ImageFiles()[0]));   // b's.gif
    // paths[1] is b's.gif's copy, so Remove deletes the file from disk as well as the attachment.
    EXPECT_FALSE(QFileInfo::exists(paths[1])) << "the removed picture's file is gone";

    ASSERT_TRUE(images.Reload());
    EXPECT_EQ(names(images.ImageFiles()), QStringList({QStringLiteral("c d.bmp"), QStringLiteral("a.jpg")}));
    // Three attachments remain: c d.bmp, a.jpg and script.doc.
    EXPECT_EQ(db->GetStory(story->Reference())->NumberAttachments(), 3) << "the document stays";
    // A picture the other workstation removed meanwhile is not moved.
    ASSERT_TRUE(theirImages.Remove(theirImages.ImageFiles()[1]));
    EXPECT_FALSE(images.MoveUp(images.ImageFiles()[1]));
}

ZEZE_INSTANTIATE_BACKEND_TEST(StoryImageListTest);

// The cases show the "<number>-" prefix being dropped only for files in a StoryFiles folder, with
// the folder name in any case, and only up to the first dash. Names outside that folder are kept
// whole, and so is a bare "12-" that has nothing after the dash.
TEST(StoryImageListNames, TilesShowTheNameAPersonGaveThePicture)
{
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/news/StoryFiles/12-Flood 1.jpg", "Flood 1.jpg"},
        {"/news/storyfiles/7-3-2 vote.gif", "3-2 vote.gif"},
        {"/news/StoryFiles/photo.jpg", "photo.jpg"},
        {"/home/me/Pictures/12-Flood.jpg", "12-Flood.jpg"},
        {"/news/StoryFiles/12-", "12-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoryImageList::DisplayName(QString::fromUtf8(c.path)), QString::fromUtf8(c.shown)) << c.path;
}

} // namespace
