// A host application built outside the tree against the installed packages:
// opens an embedded news database, saves a story and reads it back.
//   zeze-host DIR
#include <zeze/components/playout/cFolderCartStore.h>
#include <zeze/core/Log.h>
#include <zeze/db/cZezeDB.h>
#include <zeze/model/cZezeStory.h>
#include <zeze/publish/cZezeTSW.h>

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <memory>

using namespace zeze;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zeze-host DIR\n");
        return 2;
    }
    const QString dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(dir);
    // Registration is explicit: nothing is set up by loading the libraries.
    cZezeTSW::RegisterWithDatabase();

    // A Latin-1 accent and a character beyond the BMP: the text must come back unchanged.
    const QString title = QStringLiteral("Host test: Café flood warning \U0001F30A");
    qint32 reference = 0;
    {
        cZezeDB db;
        db.setPlayoutSysAudio(std::make_shared<cFolderCartStore>(QDir(dir).filePath(QStringLiteral("Carts"))));
        if (const qint32 rc = db.OpenZezeDatabase(dir, QStringLiteral("Provider=SQLite;Data Source=") + dir,
                                                  QStringLiteral("News"), natTool)) {
            std::fprintf(stderr, "open failed (%d): %s\n", rc, qPrintable(LastProblem().Text()));
            return 1;
        }
        auto story = db.GetNewStory();
        story->setTitle(title);
        story->setBody(QStringLiteral("<p>Rivers are rising across the region.</p>"));
        if (!db.SaveStory(story) || story->Reference() <= 0) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(LastProblem().Text()));
            return 1;
        }
        reference = story->Reference();
        db.CloseZezeDatabase();
    }
    // A second connection reads what the first one committed.
    cZezeDB db;
    db.setPlayoutSysAudio(std::make_shared<cFolderCartStore>(QDir(dir).filePath(QStringLiteral("Carts"))));
    if (db.OpenZezeDatabase(dir, QStringLiteral("Provider=SQLite;Data Source=") + dir, QStringLiteral("News"),
                            natTool) != 0) {
        std::fprintf(stderr, "reopen failed: %s\n", qPrintable(LastProblem().Text()));
        return 1;
    }
    const auto back = db.GetStory(reference);
    if (!back || back->Title() != title ||
        back->Body() != QStringLiteral("<p>Rivers are rising across the region.</p>")) {
        std::fprintf(stderr, "read back wrong: %s / %s\n", back ? qPrintable(back->Title()) : "(no story)",
                     back ? qPrintable(back->Body()) : "");
        return 1;
    }
    std::printf("story %d: %s\n", reference, back->Title().toUtf8().constData());
    return 0;
}
