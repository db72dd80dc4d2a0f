#pragma once
// The library's user-interface services for the capture host, which runs
// unattended: messages go to standard error and take their default answer,
// nothing is ever asked, and progress is drawn as one line only when standard
// error is a terminal.
#include "core/UiServices.h"

#include <QString>

namespace zezecapture {

// Text as it may safely reach a terminal or a log line: control characters
// (escape sequences in a feed's title could rewrite the screen) shown as \xNN.
QString TerminalText(const QString& text);

class CaptureUi : public zeze::IUiServices {
public:
    CaptureUi();

    zeze::MsgResult MessageBox(const zeze::MessageBoxRequest& request) override;
    bool InputBox(const QString& prompt, const QString& title, QString& value) override;
    void ProgressShow(const QString& caption) override;
    void ProgressTask(const QString& text) override;
    void ProgressPercent(int percent) override;
    bool ProgressCancelled() override { return false; }
    void ProgressHide() override;
    void Hourglass(bool) override {}
    void ProcessEvents() override;

    // A line on standard output (or standard error), the progress line kept below it.
    void Out(const QString& line);
    void Err(const QString& line);

private:
    void draw();
    void clear();

    bool m_tty = false;
    bool m_shown = false;
    QString m_caption;
    QString m_task;
    int m_percent = -1;
    int m_drawn = 0;
};

} // namespace zezecapture
