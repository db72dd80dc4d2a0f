/*
 * Shared helpers build a four-colour test picture, encode any QImage in memory in a Qt image
 * format, and hand-assemble a PNG whose header size is set freely but whose data is tiny. The PNG
 * gets its own CRC-32 for the chunk checksums. ImagesFixture gives every test a temporary folder
 * holding a registry.ini whose DebugPath points at a log subfolder there. It points ZEZE_REGISTRY
 * at that file and sets debug level 5. TearDown drops the level to 0 and puts back the
 * ZEZE_REGISTRY value read in SetUp. WriteRegistry may be called again mid-test to add sections,
 * and LogText reads the log back.
 */
#pragma once
// Pictures made in the test, hostile picture files, and a diagnostic log of the
// test's own, for the images strip and image editor tests.
#include "core/Log.h"
#include "core/UiServices.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace zeze::test {

// Four known quadrants (red, green, blue, yellow) with a black cross through the centre.
inline QImage Quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height / 2, QColor(220, 30, 30));
    // The right and bottom quadrants take width - width / 2 and height - height / 2, so odd sizes
    // leave no pixel unpainted. For example, a width of 5 splits into 2 and 3.
    p.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(30, 200, 40));
    p.fillRect(0, height / 2, width / 2, height - height / 2, QColor(30, 60, 220));
    p.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(240, 220, 20));
    return image;
}

inline QByteArray Encode(const QImage& image, const char* format, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline quint32 Crc32(const QByteArray& data)
{
    // This is the standard reflected CRC-32 (polynomial 0xEDB88320) that PNG chunk trailers carry.
    // The term 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is XORed in without a branch.
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims width x height pixels, with a few bytes of data.
inline QByteArray PngClaiming(quint32 width, quint32 height)
{
    // Each chunk is a 4-byte big-endian data length, then the 4-byte type, then the data, then a
    // CRC taken over the type and data only.
    auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray c;
        quint32 len = qToBigEndian(quint32(data.size()));
        c.append(reinterpret_cast<const char*>(&len), 4);
        const QByteArray body = QByteArray(type, 4) + data;
        c.append(body);
        quint32 crc = qToBigEndian(Crc32(body));
        c.append(reinterpret_cast<const char*>(&crc), 4);
        return c;
    };
    QByteArray ihdr;
    // Width and height are written big-endian as PNG requires. The claimed size has no tie to the
    // 64 bytes of pixel data that follow.
    const quint32 w = qToBigEndian(width), h = qToBigEndian(height);
    ihdr.append(reinterpret_cast<const char*>(&w), 4);
    ihdr.append(reinterpret_cast<const char*>(&h), 4);
    ihdr.append("\x08\x06\x00\x00\x00", 5);                         // 8-bit RGBA
    // qCompress prefixes its output with a 4-byte big-endian uncompressed length. Dropping those 4
    // bytes leaves the bare zlib stream an IDAT chunk holds.
    const QByteArray idat = qCompress(QByteArray(64, '\0')).mid(4); // zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", {});
}

// A folder, a registry file pointing the diagnostic log into it, debug level 5.
class ImagesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Kept before WriteRegistry overwrites the variable, so TearDown can put it back.
        m_previousRegistry = qgetenv("ZEZE_REGISTRY");
        WriteRegistry(QString());
        // Level 5 is the level at which the tracing test expects Start and Finish lines for
        // procedures.
        setDebugMode(5);
    }
    void TearDown() override
    {
        setDebugMode(0);
        qputenv("ZEZE_REGISTRY", m_previousRegistry);
        ResetDebugLogState();
    }
    void WriteRegistry(const QString& extra)
    {
        const QString file = m_dir.filePath(QStringLiteral("registry.ini"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // extra goes after the DebugPath line, so callers can append whole further sections such
        // as the editor's alpha setting.
        f.write((QStringLiteral("[SOFTWARE\\Tarvex]\nDebugPath=") + m_dir.filePath(QStringLiteral("log")) +
                 QStringLiteral("\n") + extra + QStringLiteral("\n"))
                    .toUtf8());
        f.close();
        qputenv("ZEZE_REGISTRY", file.toUtf8());
        ResetDebugLogState();
    }
    QString LogText() const
    {
        QFile f(DebugLogFile());
        // Returns an empty string while no log file exists yet.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString WriteFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = Path(name);
        // Creates any parent folders in the name first, so names containing a subfolder can be
        // written.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
        return path;
    }
    QString WriteImage(const QString& name, const QImage& image, const char* format)
    {
        return WriteFile(name, Encode(image, format));
    }

    QTemporaryDir m_dir;
    QByteArray m_previousRegistry;
};

} // namespace zeze::test
