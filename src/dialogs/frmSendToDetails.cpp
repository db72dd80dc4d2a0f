/*
 * Edits one send-to location in a modal window. DisplaySendTo copies the location's fields into
 * the controls; changing the item type rebuilds the file-type list, and any edit to the file type,
 * folder or name parts refreshes a read-only sample file name. OK runs its checks in order, may
 * create the folder, and only then writes the controls back into the same shared location object,
 * so the caller sees the changes through its own pointer. The object is written nowhere else in
 * the window.
 */
#include "dialogs/frmSendToDetails.h"

#include "audio/cCopyAudioFileNCT.h"
#include "core/Log.h"
#include "core/UiServices.h"
#include "dialogs/DialogParts.h"
#include "dialogs/frmAudioFormat.h"
#include "model/cAudioFormat.h"
#include "model/cSendTo.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zeze {

frmSendToDetails::frmSendToDetails(QWidget* parent) : QDialog(parent)
{
    SetUpDialog(*this, QStringLiteral("frmSendToDetails"), tr("Send-To Location"));

    txtDescription = new QLineEdit(this);
    txtDescription->setObjectName(QStringLiteral("txtDescription"));
    comboItemType = new QComboBox(this);
    comboItemType->setObjectName(QStringLiteral("comboItemType"));
    // Each entry carries its item-type value as data, and itemType reads it back from the current
    // entry.
    comboItemType->addItem(QStringLiteral("Audio Item"), int(nitAudio));
    comboItemType->addItem(QStringLiteral("Zeze Story"), int(nitStory));
    comboItemType->addItem(QStringLiteral("Zeze Bulletin"), int(nitBulletin));
    comboFileType = new QComboBox(this);
    comboFileType->setObjectName(QStringLiteral("comboFileType"));
    lblAudioFormat = new QLabel(this);
    lblAudioFormat->setObjectName(QStringLiteral("lblAudioFormat"));
    lblAudioFormat->setMinimumWidth(260);
    cmdSelectAudioFormat = new QPushButton(tr("&Format..."), this);
    cmdSelectAudioFormat->setObjectName(QStringLiteral("cmdSelectAudioFormat"));
    cmdSelectAudioFormat->setAutoDefault(false);
    txtFilePath = new QLineEdit(this);
    txtFilePath->setObjectName(QStringLiteral("txtFilePath"));
    txtFilePath->setMinimumWidth(420);
    cmdBrowseFilePath = new QPushButton(tr("&Browse..."), this);
    cmdBrowseFilePath->setObjectName(QStringLiteral("cmdBrowseFilePath"));
    cmdBrowseFilePath->setAutoDefault(false);
    txtFilenamePrefix = new QLineEdit(this);
    txtFilenamePrefix->setObjectName(QStringLiteral("txtFilenamePrefix"));
    comboFilenameFormat = new QComboBox(this);
    comboFilenameFormat->setObjectName(QStringLiteral("comboFilenameFormat"));
    comboFilenameFormat->setEditable(true);
    // The format list is editable, but typed text is never added as an entry; the three entries
    // are offered as starting texts.
    comboFilenameFormat->setInsertPolicy(QComboBox::NoInsert);
    comboFilenameFormat->addItems(
        {QStringLiteral("<CARTNUMBER>"), QStringLiteral("<TITLE>"), QStringLiteral("<REFERENCE>")});
    txtFilenameSuffix = new QLineEdit(this);
    txtFilenameSuffix->setObjectName(QStringLiteral("txtFilenameSuffix"));
    txtSampleFilename = new QLineEdit(this);
    txtSampleFilename->setObjectName(QStringLiteral("txtSampleFilename"));
    txtSampleFilename->setReadOnly(true);
    txtSampleFilename->setFocusPolicy(Qt::ClickFocus);

    QHBoxLayout* buttons = OkCancelRow(*this, cmdOK, cmdCancel);

    auto* form = new QFormLayout;
    auto addRow = [&](const QString& text, QWidget* buddy, QLayout* row) { AddFormRow(*form, text, buddy, row); };
    addRow(tr("&Description:"), txtDescription, nullptr);
    addRow(tr("&Item type:"), comboItemType, nullptr);
    addRow(tr("File &type:"), comboFileType, nullptr);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(lblAudioFormat, 1);
    formatRow->addWidget(cmdSelectAudioFormat);
    form->addRow(tr("Audio format:"), formatRow);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(txtFilePath, 1);
    folderRow->addWidget(cmdBrowseFilePath);
    addRow(tr("F&older:"), txtFilePath, folderRow);
    addRow(tr("File name &prefix:"), txtFilenamePrefix, nullptr);
    addRow(tr("File name fo&rmat:"), comboFilenameFormat, nullptr);
    addRow(tr("File name &suffix:"), txtFilenameSuffix, nullptr);
    addRow(tr("Sample file name:"), txtSampleFilename, nullptr);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(comboItemType, &QComboBox::currentIndexChanged, this, &frmSendToDetails::itemTypeChanged);
    connect(comboFileType, &QComboBox::currentIndexChanged, this, &frmSendToDetails::refreshPreview);
    for (QLineEdit* e : {txtFilePath, txtFilenamePrefix, txtFilenameSuffix})
        connect(e, &QLineEdit::textChanged, this, &frmSendToDetails::refreshPreview);
    connect(comboFilenameFormat, &QComboBox::currentTextChanged, this, &frmSendToDetails::refreshPreview);
    connect(cmdSelectAudioFormat, &QPushButton::clicked, this, &frmSendToDetails::chooseFormat);
    connect(cmdBrowseFilePath, &QPushButton::clicked, this, &frmSendToDetails::browse);
    connect(cmdOK, &QPushButton::clicked, this, &frmSendToDetails::okPressed);

    // Starts as a new audio location with a transport file and no chosen format; setAudioFormat
    // also draws the first preview.
    fillFileTypes(sftAudioTransportFile);
    setAudioFormat(QString());
}

