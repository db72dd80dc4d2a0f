/*
 * Writes diagnostic lines to one file per program and per day, and records reported problems. A
 * recursive mutex guards one shared state: the debug mode that filters lines by level, the
 * resolved folder, whether the registry has been read, and the indent depth that liStart and liEnd
 * lines raise and lower. Each line carries the time to hundredths, figures read from /proc, the
 * indent and the text. ReportError and ReportProblem build a message, log and record it through
 * NoteProblem, and show it unless silent. LogTrace wraps a scope in Start and Finish lines.
 */
#include "core/Log.h"

#include "core/Clock.h"
#include "core/Registry.h"
#include "core/UiServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace zeze {

namespace {

// A debugMode of 0 writes nothing, -1 writes every level, and any other value writes the levels up
// to it. depth counts indents of four spaces each.
struct LogState {
    qint32 debugMode = 0;
    QString folder;
    bool registryConsulted = false;
    qint32 depth = 0;
};

std::recursive_mutex g_logMutex;
LogState g_state;
// Set while this thread is writing a line, so a nested call, such as one made from ShowMessage,
// returns at once instead of re-entering.
thread_local bool t_inLog = false;

QString withSeparator(QString path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString defaultFolder()
{
    // With XDG_STATE_HOME empty, the folder is ~/.local/state/zeze/DebugFiles/, always with a
    // trailing slash.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return withSeparator(base + QStringLiteral("/zeze/DebugFiles"));
}

QString appName()
{
    // The file is named after the executable's base name, else the application name, else "zeze"
    // when there is no application object or both names are empty.
    if (QCoreApplication::instance()) {
        const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        if (!exe.isEmpty())
            return exe;
        if (!QCoreApplication::applicationName().isEmpty())
            return QCoreApplication::applicationName();
    }
    return QStringLiteral("zeze");
}

// Resolves the folder as the log does; must be called with the mutex held.
QString resolveFolder()
{
    // The registry is read only once until ResetDebugLogState. A blank value leaves the folder
    // empty, so the default is worked out again on each call. Backslashes become slashes and a
    // trailing slash is added because callers append the file name directly.
    if (g_state.folder.isEmpty() && !g_state.registryConsulted) {
        g_state.registryConsulted = true;
        const QString v = RegistryValue(QStringLiteral("SOFTWARE\\Tarvex"), QStringLiteral("DebugPath"));
        if (!v.trimmed().isEmpty())
            g_state.folder =
                withSeparator(QDir::fromNativeSeparators(v.trimmed()).replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
    return g_state.folder.isEmpty() ? defaultFolder() : g_state.folder;
}

QHash<QString, qint64> procStatus()
{
    QHash<QString, qint64> out;
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Each "Name: value" line becomes an entry, and values ending in " kB" are multiplied by 1024.
    // For example, "VmRSS:  2048 kB" gives 2097152. Lines whose value is not a number are skipped.
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        QByteArray value = line.mid(colon + 1).trimmed();
        const bool kb = value.endsWith(" kB");
        if (kb)
            value.chop(3);
        bool ok = false;
        const qint64 n = value.trimmed().toLongLong(&ok);
        if (ok)
            out.insert(QString::fromLatin1(line.left(colon)), kb ? n * 1024 : n);
    }
    return out;
}

qint64 openDescriptors()
{
    // This is the number of entries in the process's descriptor folder, and 0 when that folder
    // cannot be listed.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
}

QString padded(qint64 n, int width)
{
    // Pads on the left to the given width. Longer numbers are kept whole, so the columns shift
    // rather than lose digits.
    return QString::number(n).rightJustified(width, QLatin1Char(' '));
}

QString standardErrorText(qint32 number)
{
    static const QHash<qint32, QString> texts = {
        {3, QStringLiteral("Return without GoSub")},
        {5, QStringLiteral("Invalid procedure call or argument")},
        {6, QStringLiteral("Overflow")},
        {7, QStringLiteral("Out of memory")},
        {9, QStringLiteral("Subscript out of range")},
        {11, QStringLiteral("Division by zero")},
        {13, QStringLiteral("Type mismatch")},
        {52, QStringLiteral("Bad file name or number")},
        {53, QStringLiteral("File not found")},
        {55, QStringLiteral("File already open")},
        {57, QStringLiteral("Device I/O error")},
        {58, QStringLiteral("File already exists")},
        {61, QStringLiteral("Disk full")},
        {70, QStringLiteral("Permission denied")},
        {75, QStringLiteral("Path/File access error")},
        {76, QStringLiteral("Path not found")},
        {91, QStringLiteral("Object variable or With block variable not set")},
    };
    // A number not in the table gives an empty string, which ReportError treats as unknown.
    return texts.value(number);
}

} // namespace

qint32 DebugMode()
{
    std::lock_guard lock(g_logMutex);
    return g_state.debugMode;
}

void setDebugMode(qint32 mode)
{
    std::lock_guard lock(g_logMutex);
    g_state.debugMode = mode;
}

qint32 DebugLogDepth()
{
    std::lock_guard lock(g_logMutex);
    return g_state.depth;
}

void ResetDebugLogState()
{
    std::lock_guard lock(g_logMutex);
    g_state.folder.clear();
    g_state.registryConsulted = false;
    g_state.depth = 0;
}

QString DebugLogFolder()
{
    std::lock_guard lock(g_logMutex);
    return resolveFolder();
}

QString DebugLogFile()
{
    std::lock_guard lock(g_logMutex);
    return resolveFolder() + appName() + QLatin1Char('.') + Clock::Today().toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".log");
}

bool DebugLogWants(qint32 level)
{
    std::lock_guard lock(g_logMutex);
    const qint32 mode = g_state.debugMode;
    // Level -1 counts as 5. Example: mode 5 accepts level -1 and level 5 but not level 10; mode -1
    // accepts every level; mode 0 accepts none.
    return mode == -1 || (mode != 0 && (level == -1 ? 5 : level) <= mode);
}

void WriteDebugLog(const QString& text, qint32 level, qint32 indentMode)
{
    std::unique_lock lock(g_logMutex);
    const qint32 mode = g_state.debugMode;
    if (mode == 0)
        return;
    if (mode != -1) {
        if (level == -1)
            level = 5;
        if (level > mode)
            return;
    }
    // The folder message below goes through the UI services, which may log.
    if (t_inLog)
        return;
    t_inLog = true;

    // liEnd lowers the depth before the line is written, so a Finish line sits at its Start line's
    // indent; liStart raises it only after writing. The depth never drops below 0.
    if (indentMode == liEnd)
        g_state.depth = qMax(0, g_state.depth - 1);
    else if (indentMode == liReset)
        g_state.depth = 0;

    const QString folder = resolveFolder();
    // mkpath also succeeds when the folder already exists, so this branch is taken only when the
    // folder cannot be made.
    if (!QDir().mkpath(folder)) {
        // The mutex is released while the message is shown, so other threads can keep logging;
        // t_inLog still blocks logging from this thread. The depth is still raised for liStart so
        // that the matching liEnd stays balanced.
        lock.unlock();
        ShowMessage(QStringLiteral("The Debug Files folder could not be created in '") + folder + QStringLiteral("'!"),
                    MsgButtons::OK, MsgIcon::Exclamation);
        lock.lock();
        if (indentMode == liStart)
            ++g_state.depth;
        t_inLog = false;
        return;
    }

    const QDateTime now = Clock::Now();
    const QString fileName = folder + appName() + QLatin1Char('.') + now.date().toString(QStringLiteral("yyyyMMdd")) +
                             QStringLiteral(".log");

    // Time and hundredths come from the same reading, and from whole milliseconds:
    // the fraction of a double timer would turn .47 into .46.
    const int hundredths = now.time().msec() / 10;
    QString line = now.time().toString(QStringLiteral("hh:mm:ss")) + QLatin1Char('.') +
                   QString::number(hundredths).rightJustified(2, QLatin1Char('0'));
    const QHash<QString, qint64> status = procStatus();
    // Modes of 10 and above add resident and swap memory, in bytes, ten columns each.
    if (mode >= 10) {
        line += QLatin1Char(' ') + padded(status.value(QStringLiteral("VmRSS")), 10);
        line += QLatin1Char(' ') + padded(status.value(QStringLiteral("VmSwap")), 10);
    }
    // Open descriptors and threads stand in for the GDI and USER object counts.
    line += QStringLiteral(" G:") + padded(openDescriptors(), 5);
    line += QStringLiteral(" U:") + padded(status.value(QStringLiteral("Threads")), 5);
    line += QString(4 * g_state.depth, QLatin1Char(' '));
    // Lines end with CR LF and are appended as UTF-8. When the file cannot be opened, the line is
    // dropped without notice, though the depth still changes.
    line += QLatin1Char(' ') + text + QStringLiteral("\r\n");

    QFile f(fileName);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(line.toUtf8());

    if (indentMode == liStart)
        ++g_state.depth;
    t_inLog = false;
}

QString ReportError(const QString& what, qint32 errorNumber, bool silent, const QString& raisedDescription)
{
    QString description;
    // Examples: number 53 gives "File not found". Number 42 with the raised description "Disk
    // locked" gives "Disk locked (42)", and 42 without one gives the generic text. Number 0 leaves
    // the description empty.
    if (errorNumber != 0) {
        description = standardErrorText(errorNumber).trimmed();
        if (description.isEmpty()) {
            if (!raisedDescription.trimmed().isEmpty())
                description = raisedDescription.trimmed() + QStringLiteral(" (") + QString::number(errorNumber) +
                              QLatin1Char(')');
            else
                description = QStringLiteral("Application-defined or object-defined error");
        }
    }
    return ReportProblem(what, description, silent);
}

namespace {
ReportedProblem& lastProblem()
{
    // This is thread_local storage, so LastProblem and ClearLastProblem see only the problem
    // recorded on the calling thread.
    thread_local ReportedProblem problem;
    return problem;
}
} // namespace

QString ReportedProblem::Text() const
{
    // The description is preferred; with only what, the text is built as "There was a problem " +
    // what.
    if (!description.trimmed().isEmpty())
        return description.trimmed();
    return what.trimmed().isEmpty() ? QString() : QStringLiteral("There was a problem ") + what.trimmed();
}

ReportedProblem LastProblem()
{
    return lastProblem();
}
void ClearLastProblem()
{
    lastProblem() = ReportedProblem();
}

QString NoteProblem(const QString& what, const QString& description)
{
    const QString w = what.trimmed();
    const QString d = description.trimmed();
    QString message = QStringLiteral("There was a problem ") + w;
    // Example: what "saving" with description "Disk full" gives the opening sentence, a blank line
    // and then "Disk full" in quotes. The message is logged at level 5, so any mode of 5 or more,
    // or -1, writes it.
    if (!d.isEmpty())
        message += QStringLiteral(" and the error's description was reported as : \n\n\"") + d + QLatin1Char('"');
    WriteDebugLog(message, 5, liNone);
    lastProblem() = {w, d};
    return message;
}

QString ReportProblem(const QString& what, const QString& description, bool silent)
{
    const QString message = NoteProblem(what, description);
    // The problem is logged and recorded before any box is shown, so it is kept even if the user
    // never answers.
    if (!silent)
        ShowMessage(message, MsgButtons::OK, MsgIcon::Exclamation);
    return message;
}

bool AppendTextToFile(const QString& fileName, const QString& text)
{
    if (fileName.isEmpty())
        return false;
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = text.toUtf8();
    // Success needs every byte written and no error after close, which flushes buffered data.
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    return ok && f.error() == QFileDevice::NoError;
}

LogTrace::LogTrace(QString name, qint32 level) : m_name(std::move(name)), m_level(level)
{
    // The Start line raises the depth once; the destructor's Finish line, or Exit or End, lowers
    // it once.
    WriteDebugLog(QStringLiteral("Start ") + m_name, m_level, liStart);
}

LogTrace::LogTrace(QString name, qint32 level, const QString& startLine) : m_name(std::move(name)), m_level(level)
{
    WriteDebugLog(startLine, m_level, liStart);
}

LogTrace::~LogTrace()
{
    if (!m_done)
        WriteDebugLog(QStringLiteral("Finish ") + m_name, m_level, liEnd);
}

void LogTrace::Exit(const QString& reason)
{
    // Exit and End set m_done so the destructor writes no second closing line and the depth drops
    // only once.
    if (m_done)
        return;
    m_done = true;
    WriteDebugLog(QStringLiteral("Exit ") + m_name + QStringLiteral(" - ") + reason, m_level, liEnd);
}

void LogTrace::End(const QString& line, qint32 level)
{
    if (m_done)
        return;
    m_done = true;
    // Level -2 stands for the trace's own level.
    WriteDebugLog(line, level == -2 ? m_level : level, liEnd);
}

void LogTrace::Line(const QString& text, qint32 level) const
{
    WriteDebugLog(text, level, liNone);
}

} // namespace zeze
