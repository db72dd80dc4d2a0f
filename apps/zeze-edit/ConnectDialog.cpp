/*
 * Builds a modal form that edits a copy of a DatabaseChoice: the constructor fills each field from
 * start, and the caller reads the result back through Choice and Password once the dialog is
 * accepted. The Connect button is enabled only while server, database and working folder are
 * non-blank, and this is checked again on every edit of those three fields. Every field except the
 * password is trimmed when read back.
 */
#include "ConnectDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace zezeedit {

ConnectDialog::ConnectDialog(const DatabaseChoice& start, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Connect to a news database server"));
    edtHost = new QLineEdit(start.server);
    edtHost->setObjectName(QStringLiteral("edtHost"));
    edtHost->setPlaceholderText(QStringLiteral("host name or socket folder"));
    spnPort = new QSpinBox;
    spnPort->setObjectName(QStringLiteral("spnPort"));
    spnPort->setRange(0, 65535);
    // Port 0 is shown as "default" rather than 0, matching the choice's rule that 0 leaves the
    // port to libpq; the range stops at 65535, the highest TCP port.
    spnPort->setSpecialValueText(QStringLiteral("default"));
    spnPort->setValue(start.port);
    edtUser = new QLineEdit(start.serverUser);
    edtUser->setObjectName(QStringLiteral("edtUser"));
    edtUser->setPlaceholderText(QStringLiteral("default"));
    edtPassword = new QLineEdit;
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setPlaceholderText(QStringLiteral("from PGPASSWORD or ~/.pgpass"));
    edtName = new QLineEdit(start.name);
    edtName->setObjectName(QStringLiteral("edtName"));
    // A start without a folder gets the user's own newsroom folder, so Connect can be enabled
    // without typing one.
    edtFolder = new QLineEdit(start.folder.isEmpty() ? DatabaseChoice::DefaultFolder() : start.folder);
    edtFolder->setObjectName(QStringLiteral("edtFolder"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."));
    connect(browse, &QPushButton::clicked, this, [this] {
        // Cancelling the folder picker gives an empty string, which leaves the current text as it
        // was.
        const QString d = QFileDialog::getExistingDirectory(this, QStringLiteral("Working folder"), edtFolder->text());
        if (!d.isEmpty())
            edtFolder->setText(d);
    });
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edtFolder, 1);
    folderRow->addWidget(browse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Server"), edtHost);
    form->addRow(QStringLiteral("Port"), spnPort);
    form->addRow(QStringLiteral("User"), edtUser);
    form->addRow(QStringLiteral("Password"), edtPassword);
    form->addRow(QStringLiteral("Database"), edtName);
    form->addRow(QStringLiteral("Working folder"), folderRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Connect"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Port, user and password may stay empty because libpq supplies defaults, so only the three
    // fields a choice cannot do without control the button; a field holding only blanks counts as
    // empty.
    auto update = [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)
            ->setEnabled(!edtHost->text().trimmed().isEmpty() && !edtName->text().trimmed().isEmpty() &&
                         !edtFolder->text().trimmed().isEmpty());
    };
    connect(edtHost, &QLineEdit::textChanged, this, update);
    connect(edtName, &QLineEdit::textChanged, this, update);
    connect(edtFolder, &QLineEdit::textChanged, this, update);
    // Run once so the button starts in the right state before any text changes.
    update();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The width is set to 480 pixels; the height is whatever the form needs.
    resize(480, sizeHint().height());
}

DatabaseChoice ConnectDialog::Choice() const
{
    DatabaseChoice c;
    c.server = edtHost->text().trimmed();
    c.port = spnPort->value();
    c.serverUser = edtUser->text().trimmed();
    c.name = edtName->text().trimmed();
    c.folder = edtFolder->text().trimmed();
    return c;
}

QString ConnectDialog::Password() const
{
    // Not trimmed, unlike the other fields, because leading or trailing blanks may be part of a
    // password.
    return edtPassword->text();
}

} // namespace zezeedit