int frmSendToDetails::itemType() const
{
    return comboItemType->currentData().toInt();
}

void frmSendToDetails::fillFileTypes(int fileType)
{
    // Signals are blocked so that clearing and refilling does not run refreshPreview on a
    // half-built list. Only audio items get entries; for stories and bulletins the list stays
    // empty and disabled with index -1, which refreshPreview checks. A file type not in the list
    // falls back to index 1, the transport file.
    const QSignalBlocker block(comboFileType);
    comboFileType->clear();
    const bool audio = itemType() == nitAudio;
    if (audio) {
        comboFileType->addItem(QStringLiteral("Audio File"), int(sftAudioFile));
        comboFileType->addItem(QStringLiteral("Transport File"), int(sftAudioTransportFile));
        const int i = comboFileType->findData(fileType);
        comboFileType->setCurrentIndex(i < 0 ? 1 : i);
    }
    comboFileType->setEnabled(audio);
}

void frmSendToDetails::itemTypeChanged()
{
    // Back to audio: the file type the location had (a transport file when new).
    fillFileTypes(m_location ? int(m_location->FileType()) : int(sftAudioTransportFile));
    refreshPreview();
}

void frmSendToDetails::setAudioFormat(const QString& format)
{
    // The format is kept trimmed even when it is unreadable, so the label shows it and OK's format
    // check receives it; an empty format shows the default format's description.
    m_format = format.trimmed();
    cAudioFormat f;
    if (!m_format.isEmpty() && !f.Parse(m_format)) {
        lblAudioFormat->setText(tr("(unreadable: %1)").arg(m_format));
    } else {
        lblAudioFormat->setText(f.Description());
    }
    refreshPreview();
}

void frmSendToDetails::refreshPreview()
{
    const bool audio = itemType() == nitAudio;
    const int fileType = comboFileType->currentData().toInt();
    const bool audioFile = audio && comboFileType->currentIndex() >= 0 && fileType == sftAudioFile;
    lblAudioFormat->setEnabled(audioFile);
    cmdSelectAudioFormat->setEnabled(audioFile);
    // The extension is .zip for a transport file, the chosen format's own extension for an audio
    // file, and none for stories and bulletins. Example: folder /srv/out, prefix news-, format
    // <CARTNUMBER>, empty suffix and a transport file give /srv/out/news-<CARTNUMBER>.zip; the
    // slash is added only when the folder does not already end in one.
    QString extension;
    if (audio && comboFileType->currentIndex() >= 0) {
        if (fileType == sftAudioTransportFile) {
            extension = QStringLiteral(".zip");
        } else {
            cAudioFormat f; // WAVE until a format is chosen
            if (!m_format.isEmpty())
                f.Parse(m_format);
            extension = f.Extension().isEmpty() ? QString() : QLatin1Char('.') + f.Extension();
        }
    }
    QString folder = txtFilePath->text();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    txtSampleFilename->setText(folder + txtFilenamePrefix->text() + comboFilenameFormat->currentText() +
                               txtFilenameSuffix->text() + extension);
}

