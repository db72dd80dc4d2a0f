/*
 * Exercises cAudioItemExport and cCopyAudioFileNCT end to end by exporting a generated tone into a
 * temporary folder, either as a transport zip or as a converted audio file. Each result is checked
 * with outside tools (unzip, and the probe and decode helpers) rather than through the exporter.
 * The Export fixture gives each test a fresh folder, a tone, a filled-in item and a scripted UI
 * that records messages. Two tests relaunch this same executable with environment variables that
 * switch on an ExportChild role, so several processes can export at once or under a file size
 * limit; the parent then parses what the children print.
 */
#include "AudioTestUtil.h"
#include "audio/cAudioItemExport.h"
#include "audio/cCopyAudioFileNCT.h"
#include "components/playout/cFolderCartStore.h"
#include "core/UiServices.h"
#include "model/cSendTo.h"
#include "model/cZezeAudio.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QXmlStreamReader>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/resource.h>

using namespace zeze;
using namespace zeze::test;

namespace {

class Export : public ::testing::Test {
protected:
    // The Title holds & and <, so the XML description must escape them for the title to read back
    // equal; a Duration of 1.0 is expected as "1.000".
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_out = m_dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(m_out));
        m_tone = m_dir.filePath(QStringLiteral("tone.wav"));
        ASSERT_TRUE(WriteTone(m_tone, ToneSpec{}));
        m_item.Cart = QStringLiteral("1234");
        m_item.Title = QStringLiteral("Zeze at 10 & <more>");
        m_item.Author = QStringLiteral("Jo");
        m_item.OutCue = QStringLiteral("...for Zeze News");
        m_item.Duration = 1.0;
        m_item.Category = 100;
    }
    // Hidden is included so that a dot-named leftover temporary file would also show up.
    QStringList OutFiles() const { return QDir(m_out).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
    QString m_out;
    QString m_tone;
    AudioItemDetails m_item;
    ScriptedUi m_ui;
    // Initialised from &m_ui, so it must stay declared after m_ui, since members are constructed
    // in declaration order.
    ScopedUi m_scope{&m_ui};
};

QString ZipListing(const QString& zip, int* rc)
{
    // rc receives unzip's exit code; callers search the returned listing text for entry names.
    return QString::fromUtf8(RunTool(QStringLiteral("unzip"), {QStringLiteral("-l"), zip}, rc));
}

} // namespace

TEST_F(Export, TransportZipHoldsTheAudioAndTheDescription)
{
    cAudioItemExport exporter;
    ASSERT_TRUE(exporter.ExportFile(m_tone, m_item, m_out, QStringLiteral("Audio Zeze Export.zip"), QString(),
                                    sftAudioTransportFile))
        << exporter.LastError().toStdString();
    const QString zip = QDir(m_out).filePath(QStringLiteral("Audio Zeze Export.zip"));
    EXPECT_EQ(exporter.LastDestination(), zip);
    // Only the zip may remain, so any temporary file the export wrote must have been renamed or
    // removed.
    EXPECT_EQ(OutFiles(), QStringList{QStringLiteral("Audio Zeze Export.zip")}) << "no temporary file left";

    int rc = -1;
    // unzip -t tests the archive's integrity; an exit code of 0 means every entry checked out.
    RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip}, &rc);
    EXPECT_EQ(rc, 0);
    const QString listing = ZipListing(zip, &rc);
    EXPECT_TRUE(listing.contains(QStringLiteral("Audio Zeze Export.wav")));
    EXPECT_TRUE(listing.contains(QStringLiteral("Audio Zeze Export.xml")));

    // The audio comes out byte for byte, the description reads back.
    const QByteArray audio =
        RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("Audio Zeze Export.wav")});
    QFile original(m_tone);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(audio, original.readAll());
    const QByteArray xml =
        RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("Audio Zeze Export.xml")});
    QXmlStreamReader reader(xml);
    QMap<QString, QString> fields;
    // readNextStartElement steps into the ZezeAudioItem root, which is skipped, and then returns
    // each child; readElementText consumes that child, so the next call lands on its sibling.
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("ZezeAudioItem"))
            continue;
        fields.insert(reader.name().toString(), reader.readElementText());
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(fields.value(QStringLiteral("Cart")), QStringLiteral("1234"));
    EXPECT_EQ(fields.value(QStringLiteral("Title")), m_item.Title);
    EXPECT_EQ(fields.value(QStringLiteral("Author")), QStringLiteral("Jo"));
    EXPECT_EQ(fields.value(QStringLiteral("OutCue")), m_item.OutCue);
    EXPECT_EQ(fields.value(QStringLiteral("Duration")), QStringLiteral("1.000"));
    EXPECT_EQ(fields.value(QStringLiteral("Category")), QStringLiteral("100"));
    // The description names the audio entry after the zip's base name plus .wav, not after the
    // source file tone.wav.
    EXPECT_EQ(fields.value(QStringLiteral("AudioFile")), QStringLiteral("Audio Zeze Export.wav"));
}

