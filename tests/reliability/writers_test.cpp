// Several workstations writing at once, and a workstation killed mid-save.
//
// Writers are this test program started again (ZEZE_RELIABILITY_ROLE=writer or
// crashloop, with the database in ZEZE_REL_*). Sizes: 1,000 stories and 50
// bulletins per writer; ZEZE_RELIABILITY_SCALE=0.2 gives a quick 200 and 10.
#include "ReliabilitySupport.h"

#include "core/PrintQt.h"

#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <iostream>

using namespace zeze;
using namespace zeze::test;

namespace {

constexpr int kCartsPerStory = 3;
constexpr int kDestinationsPerStory = 3;
constexpr int kItemsPerBulletin = 4;

// Writer number, story number modulo 1000 padded to three digits, then position. Writer 2, story
// 1042, position 3 gives "2" + "042" + "3" = "20423".
QString cartFor(int writer, int story, int position)
{
    return QStringLiteral("%1%2%3").arg(writer).arg(story % 1000, 3, 10, QLatin1Char('0')).arg(position);
}

// The title starts with "W" so the parent's LIKE 'W%' checks find it. The apostrophe exercises
// quoting on every backend.
std::shared_ptr<cZezeStory> makeStory(cZezeDB& db, int writer, int k)
{
    auto s = db.GetNewStory();
    s->setTitle(QStringLiteral("W%1-S%2 it's").arg(writer).arg(k));
    s->setBody(QStringLiteral("<p>Writer %1 story %2 body</p>").arg(writer).arg(k));
    for (int c = 1; c <= kCartsPerStory; ++c)
        s->HDItems()->Add(cartFor(writer, k, c));
    for (int d = 1; d <= kDestinationsPerStory; ++d)
        s->AddDestinationByNumber(qint16(d));
    return s;
}

// Opens the database the parent named; exits the child on failure.
std::unique_ptr<cZezeDB> openFromEnvironment()
{
    // On a failed open, _Exit(3) ends the child at once without running destructors. The parent
    // then sees exit code 3.
    auto db = std::make_unique<cZezeDB>();
    db->setSilentMode(true);
    const qint32 rc = db->OpenZezeDatabase(qEnvironmentVariable("ZEZE_REL_LOCATION"),
                                           qEnvironmentVariable("ZEZE_REL_CONNECT"),
                                           qEnvironmentVariable("ZEZE_REL_NAME"), natEdit);
    if (rc != 0) {
        std::cerr << "child could not open the database: " << rc << std::endl;
        std::_Exit(3);
    }
    return db;
}

QMap<QString, QString> childEnvironment(const QString& role, const QString& location, const QString& connect,
                                        const QString& name)
{
    return {{QStringLiteral("ZEZE_RELIABILITY_ROLE"), role},
            {QStringLiteral("ZEZE_REL_LOCATION"), location},
            {QStringLiteral("ZEZE_REL_CONNECT"), connect},
            {QStringLiteral("ZEZE_REL_NAME"), name}};
}

} // namespace

// ---- child roles -------------------------------------------------------------

