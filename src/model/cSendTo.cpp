/*
 * Builds the file name an item gets when sent to this location, and the labels for the location's
 * item and file types. GetFilename joins the prefix, the filled-in format from GetFilenamePart and
 * the suffix. It then adds an extension that depends on the file type and, for audio files, on the
 * stored format string.
 */
#include "model/cSendTo.h"

#include "core/Log.h"
#include "model/cAudioFormat.h"
#include "model/cZezeAudio.h"

namespace zeze {

namespace {

// Item values become part of a file name that the caller joins to a folder, so
// they must not carry separators that lead elsewhere.
QString FileNameSafe(QString value)
{
    // Only forward slashes, back slashes and NUL are replaced; every other character passes
    // through.
    for (QChar& c : value) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            c = QLatin1Char('_');
    }
    return value;
}

} // namespace

QString cSendTo::ItemTypeDescription() const
{
    switch (m_itemType) {
    case nitAdvert:
        return QStringLiteral("Advert");
    case nitStory:
        return QStringLiteral("Story");
    case nitAudio:
        return QStringLiteral("Audio");
    case nitBulletin:
        return QStringLiteral("Bulletin");
    default:
        return QStringLiteral("?");
    }
}

QString cSendTo::FileTypeDescription() const
{
    if (m_itemType == nitAudio) {
        switch (m_fileType) {
        case sftAudioFile:
            return QStringLiteral("Audio File");
        case sftAudioTransportFile:
            return QStringLiteral("Transport File");
        }
    }
    return QStringLiteral("?");
}

QString cSendTo::GetFilenamePart(const iZezeItem* ZezeItem) const
{
    if (!ZezeItem || ZezeItem->ItemType() != m_itemType)
        return QString();
    QString part = m_filenameFormat;
    if (ZezeItem->ItemType() == nitAudio) {
        // Cart markers are filled only when the item is a cZezeAudio; otherwise they stay in the
        // text as written.
        if (auto audio = dynamic_cast<const cZezeAudio*>(ZezeItem)) {
            const QString cart = FileNameSafe(audio->HDReference());
            part.replace(QStringLiteral("<CARTNUMBER>"), cart, Qt::CaseSensitive);
            part.replace(QStringLiteral("<HDREFERENCE>"), cart, Qt::CaseSensitive);
        }
    }
    part.replace(QStringLiteral("<REFERENCE>"), QString::number(ZezeItem->Reference()), Qt::CaseSensitive);
    const QString title = FileNameSafe(ZezeItem->Title());
    part.replace(QStringLiteral("<ITEMTITLE>"), title, Qt::CaseSensitive);
    part.replace(QStringLiteral("<TITLE>"), title, Qt::CaseSensitive);
    return part;
}

QString cSendTo::GetFilename(const iZezeItem* ZezeItem) const
{
    LogTrace trace(QStringLiteral("cSendTo:GetFilename"));
    // This is checked here as well as in GetFilenamePart so that the mismatch is logged through
    // the trace.
    if (!ZezeItem || ZezeItem->ItemType() != m_itemType) {
        trace.Exit(QStringLiteral("No Item or wrong Item type"));
        return QString();
    }
    // With the default fields and a title "News/Weather" this gives "Audio News_Weather Export",
    // then "Audio News_Weather Export.zip" for a transport file.
    const QString name = m_filenamePrefix + GetFilenamePart(ZezeItem) + m_filenameSuffix;
    QString extension;
    if (m_itemType == nitAudio) {
        if (m_fileType == sftAudioTransportFile) {
            extension = QStringLiteral("zip");
        } else if (m_fileType == sftAudioFile) {
            cAudioFormat format;
            // An empty or unreadable format string keeps the format's default type.
            if (!m_formatString.trimmed().isEmpty() && !format.Parse(m_formatString))
                trace.Line(QStringLiteral("Unreadable format string: ") + m_formatString);
            // A failed Parse leaves the default WAV type, so the name still ends in .wav. A type
            // code with no known extension gives no extension and no dot.
            extension = format.Extension();
        }
    }
    QString result = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    // A bare "." or ".." would name a folder, not a file.
    if (result == QLatin1String(".") || result == QLatin1String(".."))
        result.replace(QLatin1Char('.'), QLatin1Char('_'));
    return result;
}

} // namespace zeze
