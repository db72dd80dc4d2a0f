// zeze-edit: the desktop newsroom editor.
//   zeze-edit [--db DIR] [--server TEXT --name NAME] [--user LOGIN] [--debug N]
// Without --db or --server it opens the user's own newsroom
// (<AppDataLocation>/newsroom), making it on first start.
#include "MainWindow.h"
#include "ScriptHook.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>

#include <cstdio>

using namespace zezeedit;

int main(int argc, char** argv)
{
    // Taken before QApplication, which consumes X11's own "-name" (and "--name") for itself.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zeze"));
    QApplication::setApplicationName(QStringLiteral("zeze-edit"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zeze Edit"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Zeze desktop newsroom editor."));
    parser.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("The embedded database in DIR (with --server: the working folder)."),
                                QStringLiteral("DIR"));
    const QCommandLineOption server(
        QStringLiteral("server"), QStringLiteral("A PostgreSQL server: a host, a socket folder or a connection text."),
        QStringLiteral("TEXT"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("The database on the server."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("The current user (default: your login)."),
                                  QStringLiteral("LOGIN"));
    parser.addOptions({db, server, name, user});
    parser.process(arguments);
    if (parser.isSet(server) && parser.value(name).trimmed().isEmpty()) {
        std::fprintf(stderr, "zeze-edit: --server needs --name NAME (the database on the server)\n");
        return 2;
    }

    MainWindow window;
    window.show();

    DatabaseChoice choice;
    QString password;
    QString login = parser.value(user);
    const bool fromCommandLine = parser.isSet(db) || parser.isSet(server);
    if (fromCommandLine) {
        choice.folder = parser.isSet(db) ? QDir::cleanPath(QDir::current().absoluteFilePath(parser.value(db)))
                                         : DatabaseChoice::DefaultFolder();
        choice.server = parser.value(server).trimmed();
        choice.name = parser.value(name).trimmed();
        password = choice.TakePassword();
    } else {
        choice.folder = DatabaseChoice::DefaultFolder();
    }
    // Opened once the window is on screen, so questions have a parent to sit on.
    QTimer::singleShot(0, &window, [&window, choice, login, password] {
        if (window.OpenDatabase(choice, login, password))
            window.OfferDrafts();
    });
    ScriptHook::InstallFromEnvironment(&window);
    return app.exec();
}
