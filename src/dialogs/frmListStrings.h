#pragma once
// Edits a list of texts: type a text and Add it, select one and Remove it, move
// one up or down (or drag it). OK hands back the edited list; Cancel nothing.
#include "core/Export.h"
#include <QDialog>
#include <QStringList>

#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace zeze {

class ZEZE_EXPORT frmListStrings : public QDialog {
    Q_OBJECT
public:
    explicit frmListStrings(QWidget* parent = nullptr);

    void LoadList(const QStringList& list);
    // The texts as they stand in the window.
    QStringList List() const;
    // Shows the window modally: the edited list on OK, nothing on Cancel.
    static std::optional<QStringList> Edit(QWidget* parent, const QString& caption, const QStringList& list);

    QLineEdit* txtString = nullptr;
    QListWidget* listStrings = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdUp = nullptr;
    QPushButton* cmdDown = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void add();
    void remove();
    void move(int by);
    void updateButtons();
};

} // namespace zeze
