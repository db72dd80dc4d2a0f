#pragma once
// Edits one node of a category list (story, audio or bulletin categories,
// priorities, destinations) for the settings dialog: name, colour, icon, and
// the expiry and sort order of a category or the default flag of a
// destination. The node changes only when OK passes its checks; the caller
// saves it.
#include "core/Export.h"
#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zeze {

class cZezeDB;
class clsCategory;

class ZEZE_EXPORT frmCategoryDetails : public QDialog {
    Q_OBJECT
public:
    // db gives the category icon list.
    explicit frmCategoryDetails(const cZezeDB& db, QWidget* parent = nullptr);

    // Shows the node's values; Destination picks the destination options.
    void DisplayCategory(std::shared_ptr<clsCategory> Node, bool Destination);
    // Shows the window modally for the node; true when OK changed it.
    static bool Edit(QWidget* parent, const cZezeDB& db, std::shared_ptr<clsCategory> Node, bool Destination);

    // The suggested expiry shown while none is set.
    static constexpr qint32 kSuggestedKillHours = 240;

    QLineEdit* txtName = nullptr;
    QPushButton* cmdColour = nullptr;
    QFrame* picColour = nullptr;
    QComboBox* comboIcons = nullptr;
    QWidget* picNormalOptions = nullptr;
    QCheckBox* chkKill = nullptr;
    QLineEdit* txtKillHours = nullptr;
    QCheckBox* chkSortByTitle = nullptr;
    QWidget* picDestinationOptions = nullptr;
    QCheckBox* chkDestinationDefault = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The colour as it will be stored (0x00BBGGRR, or the node's system colour).
    qint32 BackColour() const { return m_backColour; }

private:
    void chooseColour();
    void showColour();
    void okPressed();

    std::shared_ptr<clsCategory> m_node;
    bool m_destination = false;
    qint32 m_backColour = 0xFFFFFF;
};

} // namespace zeze
