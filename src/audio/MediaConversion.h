#pragma once
// Pre-conversion of sources in containers the copy does not take directly
// (MPEG-4 and 3GPP families, AAC streams, SAMI) into a temporary WAVE file.
// FFmpeg does the decoding; the result codes are the ones the copy reports.
#include "core/Export.h"
#include <QString>
#include <QtGlobal>

namespace zeze::MediaConversion {

// Whether the conversion services can be used at all (the PCM WAVE path).
ZEZE_EXPORT bool Available();

// Decodes source into a 16-bit PCM WAVE file at the source's rate and channels.
// 0 on success, else: -8 file input/output error, -7 other decoding error,
// -6 to -3 invalid channels / bit rate / sample rate, -2 the decoder could not
// be opened, -1 no decoder for the stream. A failed conversion leaves no file.
ZEZE_EXPORT qint32 ConvertToWav(const QString& source, const QString& wavFile);

// The reason shown for a conversion result.
ZEZE_EXPORT QString ResultText(qint32 result);

} // namespace zeze::MediaConversion
