// The files installed beside zezetool: its manual page and bash completion are
// checked against the commands the built tool lists, and read by the tools
// that will read them (groff, man, lexgrog, bash).
#include "ToolFixture.h"

#include <QSet>

namespace {

using namespace zeze::test::tool;

// The build-tree folder that holds zezetool's manual page, its compressed copy and its completion
// script.
const QString kBuilt = QStringLiteral(ZEZE_BINARY_DIR "/apps/zezetool/");

// The command lines 'zezetool --help' lists under "Commands:" ("story add --title T [options]").
QStringList helpCommands()
{
    ToolEnv env;
    // Runs zezetool --help in a fresh environment; a failing run is reported, but parsing still
    // goes on.
    const ToolRun help = env.run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    QStringList lines;
    // in turns on at the Commands: line; after that, each line indented by two spaces is a command
    // and the first other line ends the list, so "  info" gives "info" and a following blank line
    // stops.
    bool in = false;
    for (const QString& l : help.out.split(QLatin1Char('\n'))) {
        if (l == QLatin1String("Commands:")) {
            in = true;
            continue;
        }
        if (in && l.startsWith(QLatin1String("  ")))
            lines << l.trimmed();
        else if (in)
            break;
    }
    return lines;
}

// A command's words: its leading lower-case words, at most two ("story add", "info").
QStringList commandWords(const QString& line)
{
    // Only all-lower-case words count, so an option such as --title or a value such as T ends the
    // command: "story add --title T" gives story and add, and a third plain word is cut off by the
    // limit of two.
    static const QRegularExpression word(QStringLiteral("^[a-z]+$"));
    QStringList words;
    for (const QString& w : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!word.match(w).hasMatch() || words.size() == 2)
            break;
        words << w;
    }
    return words;
}

TEST(ZezetoolFiles, VersionComesFromTheProject)
{
    ToolEnv env;
    const ToolRun v = env.run({QStringLiteral("--version")});
    EXPECT_EQ(v.exitCode, 0);
    QFile cmake(QStringLiteral(ZEZE_SOURCE_DIR "/CMakeLists.txt"));
    ASSERT_TRUE(cmake.open(QIODevice::ReadOnly));
    // Reads the version from the project() call in the top CMakeLists.txt; --version must print
    // "zezetool ", that version and a newline.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("project\\(zeze [^)]*VERSION ([0-9.]+)\\)"))
                                          .match(QString::fromUtf8(cmake.readAll()));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(v.out, QStringLiteral("zezetool ") + m.captured(1) + QLatin1Char('\n'));
    // Anywhere on the line, as the other global options.
    EXPECT_EQ(env.run({QStringLiteral("story"), QStringLiteral("list"), QStringLiteral("--version")}).out, v.out);
}

TEST(ZezetoolFiles, ManPageListsEveryCommandAndRendersCleanly)
{
    const QString page = kBuilt + QStringLiteral("zezetool.1");
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page.toStdString();
    const QString roff = QString::fromUtf8(f.readAll());

    // Every command of the tool's table has its section, and no section names a command the tool lacks.
    QStringList sections;
    for (const QString& l : roff.split(QLatin1Char('\n'))) {
        // Each .SS line with a quoted title is a subsection; mid(5) drops the .SS, the space and
        // the opening quote, and chopped(1) drops the closing quote.
        if (!l.startsWith(QLatin1String(".SS \"")))
            continue;
        QString t = l.mid(5).chopped(1);
        // Roff escapes are undone: \- becomes -, \(dq a double quote, and \e a backslash last, so
        // a backslash it yields cannot start another escape.
        t.replace(QLatin1String("\\-"), QLatin1String("-")).replace(QLatin1String("\\(dq"), QLatin1String("\""));
        t.replace(QLatin1String("\\e"), QLatin1String("\\"));
        sections << t;
    }
    const QStringList commands = helpCommands();
    // The lower bound keeps an empty or truncated help parse from letting both set checks pass
    // with nothing to compare.
    ASSERT_GT(commands.size(), 40);
    // Checked in both directions, as whole lines: every help line must be a section, and every
    // section a help line.
    const QSet<QString> inPage(sections.begin(), sections.end()), inTool(commands.begin(), commands.end());
    for (const QString& c : commands)
        EXPECT_TRUE(inPage.contains(c)) << "the manual page lacks: " << c.toStdString();
    for (const QString& s : sections)
        EXPECT_TRUE(inTool.contains(s)) << "the manual page names what the tool lacks: " << s.toStdString();
    // So do the global options, --version among them.
    for (const char* o : {"db", "server", "name", "carts", "user", "json", "debug", "yes", "no", "help", "version"})
        EXPECT_TRUE(roff.contains(QStringLiteral("\\fB\\-\\-%1\\fR").arg(QLatin1String(o)))) << o;

    // groff with every warning on has nothing to say; man shows it; lexgrog finds its NAME line.
    const ToolRun groff = runProgram(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tutf8"),
                                                               QStringLiteral("-ww"), QStringLiteral("-z"), page});
    // -ww turns every warning on and -z discards the output, so anything on stderr is a warning.
    EXPECT_EQ(groff.exitCode, 0);
    EXPECT_TRUE(groff.err.isEmpty()) << groff.err.toStdString();
    QProcess man;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed width of 80 makes the rendering the same on any terminal, and MAN_KEEP_STDERR keeps
    // the formatter's messages on stderr for the check below.
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.insert(QStringLiteral("MAN_KEEP_STDERR"), QStringLiteral("1"));
    man.setProcessEnvironment(env);
    // -l reads the built file rather than searching the manual path; 60 s allows for a slow
    // formatter.
    man.start(QStringLiteral("man"), {QStringLiteral("--warnings=w"), QStringLiteral("-l"), page});
    ASSERT_TRUE(man.waitForFinished(60000));
    const QString shown = QString::fromUtf8(man.readAllStandardOutput());
    EXPECT_EQ(man.exitCode(), 0);
    EXPECT_TRUE(man.readAllStandardError().isEmpty());
    EXPECT_TRUE(shown.contains(QStringLiteral("story add --title T [options]"))) << shown.left(2000).toStdString();
    // A help text holds a backslash, and the rendered page must still show it literally.
    EXPECT_TRUE(shown.contains(QStringLiteral("[SOFTWARE\\Tarvex]"))) << "a backslash in a help text survives";
    const ToolRun lexgrog = runProgram(QStringLiteral("lexgrog"), {page});
    EXPECT_EQ(lexgrog.exitCode, 0) << lexgrog.out.toStdString();
    // lexgrog parses the NAME section; "zezetool - " shows that it found the name followed by its
    // description.
    EXPECT_TRUE(lexgrog.out.contains(QStringLiteral("zezetool - "))) << lexgrog.out.toStdString();

    // What is installed is the same page, compressed as Debian ships it.
    const ToolRun gz = runProgram(QStringLiteral("gzip"), {QStringLiteral("-dc"), page + QStringLiteral(".gz")});
    // The .gz beside the page must decompress to exactly the text read above.
    EXPECT_EQ(gz.out, roff);
}