TEST_F(Export, AudioFileIsConvertedAndReplacesAnOldExportOnlyWhenDone)
{
    const QString dest = QDir(m_out).filePath(QStringLiteral("item.mp3"));
    QFile old(dest);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous export");
    old.close();

    cAudioItemExport exporter;
    exporter.setSilentMode(true);
    // A format the encoder refuses: the previous export stays.
    EXPECT_FALSE(exporter.ExportFile(m_tone, m_item, m_out, QStringLiteral("item.mp3"),
                                     QStringLiteral("type=4 rate=12345"), sftAudioFile));
    EXPECT_TRUE(
        exporter.LastError().startsWith(QStringLiteral("The sample rate was invalid: a sample rate of 12345 Hz")))
        << exporter.LastError().toStdString();
    // The refused rate must fail before the destination is touched: "previous export" is 15 bytes,
    // and no temporary file may remain beside it.
    EXPECT_EQ(QFileInfo(dest).size(), 15);
    EXPECT_EQ(OutFiles().size(), 1);
    // Silent mode sends the failure only to LastError, so the scripted UI must hold no messages.
    EXPECT_TRUE(m_ui.messages.isEmpty()) << "silent";

    ASSERT_TRUE(exporter.ExportFile(m_tone, m_item, m_out, QStringLiteral("item.mp3"),
                                    QStringLiteral("type=4 rate=22050 channels=1 bitrate=64"), sftAudioFile));
    const Probe p = ProbeFile(dest);
    EXPECT_EQ(p.codec, QStringLiteral("mp3"));
    EXPECT_EQ(p.rate, 22050);
    // The successful export replaced item.mp3 in place rather than leaving a second file beside
    // it.
    EXPECT_EQ(OutFiles().size(), 1);
}

TEST_F(Export, FileNamesStayInsideTheFolderAndFailuresAreReported)
{
    cAudioItemExport exporter;
    // A name containing ../ is reduced so that the file lands in m_out itself and no escape folder
    // is created.
    ASSERT_TRUE(exporter.ExportFile(m_tone, m_item, m_out, QStringLiteral("../escape/x.zip"), QString(),
                                    sftAudioTransportFile));
    EXPECT_EQ(QFileInfo(exporter.LastDestination()).absolutePath(), QFileInfo(m_out).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("escape"))));

    EXPECT_FALSE(exporter.ExportFile(m_tone, m_item, m_dir.filePath(QStringLiteral("nowhere")), QStringLiteral("x.zip"),
                                     QString(), sftAudioTransportFile));
    // Without silent mode, the failure to write into a missing folder shows exactly one message;
    // the successful export before it showed none.
    ASSERT_EQ(m_ui.messages.size(), 1);
    EXPECT_TRUE(m_ui.messages[0].text.startsWith(QStringLiteral("There was a problem exporting the Audio Item '")));
    // A missing source file and a name made only of spaces must also make ExportFile return false.
    EXPECT_FALSE(exporter.ExportFile(m_dir.filePath(QStringLiteral("gone.wav")), m_item, m_out, QStringLiteral("y.zip"),
                                     QString(), sftAudioTransportFile));
    EXPECT_FALSE(exporter.ExportFile(m_tone, m_item, m_out, QStringLiteral("  "), QString(), sftAudioTransportFile));
}

