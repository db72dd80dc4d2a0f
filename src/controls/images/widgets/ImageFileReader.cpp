/*
 * Reads a picture file into memory and decodes it with QImageReader. Before decoding, it refuses
 * anything that is not a regular file, is too large on disk, has unsupported content, is over the
 * pixel limit by its header, or is a truncated JPEG. Large pictures can be decoded scaled down to
 * fit bound, while fullSize reports the original size.
 */
#include "controls/images/widgets/ImageFileReader.h"

#include "controls/images/ImageFileRules.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace zeze {

QImage ReadImageFile(const QString& path, QString* error, const QSize& bound, QSize* fullSize)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    if (path.isEmpty())
        return fail(QStringLiteral("No file name was given."));
    // Regular files only: a pipe or a device (a link to /dev/zero) would be read forever.
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("There is no such file."));
    if (!info.isFile())
        return fail(QStringLiteral("It is not a picture file (a folder, pipe or device)."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The file could not be opened: ") + file.errorString());
    // Even an uncompressed picture within the pixel limit is no bigger than this.
    if (file.size() > MaxImageBytes + 1024 * 1024)
        return fail(
            QStringLiteral("The file is too large to be a picture that can be opened (%1 bytes).").arg(file.size()));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("The file could not be read: ") + file.errorString());
    file.close();
    if (data.isEmpty())
        return fail(QStringLiteral("The file is empty."));

    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format comes from the bytes, not the extension, and setAutoTransform applies the
    // picture's stored orientation.
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(MaxImageAllocationMB);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return fail(QStringLiteral("The file is not a picture that can be opened here."));
    const QSize size = reader.size();
    QString why;
    // Checks the size the header claims before allocating; when the header gives none, the check
    // after decoding still applies.
    if (size.isValid() && !ImageSizeAcceptable(size.width(), size.height(), &why))
        return fail(why);
    if (reader.format() == "jpeg" && !JpegLooksComplete(data))
        return fail(QStringLiteral("The picture file is incomplete or damaged (it ends before the picture does)."));
    if (bound.isValid() && size.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize) &&
        (size.width() > bound.width() || size.height() > bound.height()))
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("The picture could not be read: ") + reader.errorString());
    if (!ImageSizeAcceptable(image.width(), image.height(), &why))
        return fail(why);
    if (fullSize)
        *fullSize = size.isValid() && reader.scaledSize().isValid() ? size : image.size();
    // One format for every later step: fast to draw and to scale.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace zeze
