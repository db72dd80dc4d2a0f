// zezetool: the news database from the command line (administration, scripts,
// publishing, export) and the sample newsroom.
#include "Commands.h"
#include "HelpFormats.h"
#include "Tool.h"
#include "ZezetoolVersion.h"
#include "core/Clock.h"

#include "core/UiServices.h"

#include <QCoreApplication>
#include <QSet>

#include <cstdio>

using namespace zezetool;

namespace {

// Builds the command table from the Add*Commands calls and gathers every option that takes a
// value. It renames a "--name" that follows the "category" word, so that the global --name still
// means the server database. It then parses the line into a Tool and serves --man-page,
// --bash-completion, --version and the help texts. It picks the command whose path is the longest
// prefix of the positional words, checks its options and word count, and runs it with the terminal
// UI installed for the library.
const char* kUsage = "usage: zezetool [global options] COMMAND [arguments] [options]\n"
                     "       zezetool [COMMAND] --help | --version\n"
                     "\n"
                     "Global options (anywhere on the line):\n";

// One option a line, its text in column 21; continuation lines indented.
const char* kGlobalOptions = "  --db DIR          the embedded database folder (created on first use;\n"
                             "                    default $ZEZE_DB, else ./newsroom). With --server it is\n"
                             "                    the working folder (logs, attachments, users, carts).\n"
                             "  --server TEXT     a PostgreSQL server: a connection text\n"
                             "                    (Provider=PostgreSQL;Host=...;Port=...;User ID=...) or a host\n"
                             "  --name NAME       the database on that server (before the command word)\n"
                             "  --carts DIR       the cart store (default: the Carts folder of --db)\n"
                             "  --user LOGIN      the current user (default: your login name)\n"
                             "  --json            print one JSON document on standard output\n"
                             "  --debug N         diagnostic log level (0 off, 5, 10 everything)\n"
                             "  --yes / --no      the answer to the library's questions (otherwise asked on\n"
                             "                    a terminal, or the default taken)\n";

const char* kCommandsHeading = "\n"
                               "Exit status: 0 success, 1 failure (reason on standard error), 2 usage error.\n"
                               "\n"
                               "Commands:\n";

QString commandLine(const Command& c)
{
    // For example, path {"story", "show"} with synopsis "REF" gives "zezetool story show REF"; the
    // "zezetool " prefix is nine characters long, which printOverview relies on.
    QString s = QStringLiteral("zezetool ") + c.path.join(QLatin1Char(' '));
    if (!c.synopsis.isEmpty())
        s += QLatin1Char(' ') + c.synopsis;
    return s;
}

// With no group it prints the whole help: usage, global options, exit statuses and every command.
// With a group it prints only the commands whose first path word is that group, with no heading.
void printOverview(const QList<Command>& commands, const QString& group = QString())
{
    QString text = group.isEmpty() ? QString::fromLatin1(kUsage) + QString::fromLatin1(kGlobalOptions) +
                                         QString::fromLatin1(kCommandsHeading)
                                   : QString();
    for (const Command& c : commands) {
        if (!group.isEmpty() && c.path.first() != group)
            continue;
        // mid(9) drops "zezetool ", so each entry reads like "  story show REF".
        text += QStringLiteral("  ") + commandLine(c).mid(9) + QLatin1Char('\n');
    }
    if (group.isEmpty())
        text += QStringLiteral("\n'zezetool COMMAND --help' explains one command.\n");
    Tool::WriteTo(stdout, text);
}

void printCommandHelp(const Command& c)
{
    Tool::WriteTo(stdout,
                  QStringLiteral("usage: ") + commandLine(c) + QStringLiteral("\n\n") + c.help.trimmed() +
                      QStringLiteral("\n\nGlobal options: --db, --server, --name, --carts, --user, --json, --debug, "
                                     "--yes, --no (see 'zezetool --help').\n"));
}

} // namespace

