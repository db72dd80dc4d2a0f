#pragma once
// The user-interface services of widget hosts: message boxes as QMessageBox
// with the classic button sets, icons and default button; the input box; the
// progress window; the hourglass as an override cursor; event processing.
// A host installs one with SetUi() once its QApplication exists.
#include "core/Export.h"
#include "core/UiServices.h"

#include <QPointer>

class QWidget;

namespace zeze {

class frmProgress;

class ZEZE_EXPORT QtUiServices : public IUiServices {
public:
    // parent: the window boxes are centred on (may be null).
    explicit QtUiServices(QWidget* parent = nullptr);
    ~QtUiServices() override;

    MsgResult MessageBox(const MessageBoxRequest& request) override;
    bool InputBox(const QString& prompt, const QString& title, QString& value) override;
    bool PasswordBox(const QString& prompt, const QString& title, QString& value) override;
    void ProgressShow(const QString& caption) override;
    void ProgressTask(const QString& text) override;
    void ProgressPercent(int percent) override;
    bool ProgressCancelled() override;
    void ProgressHide() override;
    void ProgressAllowCancel(bool allow) override;
    void Hourglass(bool on) override;
    void ProcessEvents() override;

    // The progress window while one is shown, else null.
    frmProgress* ProgressWindow() const;
    // Override cursors this object has set and not yet restored.
    int HourglassDepth() const { return m_hourglass; }

private:
    QPointer<QWidget> m_parent;
    QPointer<frmProgress> m_progress;
    int m_progressDepth = 0;
    int m_hourglass = 0;
};

} // namespace zeze
