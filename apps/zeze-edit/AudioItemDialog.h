#pragma once
// Editing an audio item's newsroom details: title, author, out-cue and
// category. The cart and its length belong to the playout system and are
// shown only; saving passes the title on to the cart.
#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;

namespace zeze {
class cZezeAudio;
class cZezeDB;
} // namespace zeze

namespace zezeedit {

class AudioItemDialog : public QDialog {
    Q_OBJECT
public:
    AudioItemDialog(zeze::cZezeDB* db, std::shared_ptr<zeze::cZezeAudio> audio, QWidget* parent = nullptr);

    // Shows the dialog; true when the item was saved.
    static bool Edit(zeze::cZezeDB* db, std::shared_ptr<zeze::cZezeAudio> audio, QWidget* parent);

    QLineEdit* edtAudioTitle = nullptr;
    QLineEdit* edtAudioAuthor = nullptr;
    QLineEdit* edtAudioOutCue = nullptr;
    QComboBox* cboAudioCategory = nullptr;
    QLabel* lblAudioCart = nullptr;

    void accept() override;

private:
    zeze::cZezeDB* m_db;
    std::shared_ptr<zeze::cZezeAudio> m_audio;
};

} // namespace zezeedit
