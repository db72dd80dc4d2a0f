/*
 * Puts the library's dialogs and progress display on a text terminal. Message boxes take one of
 * four paths: problem reports are held back for the command's failure line, notices are printed,
 * questions take the --yes or --no answer, and anything else is asked on the terminal or answered
 * with its default. The progress display is a single line on standard error, rewritten in place
 * with a carriage return. It is wiped before any other output and drawn again afterwards. Signal
 * handlers carry Ctrl-C to a cancellable job and put back the terminal's echo after a hidden read.
 */
#include "TerminalUi.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QList>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace zezetool {

using zeze::MsgButtons;
using zeze::MsgResult;

namespace {

// The possible answers, in the order the prompt lists them and in which a typed prefix is matched.
// A value outside the switch falls back to OK alone.
QList<MsgResult> buttonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK:
        return {MsgResult::OK};
    case MsgButtons::OKCancel:
        return {MsgResult::OK, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore:
        return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    case MsgButtons::YesNoCancel:
        return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::YesNo:
        return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::RetryCancel:
        return {MsgResult::Retry, MsgResult::Cancel};
    }
    return {MsgResult::OK};
}

// These lower-case names are shown in the prompt and matched against what the user types. A value
// outside the switch gives an empty name.
QString buttonName(MsgResult r)
{
    switch (r) {
    case MsgResult::OK:
        return QStringLiteral("ok");
    case MsgResult::Cancel:
        return QStringLiteral("cancel");
    case MsgResult::Abort:
        return QStringLiteral("abort");
    case MsgResult::Retry:
        return QStringLiteral("retry");
    case MsgResult::Ignore:
        return QStringLiteral("ignore");
    case MsgResult::Yes:
        return QStringLiteral("yes");
    case MsgResult::No:
        return QStringLiteral("no");
    }
    return QString();
}

// Set from the signal handler, so it has the volatile sig_atomic_t type that a handler may write.
volatile std::sig_atomic_t g_interrupted = 0;
bool g_catching = false;

// Records the interrupt and restores the default action, so a second Ctrl-C ends the program.
extern "C" void onInterrupt(int)
{
    g_interrupted = 1;
    std::signal(SIGINT, SIG_DFL);
}

// A repeated call with the same state returns at once and keeps a pending interrupt. A real change
// clears the flag and installs or removes the handler.
void catchInterrupt(bool on)
{
    if (on == g_catching)
        return;
    g_catching = on;
    g_interrupted = 0;
    std::signal(SIGINT, on ? onInterrupt : SIG_DFL);
}