// Saves stories and bulletins and writes one line per save to ZEZE_REL_OUT:
// "S ref k", "B ref j item,item,...", or "F what" for a save reported as failed.
TEST(ReliabilityChild, Writer)
{
    // In an ordinary test run these child tests are skipped. They run only when the parent starts
    // the program with this role.
    if (ChildRole() != QStringLiteral("writer"))
        GTEST_SKIP() << "child role only";
    const int writer = qEnvironmentVariableIntValue("ZEZE_REL_WRITER");
    const int stories = qEnvironmentVariableIntValue("ZEZE_REL_STORIES");
    const int bulletins = qEnvironmentVariableIntValue("ZEZE_REL_BULLETINS");
    QFile out(qEnvironmentVariable("ZEZE_REL_OUT"));
    // Unbuffered, so each line is in the file as soon as its save returns.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    auto db = openFromEnvironment();
    std::vector<std::shared_ptr<cZezeStory>> saved;
    // Spacing between bulletins. 1000 stories and 50 bulletins give one every 20 stories, and 200
    // and 10 also give 20. The inner qMax avoids dividing by zero when no bulletins are asked for.
    const int every = qMax(1, stories / qMax(1, bulletins));
    int j = 0;
    for (int k = 1; k <= stories; ++k) {
        auto s = makeStory(*db, writer, k);
        if (db->SaveStory(s)) {
            out.write(QStringLiteral("S %1 %2\n").arg(s->Reference()).arg(k).toUtf8());
            saved.push_back(s);
        } else {
            out.write(QStringLiteral("F story %1\n").arg(k).toUtf8());
        }
        // A bulletin needs four saved stories, and j stops at the requested count.
        if (k % every == 0 && j < bulletins && saved.size() >= size_t(kItemsPerBulletin)) {
            ++j;
            auto b = db->GetNewBulletin();
            b->setTitle(QStringLiteral("W%1-B%2").arg(writer).arg(j));
            QStringList items;
            for (int i = 0; i < kItemsPerBulletin; ++i) {
                // Takes the four newest saved stories, newest first. The "B" line records them in
                // that order for the parent to compare with the stored positions.
                auto item = saved[saved.size() - 1 - size_t(i)];
                b->AppendItem(item);
                items << QString::number(item->Reference());
            }
            if (db->SaveBulletin(b))
                out.write(QStringLiteral("B %1 %2 %3\n").arg(b->Reference()).arg(j).arg(items.join(QLatin1Char(',')))
                              .toUtf8());
            else
                out.write(QStringLiteral("F bulletin %1\n").arg(j).toUtf8());
        }
    }
    db->CloseZezeDatabase();
}

// Saves stories and bulletins until killed; prints "ready" once open.
TEST(ReliabilityChild, CrashLoop)
{
    if (ChildRole() != QStringLiteral("crashloop"))
        GTEST_SKIP() << "child role only";
    auto db = openFromEnvironment();
    // The parent waits for "ready" before starting its timer, so each kill lands during saves and
    // not during the open.
    std::cout << "ready" << std::endl;
    std::vector<std::shared_ptr<cZezeStory>> saved;
    for (int k = 1;; ++k) {
        // Writer number 9 gives titles "W9-S...", which the parent counts.
        auto s = makeStory(*db, 9, k);
        if (db->SaveStory(s))
            saved.push_back(s);
        // Re-save an older story with its lists changed the other way round.
        if (saved.size() > 2 && k % 3 == 0) {
            auto old = saved[saved.size() - 2];
            old->HDItems()->Clear();
            for (int c = kCartsPerStory; c >= 1; --c)
                old->HDItems()->Add(cartFor(8, k, c));
            db->SaveStory(old);
        }
        if (saved.size() >= size_t(kItemsPerBulletin) && k % 2 == 0) {
            auto b = db->GetNewBulletin();
            b->setTitle(QStringLiteral("Crash %1").arg(k));
            for (int i = 0; i < kItemsPerBulletin; ++i)
                b->AppendItem(saved[saved.size() - 1 - size_t(i)]);
            db->SaveBulletin(b);
        }
        // Holds at most 50 stories, dropping the oldest.
        if (saved.size() > 50)
            saved.erase(saved.begin());
    }
}

// ---- tests ---------------------------------------------------------------------

namespace {

class Writers : public OpenDbTest {
protected:
    // Every story has all of its cart and destination rows, every bulletin all its items.
    void expectNoPartialItems()
    {
        // Every story titled "W..." must have exactly kCartsPerStory cart rows, bound through the
        // "?" parameter.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Stories] S WHERE S.[Title] LIKE 'W%' AND "
                                       "(SELECT COUNT(*) FROM [StoriesAudio] A WHERE A.[StoryReference]=S.[Reference])<>?"),
                        {kCartsPerStory}),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Stories] S WHERE S.[Title] LIKE 'W%' AND "
                                       "(SELECT COUNT(*) FROM [StoryDestinations] D WHERE "
                                       "D.[StoryReference]=S.[Reference])<>?"),
                        {kDestinationsPerStory}),
                  0);
        // This check covers all bulletins, including the crash loop's "Crash ..." ones, not only
        // those titled "W...".
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Bulletins] B WHERE "
                                       "(SELECT COUNT(*) FROM [BulletinItems] I WHERE I.[BulletinReference]=B.[Reference])<>?"),
                        {kItemsPerBulletin}),
                  0);
        // No list row belongs to a story or bulletin that is not there.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [StoriesAudio] A WHERE NOT EXISTS (SELECT 1 FROM [Stories] "
                                       "S WHERE S.[Reference]=A.[StoryReference])")),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [BulletinItems] I WHERE NOT EXISTS (SELECT 1 FROM "
                                       "[Bulletins] B WHERE B.[Reference]=I.[BulletinReference])")),
                  0);
    }
};

