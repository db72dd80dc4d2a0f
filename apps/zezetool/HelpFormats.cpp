/*
 * Turns the command table into a roff manual page and a bash completion script, both built from
 * each command's words, synopsis and help text. For the manual, entries splits a help text into
 * paragraphs and option entries, roffEntries writes them as .PP and .TP blocks, and roff and
 * roffTag escape the text. For completion, optionValueNames reads each option's placeholder from
 * the synopses and help, and positionals reads each command's positional names. BashCompletion
 * embeds a 'path;options;positionals' table in a shell function that matches the typed words
 * against it. Nothing is kept between calls except the compiled regular expressions.
 */
#include "HelpFormats.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace zezetool {

namespace {

// Text as roff reads it literally: backslashes escaped, "-" as the minus sign
// options are typed with, and no line starting with a control character.
QString roff(const QString& text)
{
    // Backslashes are escaped first; the other way round, the backslash of each \- would be
    // doubled. 'a\b-c' becomes 'a\eb\-c'.
    QString s = text;
    s.replace(QLatin1Char('\\'), QLatin1String("\\e"));
    s.replace(QLatin1Char('-'), QLatin1String("\\-"));
    // The test runs on the escaped text; \& before a leading . or ' stops roff from reading the
    // line as a request.
    if (s.startsWith(QLatin1Char('.')) || s.startsWith(QLatin1Char('\'')))
        s.prepend(QLatin1String("\\&"));
    return s;
}

// An option tag such as "--to DEST" or "--yes / --no": the options bold, their
// values in italics.
QString roffTag(const QString& tag)
{
    QStringList parts;
    // '--to DEST' gives '\fB\-\-to\fR \fIDEST\fR'; '|' and '/' stay plain, so '--yes / --no' keeps
    // its slash.
    for (const QString& w : tag.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (w.startsWith(QLatin1Char('-')))
            parts << QStringLiteral("\\fB") + roff(w) + QStringLiteral("\\fR");
        else if (w == QLatin1String("|") || w == QLatin1String("/"))
            parts << w;
        else
            parts << QStringLiteral("\\fI") + roff(w) + QStringLiteral("\\fR");
    }
    return parts.join(QLatin1Char(' '));
}

// A tagged entry is an option, an empty tag with text is a paragraph, and an entry with both empty
// stands for a blank line.
struct Entry {
    QString tag;
    QString text;
};

bool isOptionLine(const QString& line)
{
    // Only indented lines qualify, so a '--' at the left margin is read as paragraph text.
    return line.startsWith(QLatin1Char(' ')) && line.trimmed().startsWith(QLatin1String("--"));
}

// Splits help text into paragraphs (plain lines) and option lists (indented
// "--option VALUE   what it does" lines with indented continuations). A plain
// entry has an empty tag.
QList<Entry> entries(const QString& help)
{
    // Two or more whitespace characters separate an option's tag from its text, so single spaces
    // inside the tag stay in it.
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    QList<Entry> out;
    bool inOption = false;
    for (const QString& raw : help.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            // A blank line ends any option continuation and is kept as an empty entry that closes
            // the paragraph.
            inOption = false;
            out.append({QString(), QString()});
            continue;
        }
        if (isOptionLine(raw)) {
            const QRegularExpressionMatch m = gap.match(line);
            Entry e;
            // '  --count N  stop after N lines' gives the tag '--count N' and the text 'stop after
            // N lines'; with no double gap, the whole line is the tag and the text is empty.
            e.tag = m.hasMatch() ? line.left(m.capturedStart()) : line;
            e.text = m.hasMatch() ? line.mid(m.capturedEnd()) : QString();
            out.append(e);
            inOption = true;
        } else if (inOption && raw.startsWith(QLatin1Char(' '))) {
            // An indented line after an option continues that option's text, joined with one
            // space.
            QString& t = out.last().text;
            t += (t.isEmpty() ? QString() : QStringLiteral(" ")) + line;
        } else {
            inOption = false;
            // A plain line joins the preceding paragraph; after an option or a blank line it
            // starts a new one.
            if (!out.isEmpty() && out.last().tag.isEmpty() && !out.last().text.isEmpty())
                out.last().text += QLatin1Char(' ') + line;
            else
                out.append({QString(), line});
        }
    }
    return out;
}