int main(int argc, char** argv)
{
    zeze::Clock::UseMachineTimeZoneFile(); // before any thread could read the environment
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zezetool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEZETOOL_VERSION));

    QList<Command> commands;
    AddAdminCommands(commands);
    AddItemCommands(commands);
    AddPublishCommands(commands);
    AddKeyCommands(commands);
    AddBackupCommand(commands);
    AddWatchCommand(commands);
    AddMigrateCommand(commands);
    AddDemoCommand(commands);

    const QStringList globalValues = GlobalValueOptions();
    // The parser must know every option that takes a value, from any command, so that it can tell
    // a value from a command word.
    QSet<QString> valueOptions(globalValues.begin(), globalValues.end());
    for (const Command& c : commands)
        for (const QString& o : c.valueOptions)
            valueOptions.insert(o);

    // "--name" before the command word names the server database; after
    // "category" it is the category's name.
    QStringList argvList = app.arguments().mid(1);
    // The build makes the manual page and the completion script from the table.
    if (argvList == QStringList{QStringLiteral("--man-page")}) {
        Tool::WriteTo(stdout, ManPage(commands, QString::fromLatin1(kGlobalOptions), QStringLiteral(ZEZETOOL_VERSION)));
        return kExitOk;
    }
    if (argvList == QStringList{QStringLiteral("--bash-completion")}) {
        Tool::WriteTo(stdout, BashCompletion(commands, QString::fromLatin1(kGlobalOptions)));
        return kExitOk;
    }
    {
        QString first;
        // This scan finds the first command word. A value option written without '=' skips the
        // next word, so in "--db x category --name N" the first word is "category", not "x". It
        // stops at "--".
        for (int i = 0; i < argvList.size(); ++i) {
            const QString& a = argvList.at(i);
            if (a == QLatin1String("--"))
                break;
            if (a.startsWith(QLatin1String("--"))) {
                const QString name = a.mid(2).section(QLatin1Char('='), 0, 0);
                // This applies only after "category" has been seen, so "--name" before the command
                // word stays global. mid(6) keeps any "=value", so "--name=Sports" becomes
                // "--category-name=Sports".
                if (!first.isEmpty() && first == QLatin1String("category") && name == QLatin1String("name"))
                    argvList[i] = QStringLiteral("--category-name") + a.mid(6);
                if (valueOptions.contains(name) && !a.contains(QLatin1Char('=')))
                    ++i;
                continue;
            }
            if (first.isEmpty())
                first = a;
        }
    }

    Tool tool;
    QString error;
    if (!tool.args.Parse(argvList, valueOptions, &error))
        return tool.Usage(error);

    const QStringList& pos = tool.args.Positional();
    const bool help = tool.args.Has(QStringLiteral("help"));
    // When --version comes with --help, the help is shown instead.
    if (tool.args.Has(QStringLiteral("version")) && !help) {
        Tool::WriteTo(stdout, QStringLiteral("zezetool %1\n").arg(QStringLiteral(ZEZETOOL_VERSION)));
        return kExitOk;
    }
    if (pos.isEmpty()) {
        if (help) {
            printOverview(commands);
            return kExitOk;
        }
        return tool.Usage(QStringLiteral("no command given"));
    }

    const Command* found = nullptr;
    // This takes the longest matching path. If both "story" and "story show" exist, the words
    // "story show 5" select "story show", which leaves "5" as the command's word.
    for (const Command& c : commands) {
        if (c.path.size() <= pos.size() && pos.mid(0, c.path.size()) == c.path &&
            (!found || c.path.size() > found->path.size()))
            found = &c;
    }
    if (!found) {
        // A known group word, such as the first word of several commands, prints that group's
        // commands instead of "unknown command".
        bool isGroup = false;
        for (const Command& c : commands)
            isGroup = isGroup || c.path.first() == pos.first();
        if (isGroup && (help || pos.size() == 1)) {
            printOverview(commands, pos.first());
            // A bare group word without --help still lists the group but exits with the usage
            // status.
            return help ? kExitOk : kExitUsage;
        }
        // The message quotes at most the first two positional words.
        return tool.Usage(QStringLiteral("unknown command '%1'").arg(pos.mid(0, 2).join(QLatin1Char(' '))));
    }
    if (help) {
        printCommandHelp(*found);
        return kExitOk;
    }

    const QStringList globalsV = GlobalValueOptions();
    const QStringList globalsF = GlobalFlagOptions();
    // Every option given must be global or listed by the chosen command; the first stray option
    // ends the run with a usage error.
    for (const QString& o : tool.args.OptionNames()) {
        if (globalsV.contains(o) || globalsF.contains(o) || found->valueOptions.contains(o) ||
            found->flagOptions.contains(o))
            continue;
        return tool.Usage(QStringLiteral("'%1' does not take --%2").arg(found->path.join(QLatin1Char(' ')), o));
    }
    tool.words = pos.mid(found->path.size());
    // A negative maxWords means the command takes any number of words above its minimum.
    if (tool.words.size() < found->minWords || (found->maxWords >= 0 && tool.words.size() > found->maxWords))
        return tool.Usage(QStringLiteral("usage: ") + commandLine(*found));
    if (tool.args.Has(QStringLiteral("yes")) && tool.args.Has(QStringLiteral("no")))
        return tool.Usage(QStringLiteral("--yes and --no exclude each other"));
    if (tool.args.Has(QStringLiteral("yes")))
        tool.ui.setAnswer(TerminalUi::Answer::Yes);
    else if (tool.args.Has(QStringLiteral("no")))
        tool.ui.setAnswer(TerminalUi::Answer::No);

    // The library asks its questions and makes its reports through tool.ui only while the command
    // runs.
    zeze::SetUi(&tool.ui);
    const int rc = found->run(tool);
    // Reports held back during the run are printed after the command returns. Then the UI pointer
    // is cleared before tool, which owns ui, is destroyed at return.
    tool.FlushReports();
    zeze::SetUi(nullptr);
    return rc;
}
