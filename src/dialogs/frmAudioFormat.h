#pragma once
// Chooses an audio format for a send-to location or for published audio:
// container, sample rate, channels, bit rate and (for WAVE) the coding. OK
// checks that a file can really be made in the format (the same rules as the
// copy itself) and hands back its format string.
#include "core/Export.h"
#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace zeze {

class ZEZE_EXPORT frmAudioFormat : public QDialog {
    Q_OBJECT
public:
    explicit frmAudioFormat(QWidget* parent = nullptr);

    // An empty or unreadable text shows the default (PCM WAVE, 44100 Hz, stereo).
    void setFormatString(const QString& format);
    // The format as chosen in the window.
    QString FormatString() const;
    // Shows the window modally: the chosen format string on OK, nothing on Cancel.
    static std::optional<QString> Choose(QWidget* parent, const QString& format);

    QComboBox* comboType = nullptr;
    QComboBox* comboRate = nullptr;
    QComboBox* comboChannels = nullptr;
    QComboBox* comboBitRate = nullptr;
    QComboBox* comboCoding = nullptr;
    QLabel* lblDescription = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void refresh();
    void okPressed();
};

} // namespace zeze