TEST_F(Export, ItemGoesFromItsCartToTheSendToLocation)
{
    cFolderCartStore store(m_dir.filePath(QStringLiteral("carts")));
    store.setSilentMode(true);
    // The item below points at this cart through its HD reference, so ExportItem reads the audio
    // from the store.
    ASSERT_TRUE(store.ImportAudioFile(m_tone, QStringLiteral("0042"), QStringLiteral("Zeze at 10")));
    cZezeAudio audio;
    audio.setHDReference(QStringLiteral("0042"));
    audio.setTitle(QStringLiteral("Zeze at 10"));
    audio.setAuthor(QStringLiteral("Jo"));
    audio.setCategory(100);

    cSendTo transport;
    transport.setFilepath(m_out);
    cAudioItemExport exporter;
    // A default cSendTo gives a transport zip named "Audio <title> Export.zip".
    ASSERT_TRUE(exporter.ExportItem(audio, transport, store)) << exporter.LastError().toStdString();
    EXPECT_EQ(QFileInfo(exporter.LastDestination()).fileName(), QStringLiteral("Audio Zeze at 10 Export.zip"));
    int rc = -1;
    RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), exporter.LastDestination()}, &rc);
    EXPECT_EQ(rc, 0);
    const QByteArray xml = RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), exporter.LastDestination(),
                                                             QStringLiteral("Audio Zeze at 10 Export.xml")});
    EXPECT_TRUE(xml.contains("<Duration>1.000</Duration>"))
        << xml.toStdString(); // from the cart when the item has none

    cSendTo converted;
    converted.setFilepath(m_out);
    converted.setFileType(sftAudioFile);
    converted.setFormatString(QStringLiteral("type=8 rate=44100 channels=2 bitrate=96"));
    // The <CARTNUMBER> format puts 0042 in the name instead of the title, and the extension
    // follows the format type: type=8 yields .ogg holding Vorbis.
    converted.setFilenameFormat(QStringLiteral("<CARTNUMBER>"));
    ASSERT_TRUE(exporter.ExportItem(audio, converted, store));
    EXPECT_EQ(QFileInfo(exporter.LastDestination()).fileName(), QStringLiteral("Audio 0042 Export.ogg"));
    EXPECT_EQ(ProbeFile(exporter.LastDestination()).codec, QStringLiteral("vorbis"));

    // An empty format string gives the default format, matching the ".wav" name.
    converted.setFormatString(QString());
    ASSERT_TRUE(exporter.ExportItem(audio, converted, store));
    EXPECT_EQ(QFileInfo(exporter.LastDestination()).fileName(), QStringLiteral("Audio 0042 Export.wav"));
    EXPECT_EQ(ProbeFile(exporter.LastDestination()).codec, QStringLiteral("pcm_s16le"));

    cZezeAudio empty;
    empty.setHDReference(QStringLiteral("0099"));
    exporter.setSilentMode(true);
    // Cart 0099 was never imported, so the export fails and the error names that cart.
    EXPECT_FALSE(exporter.ExportItem(empty, transport, store));
    EXPECT_EQ(exporter.LastError(), QStringLiteral("Cart 0099 holds no audio"));
}

// A source called "x.xml" (the name the producer gave it) must not become an
// entry the description then replaces: the audio entry is named after its format.
TEST_F(Export, TransportEntriesAlwaysHaveDistinctNames)
{
    const QString xmlNamed = m_dir.filePath(QStringLiteral("x.xml"));
    ASSERT_TRUE(QFile::copy(m_tone, xmlNamed));
    cAudioItemExport exporter;
    ASSERT_TRUE(exporter.ExportFile(xmlNamed, m_item, m_out, QStringLiteral("Audio x Export.zip"), QString(),
                                    sftAudioTransportFile))
        << exporter.LastError().toStdString();
    const QString zip = QDir(m_out).filePath(QStringLiteral("Audio x Export.zip"));
    const QString unpacked = m_dir.filePath(QStringLiteral("unpacked"));
    int rc = -1;
    RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), unpacked}, &rc);
    ASSERT_EQ(rc, 0);
    // Exactly two entries are expected: the audio, kept under an audio extension although its
    // source ended in .xml, and the description.
    EXPECT_EQ(QDir(unpacked).entryList(QDir::Files),
              (QStringList{QStringLiteral("Audio x Export.wav"), QStringLiteral("Audio x Export.xml")}));
    // The audio entry must match the source bytes, not the description written over it.
    EXPECT_EQ(readFile(QDir(unpacked).filePath(QStringLiteral("Audio x Export.wav"))), readFile(m_tone));
    EXPECT_TRUE(readFile(QDir(unpacked).filePath(QStringLiteral("Audio x Export.xml"))).contains("<ZezeAudioItem"));
}

