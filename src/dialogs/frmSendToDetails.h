#pragma once
// Edits one send-to location: its name, the kind of item it takes, the file
// type and audio format of audio exports, the folder and the rule for the
// file's name, with a preview of a file name. The location changes only when
// OK passes its checks; Cancel leaves it as it was.
#include "core/Export.h"
#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zeze {

class cSendTo;

class ZEZE_EXPORT frmSendToDetails : public QDialog {
    Q_OBJECT
public:
    explicit frmSendToDetails(QWidget* parent = nullptr);

    void DisplaySendTo(std::shared_ptr<cSendTo> Location);
    // Shows the window modally for the location; true when OK changed it.
    static bool Edit(QWidget* parent, std::shared_ptr<cSendTo> Location);

    // The audio format chosen (a format string; empty: the default WAVE).
    QString AudioFormat() const { return m_format; }
    void setAudioFormat(const QString& format);

    QLineEdit* txtDescription = nullptr;
    QComboBox* comboItemType = nullptr;
    QComboBox* comboFileType = nullptr;
    QLabel* lblAudioFormat = nullptr;
    QPushButton* cmdSelectAudioFormat = nullptr;
    QLineEdit* txtFilePath = nullptr;
    QPushButton* cmdBrowseFilePath = nullptr;
    QLineEdit* txtFilenamePrefix = nullptr;
    QComboBox* comboFilenameFormat = nullptr;
    QLineEdit* txtFilenameSuffix = nullptr;
    QLineEdit* txtSampleFilename = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    int itemType() const;
    void itemTypeChanged();
    void fillFileTypes(int fileType);
    void refreshPreview();
    void chooseFormat();
    void browse();
    void okPressed();

    std::shared_ptr<cSendTo> m_location;
    QString m_format;
};

} // namespace zeze
