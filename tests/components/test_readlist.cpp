// The read list of a user kept in files: the user file plus the append-only log of marks.
#include "components/directory/clsUserDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

using namespace zeze;

namespace {

struct Users {
    QTemporaryDir dir;
    clsUserDirectory directory{dir.filePath(QStringLiteral("Users"))};

    std::shared_ptr<clsCurrentUser> Login(const QString& name = QStringLiteral("reporter"))
    {
        return directory.Login(name);
    }
};

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

std::vector<qint32> StoredList(const QString& userFile)
{
    std::vector<qint32> out;
    const QJsonObject root = QJsonDocument::fromJson(ReadFile(userFile)).object();
    for (const auto& v : root.value(QStringLiteral("ReadStories")).toArray())
        out.push_back(v.toInt());
    return out;
}

} // namespace

TEST(ReadList, MarksSurviveAReloadWithoutRewritingTheUserFile)
{
    Users users;
    auto user = users.Login();
    user->setAudioDefaultCategory(104); // the user file exists now
    const QByteArray before = ReadFile(user->UserFile());
    ASSERT_FALSE(before.isEmpty());

    for (qint32 ref = 1; ref <= 50; ++ref)
        user->AddReadStory(ref);
    user->setStoryRead(7, false);
    user->setStoryRead(9, false);
    user->setStoryRead(9, true); // read again after unread
    user->AddReadStory(8);       // already read: nothing to record
    EXPECT_EQ(ReadFile(user->UserFile()), before);

    auto back = users.Login();
    EXPECT_EQ(back->NumberReadStories(), 49);
    EXPECT_FALSE(back->IsStoryRead(7));
    EXPECT_TRUE(back->IsStoryRead(9));
    EXPECT_TRUE(back->IsStoryRead(50));
    EXPECT_EQ(back->AudioDefaultCategory(), 104);

    // Reloading sees marks another object made since.
    back->setStoryRead(50, false);
    EXPECT_TRUE(user->ReloadPreferences());
    EXPECT_FALSE(user->IsStoryRead(50));

    // A user who never changed a preference keeps marks in the log alone.
    auto fresh = users.Login(QStringLiteral("new.user"));
    fresh->AddReadStory(3);
    EXPECT_FALSE(QFile::exists(fresh->UserFile()));
    EXPECT_TRUE(users.Login(QStringLiteral("new.user"))->IsStoryRead(3));
}

TEST(ReadList, ASaveFoldsTheLogIntoTheUserFileInOrder)
{
    Users users;
    auto user = users.Login();
    for (const qint32 ref : {5, 3, 9, 4})
        user->AddReadStory(ref);
    user->setStoryRead(9, false);
    user->setStoryRead(9, true);
    EXPECT_GT(QFileInfo(user->ReadLogFile()).size(), 10);

    // Another object of the same user saves preferences: it did not see these
    // marks, yet they are kept, in the order they were made.
    auto other = users.Login();
    other->AddReadStory(6);
    user->setListFont(QStringLiteral("Arial,10"));
    EXPECT_EQ(StoredList(user->UserFile()), (std::vector<qint32>{5, 3, 4, 9, 6}));
    EXPECT_LT(QFileInfo(user->ReadLogFile()).size(), 10); // just the generation line

    user->AddReadStory(1);
    auto back = users.Login();
    EXPECT_EQ(back->NumberReadStories(), 6);
    for (const qint32 ref : {1, 3, 4, 5, 6, 9})
        EXPECT_TRUE(back->IsStoryRead(ref)) << ref;
    EXPECT_EQ(back->ListFont(), QStringLiteral("Arial,10"));
}