// Names of up to 255 bytes export, whatever the script: the temporary name is
// short, and longer names are cut at a character boundary, extension kept.
TEST_F(Export, LongTitlesExport)
{
    // Expected byte counts: 251 a's plus .wav make 255 and are kept whole. 90 three-byte
    // characters plus .wav make 274, cut to 83 characters (249 + 4 = 253, since 84 would make
    // 256). 70 four-byte sequences plus .wav make 284, cut to 62 (248 + 4 = 252, since 63 would
    // make 256).
    const struct {
        const char* what;
        QString name;
        qsizetype bytes;
    } cases[] = {
        {"255 bytes", QString(251, QLatin1Char('a')) + QStringLiteral(".wav"), 255},
        {"CJK", QString(90, QChar(0x65B0)) + QStringLiteral(".wav"), 4 + 3 * 83},
        {"emoji", QString::fromUtf8("\xF0\x9F\x8E\x99").repeated(70) + QStringLiteral(".wav"), 4 + 4 * 62},
    };
    for (const auto& c : cases) {
        cAudioItemExport exporter;
        ASSERT_TRUE(exporter.ExportFile(m_tone, m_item, m_out, c.name, QString(), sftAudioFile))
            << c.what << ": " << exporter.LastError().toStdString();
        const QString written = QFileInfo(exporter.LastDestination()).fileName();
        EXPECT_EQ(written.toUtf8().size(), c.bytes) << c.what;
        EXPECT_TRUE(written.endsWith(QStringLiteral(".wav"))) << c.what;
        // A cut inside a multi-byte character would not survive the UTF-8 round trip unchanged.
        EXPECT_EQ(QString::fromUtf8(written.toUtf8()), written) << c.what << ": cut inside a character";
        EXPECT_EQ(ProbeFile(exporter.LastDestination()).codec, QStringLiteral("pcm_s16le")) << c.what;
    }
}

// Nothing mixed: the export streams from decoder to encoder and needs no
// working file, so a small or missing temporary folder does not matter.
TEST_F(Export, ConversionNeedsNoTemporaryFolder)
{
    // TMPDIR points at a folder that does not exist, so any use of the system temporary folder
    // would fail.
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_dir.filePath(QStringLiteral("no-such-folder")).toLocal8Bit());
    cAudioItemExport exporter;
    const bool ok = exporter.ExportFile(m_tone, m_item, m_out, QStringLiteral("Streamed.mp3"),
                                        QStringLiteral("type=4 rate=44100 channels=2 bitrate=128"), sftAudioFile);
    // Restored before the ASSERT, which would return early and otherwise leave the variable
    // changed for later tests.
    qputenv("TMPDIR", saved);
    ASSERT_TRUE(ok) << exporter.LastError().toStdString();
    const Decoded d = DecodeFile(exporter.LastDestination(), 2);
    // The decoded frame count divided by 44100 must come within 0.06 s of one second, so the whole
    // stream was converted.
    EXPECT_NEAR(static_cast<double>(d.Frames()) / 44100.0, 1.0, 0.06);
}

// Mixing needs the destination in a working file: it goes to the folder the
// host gives (not the system's temporary folder), and a failure there names
// that folder and the system's reason.
TEST_F(Export, MixingWorkingFileGoesToTheGivenFolder)
{
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_dir.filePath(QStringLiteral("no-such-folder")).toLocal8Bit());
    const QString work = m_dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    cCopyAudioFileNCT copy;
    copy.setWorkingFolder(work);
    const QString dest = QDir(m_out).filePath(QStringLiteral("mixed.wav"));
    ASSERT_TRUE(copy.CreateDestinationFile(dest, QStringLiteral("type=2 rate=44100 channels=2")));
    EXPECT_TRUE(copy.AddFile(m_tone, 0, 0)) << copy.LastErrorDetail().toStdString();
    // The fourth argument places the second copy; the expected 1.5 s total fits a one-second tone
    // laid over the first from 0.5 s, the case that needs the working file.
    EXPECT_TRUE(copy.AddFile(m_tone, 0, 0, 0.5)) << copy.LastErrorDetail().toStdString();
    EXPECT_TRUE(copy.FinishDestAudioFile()) << copy.LastErrorDetail().toStdString();
    // The working file must be gone once the destination is finished.
    EXPECT_TRUE(QDir(work).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_NEAR(DecodeFile(dest, 2).Frames() / 44100.0, 1.5, 0.02);

    const QString gone = m_dir.filePath(QStringLiteral("gone"));
    copy.setWorkingFolder(gone);
    ASSERT_TRUE(copy.CreateDestinationFile(dest, QStringLiteral("type=2 rate=44100 channels=2")));
    // The same sequence runs again with the working folder missing: the plain append still works,
    // while the overlapping one fails and its error detail names the folder.
    EXPECT_TRUE(copy.AddFile(m_tone, 0, 0)) << "appending alone needs no working file";
    EXPECT_FALSE(copy.AddFile(m_tone, 0, 0, 0.5));
    EXPECT_TRUE(copy.LastErrorDetail().contains(gone)) << copy.LastErrorDetail().toStdString();
    // Drops the unfinished destination opened above rather than finishing it.
    copy.AbandonDestAudioFile();
    qputenv("TMPDIR", saved);
}

