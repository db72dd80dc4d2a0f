#pragma once
// Reads a picture file for the image controls, refusing with a clear reason
// what would hurt: a file that is not a picture, a JPEG cut short, and a
// picture whose stated size is over the limit (a small file can claim a huge
// one), which is refused before any pixel memory is taken.
#include "core/Export.h"
#include <QImage>
#include <QSize>
#include <QString>

namespace zeze {

// The picture, or a null image and why. A valid bound decodes a smaller copy
// that fits in it where the format can (JPEG), as the strip's tiles need;
// fullSize then gets the picture's own size.
ZEZE_EXPORT QImage ReadImageFile(const QString& path, QString* error, const QSize& bound = QSize(),
                                 QSize* fullSize = nullptr);

} // namespace zeze