void frmSendToDetails::DisplaySendTo(std::shared_ptr<cSendTo> Location)
{
    m_location = std::move(Location);
    // A null location leaves the window at its defaults, and OK then writes nothing.
    if (!m_location)
        return;
    txtDescription->setText(m_location->Description());
    {
        // Blocked so itemTypeChanged does not rebuild the file types before the location's own
        // file type is passed to fillFileTypes below; an unknown item type shows Audio Item.
        const QSignalBlocker block(comboItemType);
        const int i = comboItemType->findData(int(m_location->ItemType()));
        comboItemType->setCurrentIndex(i < 0 ? 0 : i);
    }
    fillFileTypes(m_location->FileType());
    txtFilePath->setText(m_location->Filepath());
    txtFilenamePrefix->setText(m_location->FilenamePrefix());
    comboFilenameFormat->setCurrentText(m_location->FilenameFormat());
    txtFilenameSuffix->setText(m_location->FilenameSuffix());
    // Set last, so its refreshPreview reflects every loaded field.
    setAudioFormat(m_location->FormatString());
}

bool frmSendToDetails::Edit(QWidget* parent, std::shared_ptr<cSendTo> Location)
{
    // Without a location nothing is shown and false is returned; otherwise true means OK passed
    // its checks and the location object now holds the edits.
    if (!Location)
        return false;
    frmSendToDetails dialog(parent);
    dialog.DisplaySendTo(std::move(Location));
    return dialog.exec() == QDialog::Accepted;
}

void frmSendToDetails::chooseFormat()
{
    // A cancelled format choice keeps the current format.
    if (const auto chosen = frmAudioFormat::Choose(this, m_format))
        setAudioFormat(*chosen);
}

void frmSendToDetails::browse()
{
    // The folder dialog opens at the typed folder when it exists, else at the home folder; the
    // chosen path is stored with native separators.
    const QString start = QFileInfo(txtFilePath->text()).isDir() ? txtFilePath->text() : QDir::homePath();
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select the folder to Send files to:"), start);
    if (!folder.isEmpty())
        txtFilePath->setText(QDir::toNativeSeparators(folder));
}

void frmSendToDetails::okPressed()
{
    LogTrace trace(QStringLiteral("frmSendToDetails:cmdOK_Click"), 10);
    // Each refusal shows the message, puts focus on the field to correct and returns without
    // accepting, so the window stays open.
    auto refuse = [](const QString& text, QWidget* focus) {
        ShowMessage(text, MsgButtons::OK, MsgIcon::Exclamation);
        focus->setFocus();
    };
    if (txtDescription->text().trimmed().isEmpty())
        return refuse(QStringLiteral("You must enter a name for this Send-To Location!"), txtDescription);
    const QString folder = txtFilePath->text().trimmed();
    if (folder.isEmpty())
        return refuse(QStringLiteral("You must enter a folder for this Send-To Location!"), txtFilePath);
    // A relative folder would land wherever the exporting program happens to run.
    if (!QDir::isAbsolutePath(folder))
        return refuse(QStringLiteral("The folder for this Send-To Location must be a full path (starting with '/')."),
                      txtFilePath);
    // A missing folder is created only with the user's consent, and declining keeps the window
    // open. A folder made here stays even if a later check refuses OK.
    if (!QFileInfo(folder).isDir()) {
        if (ShowMessage(QStringLiteral("Do you want the folder '") + folder + QStringLiteral("' creating for you?"),
                        MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes) {
            txtFilePath->setFocus();
            return;
        }
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
            return refuse(QStringLiteral("The folder '") + folder + QStringLiteral("' could not be created."),
                          txtFilePath);
    }
    // At least one of prefix, format and suffix must be non-empty; they are tested untrimmed, so a
    // single blank counts.
    if (txtFilenamePrefix->text().isEmpty() && comboFilenameFormat->currentText().isEmpty() &&
        txtFilenameSuffix->text().isEmpty())
        return refuse(QStringLiteral("You must enter a Prefix, Format or Suffix for the filename!"), txtFilenamePrefix);
    const bool audioFile = itemType() == nitAudio && comboFileType->currentData().toInt() == sftAudioFile;
    QString reason;
    // The format is checked only for a plain audio file; when the check's result is not the
    // accepted value, the reason it gave is shown.
    if (audioFile && cCopyAudioFileNCT::CheckFormat(m_format, &reason) != 16)
        return refuse(QStringLiteral("Files cannot be made in the audio format of this Send-To Location:\n") + reason,
                      cmdSelectAudioFormat);
    // Description and folder are stored trimmed and the name parts as typed. The file type is
    // written only for audio items, so a story or bulletin keeps the file type it had.
    if (m_location) {
        m_location->setDescription(txtDescription->text().trimmed());
        m_location->setItemType(enZezeItemType(itemType()));
        if (itemType() == nitAudio)
            m_location->setFileType(enSendToFileType(comboFileType->currentData().toInt()));
        m_location->setFormatString(m_format);
        m_location->setFilepath(folder);
        m_location->setFilenamePrefix(txtFilenamePrefix->text());
        m_location->setFilenameFormat(comboFilenameFormat->currentText());
        m_location->setFilenameSuffix(txtFilenameSuffix->text());
    }
    accept();
}

} // namespace zeze