// The checks send-to locations get are the exporter's own, with the limit named.
TEST(CheckFormat, RefusesWhatCannotExportAndSaysWhy)
{
    const struct {
        const char* format;
        qint32 code;
        const char* reason;
    } cases[] = {
        {"", 16, ""},
        {"type=4 rate=44100 channels=2 bitrate=128", 16, ""},
        {"type=8 rate=48000 channels=2 bitrate=192", 16, ""},
        {"type=99", 4, "format type 99"},
        {"rate=0", 13, "sample rate of 0 Hz"},
        {"type=2 rate=7", 13, "8000 to 192000"},
        {"type=8 rate=4000", 13, "sample rate of 4000 Hz"},
        {"type=4 rate=96000", 13, "sample rate of 96000 Hz"},
        {"channels=0", 12, "0 channels"},
        {"channels=9", 12, "WAV takes 1 to 8"},
        {"type=4 channels=6", 12, "MP3 takes 1 to 2"},
        {"type=8 bitrate=1", 4, "1 kbit/s"},
        {"rate=fast", 4, "not an audio format string"},
    };
    for (const auto& c : cases) {
        QString why;
        // Each format must give its code and a reason containing the listed text; an empty reason
        // always matches, because contains with an empty string is true.
        EXPECT_EQ(cCopyAudioFileNCT::CheckFormat(QString::fromLatin1(c.format), &why), c.code) << c.format;
        EXPECT_TRUE(why.contains(QString::fromLatin1(c.reason))) << c.format << ": " << why.toStdString();
        // Every code other than 16 is treated as a refusal here, and CreateDestinationFile must
        // refuse the same string, so the check and the exporter stay in step.
        if (c.code != 16) {
            cCopyAudioFileNCT copy;
            EXPECT_FALSE(copy.CreateDestinationFile(QDir::temp().filePath(QStringLiteral("zeze-check.out")),
                                                    QString::fromLatin1(c.format)))
                << c.format << ": the exporter takes what the check refused";
        }
    }
}

// Child role of the test below: exports one file to one name again and again.
TEST(ExportChild, Repeat)
{
    const QString source = qEnvironmentVariable("ZEZE_EXPORT_CHILD_SOURCE");
    // When the test runner starts this directly it does nothing; only the parent test below sets
    // these variables.
    if (source.isEmpty())
        GTEST_SKIP() << "child role only";
    const QString folder = qEnvironmentVariable("ZEZE_EXPORT_CHILD_FOLDER");
    const int times = qEnvironmentVariable("ZEZE_EXPORT_CHILD_TIMES").toInt();
    AudioItemDetails item;
    item.Title = QStringLiteral("Same");
    int failed = 0;
    for (int i = 0; i < times; ++i) {
        // A fresh exporter runs each round, all writing Same.wav in the shared folder while the
        // other children do the same.
        cAudioItemExport exporter;
        exporter.setSilentMode(true);
        if (!exporter.ExportFile(source, item, folder, QStringLiteral("Same.wav"), QString(), sftAudioFile)) {
            ++failed;
            std::printf("export failed: %s\n", exporter.LastError().toUtf8().constData());
        }
    }
    // The parent parses this line; each failure line carries the exporter's message for the log.
    std::printf("failures=%d\n", failed);
}