// Empty entries only reset the paragraph state; each option becomes a .TP with its tag line and
// its text line.
QString roffEntries(const QList<Entry>& list)
{
    QString s;
    bool paragraphOpen = false;
    for (const Entry& e : list) {
        if (e.tag.isEmpty() && e.text.isEmpty()) {
            paragraphOpen = false;
            continue;
        }
        if (!e.tag.isEmpty()) {
            s += QStringLiteral(".TP\n") + roffTag(e.tag) + QLatin1Char('\n');
            // An option without text still gets a body line, \&, so the .TP always has a body
            // after its tag.
            s += (e.text.isEmpty() ? QStringLiteral("\\&") : roff(e.text)) + QLatin1Char('\n');
            paragraphOpen = false;
        } else {
            // .PP opens each paragraph, except one at the very start of the output.
            if (!paragraphOpen && !s.isEmpty())
                s += QStringLiteral(".PP\n");
            s += roff(e.text) + QLatin1Char('\n');
            paragraphOpen = true;
        }
    }
    return s;
}

// The path and synopsis joined by a space, as in 'publish story REF [--to DEST] ...'.
QString commandTitle(const Command& c)
{
    QString t = c.path.join(QLatin1Char(' '));
    if (!c.synopsis.isEmpty())
        t += QLatin1Char(' ') + c.synopsis;
    return t;
}

// What a value stands for, from the help's "--option VALUE": files and folders
// complete as such.
QMap<QString, QString> optionValueNames(const QList<Command>& commands, const QString& globalOptions)
{
    // Matches '--to DEST' or '--to=DEST' with an upper-case name; the first match for each option
    // wins, and the global options are searched first.
    static const QRegularExpression re(QStringLiteral("--([a-z][a-z0-9-]*)[ =]([A-Z]+)\\b"));
    QMap<QString, QString> names;
    QString all = globalOptions;
    for (const Command& c : commands)
        all += QLatin1Char('\n') + c.synopsis + QLatin1Char('\n') + c.help;
    for (auto it = re.globalMatch(all); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!names.contains(m.captured(1)))
            names.insert(m.captured(1), m.captured(2));
    }
    return names;
}

// The positional arguments a synopsis names, in order: "story attach REF FILE"
// gives REF FILE; options and their values are left out.
QStringList positionals(const Command& c)
{
    // 'REF [--to DEST] [--cacert FILE]' gives REF: brackets are dropped, a value option causes the
    // next token to be skipped, and a flag option skips nothing.
    QStringList out;
    const QStringList tokens = c.synopsis.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool afterOption = false;
    for (const QString& raw : tokens) {
        QString t = raw;
        t.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        if (t.startsWith(QLatin1String("--"))) {
            // An option counts as taking a value if this command or the global options list it as
            // one.
            afterOption = c.valueOptions.contains(t.mid(2)) || GlobalValueOptions().contains(t.mid(2));
            continue;
        }
        // The literal word 'options', and tokens that held only brackets, are dropped too.
        if (afterOption || t == QLatin1String("options") || t.isEmpty()) {
            afterOption = false;
            continue;
        }
        out << t;
    }
    return out;
}

QStringList globalOptionNames()
{
    QStringList names;
    for (const QString& o : GlobalValueOptions() + GlobalFlagOptions())
        names << QStringLiteral("--") + o;
    return names;
}

} // namespace

