#pragma once
// The progress window of long tasks: an overall bar, the task in hand, the
// window caption and an optional Cancel button. Cancel sets the cancelled flag
// and raises Cancel; the task reads the flag (or the event) and stops.
#include "core/Export.h"
#include <QColor>
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zeze {

class ZEZE_EXPORT frmProgress : public QDialog {
    Q_OBJECT
public:
    explicit frmProgress(QWidget* parent = nullptr);

    bool ShowCancel() const { return m_showCancel; }
    void setShowCancel(bool show);
    void SetBackColour(const QColor& colour);
    void SetCurrentTaskCaption(const QString& text);
    void SetWindowCaption(const QString& text);
    // Percent, held to 0..100.
    void SetProgress(int percent);
    bool Cancelled() const { return m_cancelled; }
    // Ready for the next task: flag cleared, bar at 0.
    void Reset();

    QProgressBar* progOverallProcess = nullptr;
    QLabel* lblCurrentTask = nullptr;
    QPushButton* cmdCancel = nullptr;

signals:
    void Cancel();

protected:
    // Closing the window (Escape, the title bar) is a cancel when Cancel is offered.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void cancelPressed();

    bool m_showCancel = true;
    bool m_cancelled = false;
};

} // namespace zeze
