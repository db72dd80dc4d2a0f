/*
 * Builds the shared chrome of the settings dialogs: object name and title, a right-aligned OK and
 * Cancel row, and labelled form rows whose mnemonics focus their fields.
 */
#include "dialogs/DialogParts.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace zeze {

void SetUpDialog(QDialog& dialog, const QString& objectName, const QString& title)
{
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

QHBoxLayout* OkCancelRow(QDialog& dialog, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton(QDialog::tr("OK"), &dialog);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    cancel = new QPushButton(QDialog::tr("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // Cancel never becomes the default on focus, so Enter still presses OK; only Cancel is wired
    // here.
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void AddFormRow(QFormLayout& form, const QString& text, QWidget* buddy, QLayout* row)
{
    auto* label = new QLabel(text, buddy->parentWidget());
    label->setBuddy(buddy);
    // With a companion layout the label sits beside the whole row, while the buddy still takes the
    // mnemonic focus.
    if (row)
        form.addRow(label, row);
    else
        form.addRow(label, buddy);
}

} // namespace zeze
