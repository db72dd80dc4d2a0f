/*
 * A progress window that cannot be dismissed while its task runs. Escape and the title-bar close
 * both go through cancelPressed, which raises Cancel once and disables the button until Reset. The
 * owner drives the bar and the captions, and Cancelled is the flag the task reads.
 */
#include "dialogs/frmProgress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zeze {

frmProgress::frmProgress(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    lblCurrentTask = new QLabel(this);
    lblCurrentTask->setObjectName(QStringLiteral("lblCurrentTask"));
    lblCurrentTask->setWordWrap(true);
    lblCurrentTask->setMinimumWidth(360);
    progOverallProcess = new QProgressBar(this);
    progOverallProcess->setObjectName(QStringLiteral("progOverallProcess"));
    progOverallProcess->setRange(0, 100);
    progOverallProcess->setValue(0);
    cmdCancel = new QPushButton(tr("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    connect(cmdCancel, &QPushButton::clicked, this, &frmProgress::cancelPressed);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCurrentTask);
    layout->addWidget(progOverallProcess);
    layout->addLayout(buttons);
}

void frmProgress::setShowCancel(bool show)
{
    m_showCancel = show;
    cmdCancel->setVisible(show);
}

// Auto-fill is needed for the palette's window colour to be painted behind the widgets.
void frmProgress::SetBackColour(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    setAutoFillBackground(true);
}

void frmProgress::SetCurrentTaskCaption(const QString& text)
{
    lblCurrentTask->setText(text);
}

void frmProgress::SetWindowCaption(const QString& text)
{
    setWindowTitle(text);
}

// Out-of-range values are clamped: 150 shows 100 and -5 shows 0.
void frmProgress::SetProgress(int percent)
{
    progOverallProcess->setValue(qBound(0, percent, 100));
}

void frmProgress::Reset()
{
    m_cancelled = false;
    cmdCancel->setEnabled(true);
    progOverallProcess->setValue(0);
    lblCurrentTask->clear();
}

void frmProgress::cancelPressed()
{
    // A second press, or any close attempt while Cancel is hidden, does nothing, so Cancel is
    // emitted at most once between Resets.
    if (m_cancelled || !m_showCancel)
        return;
    m_cancelled = true;
    // One press is enough; the task stops at its next step.
    cmdCancel->setEnabled(false);
    emit Cancel();
}

void frmProgress::reject()
{
    // Escape never hides a running task's window; it cancels when allowed.
    cancelPressed();
}

void frmProgress::closeEvent(QCloseEvent* event)
{
    // The close is refused in every case; the window stays up until its owner closes it.
    event->ignore();
    cancelPressed();
}

} // namespace zeze
