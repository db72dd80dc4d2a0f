/*
 * Edits one category or destination node in place: DisplayCategory copies the node's fields into
 * the widgets and keeps the node, and okPressed validates the entries and writes them back into
 * that same shared node before accepting. The window has two option panels and shows one: expiry
 * and sort order for categories, the default-destination flag for destinations, with the node's
 * UserLong holding whichever of the two applies. The colour is held apart in m_backColour as a
 * stored OLE value, so a system colour stays as it was unless the user picks another.
 */
#include "dialogs/frmCategoryDetails.h"

#include "components/directory/clsCategory.h"
#include "controls/common/widgets/CategoryIcons.h"
#include "core/Log.h"
#include "core/UiServices.h"
#include "db/cZezeDB.h"
#include "dialogs/DialogParts.h"
#include "dialogs/OleColour.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zeze {

frmCategoryDetails::frmCategoryDetails(const cZezeDB& db, QWidget* parent) : QDialog(parent)
{
    SetUpDialog(*this, QStringLiteral("frmCategoryDetails"), tr("Category Details"));

    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setMinimumWidth(260);

    cmdColour = new QPushButton(tr("C&olour..."), this);
    cmdColour->setObjectName(QStringLiteral("cmdColour"));
    cmdColour->setAutoDefault(false);
    picColour = new QFrame(this);
    picColour->setObjectName(QStringLiteral("picColour"));
    picColour->setFrameShape(QFrame::Box);
    picColour->setFixedSize(48, 22);
    picColour->setAutoFillBackground(true);
    connect(cmdColour, &QPushButton::clicked, this, &frmCategoryDetails::chooseColour);

    comboIcons = new QComboBox(this);
    comboIcons->setObjectName(QStringLiteral("comboIcons"));
    // The first item stands for no icon: its data is an empty string, which okPressed writes back
    // as the icon reference.
    comboIcons->addItem(tr("(None)"), QString());
    // Each icon's key serves as both its text and its item data, the data being what findData
    // matches and okPressed saves.
    for (const auto& [key, icon] : CategoryIcons::All(db))
        comboIcons->addItem(icon, key, key);

    picNormalOptions = new QWidget(this);
    picNormalOptions->setObjectName(QStringLiteral("picNormalOptions"));
    chkKill = new QCheckBox(tr("&Delete stories in this category after"), picNormalOptions);
    chkKill->setObjectName(QStringLiteral("chkKill"));
    txtKillHours = new QLineEdit(picNormalOptions);
    txtKillHours->setObjectName(QStringLiteral("txtKillHours"));
    // Limits typing to whole numbers from 1 to 1000000; an empty field can still reach okPressed,
    // which refuses it while expiry is ticked.
    txtKillHours->setValidator(new QIntValidator(1, 1000000, txtKillHours));
    txtKillHours->setMaximumWidth(80);
    auto* hoursLabel = new QLabel(tr("hours"), picNormalOptions);
    chkSortByTitle = new QCheckBox(tr("Sort items by &title"), picNormalOptions);
    chkSortByTitle->setObjectName(QStringLiteral("chkSortByTitle"));
    // The hours field is editable only while expiry is ticked; DisplayCategory also sets this
    // directly, since setChecked emits no toggled when the state does not change.
    connect(chkKill, &QCheckBox::toggled, txtKillHours, &QWidget::setEnabled);
    auto* killRow = new QHBoxLayout;
    killRow->addWidget(chkKill);
    killRow->addWidget(txtKillHours);
    killRow->addWidget(hoursLabel);
    killRow->addStretch();
    auto* normal = new QVBoxLayout(picNormalOptions);
    normal->setContentsMargins(0, 0, 0, 0);
    normal->addLayout(killRow);
    normal->addWidget(chkSortByTitle);

    picDestinationOptions = new QWidget(this);
    picDestinationOptions->setObjectName(QStringLiteral("picDestinationOptions"));
    chkDestinationDefault = new QCheckBox(tr("Add this destination to new stories by &default"), picDestinationOptions);
    chkDestinationDefault->setObjectName(QStringLiteral("chkDestinationDefault"));
    auto* destination = new QVBoxLayout(picDestinationOptions);
    destination->setContentsMargins(0, 0, 0, 0);
    destination->addWidget(chkDestinationDefault);

    QHBoxLayout* buttons = OkCancelRow(*this, cmdOK, cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, &frmCategoryDetails::okPressed);

    auto* form = new QFormLayout;
    AddFormRow(*form, tr("&Name:"), txtName);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(picColour);
    colourRow->addWidget(cmdColour);
    colourRow->addStretch();
    form->addRow(tr("Colour:"), colourRow);
    AddFormRow(*form, tr("&Icon:"), comboIcons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(picNormalOptions);
    layout->addWidget(picDestinationOptions);
    layout->addStretch();
    layout->addLayout(buttons);
}

void frmCategoryDetails::DisplayCategory(std::shared_ptr<clsCategory> Node, bool Destination)
{
    m_node = std::move(Node);
    m_destination = Destination;
    // A null node leaves the widgets as they were; okPressed then rejects.
    if (!m_node)
        return;
    txtName->setText(m_node->Description());
    m_backColour = m_node->BackColour();
    showColour();
    // The icon is looked up by trimmed key with MatchFixedString; a blank or unknown key selects
    // "(None)".
    const int icon = m_node->IconReference().trimmed().isEmpty()
                         ? 0
                         : comboIcons->findData(m_node->IconReference().trimmed(), Qt::UserRole, Qt::MatchFixedString);
    comboIcons->setCurrentIndex(icon < 0 ? 0 : icon);
    // KillHours below 1 means no expiry; the field then shows kSuggestedKillHours as a starting
    // value but stays disabled.
    const bool expires = m_node->KillHours() >= 1;
    chkKill->setChecked(expires);
    txtKillHours->setText(QString::number(expires ? m_node->KillHours() : kSuggestedKillHours));
    txtKillHours->setEnabled(expires);
    // UserLong is read as the sort mode for categories and as the default flag (1) for
    // destinations, so only the box on the visible panel reflects it.
    chkSortByTitle->setChecked(!Destination && m_node->UserLong() == csmTitle);
    chkDestinationDefault->setChecked(Destination && m_node->UserLong() == 1);
    picNormalOptions->setVisible(!Destination);
    picDestinationOptions->setVisible(Destination);
    setWindowTitle(Destination ? tr("Destination Details") : tr("Category Details"));
}

bool frmCategoryDetails::Edit(QWidget* parent, const cZezeDB& db, std::shared_ptr<clsCategory> Node, bool Destination)
{
    // A null node returns false without showing the window.
    if (!Node)
        return false;
    frmCategoryDetails dialog(db, parent);
    dialog.DisplayCategory(std::move(Node), Destination);
    // True means the node passed in has already been changed; on Cancel it is untouched.
    return dialog.exec() == QDialog::Accepted;
}

void frmCategoryDetails::showColour()
{
    QPalette p = picColour->palette();
    // picColour paints this Window colour because autoFillBackground is set on it.
    p.setColor(QPalette::Window, ColourFromOle(m_backColour));
    picColour->setPalette(p);
}

void frmCategoryDetails::chooseColour()
{
    const QColor chosen = QColorDialog::getColor(ColourFromOle(m_backColour), this, tr("Category Colour"));
    // A cancelled dialog gives an invalid colour: nothing changes.
    if (!chosen.isValid())
        return;
    // Stored as plain RGB, so choosing any colour replaces a system colour with its current shade.
    m_backColour = OleFromColour(chosen);
    showColour();
}

void frmCategoryDetails::okPressed()
{
    LogTrace trace(QStringLiteral("frmCategoryDetails:cmdOK_Click"), 10);
    if (!m_node) {
        reject();
        return;
    }
    const QString name = txtName->text().trimmed();
    if (name.isEmpty()) {
        ShowMessage(QStringLiteral("You must enter a name for this Category."), MsgButtons::OK, MsgIcon::Exclamation);
        txtName->setFocus();
        return;
    }
    bool ok = false;
    // Parsed even for destinations or unticked expiry, where the result is ignored.
    const qint64 hours = txtKillHours->text().trimmed().toLongLong(&ok);
    if (!m_destination && chkKill->isChecked() && (!ok || hours <= 0)) {
        ShowMessage(QStringLiteral(
                        "You must enter the number of hours after which stories in this category should be deleted."),
                    MsgButtons::OK, MsgIcon::Exclamation);
        txtKillHours->setFocus();
        return;
    }
    m_node->setDescription(name);
    m_node->setBackColour(m_backColour);
    m_node->setIconReference(comboIcons->currentData().toString());
    if (m_destination) {
        // For a destination only the flag is written: KillHours keeps its stored value.
        m_node->setUserLong(chkDestinationDefault->isChecked() ? 1 : 0);
    } else {
        // Clamped to 1000000 before narrowing to qint32; unticked expiry stores 0, which
        // DisplayCategory reads as no expiry.
        m_node->setKillHours(chkKill->isChecked() ? qint32(qMin<qint64>(hours, 1000000)) : 0);
        m_node->setUserLong(chkSortByTitle->isChecked() ? csmTitle : csmDefault);
    }
    accept();
}

} // namespace zeze