// Flushed at once so that a progress line ending in a carriage return, with no newline, still
// appears.
void writeErr(const QString& text)
{
    const QByteArray b = text.toLocal8Bit();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString TerminalText(const QString& text, bool keepNewlines)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' && keepNewlines)
            out += c;
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x") + QString::number(int(u), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else if ((u >= 0x80 && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u") + QString::number(int(u), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Whether standard input and standard error are terminals is taken once here. Interactive needs
// both to be terminals.
TerminalUi::TerminalUi() : m_stdinTty(isatty(0) == 1), m_stderrTty(isatty(2) == 1) {}

// The progress line is wiped first so the message does not run into it. Every path redraws it
// before returning.
MsgResult TerminalUi::MessageBox(const zeze::MessageBoxRequest& request)
{
    clearProgress();
    const QList<MsgResult> buttons = buttonsOf(request.buttons);
    const MsgResult def = zeze::DefaultAnswer(request.buttons, request.defaultButton);
    QString text = request.text;
    // CRLF is folded to LF before escaping, so the CR does not show up as a literal \r.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text = TerminalText(text, true);
    // A report is held back only if the box has a single button and its raw text starts with
    // "There was a problem". It is logged, kept for Fail or FlushReports, and answered with the
    // default.
    if (buttons.size() == 1 && request.text.startsWith(QLatin1String("There was a problem"))) {
        zeze::WriteDebugLog(QStringLiteral("Problem report held back: ") + request.text, 10, 0);
        m_reports << request.text;
        drawProgress();
        return def;
    }
    if (buttons.size() == 1) {
        writeErr(QStringLiteral("zezetool: ") + text + QLatin1Char('\n'));
        drawProgress();
        return def;
    }
    // A question: --yes takes the first affirmative button, --no the negative one.
    auto pick = [&](std::initializer_list<MsgResult> wanted) {
        for (MsgResult w : wanted)
            if (buttons.contains(w))
                return w;
        return def;
    };
    MsgResult answer = def;
    if (m_answer == Answer::Yes)
        answer = pick({MsgResult::Yes, MsgResult::OK, MsgResult::Retry});
    else if (m_answer == Answer::No)
        answer = pick({MsgResult::No, MsgResult::Cancel, MsgResult::Abort, MsgResult::Ignore});
    else if (Interactive()) {
        // The default is shown in capitals. A YesNoCancel box defaulting to Yes shows
        // [YES/no/cancel].
        QStringList names;
        for (MsgResult b : buttons)
            names << (b == def ? buttonName(b).toUpper() : buttonName(b));
        for (;;) {
            QString reply;
            // End of input is no consent: the cautious answer, where there is one.
            if (!ReadLine(text + QStringLiteral("\n[") + names.join(QLatin1Char('/')) + QStringLiteral("] "), false,
                          reply)) {
                // This list has no Ignore, so an AbortRetryIgnore box gets Abort at end of input.
                answer = pick({MsgResult::No, MsgResult::Cancel, MsgResult::Abort});
                break;
            }
            reply = reply.trimmed().toLower();
            if (reply.isEmpty()) {
                answer = def;
                break;
            }
            bool found = false;
            // The reply is matched as a prefix, against the buttons in order. On YesNoCancel, "c"
            // picks cancel and "y" picks yes. A reply that matches nothing asks again.
            for (MsgResult b : buttons) {
                if (buttonName(b).startsWith(reply)) {
                    answer = b;
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
    } else {
        // In a script or pipe with no --yes or --no, the question is only reported, together with
        // the default it was given.
        writeErr(QStringLiteral("zezetool: ") + text + QStringLiteral(" -> ") + buttonName(def) + QLatin1Char('\n'));
    }
    zeze::WriteDebugLog(QStringLiteral("Message box (%1): %2 -> answer %3")
                            .arg(request.title, request.text)
                            .arg(static_cast<int>(answer)),
                        5, 0);
    drawProgress();
    return answer;
}

// Swapping hands back the held reports and leaves the member empty.
QStringList TerminalUi::TakeReports()
{
    QStringList reports;
    reports.swap(m_reports);
    return reports;
}

// Example: a report ending in: reported as : \n\n"disk full" gives disk full.
QString TerminalUi::ReportReason(const QString& report)
{
    // "There was a problem <doing> and the error's description was reported as : \n\n\"<reason>\""
    // Other reports say it their own way: all of it, on one line.
    static const QString marker = QStringLiteral(" and the error's description was reported as : ");
    const qsizetype at = report.indexOf(marker);
    if (at < 0)
        return report.simplified();
    QString reason = report.mid(at + marker.size()).trimmed();
    // One pair of surrounding quotes is removed, and only when the text is at least two characters
    // long.
    if (reason.size() >= 2 && reason.startsWith(QLatin1Char('"')) && reason.endsWith(QLatin1Char('"')))
        reason = reason.mid(1, reason.size() - 2).trimmed();
    return reason.simplified();
}

// The preset is checked first, so it is used even under --no, and it is used only once. --no
// cancels the box. --yes, or no terminal, keeps the incoming value. Otherwise the prompt shows the
// current value in brackets. A blank reply keeps that value; any other reply is trimmed and
// replaces it.
bool TerminalUi::InputBox(const QString& prompt, const QString& title, QString& value)
{
    zeze::WriteDebugLog(QStringLiteral("Input box (%1): %2").arg(title, prompt), 5, 0);
    if (m_hasPreset) {
        value = m_presetInput;
        m_hasPreset = false;
        return true;
    }
    if (m_answer == Answer::No)
        return false;
    if (m_answer == Answer::Yes || !Interactive())
        return true; // the default text stands
    clearProgress();
    QString reply;
    const bool ok = ReadLine(prompt + QStringLiteral(" [") + value + QStringLiteral("] "), false, reply);
    drawProgress();
    if (!ok)
        return false;
    if (!reply.trimmed().isEmpty())
        value = reply.trimmed();
    return true;
}

void TerminalUi::ProgressShow(const QString& caption)
{
    m_progressOn = true;
    m_caption = caption;
    m_task.clear();
    // -1 means no percentage is shown until ProgressPercent sets one.
    m_percent = -1;
    drawProgress();
}

void TerminalUi::ProgressTask(const QString& text)
{
    m_task = text;
    drawProgress();
}

void TerminalUi::ProgressPercent(int percent)
{
    // An unchanged percentage is not redrawn, which saves a write for every repeated update.
    if (percent == m_percent)
        return;
    m_percent = percent;
    drawProgress();
}

void TerminalUi::ProgressHide()
{
    clearProgress();
    m_progressOn = false;
    // Hiding the progress also ends Ctrl-C catching, so a later Ctrl-C kills the program again.
    catchInterrupt(false);
}

void TerminalUi::ProgressAllowCancel(bool allow)
{
    catchInterrupt(allow);
}

bool TerminalUi::ProgressCancelled()
{
    // Reports true only while catching is on. A stale flag from an earlier job cannot cancel a job
    // that never enabled cancelling.
    return g_catching && g_interrupted != 0;
}

void TerminalUi::ProcessEvents()
{
    // Events are processed only when an application object exists.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Example: caption "Import", task "a.txt" and 42 percent give "Import - a.txt 42%". A line over 78
// characters is cut to 75 and followed by "...". A shorter line is padded with spaces to the width
// drawn last, so leftovers of a longer earlier line are erased. The stored width is the one before
// padding.
void TerminalUi::drawProgress()
{
    if (!m_stderrTty || !m_progressOn)
        return;
    QString line = m_caption;
    if (!m_task.isEmpty())
        line += (line.isEmpty() ? QString() : QStringLiteral(" - ")) + m_task;
    if (m_percent >= 0)
        line += QStringLiteral(" %1%").arg(m_percent);
    if (line.size() > 78)
        line = line.left(75) + QStringLiteral("...");
    const int width = int(line.size());
    if (width < m_drawnWidth)
        line += QString(m_drawnWidth - width, QLatin1Char(' '));
    writeErr(QLatin1Char('\r') + TerminalText(line));
    m_drawnWidth = width;
}

void TerminalUi::clearProgress()
{
    // A width of zero means nothing is on screen, so nothing is written.
    if (!m_stderrTty || m_drawnWidth == 0)
        return;
    writeErr(QLatin1Char('\r') + QString(m_drawnWidth, QLatin1Char(' ')) + QLatin1Char('\r'));
    m_drawnWidth = 0;
}

namespace {

// The terminal's settings while a secret is read without echo: put back when
// the read ends, and also when Ctrl-C or a kill ends the program meanwhile, so
// the shell is not left typing blind.
termios g_savedTerminal{};
// Read by the signal handler, so it is volatile sig_atomic_t, like the interrupt flag.
volatile std::sig_atomic_t g_echoOff = 0;

// The saved settings are put back first. Then the signal is raised again with its default action,
// so the program still ends the way that signal would end it.
extern "C" void restoreTerminalAndDie(int sig)
{
    if (g_echoOff)
        tcsetattr(0, TCSANOW, &g_savedTerminal);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

// ReadLine is static, so it checks for a terminal itself instead of using the member flags.
bool TerminalUi::ReadLine(const QString& prompt, bool secret, QString& value)
{
    const bool tty = isatty(0) == 1;
    bool echoOff = false;
    using Handler = void (*)(int);
    Handler oldInt = SIG_DFL, oldTerm = SIG_DFL, oldHup = SIG_DFL;
    // Echo goes off before the prompt shows, so nothing typed after it is echoed.
    if (secret && tty && tcgetattr(0, &g_savedTerminal) == 0) {
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        g_echoOff = 1;
        oldInt = std::signal(SIGINT, restoreTerminalAndDie);
        oldTerm = std::signal(SIGTERM, restoreTerminalAndDie);
        oldHup = std::signal(SIGHUP, restoreTerminalAndDie);
        echoOff = tcsetattr(0, TCSAFLUSH, &quiet) == 0;
        if (!echoOff)
            g_echoOff = 0;
    }
    // The prompt is written only to a terminal, so piped input produces no prompts on standard
    // error.
    if (tty)
        writeErr(TerminalText(prompt, true));
    std::string line;
    const bool ok = static_cast<bool>(std::getline(std::cin, line));
    // Puts back the terminal settings and the three earlier signal handlers.
    if (secret && g_echoOff) {
        tcsetattr(0, TCSANOW, &g_savedTerminal);
        g_echoOff = 0;
        std::signal(SIGINT, oldInt);
        std::signal(SIGTERM, oldTerm);
        std::signal(SIGHUP, oldHup);
    }
    if (echoOff || (tty && !ok))
        writeErr(QStringLiteral("\n")); // the Enter (or Ctrl-D) the terminal did not show
    if (!ok)
        return false;
    // A trailing CR is dropped, so input with CRLF line endings reads the same as LF.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    value = QString::fromLocal8Bit(line.c_str());
    return true;
}

} // namespace zezetool
