/*
 * Builds a small modal input window whose one input widget depends on the Kind given at
 * construction: a line edit, a combo box or a checkable list. Only the widget for that kind is
 * created and the other two pointers stay null, so every setter and getter branches on which
 * pointer is set, and a call that does not fit the kind does nothing or returns empty. The free
 * functions build a box on the stack, fill it, run it modally and copy the result into the
 * caller's variable only when it was accepted.
 */
#include "dialogs/frmGoodInputBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zeze {

frmGoodInputBox::frmGoodInputBox(Kind kind, QWidget* parent) : QDialog(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("frmGoodInputBox"));
    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    // Exactly one of the three inputs is made; making it the prompt's buddy lets an ampersand
    // mnemonic in the prompt move focus to it.
    switch (kind) {
    case Kind::Text:
        txtInput = new QLineEdit(this);
        txtInput->setObjectName(QStringLiteral("txtInput"));
        layout->addWidget(txtInput);
        lblPrompt->setBuddy(txtInput);
        break;
    case Kind::Combo:
        comboInput = new QComboBox(this);
        comboInput->setObjectName(QStringLiteral("comboInput"));
        layout->addWidget(comboInput);
        lblPrompt->setBuddy(comboInput);
        break;
    case Kind::MultiSelect:
        listInput = new QListWidget(this);
        listInput->setObjectName(QStringLiteral("listInput"));
        layout->addWidget(listInput);
        lblPrompt->setBuddy(listInput);
        break;
    }
    cmdOK = new QPushButton(tr("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // OK is the default button, so Return in the input accepts the window.
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(tr("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
}

void frmGoodInputBox::setPrompt(const QString& text)
{
    lblPrompt->setText(text);
}

// Combo: an exact entry is selected; an unknown text goes into the edit field only when editable,
// otherwise the selection stays as it was, which is the first entry after setItems. Example:
// entries A and B with value C on a fixed combo leaves A chosen. The text box's content is
// selected so typing replaces it.
void frmGoodInputBox::setValue(const QString& value)
{
    if (txtInput) {
        txtInput->setText(value);
        txtInput->selectAll();
    } else if (comboInput) {
        const int index = comboInput->findText(value);
        if (index >= 0)
            comboInput->setCurrentIndex(index);
        else if (comboInput->isEditable())
            comboInput->setEditText(value);
    }
}

QString frmGoodInputBox::Value() const
{
    if (txtInput)
        return txtInput->text();
    if (comboInput)
        return comboInput->currentText();
    return {};
}

// Replaces the entries; in the check list every entry starts unticked, so setSelected has to come
// after this call.
void frmGoodInputBox::setItems(const QStringList& items)
{
    if (comboInput) {
        comboInput->clear();
        comboInput->addItems(items);
    } else if (listInput) {
        listInput->clear();
        for (const QString& text : items) {
            auto* item = new QListWidgetItem(text, listInput);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
}

void frmGoodInputBox::setEditable(bool editable)
{
    if (comboInput)
        comboInput->setEditable(editable);
}

// Ticks entries by exact, case-sensitive text; texts not in the list are ignored, and duplicate
// entries with a matching text are all ticked.
void frmGoodInputBox::setSelected(const QStringList& selected)
{
    if (!listInput)
        return;
    for (int i = 0; i < listInput->count(); ++i) {
        QListWidgetItem* item = listInput->item(i);
        item->setCheckState(selected.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList frmGoodInputBox::Selected() const
{
    QStringList out;
    if (listInput)
        for (int i = 0; i < listInput->count(); ++i)
            if (listInput->item(i)->checkState() == Qt::Checked)
                out << listInput->item(i)->text();
    return out;
}

// The caller's value seeds the box and is overwritten only on OK; on Cancel it keeps what it had.
bool GoodInputBox(QWidget* parent, const QString& prompt, const QString& title, QString& value)
{
    frmGoodInputBox box(frmGoodInputBox::Kind::Text, parent);
    box.setWindowTitle(title);
    box.setPrompt(prompt);
    box.setValue(value);
    if (box.exec() != QDialog::Accepted)
        return false;
    value = box.Value();
    return true;
}

bool GoodInputPassword(QWidget* parent, const QString& prompt, const QString& title, QString& value)
{
    // Unlike GoodInputBox, the incoming value is not shown: the box starts empty and the value is
    // replaced only on OK.
    frmGoodInputBox box(frmGoodInputBox::Kind::Text, parent);
    box.setWindowTitle(title);
    box.setPrompt(prompt);
    box.txtInput->setEchoMode(QLineEdit::Password);
    // Not offered to input methods or their dictionaries.
    box.txtInput->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    if (box.exec() != QDialog::Accepted)
        return false;
    value = box.Value();
    return true;
}

bool GoodInputCombo(QWidget* parent, const QString& prompt, const QString& title, const QStringList& items,
                    QString& value, bool editable)
{
    // Order matters: editability first, then the entries, then the value, because setValue looks
    // the value up among the entries and falls back to the edit text only on an editable combo.
    frmGoodInputBox box(frmGoodInputBox::Kind::Combo, parent);
    box.setWindowTitle(title);
    box.setPrompt(prompt);
    box.setEditable(editable);
    box.setItems(items);
    box.setValue(value);
    if (box.exec() != QDialog::Accepted)
        return false;
    value = box.Value();
    return true;
}

bool GoodInputMultiSelect(QWidget* parent, const QString& prompt, const QString& title, const QStringList& items,
                          QStringList& selected)
{
    // The ticked entries come back in list order, not in the order of the caller's selection.
    frmGoodInputBox box(frmGoodInputBox::Kind::MultiSelect, parent);
    box.setWindowTitle(title);
    box.setPrompt(prompt);
    box.setItems(items);
    box.setSelected(selected);
    if (box.exec() != QDialog::Accepted)
        return false;
    selected = box.Selected();
    return true;
}

} // namespace zeze
