#pragma once
// Appends sample data to the "data" chunk of a WAVE file made by
// MultimediaAPI::CreateAudioFile and keeps the RIFF and data sizes right.
#include "core/Export.h"
#include <QFile>
#include <QString>

#include <vector>

namespace zeze {

class ZEZE_EXPORT cWaveDataWriter {
public:
    cWaveDataWriter() = default;
    ~cWaveDataWriter();
    cWaveDataWriter(const cWaveDataWriter&) = delete;
    cWaveDataWriter& operator=(const cWaveDataWriter&) = delete;

    // Opens the file and finds its data chunk; false when it is not a WAVE file.
    bool Open(const QString& fileName);
    bool Append(const char* data, qint64 size);
    // Float samples (-1..1, interleaved) as 16-bit PCM, clipped.
    bool AppendFloat(const float* samples, qint64 count);
    // Writes the chunk sizes (and the pad byte of an odd data chunk) and closes.
    bool Close();
    bool IsOpen() const { return m_file.isOpen(); }
    qint64 DataSize() const { return m_dataSize; }
    // The file's own error text after a failure.
    QString ErrorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }

private:
    QFile m_file;
    qint64 m_dataSizeOffset = 0; // where the data chunk's size field is
    qint64 m_dataSize = 0;
    bool m_failed = false;
    QString m_error;
    std::vector<qint16> m_pcm; // reused between blocks
};

} // namespace zeze
