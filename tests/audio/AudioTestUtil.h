/*
 * Runs the ffprobe and ffmpeg programs as an independent check on what the code under test writes.
 * RunTool starts a program and returns its standard output. ProbeFile and DecodeFile build the
 * tool arguments on top of RunTool and parse the output into the plain Probe and Decoded structs.
 * LogCapture changes the process environment and the debug mode for as long as one object lives,
 * and restores both in its destructor; that is the only state shared between calls.
 */
#pragma once
// Test tones written as PCM WAVE, probing and decoding through the ffmpeg
// command-line tools (independent of the code under test), and a private
// diagnostic log so tests can read the lines written.
#include "core/Log.h"
#include "support/ToneWav.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace zeze::test {

// Waits up to 60 s for the program; on timeout it is killed and given 5 s to end. When exitCode is
// asked for, it gets -1 for a crashed or killed process instead of a code that looks like a normal
// exit. Only standard output is read, so a caller that cares about success must check exitCode.
inline QByteArray RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// Fields stay empty or 0 when ffprobe prints no matching line, for example for a missing file or a
// file without an audio stream.
struct Probe {
    QString codec;
    int rate = 0;
    int channels = 0;
};

inline Probe ProbeFile(const QString& fileName)
{
    const QByteArray out = RunTool(QStringLiteral("ffprobe"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                    QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                    QStringLiteral("stream=codec_name,sample_rate,channels"), QStringLiteral("-of"),
                                    QStringLiteral("default=nw=1"), fileName});
    Probe p;
    // Each mid() offset is the length of its key plus '=', for example 11 for "codec_name=", so
    // only the value is kept.
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("codec_name="))
            p.codec = QString::fromUtf8(line.mid(11));
        else if (line.startsWith("sample_rate="))
            p.rate = line.mid(12).toInt();
        else if (line.startsWith("channels="))
            p.channels = line.mid(9).toInt();
    }
    return p;
}

// Decoded samples (interleaved, full scale = 1) as the ffmpeg tool decodes them.
struct Decoded {
    std::vector<float> samples;
    int channels = 0;
    // Interleaved sample count divided by channels; 0 channels gives 0 instead of a division by
    // zero.
    qint64 Frames() const { return channels ? static_cast<qint64>(samples.size()) / channels : 0; }
    float Peak() const
    {
        float p = 0;
        for (float v : samples)
            p = std::max(p, std::fabs(v));
        return p;
    }
};

// ffmpeg mixes down or up to the requested channel count and writes raw 32-bit little-endian
// floats to standard output. On a nonzero or -1 exit code the result has no samples, so Frames()
// is 0.
inline Decoded DecodeFile(const QString& fileName, int channels)
{
    Decoded d;
    d.channels = channels;
    int rc = 0;
    const QByteArray raw =
        RunTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), fileName, QStringLiteral("-f"),
                 QStringLiteral("f32le"), QStringLiteral("-ac"), QString::number(channels), QStringLiteral("-")},
                &rc);
    if (rc != 0)
        return d;
    // Integer division drops any trailing bytes short of a whole float.
    d.samples.resize(static_cast<size_t>(raw.size()) / sizeof(float));
    memcpy(d.samples.data(), raw.constData(), d.samples.size() * sizeof(float));
    return d;
}

// A private log folder at debug mode -1, so tests can read every line written.
class LogCapture {
public:
    // Writes a registry file whose DebugPath names a logs subfolder of the temporary directory and
    // points ZEZE_REGISTRY at it. Only then does it reset the log state and set mode -1. The
    // previous variable and mode are saved first so the destructor can put them back.
    LogCapture()
    {
        m_registry = m_dir.filePath(QStringLiteral("registry.ini"));
        QFile f(m_registry);
        if (f.open(QIODevice::WriteOnly))
            f.write(("[SOFTWARE\\Tarvex]\nDebugPath=" + m_dir.filePath(QStringLiteral("logs")) + "\n").toUtf8());
        f.close();
        m_hadEnv = qEnvironmentVariableIsSet("ZEZE_REGISTRY");
        m_oldEnv = qgetenv("ZEZE_REGISTRY");
        qputenv("ZEZE_REGISTRY", m_registry.toLocal8Bit());
        m_oldMode = DebugMode();
        ResetDebugLogState();
        setDebugMode(-1);
    }
    // Undoes the constructor in turn: the mode, then the variable (unset if it was not set
    // before), then the log state. This body runs before m_dir is destroyed, so everything is
    // restored while the temporary folder still exists.
    ~LogCapture()
    {
        setDebugMode(m_oldMode);
        if (m_hadEnv)
            qputenv("ZEZE_REGISTRY", m_oldEnv);
        else
            qunsetenv("ZEZE_REGISTRY");
        ResetDebugLogState();
    }
    // Reads whatever DebugLogFile() names at the time of the call; a missing or unreadable file
    // gives an empty string.
    QString Text() const
    {
        QFile f(DebugLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Copying is refused because each copy's destructor would restore the environment and the mode
    // a second time.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

private:
    QTemporaryDir m_dir;
    QString m_registry;
    bool m_hadEnv = false;
    QByteArray m_oldEnv;
    qint32 m_oldMode = 0;
};

// Ratio of amplitudes in decibels: 1 gives 0, 0.5 gives about -6.02, and a ratio of 0 gives
// negative infinity.
inline double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

} // namespace zeze::test
