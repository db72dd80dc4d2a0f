#pragma once
// What the image controls accept and write, decided without decoding a picture:
// the editor's file extensions, the format Save writes for an output name, the
// size beyond which a picture is refused instead of allocated, the check that
// a JPEG file is complete, and the files a file manager drops (text/uri-list).
#include "core/Export.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QMimeData;

namespace zeze {

// The editor opens these (compared in lower case, with the dot).
ZEZE_EXPORT QStringList EditorImageExtensions();

enum class EditorFileVerdict {
    Accepted,  // listed, and a reader for it is installed
    NotListed, // another extension: not loaded
    NoReader,  // listed, but no reader here (Windows metafiles)
};
// readableFormats: lower-case format names that can be read (QImageReader's list).
ZEZE_EXPORT EditorFileVerdict CheckEditorImageFile(const QString& path, const QList<QByteArray>& readableFormats,
                                                   QString* why = nullptr);

// The format Save writes for an output file name: "JPEG", "PNG" or "BMP" from the
// extension; empty (and why) for anything else.
ZEZE_EXPORT QByteArray SaveFormatForFile(const QString& path, QString* why = nullptr);
constexpr int JpegSaveQuality = 90;

// Pictures are refused above this many bytes of decoded 32-bit pixels (a 64
// megapixel photo), before anything is allocated: a small file may claim a huge size.
constexpr qint64 MaxImageBytes = qint64(256) * 1024 * 1024;
constexpr int MaxImageAllocationMB = 256;
// False (and why) when a picture of that size would be over the limit or has no pixels.
ZEZE_EXPORT bool ImageSizeAcceptable(qint64 width, qint64 height, QString* why = nullptr);

// A JPEG ends with an end-of-image marker after its first scan; a file cut short
// does not, and the decoder would fill the missing part with grey without failing.
ZEZE_EXPORT bool JpegLooksComplete(const QByteArray& data);

// The local files named by dropped data (text/uri-list from a file manager), in
// order; other URLs are left out.
ZEZE_EXPORT QStringList DroppedLocalFiles(const QMimeData* data);

} // namespace zeze