// Workstations exporting the same item to one location at once: every export
// succeeds and the file is always a whole one (one rename over it, never a
// removal first). Four processes export 40 times each.
TEST_F(Export, ConcurrentExportsToOneFileAllSucceed)
{
    const QString source = m_dir.filePath(QStringLiteral("short.wav"));
    ToneSpec t;
    t.seconds = 0.2;
    ASSERT_TRUE(WriteTone(source, t));
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEZE_EXPORT_CHILD_SOURCE"), source);
        env.insert(QStringLiteral("ZEZE_EXPORT_CHILD_FOLDER"), m_out);
        env.insert(QStringLiteral("ZEZE_EXPORT_CHILD_TIMES"), QStringLiteral("40"));
        p->setProcessEnvironment(env);
        // Merged channels put the child's printf output and the test runner's output in one stream
        // for readAll.
        p->setProcessChannelMode(QProcess::MergedChannels);
        // Relaunches this executable filtered to the child test, so the four children run at the
        // same time.
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ExportChild.Repeat"), QStringLiteral("--gtest_brief=1")});
        children.push_back(std::move(p));
    }
    int failures = 0;
    for (auto& p : children) {
        // Gives each child up to 300000 ms, five minutes, for its 40 exports.
        ASSERT_TRUE(p->waitForFinished(300000));
        const QString out = QString::fromUtf8(p->readAll());
        const qsizetype at = out.indexOf(QStringLiteral("failures="));
        ASSERT_GE(at, 0) << out.toStdString();
        // Skips the 9 characters of "failures=" and reads the number up to the end of the line.
        failures += out.mid(at + 9).section(QLatin1Char('\n'), 0, 0).toInt();
        EXPECT_FALSE(out.contains(QStringLiteral("export failed"))) << out.toStdString();
    }
    EXPECT_EQ(failures, 0) << failures << " of 160 exports failed";
    // Concurrent exports to one name must leave only Same.wav, with no temporary files, and it
    // must still probe as PCM.
    EXPECT_EQ(OutFiles(), QStringList{QStringLiteral("Same.wav")});
    EXPECT_EQ(ProbeFile(QDir(m_out).filePath(QStringLiteral("Same.wav"))).codec, QStringLiteral("pcm_s16le"));
}

// Child role of the test below: exports with the process's file size limit low,
// as a full disk would stop it.
TEST(ExportChild, SmallDisk)
{
    const QString source = qEnvironmentVariable("ZEZE_EXPORT_SMALL_SOURCE");
    if (source.isEmpty())
        GTEST_SKIP() << "child role only";
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Sets soft and hard limits of 64 KiB on file size for this process.
    const rlimit limit{64 * 1024, 64 * 1024};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    cAudioItemExport exporter;
    exporter.setSilentMode(true);
    AudioItemDetails item;
    item.Title = QStringLiteral("Big");
    const bool ok = exporter.ExportFile(source, item, qEnvironmentVariable("ZEZE_EXPORT_SMALL_FOLDER"),
                                        QStringLiteral("Big.wav"), QString(), sftAudioFile);
    // The parent reads result and message from these lines.
    std::printf("result=%d\nmessage=%s\n", ok ? 1 : 0, exporter.LastError().toUtf8().constData());
}

// A destination that runs out of room is reported with the file it was
// writing and the system's reason, and the previous export stays.
TEST_F(Export, FullDiskIsNamed)
{
    const QString source = m_dir.filePath(QStringLiteral("long.wav"));
    ToneSpec t;
    t.seconds = 3;
    // A three-second tone is used so that the export goes past the child's 64 KiB limit.
    ASSERT_TRUE(WriteTone(source, t));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEZE_EXPORT_SMALL_SOURCE"), source);
    env.insert(QStringLiteral("ZEZE_EXPORT_SMALL_FOLDER"), m_out);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=ExportChild.SmallDisk"), QStringLiteral("--gtest_brief=1")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_TRUE(out.contains(QStringLiteral("result=0"))) << out.toStdString();
    // The message must name the output folder and give the system's text for EFBIG.
    EXPECT_TRUE(out.contains(m_out)) << out.toStdString();
    EXPECT_TRUE(out.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << out.toStdString();
    // No destination file and no partial or temporary file may be left in the folder.
    EXPECT_TRUE(OutFiles().isEmpty());
}
