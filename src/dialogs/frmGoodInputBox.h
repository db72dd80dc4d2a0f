#pragma once
// The input box: a prompt and a text box, a list to choose from (editable or
// not), or a list of check boxes for choosing several. The module functions
// below (modGoodInputBox) show it modally and return whether OK was pressed;
// the value is changed only then.
#include "core/Export.h"
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zeze {

class ZEZE_EXPORT frmGoodInputBox : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Text, Combo, MultiSelect };

    frmGoodInputBox(Kind kind, QWidget* parent = nullptr);

    Kind InputKind() const { return m_kind; }
    void setPrompt(const QString& text);
    // Text: the text; Combo: the chosen or typed entry.
    void setValue(const QString& value);
    QString Value() const;
    // Combo and MultiSelect: the entries to offer.
    void setItems(const QStringList& items);
    void setEditable(bool editable); // Combo: typing a value not in the list
    // MultiSelect: the ticked entries, in list order.
    void setSelected(const QStringList& selected);
    QStringList Selected() const;

    QLabel* lblPrompt = nullptr;
    QLineEdit* txtInput = nullptr;    // Text
    QComboBox* comboInput = nullptr;  // Combo
    QListWidget* listInput = nullptr; // MultiSelect
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    Kind m_kind;
};

// modGoodInputBox
ZEZE_EXPORT bool GoodInputBox(QWidget* parent, const QString& prompt, const QString& title, QString& value);
// A password: typed without echo, never pre-filled.
ZEZE_EXPORT bool GoodInputPassword(QWidget* parent, const QString& prompt, const QString& title, QString& value);
ZEZE_EXPORT bool GoodInputCombo(QWidget* parent, const QString& prompt, const QString& title, const QStringList& items,
                                QString& value, bool editable = false);
ZEZE_EXPORT bool GoodInputMultiSelect(QWidget* parent, const QString& prompt, const QString& title,
                                      const QStringList& items, QStringList& selected);

} // namespace zeze
