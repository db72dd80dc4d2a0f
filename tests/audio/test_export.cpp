#include "AudioTestUtil.h"
#include "audio/cAudioItemExport.h"
#include "components/playout/cFolderCartStore.h"
#include "core/UiServices.h"
#include "model/cSendTo.h"
#include "model/cZezeAudio.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QXmlStreamReader>

using namespace zeze;
using namespace zeze::test;

namespace {

class Export : public ::testing::Test {
protected:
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
    QStringList OutFiles() const { return QDir(m_out).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
    QString m_out;
    QString m_tone;
    AudioItemDetails m_item;
    ScriptedUi m_ui;
    ScopedUi m_scope{&m_ui};
};

QString ZipListing(const QString& zip, int* rc)
{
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
    EXPECT_EQ(OutFiles(), QStringList{QStringLiteral("Audio Zeze Export.zip")}) << "no temporary file left";

    int rc = -1;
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
    EXPECT_EQ(exporter.LastError(), QStringLiteral("The sample rate was invalid"));
    EXPECT_EQ(QFileInfo(dest).size(), 15);
    EXPECT_EQ(OutFiles().size(), 1);
    EXPECT_TRUE(m_ui.messages.isEmpty()) << "silent";

    ASSERT_TRUE(exporter.ExportFile(m_tone, m_item, m_out, QStringLiteral("item.mp3"),
                                    QStringLiteral("type=4 rate=22050 channels=1 bitrate=64"), sftAudioFile));
    const Probe p = ProbeFile(dest);
    EXPECT_EQ(p.codec, QStringLiteral("mp3"));
    EXPECT_EQ(p.rate, 22050);
    EXPECT_EQ(OutFiles().size(), 1);
}

TEST_F(Export, FileNamesStayInsideTheFolderAndFailuresAreReported)
{
    cAudioItemExport exporter;
    ASSERT_TRUE(exporter.ExportFile(m_tone, m_item, m_out, QStringLiteral("../escape/x.zip"), QString(),
                                    sftAudioTransportFile));
    EXPECT_EQ(QFileInfo(exporter.LastDestination()).absolutePath(), QFileInfo(m_out).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("escape"))));

    EXPECT_FALSE(exporter.ExportFile(m_tone, m_item, m_dir.filePath(QStringLiteral("nowhere")), QStringLiteral("x.zip"),
                                     QString(), sftAudioTransportFile));
    ASSERT_EQ(m_ui.messages.size(), 1);
    EXPECT_TRUE(m_ui.messages[0].text.startsWith(QStringLiteral("There was a problem exporting the Audio Item '")));
    EXPECT_FALSE(exporter.ExportFile(m_dir.filePath(QStringLiteral("gone.wav")), m_item, m_out, QStringLiteral("y.zip"),
                                     QString(), sftAudioTransportFile));
    EXPECT_FALSE(exporter.ExportFile(m_tone, m_item, m_out, QStringLiteral("  "), QString(), sftAudioTransportFile));
}

TEST_F(Export, ItemGoesFromItsCartToTheSendToLocation)
{
    cFolderCartStore store(m_dir.filePath(QStringLiteral("carts")));
    store.setSilentMode(true);
    ASSERT_TRUE(store.ImportAudioFile(m_tone, QStringLiteral("0042"), QStringLiteral("Zeze at 10")));
    cZezeAudio audio;
    audio.setHDReference(QStringLiteral("0042"));
    audio.setTitle(QStringLiteral("Zeze at 10"));
    audio.setAuthor(QStringLiteral("Jo"));
    audio.setCategory(100);

    cSendTo transport;
    transport.setFilepath(m_out);
    cAudioItemExport exporter;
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
    EXPECT_FALSE(exporter.ExportItem(empty, transport, store));
    EXPECT_EQ(exporter.LastError(), QStringLiteral("Cart 0099 holds no audio"));
}
