/*
 * Provides the library's user-interface services for an unattended run. Message boxes are written
 * to standard error and answered with their default button. Input boxes are refused. Progress is
 * kept as a single status line on standard error, redrawn in place. Out and Err erase that line,
 * write their own line and then redraw it, so ordinary output never mixes with the progress text.
 * draw and clear share m_drawn, the width last drawn, which lets a shorter line blank out the tail
 * of a longer one, and all text passes through TerminalText before it is written.
 */
#include "CaptureUi.h"

#include "core/Log.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace zezecapture {

namespace {

// Writes the text as UTF-8 and flushes at once, so a progress line that ends with no newline still
// appears and stays in order with lines written to the other stream.
void write(FILE* f, const QString& text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
    std::fflush(f);
}

} // namespace

QString TerminalText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // C0 controls, DEL, C1 controls and the line and paragraph separators become \x and
        // upper-case hex padded to two digits: a tab gives \x09, and U+2028 gives \x2028 because
        // rightJustified never shortens.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\x") + QString::number(int(u), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// The progress line is drawn only when file descriptor 2 is a terminal; a redirected standard
// error receives whole lines only.
CaptureUi::CaptureUi() : m_tty(isatty(2) == 1) {}

zeze::MsgResult CaptureUi::MessageBox(const zeze::MessageBoxRequest& request)
{
    // The answer comes from zeze::DefaultAnswer for the request's buttons and default. Standard
    // error gets the text flattened to one line (CRLF and LF become spaces, then runs of white
    // space collapse), while the debug log keeps the text as it came.
    const zeze::MsgResult answer = zeze::DefaultAnswer(request.buttons, request.defaultButton);
    QString text = request.text;
    text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Err(text.simplified());
    zeze::WriteDebugLog(QStringLiteral("Message box (%1): %2 -> default answer").arg(request.title, request.text), 5,
                        0);
    return answer;
}

bool CaptureUi::InputBox(const QString& prompt, const QString& title, QString& value)
{
    // Nobody is there to answer.
    zeze::WriteDebugLog(QStringLiteral("Input box not answered (%1): %2").arg(title, prompt), 5, 0);
    Q_UNUSED(value);
    // value is left untouched, and false tells the caller that nothing was entered.
    return false;
}

void CaptureUi::ProgressShow(const QString& caption)
{
    m_shown = true;
    m_caption = caption;
    m_task.clear();
    // -1 means no percent is appended until ProgressPercent gives one.
    m_percent = -1;
    draw();
}

void CaptureUi::ProgressTask(const QString& text)
{
    m_task = text;
    draw();
}

void CaptureUi::ProgressPercent(int percent)
{
    // Redrawing only on a change keeps a caller that repeats the same percent from rewriting the
    // terminal.
    if (percent == m_percent)
        return;
    m_percent = percent;
    draw();
}

void CaptureUi::ProgressHide()
{
    // clear looks only at m_drawn, not m_shown, so the line is erased before the flag goes off.
    clear();
    m_shown = false;
}

void CaptureUi::ProcessEvents()
{
    // Events are pumped only once an application object exists, so these services can be called
    // before QCoreApplication is made.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void CaptureUi::Out(const QString& line)
{
    clear();
    write(stdout, TerminalText(line) + QLatin1Char('\n'));
    draw();
}

void CaptureUi::Err(const QString& line)
{
    clear();
    write(stderr, QStringLiteral("zeze-capture: ") + TerminalText(line) + QLatin1Char('\n'));
    draw();
}

void CaptureUi::draw()
{
    if (!m_tty || !m_shown)
        return;
    QString line = m_caption;
    if (!m_task.isEmpty())
        line += QStringLiteral(" - ") + m_task;
    if (m_percent >= 0)
        line += QStringLiteral(" %1%").arg(m_percent);
    line = TerminalText(line);
    // The escaped text is cut, so escapes count toward the limit: a 90-character line becomes its
    // first 75 characters plus "...", 78 in all.
    if (line.size() > 78)
        line = line.left(75) + QStringLiteral("...");
    const int width = int(line.size());
    // If the last line drawn was wider, this one is padded with spaces to that width so the
    // carriage-return overwrite leaves no tail. For example, after 40 a 30-character line gets 10
    // spaces, and m_drawn then records 30.
    if (width < m_drawn)
        line += QString(m_drawn - width, QLatin1Char(' '));
    write(stderr, QLatin1Char('\r') + line);
    m_drawn = width;
}

void CaptureUi::clear()
{
    if (!m_tty || m_drawn == 0)
        return;
    // Carriage return, spaces over the drawn width, then carriage return again leave the cursor at
    // column 0 on a blank line for the next output.
    write(stderr, QLatin1Char('\r') + QString(m_drawn, QLatin1Char(' ')) + QLatin1Char('\r'));
    m_drawn = 0;
}

} // namespace zezecapture