TEST_P(Writers, FourWritersAtOnceLoseNothing)
{
    const int writers = 4;
    const int stories = Scaled(1000);
    const int bulletins = Scaled(50);
    QTemporaryDir outDir;
    ASSERT_TRUE(outDir.isValid());
    std::vector<std::unique_ptr<QProcess>> children;
    QElapsedTimer timer;
    timer.start();
    for (int w = 1; w <= writers; ++w) {
        auto env = childEnvironment(QStringLiteral("writer"), DBLocation(), DBConnect(), DBName());
        env.insert(QStringLiteral("ZEZE_REL_WRITER"), QString::number(w));
        env.insert(QStringLiteral("ZEZE_REL_STORIES"), QString::number(stories));
        env.insert(QStringLiteral("ZEZE_REL_BULLETINS"), QString::number(bulletins));
        env.insert(QStringLiteral("ZEZE_REL_OUT"), outDir.filePath(QString::number(w)));
        children.push_back(StartChild(QStringLiteral("ReliabilityChild.Writer"), env));
    }
    for (auto& c : children) {
        // The timeout grows with the story count. 1000 stories give 1000*300 + 120000 = 420000 ms,
        // and 200 give 180000 ms.
        const bool finished = c->waitForFinished(stories * 300 + 120000);
        // The child is killed before the assertion returns, so a hung writer is not left running.
        if (!finished)
            c->kill();
        ASSERT_TRUE(finished) << "writer did not finish in time";
        // On failure, the child's output becomes the message.
        EXPECT_EQ(c->exitCode(), 0) << c->readAll().toStdString();
    }
    const qint64 ms = timer.elapsed();

    // What each writer says it saved is there, intact, with its history.
    QSet<qint32> storyRefs, bulletinRefs;
    int storyLines = 0, bulletinLines = 0, failures = 0;
    for (int w = 1; w <= writers; ++w) {
        QFile f(outDir.filePath(QString::number(w)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const QStringList p = line.split(QLatin1Char(' '));
            // A failed save is reported but does not stop the checks of the other lines.
            if (p[0] == QLatin1String("F")) {
                ++failures;
                ADD_FAILURE() << "writer " << w << " reported a failed save: " << line.toStdString();
                continue;
            }
            const qint32 ref = p[1].toInt();
            if (p[0] == QLatin1String("S")) {
                ++storyLines;
                // storyRefs spans all writers, so this also catches two writers being given the
                // same reference.
                EXPECT_FALSE(storyRefs.contains(ref)) << "reference given twice: " << ref;
                storyRefs.insert(ref);
                const int k = p[2].toInt();
                Recordset rs;
                ASSERT_TRUE(rs.Open(QStringLiteral("SELECT [Title] FROM [Stories] WHERE [Reference]=?"), conn(),
                                    Recordset::adLockReadOnly, {ref}));
                ASSERT_FALSE(rs.IsEOF()) << "story " << ref << " of writer " << w << " is missing";
                EXPECT_EQ(rs.Fields(0).Text(), QStringLiteral("W%1-S%2 it's").arg(w).arg(k));
                rs.Close();
                QStringList carts;
                Recordset ra;
                ASSERT_TRUE(ra.Open(QStringLiteral("SELECT [HDReference] FROM [StoriesAudio] WHERE [StoryReference]=? "
                                                   "ORDER BY [Position]"),
                                    conn(), Recordset::adLockReadOnly, {ref}));
                for (; !ra.IsEOF(); ra.MoveNext())
                    carts << ra.Fields(0).Text();
                // Rows are read in [Position] order, so the carts must come back in exactly their
                // saved order.
                EXPECT_EQ(carts, (QStringList{cartFor(w, k, 1), cartFor(w, k, 2), cartFor(w, k, 3)}));
                // Exactly one EditHistory row of this item type must exist per saved story.
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemType]=41 AND "
                                               "[ItemReference]=?"),
                                {ref}),
                          1);
            } else {
                ++bulletinLines;
                EXPECT_FALSE(bulletinRefs.contains(ref));
                bulletinRefs.insert(ref);
                QStringList items;
                Recordset rb;
                ASSERT_TRUE(rb.Open(QStringLiteral("SELECT [ItemReference] FROM [BulletinItems] WHERE "
                                                   "[BulletinReference]=? ORDER BY [Position]"),
                                    conn(), Recordset::adLockReadOnly, {ref}));
                for (; !rb.IsEOF(); rb.MoveNext())
                    items << rb.Fields(0).Text();
                // p[3] is the child's comma-joined list of references, newest story first.
                EXPECT_EQ(items.join(QLatin1Char(',')), p[3]);
                // The title is rebuilt from the writer and the bulletin number in p[2].
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Bulletins] WHERE [Reference]=? AND [Title]=?"),
                                {ref, QStringLiteral("W%1-B%2").arg(w).arg(p[2])}),
                          1);
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemType]=43 AND "
                                               "[ItemReference]=?"),
                                {ref}),
                          1);
            }
        }
    }
    // Every planned save left a line, for example 4 * 1000 = 4000 story lines.
    EXPECT_EQ(storyLines, writers * stories);
    EXPECT_EQ(bulletinLines, writers * bulletins);
    EXPECT_EQ(failures, 0);
    // The database must hold no "W..." story beyond those the writers reported.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Title] LIKE 'W%'")), storyLines);
    expectNoPartialItems();
    std::cout << "[ figures ] " << (backend() == Backend::SQLite ? "SQLite" : "PostgreSQL") << ": " << writers
              << " writers, saves attempted " << writers * (stories + bulletins) << ", stories found "
              << storyRefs.size() << ", bulletins found " << bulletinRefs.size() << ", failures " << failures
              << ", " << ms << " ms" << std::endl;
}

