#pragma once
// The user-interface services the library calls: message box, input box,
// progress window, hourglass and pending-event processing. The widgets layer
// installs a Qt implementation; headless hosts log and take the default answer.
#include "core/Export.h"
#include <QList>
#include <QString>
#include <QStringList>

namespace zeze {

// Button sets and answers use the classic message-box values so that stored
// defaults and host code compare the same numbers.
enum class MsgButtons { OK = 0, OKCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class MsgIcon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class MsgResult { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct ZEZE_EXPORT MessageBoxRequest {
    QString text;
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    int defaultButton = 1; // 1-based position of the default button
    QString title;
};

class ZEZE_EXPORT IUiServices {
public:
    virtual ~IUiServices() = default;
    virtual MsgResult MessageBox(const MessageBoxRequest& request) = 0;
    // Returns false when the user cancelled; value holds the default on entry.
    virtual bool InputBox(const QString& prompt, const QString& title, QString& value) = 0;
    // A password typed without echo; false when cancelled or when this host cannot
    // ask. The answer is never logged.
    virtual bool PasswordBox(const QString& /*prompt*/, const QString& /*title*/, QString& /*value*/) { return false; }
    virtual void ProgressShow(const QString& caption) = 0;
    virtual void ProgressTask(const QString& text) = 0;
    virtual void ProgressPercent(int percent) = 0;
    virtual bool ProgressCancelled() = 0;
    virtual void ProgressHide() = 0;
    // Whether the progress shown offers Cancel (work that cannot stop part-way hides it).
    virtual void ProgressAllowCancel(bool) {}
    virtual void Hourglass(bool on) = 0;
    virtual void ProcessEvents() = 0;
};

// The answer a default button gives for a button set.
ZEZE_EXPORT MsgResult DefaultAnswer(MsgButtons buttons, int defaultButton);

// Installed services; never null (falls back to the headless one).
ZEZE_EXPORT IUiServices& Ui();
// Installs services (nullptr restores the headless default). Not owned.
ZEZE_EXPORT void SetUi(IUiServices* services);

// Convenience wrapper used throughout the library. Callable from any thread: off
// the GUI thread it waits for the answer given there (the GUI thread must be
// running its event loop, as it is while a job's worker runs).
ZEZE_EXPORT MsgResult ShowMessage(const QString& text, MsgButtons buttons = MsgButtons::OK,
                                  MsgIcon icon = MsgIcon::None, const QString& title = QString(),
                                  int defaultButton = 1);

// Logs every box and takes its default answer; used by headless hosts.
class ZEZE_EXPORT HeadlessUi : public IUiServices {
public:
    MsgResult MessageBox(const MessageBoxRequest& request) override;
    bool InputBox(const QString& prompt, const QString& title, QString& value) override;
    bool PasswordBox(const QString& prompt, const QString& title, QString& value) override;
    void ProgressShow(const QString& caption) override;
    void ProgressTask(const QString& text) override;
    void ProgressPercent(int percent) override;
    bool ProgressCancelled() override { return false; }
    void ProgressHide() override;
    void Hourglass(bool) override {}
    void ProcessEvents() override;
};

// Scripted answers for tests; records every box and progress call.
class ZEZE_EXPORT ScriptedUi : public IUiServices {
public:
    QList<MessageBoxRequest> messages;
    QStringList inputPrompts;
    QStringList passwordPrompts;
    QStringList progressLog;
    QList<MsgResult> queuedAnswers;    // taken in order; default answer when empty
    QList<QString> queuedInputs;       // a null QString means "cancelled"
    int cancelAfterProgressCalls = -1; // ProgressCancelled() turns true after this many checks
    int processEventsCalls = 0;
    int hourglassOn = 0;

    MsgResult MessageBox(const MessageBoxRequest& request) override;
    bool InputBox(const QString& prompt, const QString& title, QString& value) override;
    // Takes queuedInputs too; recorded in passwordPrompts.
    bool PasswordBox(const QString& prompt, const QString& title, QString& value) override;
    void ProgressShow(const QString& caption) override;
    void ProgressTask(const QString& text) override;
    void ProgressPercent(int percent) override;
    bool ProgressCancelled() override;
    void ProgressHide() override;
    void Hourglass(bool on) override;
    void ProcessEvents() override;
    void clear();

private:
    int m_cancelChecks = 0;
};

// Installs a ScriptedUi for the lifetime of the guard (tests).
class ZEZE_EXPORT ScopedUi {
public:
    explicit ScopedUi(IUiServices* services);
    ~ScopedUi();
    ScopedUi(const ScopedUi&) = delete;
    ScopedUi& operator=(const ScopedUi&) = delete;

private:
    IUiServices* m_previous;
};

} // namespace zeze
