// The story list's Send command: an audio item exported to the chosen send-to
// location (converted, or as a transport file) as a job with progress and cancel.
#include "MainWindow.h"

#include "audio/AudioExportJob.h"
#include "core/Job.h"
#include "core/UiServices.h"
#include "db/cZezeDB.h"
#include "model/cSendTo.h"
#include "model/cZezeAudio.h"

#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

namespace zezeedit {

using namespace zeze;

void MainWindow::sendItem(std::shared_ptr<iZezeItem> item, std::shared_ptr<cSendTo> sendTo)
{
    if (!m_database.IsOpen() || !item || !sendTo)
        return;
    const QString title = QStringLiteral("Send to ") + sendTo->Description();
    auto audio = std::dynamic_pointer_cast<cZezeAudio>(item);
    if (!audio || sendTo->ItemType() != nitAudio) {
        ShowMessage(QStringLiteral("'%1' takes %2 items; only audio can be sent from here.")
                        .arg(sendTo->Description(), sendTo->ItemTypeDescription()),
                    MsgButtons::OK, MsgIcon::Exclamation, title);
        return;
    }
    // A missing share is said plainly rather than made here on the local disk.
    if (!QFileInfo(sendTo->Filepath()).isDir()) {
        ShowMessage(QStringLiteral("'%1' was not sent: the folder '%2' of '%3' cannot be reached.")
                        .arg(audio->Title(), sendTo->Filepath(), sendTo->Description()),
                    MsgButtons::OK, MsgIcon::Exclamation, title);
        return;
    }
    AudioExportJob job(*audio, *sendTo, *m_database.Carts());
    // Working files beside the database's own, not in a small system temporary folder.
    job.setWorkingFolder(QDir(m_database.Choice().folder).filePath(QStringLiteral("Temp")));
    job.setSilentMode(true); // the failure is told once, below
    JobUiDelegate delegate(&job);
    if (job.Exec()) {
        statusBar()->showMessage(QStringLiteral("'%1' sent to %2").arg(audio->Title(), job.Destination()), 10000);
        return;
    }
    if (job.IsCancelled()) {
        statusBar()->showMessage(QStringLiteral("Sending '%1' was cancelled.").arg(audio->Title()), 10000);
        return;
    }
    ShowMessage(
        QStringLiteral("'%1' was not sent to '%2': %3").arg(audio->Title(), sendTo->Description(), job.ErrorText()),
        MsgButtons::OK, MsgIcon::Exclamation, title);
}

} // namespace zezeedit
