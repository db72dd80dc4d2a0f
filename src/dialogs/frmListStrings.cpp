/*
 * Lets the user build an ordered list of texts in a modal window. A text box feeds Add, a
 * single-selection list holds the entries and can be reordered with buttons or by dragging, and
 * Edit reads the list back in display order only when OK is pressed. Each action ends in
 * updateButtons, which enables each button from the current row and the text box so that the
 * buttons match the moves that are possible.
 */
#include "dialogs/frmListStrings.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zeze {

frmListStrings::frmListStrings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmListStrings"));
    txtString = new QLineEdit(this);
    txtString->setObjectName(QStringLiteral("txtString"));
    listStrings = new QListWidget(this);
    listStrings->setObjectName(QStringLiteral("listStrings"));
    listStrings->setDragDropMode(QAbstractItemView::InternalMove);
    listStrings->setSelectionMode(QAbstractItemView::SingleSelection);
    // None of these buttons is auto-default, so a focused button does not become the target of
    // Return.
    auto button = [this](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    cmdAdd = button(QStringLiteral("cmdAdd"), tr("&Add"));
    cmdRemove = button(QStringLiteral("cmdRemove"), tr("&Remove"));
    cmdUp = button(QStringLiteral("cmdUp"), tr("Move &Up"));
    cmdDown = button(QStringLiteral("cmdDown"), tr("Move &Down"));
    cmdOK = button(QStringLiteral("cmdOK"), tr("OK"));
    cmdCancel = button(QStringLiteral("cmdCancel"), tr("Cancel"));

    connect(cmdAdd, &QPushButton::clicked, this, &frmListStrings::add);
    // Return in the text box adds the text rather than closing the window.
    connect(txtString, &QLineEdit::returnPressed, this, &frmListStrings::add);
    connect(txtString, &QLineEdit::textChanged, this, &frmListStrings::updateButtons);
    connect(cmdRemove, &QPushButton::clicked, this, &frmListStrings::remove);
    connect(cmdUp, &QPushButton::clicked, this, [this] { move(-1); });
    connect(cmdDown, &QPushButton::clicked, this, [this] { move(1); });
    connect(listStrings, &QListWidget::currentRowChanged, this, &frmListStrings::updateButtons);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* entry = new QHBoxLayout;
    entry->addWidget(txtString);
    entry->addWidget(cmdAdd);
    auto* side = new QVBoxLayout;
    side->addWidget(cmdRemove);
    side->addWidget(cmdUp);
    side->addWidget(cmdDown);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(listStrings);
    middle->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cmdOK);
    bottom->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(entry);
    layout->addLayout(middle);
    layout->addLayout(bottom);
    updateButtons();
}

void frmListStrings::LoadList(const QStringList& list)
{
    listStrings->clear();
    listStrings->addItems(list);
    updateButtons();
}

// Reads the texts in their current order, so drags and moves are included.
QStringList frmListStrings::List() const
{
    QStringList out;
    for (int i = 0; i < listStrings->count(); ++i)
        out << listStrings->item(i)->text();
    return out;
}

std::optional<QStringList> frmListStrings::Edit(QWidget* parent, const QString& caption, const QStringList& list)
{
    frmListStrings dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.LoadList(list);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.List();
}

void frmListStrings::add()
{
    // Blanks around the text are trimmed and an empty text is ignored; duplicates are accepted.
    // The new entry becomes current and the box is cleared for the next one.
    const QString text = txtString->text().trimmed();
    if (text.isEmpty())
        return;
    listStrings->addItem(text);
    listStrings->setCurrentRow(listStrings->count() - 1);
    txtString->clear();
    txtString->setFocus();
    updateButtons();
}

void frmListStrings::remove()
{
    // After a removal the entry that moved into the row is selected, or else the new last one:
    // removing row 2 of three entries selects row 1.
    const int row = listStrings->currentRow();
    if (row < 0)
        return;
    delete listStrings->takeItem(row);
    if (listStrings->count() > 0)
        listStrings->setCurrentRow(qMin(row, listStrings->count() - 1));
    updateButtons();
}

void frmListStrings::move(int by)
{
    // Takes the current entry out and reinserts it one place away; a move past either end is
    // ignored, and the moved entry stays selected.
    const int row = listStrings->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= listStrings->count())
        return;
    QListWidgetItem* item = listStrings->takeItem(row);
    listStrings->insertItem(to, item);
    listStrings->setCurrentRow(to);
    updateButtons();
}

void frmListStrings::updateButtons()
{
    // Up needs a row above and Down a row below: with four entries and row 3 current, Down is
    // disabled.
    const int row = listStrings->currentRow();
    cmdAdd->setEnabled(!txtString->text().trimmed().isEmpty());
    cmdRemove->setEnabled(row >= 0);
    cmdUp->setEnabled(row > 0);
    cmdDown->setEnabled(row >= 0 && row < listStrings->count() - 1);
}

} // namespace zeze
