/*
 * Lets the user pick an audio format through five combo boxes whose item data hold the numeric
 * values cAudioFormat uses. setFormatString parses text into those selections, FormatString builds
 * the text back from them, and refresh, run on every selection change, greys out fields that do
 * not apply and describes the format by reparsing FormatString. OK hands the built string to
 * cCopyAudioFileNCT::CheckFormat and closes only when it accepts.
 */
#include "dialogs/frmAudioFormat.h"

#include "audio/cCopyAudioFileNCT.h"
#include "core/UiServices.h"
#include "dialogs/DialogParts.h"
#include "model/cAudioFormat.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zeze {

namespace {

// Selects the item whose data equals value; an unknown value is appended with its number as its
// text, so a rate of 12000 becomes an item "12000".
void selectData(QComboBox* combo, int value)
{
    int i = combo->findData(value);
    if (i < 0) {
        // A value the list does not offer (a format typed elsewhere) is kept, not lost.
        combo->addItem(QString::number(value), value);
        i = combo->count() - 1;
    }
    combo->setCurrentIndex(i);
}

} // namespace

frmAudioFormat::frmAudioFormat(QWidget* parent) : QDialog(parent)
{
    SetUpDialog(*this, QStringLiteral("frmAudioFormat"), tr("Audio Format"));

    comboType = new QComboBox(this);
    comboType->setObjectName(QStringLiteral("comboType"));
    comboType->addItem(tr("WAVE (.wav)"), int(aftWAV));
    comboType->addItem(tr("MP3 (.mp3)"), int(aftMP3));
    comboType->addItem(tr("Ogg Vorbis (.ogg)"), int(aftOGG));
    comboType->addItem(tr("Windows Media Audio (.wma)"), int(aftWMA));
    comboType->addItem(tr("MPEG Layer 2 (.mp2)"), int(aftMP2));
    comboRate = new QComboBox(this);
    comboRate->setObjectName(QStringLiteral("comboRate"));
    for (int rate : {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000})
        comboRate->addItem(QStringLiteral("%1 Hz").arg(rate), rate);
    comboChannels = new QComboBox(this);
    comboChannels->setObjectName(QStringLiteral("comboChannels"));
    comboChannels->addItem(tr("Mono"), 1);
    comboChannels->addItem(tr("Stereo"), 2);
    comboBitRate = new QComboBox(this);
    comboBitRate->setObjectName(QStringLiteral("comboBitRate"));
    for (int kbps : {32, 48, 64, 96, 112, 128, 160, 192, 224, 256, 320})
        comboBitRate->addItem(QStringLiteral("%1 kbit/s").arg(kbps), kbps);
    comboCoding = new QComboBox(this);
    comboCoding->setObjectName(QStringLiteral("comboCoding"));
    comboCoding->addItem(tr("PCM (uncompressed)"), int(wftPCM));
    comboCoding->addItem(tr("MPEG Layer 2"), int(wftMPEG));
    comboCoding->addItem(tr("MPEG Layer-3"), int(wftMPEGLayer3));
    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));

    QHBoxLayout* buttons = OkCancelRow(*this, cmdOK, cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, &frmAudioFormat::okPressed);

    auto* form = new QFormLayout;
    AddFormRow(*form, tr("&File type:"), comboType);
    AddFormRow(*form, tr("&Coding:"), comboCoding);
    AddFormRow(*form, tr("&Sample rate:"), comboRate);
    AddFormRow(*form, tr("C&hannels:"), comboChannels);
    AddFormRow(*form, tr("&Bit rate:"), comboBitRate);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblDescription);
    layout->addLayout(buttons);

    // Connected only after every combo exists and is filled, since refresh reads all of them and
    // the first addItem on each combo changes its current index.
    for (QComboBox* c : {comboType, comboRate, comboChannels, comboBitRate, comboCoding})
        connect(c, &QComboBox::currentIndexChanged, this, &frmAudioFormat::refresh);
    // An empty text leaves cAudioFormat at its defaults, so the window opens showing them.
    setFormatString(QString());
}

void frmAudioFormat::setFormatString(const QString& format)
{
    cAudioFormat f;
    if (!format.trimmed().isEmpty())
        f.Parse(format);
    // Each selectData may fire refresh while later combos still hold old values; the refresh at
    // the end describes the complete set.
    selectData(comboType, f.FormatType());
    selectData(comboRate, f.SampleRate());
    selectData(comboChannels, f.Channels());
    selectData(comboBitRate, f.BitRate());
    selectData(comboCoding, f.FormatTag());
    refresh();
}

QString frmAudioFormat::FormatString() const
{
    cAudioFormat f;
    f.setFormatType(comboType->currentData().toInt());
    f.setSampleRate(comboRate->currentData().toInt());
    f.setChannels(qint16(comboChannels->currentData().toInt()));
    f.setBitRate(comboBitRate->currentData().toInt());
    // The coding combo counts only for WAVE; every other container is written with PCM as its tag
    // whatever the combo shows.
    f.setFormatTag(f.FormatType() == aftWAV ? qint16(comboCoding->currentData().toInt()) : qint16(wftPCM));
    return f.FormatString();
}

void frmAudioFormat::refresh()
{
    const bool wave = comboType->currentData().toInt() == aftWAV;
    comboCoding->setEnabled(wave);
    // Uncompressed WAVE has no bit rate to choose.
    comboBitRate->setEnabled(!(wave && comboCoding->currentData().toInt() == wftPCM));
    // The description comes from a round trip through the format string, so it shows what would be
    // saved, not the raw combo values.
    cAudioFormat f;
    f.Parse(FormatString());
    lblDescription->setText(f.Description());
}

void frmAudioFormat::okPressed()
{
    QString reason;
    // Any result other than 16 keeps the window open and shows the reason CheckFormat gave.
    if (cCopyAudioFileNCT::CheckFormat(FormatString(), &reason) != 16) {
        ShowMessage(tr("Files cannot be made in this format:") + QLatin1Char('\n') + reason, MsgButtons::OK,
                    MsgIcon::Exclamation);
        return;
    }
    accept();
}

// Runs the dialog on the stack; the format is read back after exec while its widgets still exist.
std::optional<QString> frmAudioFormat::Choose(QWidget* parent, const QString& format)
{
    frmAudioFormat dialog(parent);
    dialog.setFormatString(format);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.FormatString();
}

} // namespace zeze
