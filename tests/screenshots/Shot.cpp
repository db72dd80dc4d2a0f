/*
 * Supports the screenshot programs. Run builds the Qt application and checks for the output folder
 * and newsroom arguments. It installs a UI that never asks questions, opens the newsroom's SQLite
 * database with a folder-backed cart store, and then hands a Shots object to the caller's body.
 * Save resizes, shows and settles a widget, grabs it to a PNG in the output folder and prints the
 * path. A failed write clears m_ok, so Run reports failure even when body ignored Save's result.
 */
#include "Shot.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>
#include <cstdio>

#include "components/playout/cFolderCartStore.h"
#include "core/UiServices.h"
#include "db/cZezeDB.h"
#include "model/ZezeTypes.h"
#include "publish/cZezeTSW.h"

namespace zeze::shots {

Shots::Shots() = default;
Shots::~Shots() = default;

// Pumps the event loop in slices of at most 20 ms until ms has passed, so the total can overrun ms
// by about one slice; ms of zero or less returns at once.
void Shots::Settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A width or height of zero or less keeps the widget's current size. Showing and raising come
// before Settle so that layout and paint events have run before grab renders the widget.
bool Shots::Save(QWidget& widget, const QString& name, int width, int height)
{
    if (width > 0 && height > 0)
        widget.resize(width, height);
    widget.show();
    widget.raise();
    Settle();
    // The output folder plus name and .png: name uBulletin with OUTDIR /tmp/out gives
    // /tmp/out/uBulletin.png.
    const QString file = QDir(m_out).filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
        m_ok = false;
        return false;
    }
    // Only written paths go to stdout, one a line; errors go to stderr.
    std::printf("%s\n", qPrintable(file));
    return true;
}

int Run(int argc, char** argv, const std::function<bool(Shots&)>& body)
{
    // The application exists before anything else, because the widgets and database work below
    // need it.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zezeshots"));
    // Exit code 2 means wrong usage, 1 a failed open or failed shots, 0 success.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTDIR NEWSROOM\n", argv[0]);
        return 2;
    }
    // Shots never wait on a question: anything asked takes its default.
    zeze::HeadlessUi headless;
    zeze::SetUi(&headless);
    Shots s;
    s.m_out = QString::fromLocal8Bit(argv[1]);
    s.m_newsroom = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    // `zezetool demo DIR` keeps the newsroom itself (database, Carts, ...) in DIR/newsroom.
    if (QFileInfo(QDir(s.m_newsroom).filePath(QStringLiteral("newsroom/News.zezedb"))).isFile())
        s.m_newsroom = QDir(s.m_newsroom).filePath(QStringLiteral("newsroom"));
    // mkpath also makes missing parent folders.
    QDir().mkpath(s.m_out);
    cZezeTSW::RegisterWithDatabase();
    s.m_db = std::make_unique<cZezeDB>();
    s.m_carts = std::make_shared<cFolderCartStore>(QDir(s.m_newsroom).filePath(QStringLiteral("Carts")));
    // The cart store is given to the database before the open call, and s holds its shared pointer
    // for the whole run.
    s.m_db->setPlayoutSysAudio(s.m_carts);
    // Any non-zero result counts as failure and is printed with the folder.
    const qint32 rc = s.m_db->OpenZezeDatabase(
        s.m_newsroom, QStringLiteral("Provider=SQLite;Data Source=") + s.m_newsroom, QStringLiteral("News"), natTool);
    if (rc != 0) {
        std::fprintf(stderr, "could not open the demo newsroom in %s (%d)\n", qPrintable(s.m_newsroom), int(rc));
        return 1;
    }
    // body runs first and m_ok is read afterwards, so a failed Save anywhere inside body turns the
    // result false.
    const bool ok = body(s) && s.m_ok;
    // headless is a local, so it is uninstalled before it goes out of scope.
    zeze::SetUi(nullptr);
    return ok ? 0 : 1;
}

} // namespace zeze::shots