// The sections follow the usual manual page order; only the global options and the commands come
// from the table.
QString ManPage(const QList<Command>& commands, const QString& globalOptions, const QString& version)
{
    QString s;
    s += QStringLiteral(".\\\" Made from zezetool's command table at build time ('zezetool --man-page').\n");
    // .TH carries an empty date field, and the version goes in the source field.
    s += QStringLiteral(".TH ZEZETOOL 1 \"\" \"zezetool %1\" \"User Commands\"\n").arg(version);
    s += QStringLiteral(".SH NAME\nzezetool \\- the Zeze news database from the command line\n");
    s += QStringLiteral(".SH SYNOPSIS\n"
                        ".B zezetool\n"
                        "[\\fIglobal options\\fR] \\fICOMMAND\\fR [\\fIarguments\\fR] [\\fIoptions\\fR]\n"
                        ".br\n"
                        ".B zezetool\n"
                        "[\\fICOMMAND\\fR] \\fB\\-\\-help\\fR\n"
                        ".br\n"
                        ".B zezetool \\-\\-version\n");
    s += QStringLiteral(
        ".SH DESCRIPTION\n"
        "\\fBzezetool\\fR administers a radio station's news database, files and lists stories, audio\n"
        "items and bulletins, publishes web pages and feeds and exports audio, for scripts as well as\n"
        "people. The database is embedded (one SQLite file in a folder, \\fB\\-\\-db\\fR) or on a\n"
        "PostgreSQL server (\\fB\\-\\-server\\fR and \\fB\\-\\-name\\fR) that several workstations share.\n"
        ".PP\n"
        "Questions from the library are asked on the terminal; without one, or with \\fB\\-\\-yes\\fR or\n"
        "\\fB\\-\\-no\\fR, the given or default answer is taken. Progress of long work is drawn on\n"
        "standard error when it is a terminal. Passwords are never taken from the command line:\n"
        "they are read from the terminal without echo, or from standard input.\n"
        ".PP\n"
        "\\fBzezetool demo\\fR makes a sample newsroom to try it on.\n");
    s += QStringLiteral(".SH GLOBAL OPTIONS\nThese may stand anywhere on the line.\n");
    // Only the tagged lines of the global help become entries, and --help and --version are
    // appended after them.
    QList<Entry> globals;
    for (const Entry& e : entries(globalOptions))
        if (!e.tag.isEmpty())
            globals << e;
    globals.append({QStringLiteral("--help"), QStringLiteral("the commands, or with a command what it does")});
    globals.append({QStringLiteral("--version"), QStringLiteral("the version, on standard output")});
    s += roffEntries(globals);
    s += QStringLiteral(".SH COMMANDS\n");
    for (const Command& c : commands) {
        QString title = roff(commandTitle(c));
        // The title is quoted after .SS, so double quotes in it become \(dq after the roff
        // escaping.
        title.replace(QLatin1Char('"'), QLatin1String("\\(dq"));
        s += QStringLiteral(".SS \"") + title + QStringLiteral("\"\n");
        // The help is trimmed so that leading and trailing newlines add no blank entries.
        s += roffEntries(entries(c.help.trimmed()));
    }
    s += QStringLiteral(".SH EXIT STATUS\n"
                        ".TP\n0\nsuccess\n"
                        ".TP\n1\nfailure; the reason is on standard error\n"
                        ".TP\n2\na usage error\n");
    s += QStringLiteral(".SH ENVIRONMENT\n"
                        ".TP\n.B ZEZE_DB\nthe embedded database folder when \\fB\\-\\-db\\fR is not given\n"
                        ".TP\n.B ZEZE_REGISTRY\nthe machine settings file (INI) in place of the system's\n"
                        ".TP\n.B ZEZE_TEMPLATES\nthe folder of the web templates copied into a new database\n");
    s += QStringLiteral(".SH FILES\n"
                        ".TP\n.I DIR/News.zezedb\nthe embedded news database in the folder given by "
                        "\\fB\\-\\-db\\fR\n"
                        ".TP\n.I DIR/HTMLDocs\nthe database's web templates\n");
    s += QStringLiteral(".SH EXAMPLES\n"
                        ".nf\n"
                        "zezetool demo\n"
                        "zezetool \\-\\-db zeze\\-demo/newsroom story list \\-\\-search smith\n"
                        "zezetool \\-\\-db newsroom \\-\\-json story show 12\n"
                        ".fi\n");
    return s;
}

