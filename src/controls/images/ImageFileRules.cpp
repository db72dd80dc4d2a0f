/*
 * Makes checks on names, sizes and bytes that the image controls use before and after decoding:
 * extensions and readers for opening, the Save format from a name, a pixel-count limit, a JPEG
 * truncation test and the local files in a drop.
 */
#include "controls/images/ImageFileRules.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace zeze {

namespace {

// The last suffix after a dot, in lower case, with its dot ("a.tar.JPG" gives ".jpg"); empty when
// the name has none, and no list contains the empty string.
QString dottedSuffix(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

} // namespace

QStringList EditorImageExtensions()
{
    return {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".bmp"), QStringLiteral(".gif"),
            QStringLiteral(".ico"), QStringLiteral(".wmf"),  QStringLiteral(".emf"), QStringLiteral(".cur")};
}

EditorFileVerdict CheckEditorImageFile(const QString& path, const QList<QByteArray>& readableFormats, QString* why)
{
    const QString ext = dottedSuffix(path);
    if (!EditorImageExtensions().contains(ext)) {
        if (why)
            *why = QStringLiteral("The image editor opens %1 files only; '%2' is not one of them.")
                       .arg(EditorImageExtensions().join(QStringLiteral(", ")), QFileInfo(path).fileName());
        return EditorFileVerdict::NotListed;
    }
    // The reader list uses names without the dot, and either spelling of JPEG is accepted for the
    // other.
    const QByteArray format = ext.mid(1).toLatin1();
    const bool readable = readableFormats.contains(format) ||
                          (format == "jpeg" && readableFormats.contains(QByteArray("jpg"))) ||
                          (format == "jpg" && readableFormats.contains(QByteArray("jpeg")));
    if (!readable) {
        if (why)
            *why = QStringLiteral("'%1' is a %2 picture, which cannot be opened on this computer. Save it as a "
                                  "JPEG, PNG or BMP picture and open that instead.")
                       .arg(QFileInfo(path).fileName(), ext);
        return EditorFileVerdict::NoReader;
    }
    return EditorFileVerdict::Accepted;
}

QByteArray SaveFormatForFile(const QString& path, QString* why)
{
    const QString ext = dottedSuffix(path);
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return QByteArrayLiteral("JPEG");
    // PNG can be written even though the editor's open list does not include it.
    if (ext == QLatin1String(".png"))
        return QByteArrayLiteral("PNG");
    if (ext == QLatin1String(".bmp"))
        return QByteArrayLiteral("BMP");
    if (why)
        *why = QStringLiteral("The picture cannot be saved as '%1': the file name must end in .jpg, .jpeg, .png or "
                              ".bmp.")
                   .arg(QFileInfo(path).fileName());
    return QByteArray();
}

bool ImageSizeAcceptable(qint64 width, qint64 height, QString* why)
{
    if (width <= 0 || height <= 0) {
        if (why)
            *why = QStringLiteral("The picture has no size.");
        return false;
    }
    // Four bytes per decoded pixel gives a limit of 67,108,864 pixels: 8000 x 8000 passes, 9000 x
    // 8000 does not; the message rounds the limit down to whole millions.
    if (width * height > MaxImageBytes / 4) {
        if (why)
            *why = QStringLiteral("The picture is too large to open (%1 x %2 pixels; at most %3 megapixels).")
                       .arg(width)
                       .arg(height)
                       .arg(MaxImageBytes / 4 / 1000000);
        return false;
    }
    return true;
}

bool JpegLooksComplete(const QByteArray& data)
{
    if (!data.startsWith("\xFF\xD8"))
        return true; // not a JPEG: another check's business
    // Markers inside entropy-coded data are byte-stuffed, so an FFD9 after the
    // first start-of-scan is the end-of-image marker (an embedded thumbnail's
    // comes before it).
    const qsizetype scan = data.indexOf(QByteArrayView("\xFF\xDA", 2));
    if (scan < 0)
        return false;
    // Searches only after the first start-of-scan marker; data with no scan at all counts as
    // incomplete.
    return data.indexOf(QByteArrayView("\xFF\xD9", 2), scan + 2) >= 0;
}

QStringList DroppedLocalFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        // Non-local URLs and ones whose local path is empty are skipped; duplicates and order are
        // kept as given.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    }
    return files;
}

} // namespace zeze