TEST(ReadList, TwoObjectsMarkingAtOnceLoseNothing)
{
    Users users;
    auto first = users.Login();
    auto second = users.Login();
    constexpr qint32 perObject = 3000;
    // The second also saves preferences now and then, emptying the log under the first.
    std::thread a([&] {
        for (qint32 ref = 1; ref <= perObject; ++ref)
            first->AddReadStory(ref);
    });
    std::thread b([&] {
        for (qint32 ref = perObject + 1; ref <= 2 * perObject; ++ref) {
            second->AddReadStory(ref);
            if (ref % 500 == 0)
                second->setUnreadPeriod(ref);
        }
    });
    a.join();
    b.join();

    auto back = users.Login();
    EXPECT_EQ(back->NumberReadStories(), 2 * perObject);
    qint32 missing = 0;
    for (qint32 ref = 1; ref <= 2 * perObject; ++ref)
        missing += back->IsStoryRead(ref) ? 0 : 1;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(back->UnreadPeriod(), 2 * perObject);
}

TEST(ReadList, TheCapKeepsTheNewestAcrossCompactions)
{
    Users users;
    auto user = users.Login();
    constexpr qint32 cap = clsCurrentUser::kMaxReadStories;
    for (qint32 ref = 1; ref <= cap + 5; ++ref)
        user->AddReadStory(ref);
    // The log was folded into the user file on the way (it never grows past a bound).
    EXPECT_LT(QFileInfo(user->ReadLogFile()).size(), qint64(cap) * 9);

    for (const auto& u : {user, users.Login()}) {
        EXPECT_EQ(u->NumberReadStories(), cap);
        EXPECT_FALSE(u->IsStoryRead(5));
        EXPECT_TRUE(u->IsStoryRead(6));
        EXPECT_TRUE(u->IsStoryRead(cap + 5));
    }
    user->setSortCategories(false);
    const std::vector<qint32> stored = StoredList(user->UserFile());
    ASSERT_EQ(stored.size(), size_t(cap));
    EXPECT_EQ(stored.front(), 6);
    EXPECT_EQ(stored.back(), cap + 5);
}

TEST(ReadList, DamagedLogLinesAndStaleLogsAreSkipped)
{
    struct Case {
        const char* name;
        QByteArray json; // the user file as an older version or a crash left it
        QByteArray log;
        std::vector<qint32> read;
        std::vector<qint32> unread;
    } cases[] = {
        {"garbage lines",
         R"({"LoginName":"reporter","ReadStories":[7,8]})",
         QByteArray("+10\ngarbage\n-7\n+1x\n") + QByteArray(3, '\0') + "\n99999999999\n+12+13\n 14 \n+15",
         {8, 10, 13, 14},
         {7, 12, 15}},
        {"log of the file's generation", R"({"ReadStories":[1,2],"ReadLogGeneration":2})", "#2\n-1\n+3\n", {2, 3}, {1}},
        // Written after the file was saved but before the log was emptied: its marks are in the file.
        {"stale log", R"({"ReadStories":[1,2],"ReadLogGeneration":2})", "#1\n-1\n+3\n", {1, 2}, {3}},
        {"log without a file", "", "+4\n", {4}, {}},
    };
    for (const Case& c : cases) {
        Users users;
        const QString file = users.directory.UserFile(QStringLiteral("reporter"));
        ASSERT_TRUE(QDir().mkpath(users.directory.UsersFolder()));
        if (!c.json.isEmpty())
            WriteFile(file, c.json);
        WriteFile(file + QStringLiteral(".read"), c.log);
        auto user = users.Login();
        ASSERT_TRUE(user) << c.name;
        EXPECT_EQ(user->ReadLogFile(), file + QStringLiteral(".read"));
        for (const qint32 ref : c.read)
            EXPECT_TRUE(user->IsStoryRead(ref)) << c.name << " " << ref;
        for (const qint32 ref : c.unread)
            EXPECT_FALSE(user->IsStoryRead(ref)) << c.name << " " << ref;
        EXPECT_EQ(user->NumberReadStories(), qint32(c.read.size())) << c.name;

        // Marks appended after the damage still count, and a save keeps the same list.
        user->AddReadStory(500);
        user->setDisplayPreview(true);
        auto back = users.Login();
        EXPECT_TRUE(back->IsStoryRead(500)) << c.name;
        EXPECT_EQ(back->NumberReadStories(), qint32(c.read.size()) + 1) << c.name;
    }
}