QString BashCompletion(const QList<Command>& commands, const QString& globalOptions)
{
    const QMap<QString, QString> valueNames = optionValueNames(commands, globalOptions);
    const QStringList globalValues = GlobalValueOptions();
    // A set, so that an option several commands take is listed once.
    QSet<QString> valueOptions(globalValues.begin(), globalValues.end());
    for (const Command& c : commands)
        for (const QString& o : c.valueOptions)
            valueOptions.insert(o);
    QStringList fileOptions, dirOptions, otherValueOptions;
    // Sorted so that the same table always gives the same script.
    QStringList sortedValues(valueOptions.begin(), valueOptions.end());
    sortedValues.sort();
    for (const QString& o : sortedValues) {
        const QString v = valueNames.value(o);
        // The placeholder picks the completion: FILE completes files, DIR or DEST completes
        // folders, and any other value completes nothing; '--to DEST' thus completes folders.
        if (v == QLatin1String("FILE"))
            fileOptions << QStringLiteral("--") + o;
        else if (v == QLatin1String("DIR") || v == QLatin1String("DEST"))
            dirOptions << QStringLiteral("--") + o;
        else
            otherValueOptions << QStringLiteral("--") + o;
    }
    // "category --name" is the category's name, a value all the same.
    QString table;
    for (const Command& c : commands) {
        QStringList opts;
        for (const QString& o : c.valueOptions + c.flagOptions)
            if (o != QLatin1String("category-name"))
                opts << QStringLiteral("--") + o;
        // Each command becomes one line of the table, for example 'publish story;--to --cacert
        // --known-hosts --identity;REF'.
        table += c.path.join(QLatin1Char(' ')) + QLatin1Char(';') + opts.join(QLatin1Char(' ')) + QLatin1Char(';') +
                 positionals(c).join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    QString s;
    s += QStringLiteral("# bash completion for zezetool: commands, options and their files.\n"
                        "# Made from zezetool's command table at build time ('zezetool --bash-completion').\n\n");
    // The table sits inside single quotes in the script, so no command word, option or positional
    // may contain one.
    s += QStringLiteral("_zezetool_commands='\n") + table + QStringLiteral("'\n\n");
    s += QStringLiteral("_zezetool()\n{\n"
                        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
                        "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                        "    COMPREPLY=()\n"
                        "    local IFS=$' \\t\\n'\n"
                        "    case $prev in\n");
    // When the previous word is a value option, its value is completed (as folders, files or
    // nothing) and the function returns.
    if (!dirOptions.isEmpty())
        s += QStringLiteral("        ") + dirOptions.join(QLatin1Char('|')) +
             QStringLiteral(")\n            compopt -o filenames 2>/dev/null\n"
                            "            mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n            return ;;\n");
    if (!fileOptions.isEmpty())
        s += QStringLiteral("        ") + fileOptions.join(QLatin1Char('|')) +
             QStringLiteral(")\n            compopt -o filenames 2>/dev/null\n"
                            "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n            return ;;\n");
    if (!otherValueOptions.isEmpty())
        s += QStringLiteral("        ") + otherValueOptions.join(QLatin1Char('|')) +
             QStringLiteral(")\n            return ;;\n");
    s += QStringLiteral("    esac\n\n");
    s += QStringLiteral("    # The words typed so far, without options and their values.\n"
                        "    local i w path= typed=()\n"
                        "    for (( i = 1; i < COMP_CWORD; i++ )); do\n"
                        "        w=${COMP_WORDS[i]}\n"
                        "        case $w in\n"
                        "            --*=*) ;;\n");
    QStringList allValues;
    for (const QString& o : sortedValues)
        allValues << QStringLiteral("--") + o;
    // Every value option makes the scan skip the word after it, so values are not taken for
    // command words.
    s += QStringLiteral("            ") + allValues.join(QLatin1Char('|')) + QStringLiteral(") (( i++ )) ;;\n");
    // The lookup reads the table: rows that extend the typed words supply the next possible word,
    // and the longest row that prefixes the typed words supplies the options and positionals.
    // After 'publish', the next words are story and bulletin.
    s += QStringLiteral("            -*) ;;\n"
                        "            *) typed+=(\"$w\") ;;\n"
                        "        esac\n"
                        "    done\n"
                        "    path=${typed[*]}\n\n"
                        "    # The command those words name (the longest), or the words that may follow.\n"
                        "    local cpath copts cargs next= opts= args= depth=0 n\n"
                        "    while IFS=';' read -r cpath copts cargs; do\n"
                        "        [[ -z $cpath ]] && continue\n"
                        "        if [[ -z $path || $cpath == \"$path \"* ]]; then\n"
                        "            w=${cpath#\"$path \"}\n"
                        "            w=${w%% *}\n"
                        "            [[ \" $next \" == *\" $w \"* ]] || next+=\" $w\"\n"
                        "        elif [[ $path == \"$cpath\" || $path == \"$cpath \"* ]]; then\n"
                        "            set -- $cpath\n"
                        "            if (( $# > depth )); then\n"
                        "                depth=$#\n"
                        "                opts=$copts\n"
                        "                args=$cargs\n"
                        "            fi\n"
                        "        fi\n"
                        "    done <<< \"$_zezetool_commands\"\n\n");
    // A word starting with '-' completes the global and command options; otherwise the next words
    // are offered, then the positional at index typed count minus depth. After 'story attach 12'
    // that positional is FILE (from the synopsis 'story attach REF FILE'), which is completed as a
    // file, and a lower-case a|b|c offers its choices.
    s += QStringLiteral("    if [[ $cur == -* ]]; then\n"
                        "        COMPREPLY=($(compgen -W \"") +
         globalOptionNames().join(QLatin1Char(' ')) +
         QStringLiteral(
             " $opts\" -- \"$cur\"))\n"
             "        return\n"
             "    fi\n"
             "    if [[ -n $next ]]; then\n"
             "        COMPREPLY=($(compgen -W \"$next\" -- \"$cur\"))\n"
             "        return\n"
             "    fi\n"
             "    (( depth == 0 )) && return\n"
             "    # A positional argument: a choice (a|b|c), a file or a folder.\n"
             "    n=$(( ${#typed[@]} - depth ))\n"
             "    set -- $args\n"
             "    (( n >= $# )) && return\n"
             "    shift $n\n"
             "    case $1 in\n"
             "        *[a-z]*'|'*) COMPREPLY=($(compgen -W \"${1//|/ }\" -- \"$cur\")) ;;\n"
             "        FILE) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- \"$cur\") ;;\n"
             "        DIR) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- \"$cur\") ;;\n"
             "    esac\n"
             "}\n"
             "complete -F _zezetool zezetool\n");
    return s;
}

} // namespace zezetool
