/*
 * Exports one audio item to a Send-To folder, either as an audio file converted by
 * cCopyAudioFileNCT or as a zip transport file holding the source audio and an XML description.
 * PlanItem collects the source file, item details and destination from the item, the Send-To
 * location and the playout system. ExportFile builds the result in a hidden temporary file beside
 * the destination and renames it over the destination only when complete. m_copy, guarded by
 * m_copyMutex, lets Cancel reach a copy in progress, and m_cancelled is checked again after the
 * work. Failures go through fail, which records m_lastError.
 */
#include "audio/cAudioItemExport.h"

#include "audio/cCopyAudioFileNCT.h"
#include "components/playout/AvInput.h"
#include "components/playout/clsHDItem.h"
#include "components/playout/clsPlayoutSysAudio.h"
#include "core/Log.h"
#include "model/cAudioFormat.h"
#include "model/cSendTo.h"
#include "model/cZezeAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QXmlStreamWriter>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zeze {

namespace {

const QString kClass = QStringLiteral("cAudioItemExport:");

// Longest file name (in bytes) the usual Linux file systems take.
constexpr qsizetype kNameMax = 255;

// Moves a finished temporary file over the destination in one rename, so the
// destination is never missing and two exports at once both succeed.
bool replaceWith(const QString& temp, const QString& dest, QString& why)
{
    // On POSIX, rename replaces an existing destination in one step, and both paths share a
    // folder, so no file system is crossed.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(dest).constData()) == 0)
        return true;
    // errno is read at once, before another call can overwrite it.
    why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

void cAudioItemExport::Cancel()
{
    // The lock keeps m_copy from being cleared while it is being cancelled.
    std::lock_guard lock(m_copyMutex);
    m_cancelled = true;
    if (m_copy)
        m_copy->Cancel();
}

bool cAudioItemExport::fail(const QString& what, const QString& reason)
{
    m_lastError = reason;
    // The user asked for the stop: no message for it.
    ReportProblem(what, reason, m_silentMode || m_cancelled);
    return false;
}

QString cAudioItemExport::SafeFileName(const QString& fileName)
{
    QString name = fileName;
    // Separators, NUL and control characters become underscores, so "A/B" gives "A_B" and the name
    // stays inside the folder.
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    name = name.trimmed();
    // After trimming, a bare "." or ".." would name a directory, so it becomes empty, which
    // ExportFile refuses as no file name.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    return name;
}

QString cAudioItemExport::FitFileName(const QString& fileName, qsizetype maxBytes)
{
    // Measured in UTF-8 bytes, the unit of the name limit, not in characters.
    if (fileName.toUtf8().size() <= maxBytes)
        return fileName;
    // The extension stays; the name before it loses whole characters from its end.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the first character, with at most 15 characters after it, starts an
    // extension. A leading dot or a longer tail stays part of the base.
    const QString extension = dot > 0 && fileName.size() - dot <= 16 ? fileName.mid(dot) : QString();
    QString base = fileName.left(fileName.size() - extension.size());
    const qsizetype room = maxBytes - extension.toUtf8().size();
    qsizetype bytes = base.toUtf8().size();
    // Worked: a 300-byte ASCII name ending in ".wav" with a 255 limit gives room 251, so the base
    // loses 45 characters and the result is 255 bytes.
    while (!base.isEmpty() && bytes > room) {
        qsizetype cut = 1;
        // A surrogate pair is cut as one, so no half character is left.
        if (base.size() >= 2 && base.at(base.size() - 1).isLowSurrogate() && base.at(base.size() - 2).isHighSurrogate())
            cut = 2;
        bytes -= base.right(cut).toUtf8().size();
        base.chop(cut);
    }
    // Trimming can only shorten the result further.
    return base.trimmed() + extension;
}

QByteArray cAudioItemExport::DescriptionXml(const AudioItemDetails& item, const QString& audioEntryName)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("ZezeAudioItem"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeTextElement(QStringLiteral("Cart"), item.Cart);
    xml.writeTextElement(QStringLiteral("Title"), item.Title);
    xml.writeTextElement(QStringLiteral("Author"), item.Author);
    xml.writeTextElement(QStringLiteral("OutCue"), item.OutCue);
    // Three decimals, so 183.5 becomes 183.500.
    xml.writeTextElement(QStringLiteral("Duration"), QString::number(item.Duration, 'f', 3));
    xml.writeTextElement(QStringLiteral("Category"), QString::number(item.Category));
    xml.writeTextElement(QStringLiteral("AudioFile"), audioEntryName);
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

bool cAudioItemExport::WriteTransportFile(const QString& zipFile, const QString& audioFile,
                                          const QString& audioEntryName, const AudioItemDetails& item, QString* error)
{
    auto failWith = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    int zerr = 0;
    // ZIP_TRUNCATE empties any existing archive at that path.
    zip_t* za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, zerr);
        const QString text = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return failWith(text);
    }
    // Start 0 and length -1 take the whole file; libzip reads it when zip_close runs.
    zip_source_t* audio = zip_source_file(za, QFile::encodeName(audioFile).constData(), 0, -1);
    if (!audio ||
        zip_file_add(za, audioEntryName.toUtf8().constData(), audio, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        const QString text = QString::fromUtf8(zip_strerror(za));
        // A source that zip_file_add refused still belongs to the caller, so it is freed here.
        if (audio)
            zip_source_free(audio);
        zip_discard(za);
        return failWith(text);
    }
    // The buffer must outlive zip_close, which reads it.
    const QByteArray xml = DescriptionXml(item, audioEntryName);
    QString xmlName = QFileInfo(audioEntryName).completeBaseName() + QStringLiteral(".xml");
    // Names collide only when the audio entry itself ends in ".xml"; the description then becomes
    // e.g. "name description.xml".
    if (xmlName.compare(audioEntryName, Qt::CaseInsensitive) == 0)
        xmlName = QFileInfo(audioEntryName).completeBaseName() + QStringLiteral(" description.xml");
    zip_source_t* description = zip_source_buffer(za, xml.constData(), static_cast<zip_uint64_t>(xml.size()), 0);
    if (!description ||
        zip_file_add(za, xmlName.toUtf8().constData(), description, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        const QString text = QString::fromUtf8(zip_strerror(za));
        if (description)
            zip_source_free(description);
        zip_discard(za);
        return failWith(text);
    }
    // The archive is written in zip_close. On failure the handle stays open, so it is discarded
    // and the partial file removed.
    if (zip_close(za) < 0) {
        const QString text = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        QFile::remove(zipFile);
        return failWith(text);
    }
    return true;
}

bool cAudioItemExport::ExportFile(const QString& sourceFile, const AudioItemDetails& item, const QString& folder,
                                  const QString& fileName, const QString& formatString, enSendToFileType fileType)
{
    LogTrace trace(kClass + QStringLiteral("ExportFile"), 10);
    m_lastError.clear();
    m_lastDestination.clear();
    const QString what = QStringLiteral("exporting the Audio Item '") + item.Title + QLatin1Char('\'');
    if (!QFileInfo(sourceFile).isFile()) {
        trace.Exit(QStringLiteral("Source File Missing"));
        return fail(what, QStringLiteral("The audio file '") + sourceFile + QStringLiteral("' does not exist"));
    }
    // Sanitised, then fitted to 255 bytes, so the empty check sees the final name.
    const QString name = FitFileName(SafeFileName(fileName), kNameMax);
    if (name.isEmpty()) {
        trace.Exit(QStringLiteral("No File Name"));
        return fail(what, QStringLiteral("The Send-To location gave no file name"));
    }
    if (!QFileInfo(folder).isDir()) {
        trace.Exit(QStringLiteral("Folder Missing"));
        return fail(what, QStringLiteral("The folder '") + folder + QStringLiteral("' does not exist"));
    }
    const QString dest = QDir(folder).filePath(name);
    // Built beside the destination under a short name of its own (any title
    // fits), and moved over it when complete, so a failed export never costs
    // the previous one.
    const QString temp = QDir(folder).filePath(
        QStringLiteral(".zeze-") + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".part"));

    if (fileType == sftAudioFile) {
        // A blank format string falls back to the default cAudioFormat's string.
        const QString format = formatString.trimmed().isEmpty() ? cAudioFormat().FormatString() : formatString;
        cCopyAudioFileNCT copy;
        copy.setSilentMode(m_silentMode);
        copy.setWorkingFolder(m_workingFolder);
        copy.setCopyDescription(item.Title);
        if (m_progress) {
            // The two passes of a conversion: reading levels, then decoding and encoding.
            const auto report = [this](int from, int span, const QString& task) {
                return [this, from, span, task](qint32 percent) { m_progress(from + percent * span / 100, task); };
            };
            QObject::connect(&copy, &cCopyAudioFileNCT::ScanAudioProgress,
                             report(0, 30, QStringLiteral("Scanning ") + item.Title));
            QObject::connect(&copy, &cCopyAudioFileNCT::AddAudioProgress,
                             report(30, 69, QStringLiteral("Converting ") + item.Title));
        }
        {
            // Registered under the lock and cancelled at once if Cancel came first, so no cancel
            // is lost in between.
            std::lock_guard lock(m_copyMutex);
            m_copy = &copy;
            if (m_cancelled)
                copy.Cancel();
        }
        const bool copied = copy.CopyAudioFile(sourceFile, temp, 0, 0, format);
        {
            // Cleared before copy leaves scope, so Cancel never reaches a destroyed object.
            std::lock_guard lock(m_copyMutex);
            m_copy = nullptr;
        }
        if (!copied) {
            QFile::remove(temp);
            trace.Exit(QStringLiteral("Conversion failed"));
            // The copy's error description, with its detail appended when there is one.
            QString reason = copy.GetLastErrorDescription();
            if (!copy.LastErrorDetail().isEmpty())
                reason += QStringLiteral(": ") + copy.LastErrorDetail();
            return fail(what, reason);
        }
    } else {
        // The audio entry is named after what the file is, so it can never be
        // taken for the description beside it.
        const AvInput::Info probe = AvInput::Probe(sourceFile);
        if (probe.result != AvInput::Ok) {
            trace.Exit(QStringLiteral("Source not audio"));
            return fail(what, probe.error);
        }
        const QString base = QFileInfo(name).completeBaseName();
        const QString entry = base + QLatin1Char('.') + probe.extension;
        QString error;
        if (!WriteTransportFile(temp, sourceFile, entry, item, &error)) {
            QFile::remove(temp);
            trace.Exit(QStringLiteral("Transport File failed"));
            return fail(what, error);
        }
    }
    // A cancel that came as the work ended still keeps the previous export.
    if (m_cancelled) {
        QFile::remove(temp);
        trace.Exit(QStringLiteral("Cancelled"));
        return fail(what, cCopyAudioFileNCT::ErrorDescription(17));
    }
    QString why;
    // On failure the previous destination is left as it was and the temporary file is removed.
    if (!replaceWith(temp, dest, why)) {
        QFile::remove(temp);
        trace.Exit(QStringLiteral("Couldn't replace the destination"));
        return fail(what, QStringLiteral("The file '") + dest + QStringLiteral("' could not be written: ") + why);
    }
    m_lastDestination = dest;
    trace.Line(QStringLiteral("Exported to '") + dest + QLatin1Char('\''));
    return true;
}

bool cAudioItemExport::ExportItem(const cZezeAudio& audio, const cSendTo& sendTo, clsPlayoutSysAudio& playout)
{
    LogTrace trace(kClass + QStringLiteral("ExportItem"), 10);
    AudioItemExportPlan plan;
    if (!PlanItem(audio, sendTo, playout, plan)) {
        trace.Exit(m_lastError);
        return false;
    }
    // PlanItem and ExportPlan both set m_lastError through fail, which is logged here on failure.
    const bool ok = ExportPlan(plan);
    if (!ok)
        trace.Exit(m_lastError);
    return ok;
}

bool cAudioItemExport::PlanItem(const cZezeAudio& audio, const cSendTo& sendTo, clsPlayoutSysAudio& playout,
                                AudioItemExportPlan& plan)
{
    m_lastError.clear();
    const QString what = QStringLiteral("exporting the Audio Item '") + audio.Title() + QLatin1Char('\'');
    // Only Send-To locations for audio items are accepted.
    if (sendTo.ItemType() != nitAudio)
        return fail(what, QStringLiteral("The Send-To location '") + sendTo.Description() +
                              QStringLiteral("' does not take audio"));
    const auto hd = playout.GetHDItem(audio.HDReference());
    // A cart with no HD item, or with no audio file name, cannot be exported.
    if (!hd || hd->AudioFilename().isEmpty())
        return fail(what, QStringLiteral("Cart ") + audio.HDReference() + QStringLiteral(" holds no audio"));
    plan.SourceFile = hd->AudioFilename();
    plan.Item.Cart = audio.HDReference();
    plan.Item.Title = audio.Title();
    plan.Item.Author = audio.Author();
    plan.Item.OutCue = audio.OutCue();
    // The item's own duration wins when positive; otherwise the HD item's duration is used, never
    // below 0.
    plan.Item.Duration = audio.AudioDuration() > 0 ? audio.AudioDuration() : qMax(0.0f, hd->Duration());
    plan.Item.Category = audio.Category();
    plan.Folder = sendTo.Filepath();
    plan.FileName = sendTo.GetFilename(&audio);
    plan.FormatString = sendTo.FormatString();
    plan.FileType = sendTo.FileType();
    return true;
}

} // namespace zeze
