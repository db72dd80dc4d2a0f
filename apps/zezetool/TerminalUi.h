#pragma once
// The library's user-interface services for a command-line host: message boxes
// go to standard error, questions are asked on the terminal when there is one
// (and no --yes / --no was given), progress is drawn on standard error only when
// it is a terminal. Scripts and pipes get the default answers and no noise.
#include "core/UiServices.h"

#include <QString>
#include <QStringList>

namespace zezetool {

// Text as it may safely reach a terminal: control characters (escape sequences
// in a title could clear the screen or retitle the window) shown as \n, \t,
// \x1B, \u009B. Newlines are kept only when asked, so a field stays on its line.
QString TerminalText(const QString& text, bool keepNewlines = false);

class TerminalUi : public zeze::IUiServices {
public:
    enum class Answer { Ask, Yes, No };

    TerminalUi();

    void setAnswer(Answer answer) { m_answer = answer; }
    // The reply the next input box gets without asking (init --station).
    void setPresetInput(const QString& value)
    {
        m_presetInput = value;
        m_hasPreset = true;
    }
    // Standard input and standard error are terminals.
    bool Interactive() const { return m_stdinTty && m_stderrTty; }

    zeze::MsgResult MessageBox(const zeze::MessageBoxRequest& request) override;
    bool InputBox(const QString& prompt, const QString& title, QString& value) override;
    void ProgressShow(const QString& caption) override;
    void ProgressTask(const QString& text) override;
    void ProgressPercent(int percent) override;
    // Ctrl-C while a cancellable job is shown asks it to stop; a second Ctrl-C
    // ends the program as usual.
    bool ProgressCancelled() override;
    void ProgressHide() override;
    void ProgressAllowCancel(bool allow) override;
    void Hourglass(bool) override {}
    void ProcessEvents() override;

    // The library's problem reports ("There was a problem ...") since the last
    // call. They are held back rather than printed, so that the command's own
    // failure line can carry their reasons once instead of printing the same
    // failure twice; whatever no failure took is printed at the end.
    QStringList TakeReports();
    // The reason a report gives (its description), or the whole report when it
    // names none, on one line.
    static QString ReportReason(const QString& report);

    // Reads a line from the terminal (echo off for secrets) or, without a
    // terminal, from standard input. False at end of input.
    static bool ReadLine(const QString& prompt, bool secret, QString& value);

private:
    void drawProgress();
    void clearProgress();

    Answer m_answer = Answer::Ask;
    QString m_presetInput;
    QStringList m_reports;
    bool m_hasPreset = false;
    bool m_stdinTty = false;
    bool m_stderrTty = false;
    bool m_progressOn = false;
    QString m_caption;
    QString m_task;
    int m_percent = -1;
    int m_drawnWidth = 0;
};

} // namespace zezetool