TEST_P(Writers, KilledWriterLeavesNoPartialItem)
{
    const int kills = 20;
    // A fixed seed makes the sleep lengths the same from run to run.
    QRandomGenerator rng(20240611u);
    for (int i = 0; i < kills; ++i) {
        auto c = StartChild(QStringLiteral("ReliabilityChild.CrashLoop"),
                            childEnvironment(QStringLiteral("crashloop"), DBLocation(), DBConnect(), DBName()));
        // Wait until it has the database open, then let it save for a random while.
        QElapsedTimer t;
        t.start();
        QByteArray seen;
        // Reads output until "ready" arrives, 30 s pass or the child exits.
        while (!seen.contains("ready") && t.elapsed() < 30000 && c->state() != QProcess::NotRunning) {
            c->waitForReadyRead(200);
            seen += c->readAll();
        }
        ASSERT_TRUE(seen.contains("ready")) << seen.toStdString();
        // Sleeps between 50 and 749 ms, because bounded(700) yields 0 to 699.
        QThread::msleep(50 + rng.bounded(700));
        // SIGKILL cannot be caught, so the child gets no chance to finish or roll back a save.
        ASSERT_EQ(::kill(pid_t(c->processId()), SIGKILL), 0);
        ASSERT_TRUE(c->waitForFinished(10000));
        EXPECT_EQ(c->exitStatus(), QProcess::CrashExit);
    }
    // Title prefix "W9-" marks the killed writer's stories.
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Title] LIKE 'W9-%'")), 0);
    // On SQLite, integrity_check returns the single row "ok" when the file has no damage.
    if (backend() == Backend::SQLite) {
        auto check = OpenConnection();
        Recordset rs;
        ASSERT_TRUE(rs.Open(QStringLiteral("PRAGMA integrity_check"), *check));
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.Fields(0).Text(), QStringLiteral("ok"));
    }
    expectNoPartialItems();
    // The database still takes saves.
    auto s = makeStory(*db, 7, 1);
    EXPECT_TRUE(db->SaveStory(s));
    std::cout << "[ figures ] " << (backend() == Backend::SQLite ? "SQLite" : "PostgreSQL") << ": " << kills
              << " kills survived, stories " << count(QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Title] LIKE 'W9-%'"))
              << ", bulletins " << count(QStringLiteral("SELECT COUNT(*) FROM [Bulletins]")) << std::endl;
}

} // namespace

ZEZE_INSTANTIATE_BACKEND_TEST(Writers);
