/*
 * A modal dialog for editing a shared cZezeAudio. The constructor fills the fields from the item,
 * accept checks them, writes them back into the item and asks the database to save, and Edit runs
 * the whole thing. An empty title leaves the item untouched. If the save fails, the item keeps the
 * new values but the dialog stays open. Widgets and buttons carry object names so they can be
 * found by name.
 */
#include "AudioItemDialog.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "core/DateText.h"
#include "core/UiServices.h"
#include "db/cZezeDB.h"
#include "model/cZezeAudio.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zezeedit {

using namespace zeze;

AudioItemDialog::AudioItemDialog(cZezeDB* db, std::shared_ptr<cZezeAudio> audio, QWidget* parent)
    : QDialog(parent), m_db(db), m_audio(std::move(audio))
{
    setObjectName(QStringLiteral("frmAudioItem"));
    setWindowTitle(QStringLiteral("Audio Item"));
    edtAudioTitle = new QLineEdit(m_audio->Title());
    edtAudioTitle->setObjectName(QStringLiteral("edtAudioTitle"));
    edtAudioAuthor = new QLineEdit(m_audio->Author());
    edtAudioAuthor->setObjectName(QStringLiteral("edtAudioAuthor"));
    edtAudioOutCue = new QLineEdit(m_audio->OutCue());
    edtAudioOutCue->setObjectName(QStringLiteral("edtAudioOutCue"));
    cboAudioCategory = new QComboBox;
    cboAudioCategory->setObjectName(QStringLiteral("cboAudioCategory"));
    // Categories are listed depth-first, each carrying its number as item data. A null database
    // gives an empty list, and null nodes are skipped.
    if (clsCategories* list = m_db ? m_db->AudioCategories() : nullptr)
        for (const auto& node : list->DepthFirst())
            if (node)
                cboAudioCategory->addItem(node->Description(), int(node->ItemNumber()));
    int at = cboAudioCategory->findData(int(m_audio->Category()));
    // For example, category 17 missing from the tree is shown as "17", so saving without a change
    // keeps 17.
    if (at < 0) {
        // A number the tree no longer has stays what it is.
        cboAudioCategory->addItem(QString::number(m_audio->Category()), int(m_audio->Category()));
        at = cboAudioCategory->count() - 1;
    }
    cboAudioCategory->setCurrentIndex(at);
    // The cart reference and its formatted length are shown for selection only, never edited.
    lblAudioCart =
        new QLabel(QStringLiteral("%1   (%2)").arg(m_audio->HDReference(), FormatDuration(m_audio->AudioDuration())));
    lblAudioCart->setObjectName(QStringLiteral("lblAudioCart"));
    lblAudioCart->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Title"), edtAudioTitle);
    form->addRow(QStringLiteral("&Author"), edtAudioAuthor);
    form->addRow(QStringLiteral("&Out-cue"), edtAudioOutCue);
    form->addRow(QStringLiteral("&Category"), cboAudioCategory);
    form->addRow(QStringLiteral("Cart"), lblAudioCart);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("cmdAudioSave"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdAudioCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(480, sizeHint().height());
}

void AudioItemDialog::accept()
{
    // The title is trimmed before the check, so a title of only spaces counts as empty.
    const QString title = edtAudioTitle->text().trimmed();
    if (title.isEmpty()) {
        ShowMessage(QStringLiteral("The audio item needs a title."), MsgButtons::OK, MsgIcon::Exclamation,
                    QStringLiteral("Audio Item"));
        edtAudioTitle->setFocus();
        return;
    }
    m_audio->setTitle(title);
    m_audio->setAuthor(edtAudioAuthor->text().trimmed());
    m_audio->setOutCue(edtAudioOutCue->text().trimmed());
    // The selected item's data goes back as the category number, narrowed to qint16.
    m_audio->setCategory(qint16(cboAudioCategory->currentData().toInt()));
    // The cart's own title follows, so the playout system shows the same name.
    if (!m_db || !m_db->SaveAudio(m_audio, true))
        return; // the database said why; the dialog stays open with the text
    // Reached only when SaveAudio returned true, so Accepted always means the item was saved.
    QDialog::accept();
}

bool AudioItemDialog::Edit(cZezeDB* db, std::shared_ptr<cZezeAudio> audio, QWidget* parent)
{
    // A missing database or item returns false without showing anything.
    if (!db || !audio)
        return false;
    AudioItemDialog dialog(db, std::move(audio), parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace zezeedit
