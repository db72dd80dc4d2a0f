/*
 * Reads and writes the key=value audio format text and turns a format into a label. Parse splits
 * the text into pairs and hands each value to a small parser for its key. It fills a copy, so a
 * failed read leaves the object as it was. FormatString writes the pairs back, and Description
 * builds the label from the extension name and the fields.
 */
#include "model/cAudioFormat.h"

#include <QRegularExpression>
#include <QStringList>

namespace zeze {

namespace {

// Accepts decimal, or hexadecimal with a 0x or 0X prefix, after trimming; "0x55" gives 85.
// Negative values, values above max and text that is not a number all fail and leave out
// untouched.
bool parseNumber(QString text, qint64 max, qint64& out)
{
    text = text.trimmed();
    bool ok = false;
    qint64 value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    if (!ok || value < 0 || value > max)
        return false;
    out = value;
    return true;
}

// Names are tried before numbers, so "mp3" gives 4. A number up to 0x7fffffff is taken as it is,
// even one with no known extension.
bool parseType(const QString& text, qint32& out)
{
    static const struct {
        const char* name;
        qint32 code;
    } names[] = {
        {"wav", aftWAV}, {"wave", aftWAV}, {"mp3", aftMP3}, {"ogg", aftOGG}, {"wma", aftWMA}, {"mp2", aftMP2},
    };
    for (const auto& n : names) {
        if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            out = n.code;
            return true;
        }
    }
    qint64 v = 0;
    if (!parseNumber(text, 0x7fffffff, v))
        return false;
    out = static_cast<qint32>(v);
    return true;
}

// A number up to 0xffff goes through quint16, so 0xffff is held as -1 in the qint16. FormatString
// and Description cast it back to quint16 and show 65535.
bool parseTag(const QString& text, qint16& out)
{
    static const struct {
        const char* name;
        qint16 tag;
    } names[] = {
        {"pcm", wftPCM}, {"mpeg", wftMPEG}, {"mp2", wftMPEG}, {"mp3", wftMPEGLayer3}, {"mpeglayer3", wftMPEGLayer3},
    };
    for (const auto& n : names) {
        if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            out = n.tag;
            return true;
        }
    }
    qint64 v = 0;
    if (!parseNumber(text, 0xffff, v))
        return false;
    out = static_cast<qint16>(static_cast<quint16>(v));
    return true;
}

} // namespace

QString cAudioFormat::ExtensionForType(qint32 typeCode)
{
    switch (typeCode) {
    case aftWAV:
        return QStringLiteral("wav");
    case aftMP3:
        return QStringLiteral("mp3");
    case aftOGG:
        return QStringLiteral("ogg");
    case aftWMA:
        return QStringLiteral("wma");
    case aftMP2:
        return QStringLiteral("mp2");
    default:
        return QString();
    }
}

bool cAudioFormat::Parse(const QString& formatString)
{
    // Join "key = value" into "key=value" first so blanks may separate pairs.
    QString text = formatString.trimmed();
    // Example: " type = mp3 , rate=48000" becomes "type=mp3 , rate=48000" and then splits into the
    // pairs "type=mp3" and "rate=48000".
    static const QRegularExpression aroundEquals(QStringLiteral("\\s*=\\s*"));
    text.replace(aroundEquals, QStringLiteral("="));
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    const QStringList pairs = text.split(separators, Qt::SkipEmptyParts);
    if (pairs.isEmpty())
        return false;

    // Keys left out keep this object's current values, not the defaults. A key given twice takes
    // its last value.
    cAudioFormat result = *this;
    for (const QString& pair : pairs) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // A pair with no '=', or one that starts with it such as "=5", fails the whole read.
        if (eq <= 0)
            return false;
        const QString key = pair.left(eq).toLower();
        QString value = pair.mid(eq + 1);
        if (value.isEmpty())
            return false;
        qint64 n = 0;
        if (key == QLatin1String("type")) {
            if (!parseType(value, result.m_type))
                return false;
        } else if (key == QLatin1String("rate") || key == QLatin1String("samplerate")) {
            if (!parseNumber(value, 0x7fffffff, n))
                return false;
            result.m_rate = static_cast<qint32>(n);
        } else if (key == QLatin1String("channels")) {
            if (!parseNumber(value, 0x7fff, n))
                return false;
            result.m_channels = static_cast<qint16>(n);
        } else if (key == QLatin1String("bitrate")) {
            // Only one trailing k or K is removed, so "128k" reads as 128 kbit/s.
            if (value.endsWith(QLatin1Char('k'), Qt::CaseInsensitive))
                value.chop(1);
            if (!parseNumber(value, 0x7fffffff, n))
                return false;
            result.m_bitRate = static_cast<qint32>(n);
        } else if (key == QLatin1String("tag")) {
            if (!parseTag(value, result.m_tag))
                return false;
        } else {
            return false; // an unknown key is more likely a typo than an extension
        }
    }
    *this = result;
    return true;
}

QString cAudioFormat::FormatString() const
{
    // With the defaults this gives "type=2 rate=44100 channels=2 bitrate=128 tag=1".
    QString s =
        QStringLiteral("type=%1 rate=%2 channels=%3 bitrate=%4").arg(m_type).arg(m_rate).arg(m_channels).arg(m_bitRate);
    if (m_type == aftWAV)
        s += QStringLiteral(" tag=%1").arg(static_cast<quint16>(m_tag));
    return s;
}

QString cAudioFormat::Description() const
{
    QString container = Extension().toUpper();
    if (container.isEmpty())
        container = QStringLiteral("Type %1").arg(m_type);
    if (m_type == aftWAV) {
        if (m_tag == wftMPEG)
            container += QStringLiteral(" (MPEG)");
        else if (m_tag == wftMPEGLayer3)
            container += QStringLiteral(" (MPEG Layer-3)");
        else if (m_tag != wftPCM)
            container += QStringLiteral(" (tag %1)").arg(static_cast<quint16>(m_tag));
    }
    const QString channels = m_channels == 1   ? QStringLiteral("Mono")
                             : m_channels == 2 ? QStringLiteral("Stereo")
                                               : QStringLiteral("%1 channels").arg(m_channels);
    QString s = QStringLiteral("%1, %2 Hz, %3").arg(container).arg(m_rate).arg(channels);
    // The bit rate is left out only for PCM WAV. A default format reads "WAV, 44100 Hz, Stereo",
    // and an MP3 at 48000 Hz mono with bit rate 128 reads "MP3, 48000 Hz, Mono, 128 kbit/s".
    if (!(m_type == aftWAV && m_tag == wftPCM))
        s += QStringLiteral(", %1 kbit/s").arg(m_bitRate);
    return s;
}

} // namespace zeze
