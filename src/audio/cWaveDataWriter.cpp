/*
 * Edits a WAVE file in place. Open walks the RIFF chunks to the data chunk, cuts the file just
 * after it and leaves the write position there. Append and AppendFloat add bytes at the end and
 * count them, and Close writes the counted sizes back into the header.
 */
#include "audio/cWaveDataWriter.h"

#include <cerrno>
#include <cstring>

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace zeze {

namespace {
// The largest value a 32-bit RIFF size field can hold.
constexpr qint64 kMaxRiff = 0xFFFFFFFFLL;

quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(p));
}
} // namespace

cWaveDataWriter::~cWaveDataWriter()
{
    if (m_file.isOpen())
        Close();
}

bool cWaveDataWriter::Open(const QString& fileName)
{
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::ReadWrite))
        return false;
    char head[12];
    if (m_file.read(head, 12) != 12 || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0) {
        m_file.close();
        return false;
    }
    qint64 pos = 12;
    for (;;) {
        char chunk[8];
        if (!m_file.seek(pos) || m_file.read(chunk, 8) != 8) {
            m_file.close();
            return false;
        }
        const qint64 size = le32(chunk + 4);
        if (memcmp(chunk, "data", 4) == 0) {
            m_dataSizeOffset = pos + 4;
            m_dataSize = size;
            // Data is only ever appended, so anything after the chunk is dropped.
            const qint64 end = pos + 8 + size;
            if (!m_file.resize(end) || !m_file.seek(end)) {
                m_file.close();
                return false;
            }
            m_failed = false;
            return true;
        }
        // Chunks are padded to an even length, so a chunk of size 25 is skipped as 8 + 25 + 1 = 34
        // bytes.
        pos += 8 + size + (size & 1);
    }
}

bool cWaveDataWriter::Append(const char* data, qint64 size)
{
    if (!m_file.isOpen() || m_failed)
        return false;
    // The left side is the file's length after this write: the size field's offset, the field
    // itself, the data so far, the new bytes and a possible pad byte.
    if (m_dataSizeOffset + 4 + m_dataSize + size + 1 > kMaxRiff) {
        m_failed = true; // a RIFF file cannot grow past 4 GB
        return false;
    }
    errno = 0;
    if (m_file.write(data, size) != size) {
        m_failed = true;
        // The system's own reason ("No space left on device"); Qt may have lost it.
        if (errno != 0)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_dataSize += size;
    return true;
}

bool cWaveDataWriter::AppendFloat(const float* samples, qint64 count)
{
    m_pcm.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < m_pcm.size(); ++i)
        m_pcm[i] = static_cast<qint16>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    // count is in samples, not frames, so there are two bytes per sample.
    return Append(reinterpret_cast<const char*>(m_pcm.data()), count * 2);
}

bool cWaveDataWriter::Close()
{
    if (!m_file.isOpen())
        return false;
    bool ok = !m_failed;
    if (ok && (m_dataSize & 1))
        ok = m_file.write("\0", 1) == 1;
    uchar buf[4];
    const qint64 riffSize = m_file.size() - 8;
    qToLittleEndian<quint32>(static_cast<quint32>(riffSize), buf);
    // Once ok is false the size fields are left as they were, though the file is still flushed and
    // closed.
    ok = ok && m_file.seek(4) && m_file.write(reinterpret_cast<char*>(buf), 4) == 4;
    qToLittleEndian<quint32>(static_cast<quint32>(m_dataSize), buf);
    ok = ok && m_file.seek(m_dataSizeOffset) && m_file.write(reinterpret_cast<char*>(buf), 4) == 4;
    ok = m_file.flush() && ok;
    m_file.close();
    return ok;
}

} // namespace zeze
