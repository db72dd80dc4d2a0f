/*
 * Routes the library's user-interface requests to whichever IUiServices is installed, or to a
 * headless fallback that logs each box and takes its default answer. ShowMessage fills a
 * MessageBoxRequest and, when called off the GUI thread, runs the box on the GUI thread while the
 * caller blocks. ScriptedUi records every call and plays back queued answers in order for tests.
 * ScopedUi swaps the installed pointer for its own lifetime and then puts the previous one back.
 */
#include "core/UiServices.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QThread>

namespace zeze {

namespace {
// Built on first use and kept until exit, so Ui() has something to return before any host installs
// services.
HeadlessUi& headless()
{
    static HeadlessUi ui;
    return ui;
}
// Not owned; null selects the headless fallback.
IUiServices* g_ui = nullptr;

// Answers are listed in on-screen button order, so a 1-based default button maps to index minus
// one.
QList<MsgResult> buttonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK: return {MsgResult::OK};
    case MsgButtons::OKCancel: return {MsgResult::OK, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    case MsgButtons::YesNoCancel: return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::YesNo: return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::RetryCancel: return {MsgResult::Retry, MsgResult::Cancel};
    }
    // Reached only for a value outside the enumerators.
    return {MsgResult::OK};
}
} // namespace

MsgResult DefaultAnswer(MsgButtons buttons, int defaultButton)
{
    const auto list = buttonsOf(buttons);
    const int index = defaultButton - 1;
    // For example, YesNoCancel with default 2 gives No, while 0 or 4 falls back to the first
    // button, Yes.
    return (index >= 0 && index < list.size()) ? list.at(index) : list.first();
}

IUiServices& Ui() { return g_ui ? *g_ui : headless(); }
void SetUi(IUiServices* services) { g_ui = services; }

MsgResult ShowMessage(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title, int defaultButton)
{
    MessageBoxRequest r;
    r.text = text;
    r.buttons = buttons;
    r.icon = icon;
    r.title = title.isEmpty() ? QCoreApplication::applicationName() : title;
    r.defaultButton = defaultButton;
    // Work on a worker thread (a transfer, a conversion) asks on the GUI thread,
    // where the services and their windows live; the worker waits for the answer.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // Starts as the default answer, so it still has a value if the queued call never runs the
        // lambda.
        MsgResult answer = DefaultAnswer(buttons, defaultButton);
        QMetaObject::invokeMethod(
            app, [&answer, &r] { answer = Ui().MessageBox(r); }, Qt::BlockingQueuedConnection);
        return answer;
    }
    return Ui().MessageBox(r);
}

MsgResult HeadlessUi::MessageBox(const MessageBoxRequest& request)
{
    const MsgResult answer = DefaultAnswer(request.buttons, request.defaultButton);
    WriteDebugLog(QStringLiteral("Message box (%1): %2 -> default answer %3")
                      .arg(request.title, request.text)
                      .arg(static_cast<int>(answer)),
                  5, 0);
    return answer;
}

bool HeadlessUi::InputBox(const QString& prompt, const QString& title, QString& value)
{
    WriteDebugLog(QStringLiteral("Input box (%1): %2 -> default '%3'").arg(title, prompt, value), 5, 0);
    // The value is left as given, so the caller goes on with the default.
    return true;
}

bool HeadlessUi::PasswordBox(const QString& prompt, const QString& title, QString&)
{
    // No one to ask: no password.
    WriteDebugLog(QStringLiteral("Password box (%1): %2 -> cancelled").arg(title, prompt), 5, 0);
    // Returns false so callers treat it as a cancel, and nothing is written to the value.
    return false;
}

void HeadlessUi::ProgressShow(const QString& caption) { WriteDebugLog(QStringLiteral("Progress: ") + caption, 10, 0); }
void HeadlessUi::ProgressTask(const QString& text) { WriteDebugLog(QStringLiteral("Progress task: ") + text, 10, 0); }
void HeadlessUi::ProgressPercent(int) {}
void HeadlessUi::ProgressHide() {}
void HeadlessUi::ProcessEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

MsgResult ScriptedUi::MessageBox(const MessageBoxRequest& request)
{
    messages.append(request);
    // Answers are taken first-in, first-out, one per box.
    if (!queuedAnswers.isEmpty())
        return queuedAnswers.takeFirst();
    return DefaultAnswer(request.buttons, request.defaultButton);
}

bool ScriptedUi::InputBox(const QString& prompt, const QString&, QString& value)
{
    inputPrompts.append(prompt);
    // An empty queue accepts the default value, whereas PasswordBox below treats an empty queue as
    // a cancel.
    if (queuedInputs.isEmpty())
        return true;
    const QString next = queuedInputs.takeFirst();
    // Only a null string cancels; an empty but non-null string is accepted and clears the value.
    if (next.isNull())
        return false;
    value = next;
    return true;
}

bool ScriptedUi::PasswordBox(const QString& prompt, const QString&, QString& value)
{
    passwordPrompts.append(prompt);
    if (queuedInputs.isEmpty())
        return false;
    const QString next = queuedInputs.takeFirst();
    if (next.isNull())
        return false;
    value = next;
    return true;
}

void ScriptedUi::ProgressShow(const QString& caption) { progressLog.append(QStringLiteral("show:") + caption); }
void ScriptedUi::ProgressTask(const QString& text) { progressLog.append(QStringLiteral("task:") + text); }
void ScriptedUi::ProgressPercent(int percent) { progressLog.append(QStringLiteral("percent:%1").arg(percent)); }
bool ScriptedUi::ProgressCancelled()
{
    ++m_cancelChecks;
    // With cancelAfterProgressCalls set to 2, the first two checks return false and the third
    // returns true; -1 never cancels.
    return cancelAfterProgressCalls >= 0 && m_cancelChecks > cancelAfterProgressCalls;
}
void ScriptedUi::ProgressHide() { progressLog.append(QStringLiteral("hide")); }
// Balanced on/off calls bring the count back to where it started.
void ScriptedUi::Hourglass(bool on) { hourglassOn += on ? 1 : -1; }
void ScriptedUi::ProcessEvents()
{
    ++processEventsCalls;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}
void ScriptedUi::clear()
{
    messages.clear();
    inputPrompts.clear();
    passwordPrompts.clear();
    progressLog.clear();
    queuedAnswers.clear();
    queuedInputs.clear();
    cancelAfterProgressCalls = -1;
    processEventsCalls = 0;
    m_cancelChecks = 0;
}

// Nested guards restore the pointers in reverse order, provided each is destroyed before the one
// made earlier.
ScopedUi::ScopedUi(IUiServices* services) : m_previous(g_ui) { g_ui = services; }
ScopedUi::~ScopedUi() { g_ui = m_previous; }

} // namespace zeze