class Completion : public ::testing::Test {
protected:
    // COMPREPLY for the command line typed so far (the last word is the one being completed).
    // As one text, so a failure shows it.
    std::string complete(const QStringList& words) { return completeList(words).join(QLatin1Char(',')).toStdString(); }
    // Runs the built completion script in a clean bash and returns the sorted COMPREPLY entries.
    QStringList completeList(const QStringList& words)
    {
        // $1 is the completion file: bash -c takes "bash" as $0 and the next argument as $1.
        QString script = QStringLiteral("source \"$1\"\nCOMP_WORDS=(zezetool");
        // Each typed word is single-quoted, with an inner ' written as '\'', so it's becomes
        // 'it'\''s' and spaces stay inside one word.
        for (const QString& w : words)
            script += QStringLiteral(" '") + QString(w).replace(QLatin1String("'"), QLatin1String("'\\''")) +
                      QLatin1Char('\'');
        // COMP_CWORD is words.size() because index 0 is zezetool, so {story, ""} completes word 2,
        // the empty one; _zezetool is called with the command, the current word and the previous
        // word, as bash passes them.
        script += QStringLiteral(")\nCOMP_CWORD=%1\nCOMP_LINE=\"${COMP_WORDS[*]}\"\nCOMP_POINT=${#COMP_LINE}\n"
                                 "_zezetool zezetool \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                                 "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
                      .arg(words.size());
        const ToolRun o = runProgram(QStringLiteral("bash"),
                                     {QStringLiteral("--norc"), QStringLiteral("-c"), script, QStringLiteral("bash"),
                                      kBuilt + QStringLiteral("zezetool.bash-completion")});
        EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
        EXPECT_TRUE(o.err.isEmpty()) << o.err.toStdString();
        // With an empty COMPREPLY, printf still prints one newline, which SkipEmptyParts drops, so
        // no match gives an empty list.
        QStringList reply = o.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Sorted so the comparison does not depend on the order in which the script fills
        // COMPREPLY.
        reply.sort();
        return reply;
    }
    // Takes the list by value and sorts that copy, giving the expected side the same comma-joined
    // form as complete().
    static std::string sorted(QStringList l)
    {
        l.sort();
        return l.join(QLatin1Char(',')).toStdString();
    }
};

TEST_F(Completion, CommandsOptionsAndChoices)
{
    // Each case lists the words typed after zezetool, with the last one being completed; an empty
    // QString is a new word just begun after a space.
    const struct {
        QStringList typed;
        QStringList expected;
    } cases[] = {
        {{QStringLiteral("sto")}, {QStringLiteral("story")}},
        {{QStringLiteral("story"), QString()},
         {QStringLiteral("add"), QStringLiteral("attach"), QStringLiteral("delete"), QStringLiteral("list"),
          QStringLiteral("lock"), QStringLiteral("move"), QStringLiteral("priority"), QStringLiteral("show"),
          QStringLiteral("unlock")}},
        // Global options and their values before the command are skipped.
        {{QStringLiteral("--db"), QStringLiteral("story"), QStringLiteral("--json"), QStringLiteral("story"),
          QStringLiteral("li")},
         {QStringLiteral("list")}},
        {{QStringLiteral("story"), QStringLiteral("list"), QStringLiteral("--category"), QStringLiteral("100"),
          QStringLiteral("--so")},
         {QStringLiteral("--soundex")}},
        {{QStringLiteral("--d")}, {QStringLiteral("--db"), QStringLiteral("--debug")}},
        {{QStringLiteral("--vers")}, {QStringLiteral("--version")}},
        {{QStringLiteral("publish"), QStringLiteral("story"), QStringLiteral("12"), QStringLiteral("--k")},
         {QStringLiteral("--known-hosts")}},
        {{QStringLiteral("categories"), QString()},
         {QStringLiteral("audio"), QStringLiteral("bulletin"), QStringLiteral("destinations"),
          QStringLiteral("priorities"), QStringLiteral("story")}},
        {{QStringLiteral("feeds"), QStringLiteral("add"), QStringLiteral("r")}, {QStringLiteral("rss")}},
        // A value is not completed from the command words; an unknown command offers nothing.
        {{QStringLiteral("story"), QStringLiteral("add"), QStringLiteral("--title"), QString()}, {}},
        {{QStringLiteral("nonsense"), QString()}, {}},
        {{QStringLiteral("story"), QStringLiteral("show"), QString()}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(complete(c.typed), sorted(c.expected)) << c.typed.join(QLatin1Char(' ')).toStdString();
}

TEST_F(Completion, FilesAndFoldersWhereTheyAreAsked)
{
    QTemporaryDir dir;
    // Both names start with "a" and contain a space, so the prefix matches both and spaces must
    // survive completion.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("abc folder")));
    QFile file(dir.filePath(QStringLiteral("a file.wav")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString prefix = dir.path() + QStringLiteral("/a");
    // --db offers only the folder; --body-file, cart import and story attach offer the file too;
    // publish --to is again folders only.
    EXPECT_EQ(complete({QStringLiteral("--db"), prefix}), sorted({dir.filePath(QStringLiteral("abc folder"))}));
    EXPECT_EQ(complete({QStringLiteral("story"), QStringLiteral("add"), QStringLiteral("--body-file"), prefix}),
              sorted({dir.filePath(QStringLiteral("abc folder")), dir.filePath(QStringLiteral("a file.wav"))}));
    EXPECT_EQ(complete({QStringLiteral("cart"), QStringLiteral("import"), prefix}),
              sorted({dir.filePath(QStringLiteral("abc folder")), dir.filePath(QStringLiteral("a file.wav"))}));
    EXPECT_EQ(complete({QStringLiteral("story"), QStringLiteral("attach"), QStringLiteral("12"), prefix}),
              sorted({dir.filePath(QStringLiteral("abc folder")), dir.filePath(QStringLiteral("a file.wav"))}));
    EXPECT_EQ(complete({QStringLiteral("publish"), QStringLiteral("story"), QStringLiteral("12"),
                        QStringLiteral("--to"), prefix}),
              sorted({dir.filePath(QStringLiteral("abc folder"))}));
}

// Every command the tool lists can be typed word by word with the completion,
// and each offers the options its help names.
TEST_F(Completion, ReachesEveryCommandOfTheTool)
{
    const QStringList commands = helpCommands();
    // The same lower bound as in the manual-page test, against an empty help parse.
    ASSERT_GT(commands.size(), 40);
    QSet<QString> seen;
    for (const QString& line : commands) {
        const QStringList words = commandWords(line);
        ASSERT_FALSE(words.isEmpty()) << line.toStdString();
        // Several help lines can share a command's words, so each command is checked once.
        if (seen.contains(words.join(QLatin1Char(' '))))
            continue;
        seen.insert(words.join(QLatin1Char(' ')));
        for (int i = 0; i < words.size(); ++i) {
            // For word i, the words before it are typed plus an empty one: for story add, {""}
            // must offer story, then {story, ""} must offer add.
            QStringList typed = words.mid(0, i);
            typed << QString();
            EXPECT_TRUE(completeList(typed).contains(words.at(i))) << line.toStdString() << " at word " << i;
        }
        // Every --option named in the help line, for example --title in "story add --title T",
        // must be offered after the command and "--"; captured(0) keeps the dashes.
        static const QRegularExpression option(QStringLiteral("--([a-z][a-z-]*)"));
        QStringList typed = words;
        typed << QStringLiteral("--");
        const QStringList offered = completeList(typed);
        for (auto it = option.globalMatch(line); it.hasNext();) {
            const QString o = it.next().captured(0);
            EXPECT_TRUE(offered.contains(o)) << line.toStdString() << ": " << o.toStdString();
        }
    }
}

} // namespace
