/*
 * Implements the user-interface services with Qt widgets, doing real work only on the GUI thread
 * and returning fixed answers elsewhere. Message boxes map the classic button sets to QMessageBox
 * buttons and map the clicked one back to a MsgResult. The progress window is created once and
 * shared by nested Show and Hide pairs through a depth count. The hourglass is a stack of override
 * cursors, counted so the destructor can pop them.
 */
#include "dialogs/QtUiServices.h"

#include "core/Log.h"
#include "dialogs/frmGoodInputBox.h"
#include "dialogs/frmProgress.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace zeze {

namespace {

// Pairs each answer with its Qt button in the classic left-to-right order, which is the order the
// 1-based default button indexes.
QList<QPair<MsgResult, QMessageBox::StandardButton>> buttonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK:
        return {{MsgResult::OK, QMessageBox::Ok}};
    case MsgButtons::OKCancel:
        return {{MsgResult::OK, QMessageBox::Ok}, {MsgResult::Cancel, QMessageBox::Cancel}};
    case MsgButtons::AbortRetryIgnore:
        return {{MsgResult::Abort, QMessageBox::Abort},
                {MsgResult::Retry, QMessageBox::Retry},
                {MsgResult::Ignore, QMessageBox::Ignore}};
    case MsgButtons::YesNoCancel:
        return {{MsgResult::Yes, QMessageBox::Yes},
                {MsgResult::No, QMessageBox::No},
                {MsgResult::Cancel, QMessageBox::Cancel}};
    case MsgButtons::YesNo:
        return {{MsgResult::Yes, QMessageBox::Yes}, {MsgResult::No, QMessageBox::No}};
    case MsgButtons::RetryCancel:
        return {{MsgResult::Retry, QMessageBox::Retry}, {MsgResult::Cancel, QMessageBox::Cancel}};
    }
    return {{MsgResult::OK, QMessageBox::Ok}};
}

QMessageBox::Icon iconOf(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// False also before a QCoreApplication exists, so calls made then take the non-GUI path.
bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

QtUiServices::QtUiServices(QWidget* parent) : m_parent(parent) {}

QtUiServices::~QtUiServices()
{
    // Pops every override cursor this object pushed, so dropping the services mid-task does not
    // leave the wait cursor set.
    while (m_hourglass > 0)
        Hourglass(false);
    // m_progress is a QPointer, so a window already destroyed with its parent reads as null here.
    delete m_progress;
}

MsgResult QtUiServices::MessageBox(const MessageBoxRequest& request)
{
    const auto buttons = buttonsOf(request.buttons);
    const MsgResult fallback = DefaultAnswer(request.buttons, request.defaultButton);
    if (!onGuiThread())
        return fallback; // ShowMessage brings questions to the GUI thread; others get the default
    QMessageBox box(iconOf(request.icon), request.title, request.text, QMessageBox::NoButton, m_parent);
    box.setObjectName(QStringLiteral("ZezeMessageBox"));
    for (const auto& b : buttons)
        box.addButton(b.second);
    // defaultButton is 1-based and clamped: with YesNoCancel, 2 selects No, 0 selects Yes and 5
    // selects Cancel.
    box.setDefaultButton(buttons.at(qBound(0, request.defaultButton - 1, int(buttons.size()) - 1)).second);
    // Escape gives the cancelling answer when the set has one, as the classic box does.
    for (const auto& b : buttons)
        if (b.first == MsgResult::Cancel || (buttons.size() == 1 && b.first == MsgResult::OK))
            box.setEscapeButton(box.button(b.second));
    // A box over a busy cursor shows the normal pointer.
    const bool busy = m_hourglass > 0;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    const QAbstractButton* clicked = box.clickedButton();
    for (const auto& b : buttons)
        if (clicked && clicked == box.button(b.second))
            return b.first;
    // Closed without a button (Escape with no cancel button, the window closed).
    for (const auto& b : buttons)
        if (b.first == MsgResult::Cancel)
            return MsgResult::Cancel;
    // Only button sets without Cancel get here, answering as a call off the GUI thread would.
    return fallback;
}

bool QtUiServices::InputBox(const QString& prompt, const QString& title, QString& value)
{
    // Off the GUI thread the input box reports OK with value left as it was, while PasswordBox
    // below reports cancel.
    if (!onGuiThread())
        return true;
    return GoodInputBox(m_parent, prompt, title, value);
}

bool QtUiServices::PasswordBox(const QString& prompt, const QString& title, QString& value)
{
    if (!onGuiThread())
        return false;
    return GoodInputPassword(m_parent, prompt, title, value);
}

frmProgress* QtUiServices::ProgressWindow() const
{
    return m_progressDepth > 0 ? m_progress.data() : nullptr;
}

void QtUiServices::ProgressShow(const QString& caption)
{
    if (!onGuiThread())
        return;
    if (!m_progress) {
        m_progress = new frmProgress(m_parent);
        // Modal to the application, but not blocking: the task runs on.
        m_progress->setWindowModality(Qt::ApplicationModal);
    }
    // Nested tasks (a rename inside a publish) share the one window.
    if (m_progressDepth++ == 0)
        m_progress->Reset();
    m_progress->SetWindowCaption(caption);
    m_progress->SetCurrentTaskCaption(caption);
    m_progress->show();
}

void QtUiServices::ProgressTask(const QString& text)
{
    if (onGuiThread() && ProgressWindow())
        m_progress->SetCurrentTaskCaption(text);
}

void QtUiServices::ProgressPercent(int percent)
{
    if (onGuiThread() && ProgressWindow())
        m_progress->SetProgress(percent);
}

bool QtUiServices::ProgressCancelled()
{
    // No GUI-thread check here: the cancel state is read from any thread while a window is shown.
    return ProgressWindow() && m_progress->Cancelled();
}

void QtUiServices::ProgressHide()
{
    if (!onGuiThread() || m_progressDepth == 0)
        return;
    // Hidden only when the last nested Show is matched; extra Hides at depth zero return early
    // above.
    if (--m_progressDepth == 0 && m_progress)
        m_progress->hide();
}

void QtUiServices::ProgressAllowCancel(bool allow)
{
    if (onGuiThread() && ProgressWindow())
        m_progress->setShowCancel(allow);
}

void QtUiServices::Hourglass(bool on)
{
    if (!onGuiThread())
        return;
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_hourglass;
    } else if (m_hourglass > 0) {
        // An unmatched Hourglass(false) does nothing, so the count never goes negative and never
        // pops a cursor set by other code.
        QApplication::restoreOverrideCursor();
        --m_hourglass;
    }
}

void QtUiServices::ProcessEvents()
{
    // Only the GUI thread has the windows' events to process.
    if (onGuiThread())
        QCoreApplication::processEvents();
}

} // namespace zeze
