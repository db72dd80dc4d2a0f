// The send-to details window: the item and file type lists, the file name
// preview, the format chooser, the folder browser, and the OK checks in order
// (the folder-creation question included); Cancel leaves the location alone.
#include "DialogTest.h"

#include "dialogs/frmAudioFormat.h"
#include "dialogs/frmSendToDetails.h"
#include "model/cSendTo.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

using namespace zeze;
using namespace zeze::test;

namespace {

std::shared_ptr<cSendTo> location(const QString& folder)
{
    auto l = std::make_shared<cSendTo>();
    l->setDescription(QStringLiteral("Playout drop"));
    l->setFilepath(folder);
    return l;
}

void chooseIndex(QComboBox* combo, int index)
{
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentIndex(), index);
}

} // namespace

// A new location opens as an audio item sent as a transport file; switching to a story and back
// rebuilds the file type list, and the preview follows every change of type, filename part and
// format.
TEST(SendToDetails, StoryLocationsHaveNoFileTypeAndThePreviewNoExtension)
{
    Boxes boxes;
    QTemporaryDir dir;
    frmSendToDetails dialog;
    // The preview is the location's folder, a slash and the prefix, format and suffix joined, then
    // the extension of the chosen file type; a transport file gives ".zip".
    dialog.DisplaySendTo(location(dir.path()));
    dialog.show();
    EXPECT_EQ(s(dialog.comboItemType->currentText()), "Audio Item");
    EXPECT_EQ(dialog.comboFileType->count(), 2);
    EXPECT_EQ(s(dialog.comboFileType->currentText()), "Transport File");
    EXPECT_EQ(s(dialog.txtSampleFilename->text()), s(dir.path() + "/Audio <TITLE> Export.zip"));
    // The format button stays disabled while the file type is a transport file; the click further
    // down needs it enabled for an audio file.
    EXPECT_FALSE(dialog.cmdSelectAudioFormat->isEnabled());

    // A story has no file type, so the type list is emptied and disabled and the preview loses its
    // extension.
    chooseIndex(dialog.comboItemType, 1);
    EXPECT_EQ(s(dialog.comboItemType->currentText()), "Zeze Story");
    EXPECT_EQ(dialog.comboFileType->count(), 0);
    EXPECT_FALSE(dialog.comboFileType->isEnabled());
    EXPECT_EQ(s(dialog.txtSampleFilename->text()), s(dir.path() + "/Audio <TITLE> Export"));

    // Back to audio: an audio file in the default format is a WAVE file.
    chooseIndex(dialog.comboItemType, 0);
    // The refilled type list puts the audio file at index 0; choosing it is what brings the format
    // button and the ".wav" ending.
    chooseIndex(dialog.comboFileType, 0);
    EXPECT_EQ(s(dialog.txtSampleFilename->text()), s(dir.path() + "/Audio <TITLE> Export.wav"));
    // Typing an empty string clears the prefix, so the preview becomes just format plus suffix:
    // "<CARTNUMBER>" and "-news" give "<CARTNUMBER>-news.wav".
    type(dialog.txtFilenamePrefix, QString());
    type(dialog.comboFilenameFormat, QStringLiteral("<CARTNUMBER>"));
    type(dialog.txtFilenameSuffix, QStringLiteral("-news"));
    EXPECT_EQ(s(dialog.txtSampleFilename->text()), s(dir.path() + "/<CARTNUMBER>-news.wav"));

    // The format chooser: MP3 at 48 kHz mono.
    whenShown<frmAudioFormat>([](frmAudioFormat* f) {
        f->comboType->setFocus();
        QTest::keyClick(f->comboType, Qt::Key_Down); // MP3
        f->comboRate->setFocus();
        QTest::keyClick(f->comboRate, Qt::Key_End); // 48000
        f->comboChannels->setFocus();
        QTest::keyClick(f->comboChannels, Qt::Key_Home); // mono
        QTest::mouseClick(f->cmdOK, Qt::LeftButton);
    });
    // The chooser handler is set up before this click because the click does not return until the
    // chooser's exec ends.
    click(dialog.cmdSelectAudioFormat);
    EXPECT_EQ(s(dialog.txtSampleFilename->text()), s(dir.path() + "/<CARTNUMBER>-news.mp3"));
    // The label joins type, rate and channels with a bitrate that the chooser never touched.
    EXPECT_EQ(s(dialog.lblAudioFormat->text()), "MP3, 48000 Hz, Mono, 128 kbit/s");

    click(dialog.cmdOK);
    // An empty list of message texts means no OK check refused the values.
    EXPECT_TRUE(boxes.texts.isEmpty()) << s(boxes.texts.join('\n'));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(SendToDetails, OkChecksInOrderAndOnlyAPassingLocationChanges)
{
    QTemporaryDir dir;
    // This folder is two levels deep and does not exist, so OK asks whether to create it; it is
    // deleted before each case so a Yes in one case cannot carry over.
    const QString missing = dir.filePath(QStringLiteral("new/exports"));
    struct Case {
        QString description, folder, prefix, format, suffix;
        QMessageBox::StandardButton answer; // to the folder question
        QStringList messages;
        bool accepted;
    };
    const QString question =
        QStringLiteral("Do you want the folder '") + missing + QStringLiteral("' creating for you?");
    const QString noName = QStringLiteral("You must enter a name for this Send-To Location!");
    const QString noFolder = QStringLiteral("You must enter a folder for this Send-To Location!");
    const QString noParts = QStringLiteral("You must enter a Prefix, Format or Suffix for the filename!");
    // Each case fills in just enough to pass the checks before the one it tests: no name, no
    // folder, a relative folder, a missing folder declined, a missing folder accepted but no
    // filename parts, then a full path with only a suffix.
    const Case cases[] = {
        {QString(), QString(), QString(), QString(), QString(), QMessageBox::Yes, {noName}, false},
        {QStringLiteral("Out"), QString(), QString(), QString(), QString(), QMessageBox::Yes, {noFolder}, false},
        {QStringLiteral("Out"),
         QStringLiteral("exports"),
         QStringLiteral("a"),
         QString(),
         QString(),
         QMessageBox::Yes,
         {QStringLiteral("The folder for this Send-To Location must be a full path (starting with '/').")},
         false},
        // Declining keeps the window open with the values entered.
        {QStringLiteral("Out"), missing, QString(), QString(), QString(), QMessageBox::No, {question}, false},
        {QStringLiteral("Out"), missing, QString(), QString(), QString(), QMessageBox::Yes, {question, noParts}, false},
        // Only a suffix is enough.
        {QStringLiteral("Out"), dir.path(), QString(), QString(), QStringLiteral(".txt"), QMessageBox::Yes, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(s(c.description + QLatin1Char('|') + c.folder + QLatin1Char('|') + c.suffix));
        QDir(dir.filePath(QStringLiteral("new"))).removeRecursively();
        Boxes boxes;
        boxes.answer(c.answer);
        // The location starts at "/nowhere", so finding that path still there shows OK wrote
        // nothing back.
        auto l = location(QStringLiteral("/nowhere"));
        frmSendToDetails dialog;
        dialog.DisplaySendTo(l);
        dialog.show();
        type(dialog.txtDescription, c.description);
        type(dialog.txtFilePath, c.folder);
        type(dialog.txtFilenamePrefix, c.prefix);
        type(dialog.comboFilenameFormat, c.format);
        type(dialog.txtFilenameSuffix, c.suffix);
        click(dialog.cmdOK);
        EXPECT_EQ(boxes.texts, c.messages);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        // An accepted dialog closes; a refused one stays open for correction.
        EXPECT_EQ(dialog.isVisible(), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(s(l->Description()), s(c.description));
            EXPECT_EQ(s(l->Filepath()), s(c.folder));
            EXPECT_EQ(s(l->FilenamePrefix()), "");
            EXPECT_EQ(s(l->FilenameFormat()), "");
            EXPECT_EQ(s(l->FilenameSuffix()), s(c.suffix));
        } else {
            // The window keeps what was typed; the location is untouched.
            EXPECT_EQ(s(dialog.txtFilePath->text()), s(c.folder));
            EXPECT_EQ(s(dialog.txtDescription->text()), s(c.description));
            EXPECT_EQ(s(l->Description()), "Playout drop");
            EXPECT_EQ(s(l->Filepath()), "/nowhere");
        }
        // The folder exists only after a Yes to the question for the missing folder. In the fifth
        // case it is created even though the filename check then refuses OK.
        EXPECT_EQ(QFileInfo(missing).isDir(), c.answer == QMessageBox::Yes && c.folder == missing);
    }
}

TEST(SendToDetails, AFormatNoFileCanBeMadeInIsRefusedAndCancelChangesNothing)
{
    QTemporaryDir dir;
    Boxes boxes;
    auto l = location(dir.path());
    l->setFileType(sftAudioFile);
    // The location is stored with an audio format string that OK refuses, with a message.
    l->setFormatString(QStringLiteral("type=4 rate=7 channels=2"));
    {
        frmSendToDetails dialog;
        dialog.DisplaySendTo(l);
        dialog.show();
        click(dialog.cmdOK);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts.first().startsWith(
            QStringLiteral("Files cannot be made in the audio format of this Send-To Location:")))
            << s(boxes.texts.first());
        EXPECT_TRUE(dialog.isVisible());
        type(dialog.txtDescription, QStringLiteral("Changed"));
        // Cancel comes after an edit, to show that typed changes are dropped.
        click(dialog.cmdCancel);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(s(l->Description()), "Playout drop");
    EXPECT_EQ(s(l->FormatString()), "type=4 rate=7 channels=2");

    // The folder browser starts at the folder and fills it in.
    QDir(dir.path()).mkpath(QStringLiteral("chosen"));
    frmSendToDetails dialog;
    dialog.DisplaySendTo(location(dir.path()));
    dialog.show();
    // The name field is found by the object name Qt gives it in the widget-based file dialog. A
    // failing ASSERT only returns from this lambda, not from the test.
    whenShown<QFileDialog>([&dir](QFileDialog* f) {
        EXPECT_EQ(s(f->windowTitle()), "Select the folder to Send files to:");
        EXPECT_EQ(s(QDir(f->directory()).absolutePath()), s(QDir(dir.path()).absolutePath()));
        // Typed rather than picked from the list, which fills in while the
        // folder is read and so may not hold the entry yet.
        auto* name = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        name->setText(QStringLiteral("chosen"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    click(dialog.cmdBrowseFilePath);
    // Accepting the typed subfolder puts its full path into the folder box.
    EXPECT_EQ(s(dialog.txtFilePath->text()), s(dir.filePath(QStringLiteral("chosen"))));
}
