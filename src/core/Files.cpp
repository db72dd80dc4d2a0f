/*
 * Helpers for temporary file names, renaming, file URLs and byte buffers, plus the folder
 * browser's answers to the dialog. Failures are shown through ShowMessage or ReportProblem, and
 * the function then returns an empty text or false. GetTempFile reserves a unique name with
 * QTemporaryFile, deletes that file, and swaps its TMP ending for the requested extension.
 * RenameFile checks both names before asking QFile to rename, with the progress display up
 * meanwhile.
 */
#include "core/Files.h"

#include "core/Log.h"
#include "core/UiServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace zeze {

namespace {

// The host application's title, upper case, letters and digits only, first three.
QString tempPrefix()
{
    // With no application object there is no title, so the prefix falls back to "ZZE". For a title
    // "My Radio 2" the loop keeps "MYRADIO2" and truncation leaves "MYR".
    const QString title = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    QString prefix;
    for (const QChar c : title.toUpper())
        if (c.isLetterOrNumber() && c.unicode() < 128)
            prefix += c;
    prefix.truncate(3);
    return prefix.isEmpty() ? QStringLiteral("ZZE") : prefix;
}

bool hasFolderPath(const QString& name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

} // namespace

QString GetTempFile(const QString& folder, const QString& extension)
{
    WriteDebugLog(QStringLiteral("Start GetTempFile"), 5, liStart);
    WriteDebugLog(QStringLiteral("Assign a string"));
    QString dir = folder;
    if (dir.isEmpty()) {
        WriteDebugLog(QStringLiteral("Get the user's temp path"));
        dir = QDir::tempPath();
    }
    WriteDebugLog(QStringLiteral("AlphaNum the app.title"));
    const QString prefix = tempPrefix();
    // A leading dot is stripped because the dot of ".TMP" is kept below, so ".wav" and "wav" both
    // give one dot.
    const QString ext = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;

    QString result;
    // Ends after the first free candidate, or after 100 tries with an empty result when every
    // candidate already existed.
    for (int attempt = 0; attempt < 100 && result.isEmpty(); ++attempt) {
        WriteDebugLog(QStringLiteral("Call GetTempFilename"));
        // The placeholder reserves a unique name; it is removed before the name is returned.
        QTemporaryFile placeholder(QDir(dir).filePath(prefix + QStringLiteral("XXXXXX.TMP")));
        if (!placeholder.open()) {
            ShowMessage(QStringLiteral("Error getting a temporary file name :") +
                            QString::number(static_cast<int>(placeholder.error())) + QStringLiteral(" (") +
                            placeholder.errorString() + QLatin1Char(')'),
                        MsgButtons::OK, MsgIcon::Critical);
            WriteDebugLog(QStringLiteral("Exit GetTempFile - no temporary file name in '") + dir + QLatin1Char('\''), 5,
                          liEnd);
            return QString();
        }
        WriteDebugLog(QStringLiteral("Process the return"));
        const QFileInfo info(placeholder.fileName());
        placeholder.close();
        placeholder.remove();
        // Only the file name is upper-cased: folders are case-sensitive here.
        QString name = info.fileName().toUpper();
        // Removes "TMP" but keeps its dot: "MYRA1B2C3.TMP" becomes "MYRA1B2C3." and then
        // "MYRA1B2C3.wav". An empty extension leaves the name ending in ".".
        name.chop(3);
        name += ext;
        const QString candidate = info.absoluteDir().filePath(name);
        // Another file may already have this name with the new extension, so that candidate is
        // skipped and a fresh name is drawn.
        if (!QFileInfo::exists(candidate))
            result = candidate;
    }
    WriteDebugLog(QStringLiteral("End GetTempFile"), 5, liEnd);
    return result;
}

bool RenameFile(const QString& oldName, const QString& newName)
{
    LogTrace trace(QStringLiteral("RenameFile"));
    // A bare name such as "a.txt" has neither "/" nor "\\" and is refused before anything is
    // touched.
    if (!hasFolderPath(oldName) || !hasFolderPath(newName)) {
        ShowMessage(QStringLiteral("Could not rename '") + oldName + QStringLiteral("' to '") + newName +
                        QStringLiteral("' as there was no folder path information included."),
                    MsgButtons::OK, MsgIcon::Exclamation);
        trace.Exit(QStringLiteral("No folder path"));
        return false;
    }
    // exists() follows links, so a link whose target is missing reports false. The isSymLink test
    // still counts that link as an existing destination.
    if (QFileInfo::exists(newName) || QFileInfo(newName).isSymLink()) {
        ShowMessage(QStringLiteral("Could not rename '") + oldName + QStringLiteral("' to '") + newName +
                        QStringLiteral("' as the destination file already exists.."),
                    MsgButtons::OK, MsgIcon::Exclamation);
        trace.Exit(QStringLiteral("Destination exists"));
        return false;
    }
    Ui().ProgressShow(QStringLiteral("Renaming File..."));
    QFile file(oldName);
    // QFile::rename copies and removes when the names are on different file systems.
    const bool ok = file.rename(newName);
    Ui().ProgressHide();
    if (!ok) {
        ReportProblem(QStringLiteral("renaming '") + oldName + QStringLiteral("' to '") + newName + QLatin1Char('\''),
                      file.errorString(), false);
        trace.Exit(QStringLiteral("Rename failed"));
    }
    return ok;
}

QByteArray LocalFileUrl(const QString& fileName)
{
    // The name is made absolute first, so "clip.wav" in "/home/u" gives "file:/home/u/clip.wav",
    // in the local 8-bit file name encoding.
    return QByteArrayLiteral("file:") + QFile::encodeName(QFileInfo(fileName).absoluteFilePath());
}

void TextToBytes(QByteArray& buffer, const QString& text)
{
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        if (i < text.size()) {
            const ushort code = text.at(i).unicode();
            // One byte per character: Latin-1, "?" for what it cannot hold.
            buffer[i] = code < 256 ? static_cast<char>(code) : '?';
        } else {
            buffer[i] = '\0';
        }
    }
}

QString FolderBrowserBehaviour::SelectionChanged(const QString& path) const
{
    // The status text is just the selected path, unchanged.
    return path;
}

QString FolderBrowserBehaviour::FolderMissing(const QString& path) const
{
    const MsgResult answer = ShowMessage(QStringLiteral("The folder '") + path + QStringLiteral("' cannot be found") +
                                             QStringLiteral("\n\nDo you want it to be created for you?"),
                                         MsgButtons::YesNo, MsgIcon::Question);
    if (answer != MsgResult::Yes)
        return QString();
    // mkpath also creates the missing parent folders. A blank path is refused rather than handed
    // to mkpath.
    if (path.trimmed().isEmpty() || !QDir().mkpath(path)) {
        ReportProblem(QStringLiteral("creating the folder '") + path + QLatin1Char('\''), QString(), false);
        return QString();
    }
    return path;
}

} // namespace zeze
