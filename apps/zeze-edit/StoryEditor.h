#pragma once
// The story editor: one story's texts, fields, carts, destinations,
// attachments and pictures, with its read time and total duration. Every
// change goes straight into the cZezeStory (which keeps the Edited flag) and,
// a few seconds later, into a draft on disk.
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTimer;
class QTreeWidget;

namespace zeze {
class cZezeDB;
class cZezeStory;
class cFolderCartStore;
class uStoryImages;
} // namespace zeze

namespace zezeedit {

class Drafts;

class StoryEditor : public QWidget {
    Q_OBJECT
public:
    StoryEditor(zeze::cZezeDB* db, zeze::cFolderCartStore* carts, Drafts* drafts, QWidget* parent = nullptr);
    ~StoryEditor() override;

    // Shows the story (a copy of what the caller holds is not taken: the editor owns it from now on).
    void setStory(std::shared_ptr<zeze::cZezeStory> story);
    std::shared_ptr<zeze::cZezeStory> Story() const { return m_story; }
    bool IsModified() const;

    // Saves through the database; shows what the save noted. True when stored.
    bool Save();
    // Asks before dropping unsaved changes. True when the editor may close.
    bool MayClose();
    // Drops the unsaved changes and the draft (the editor is closing).
    void Discard();

    // The draft's content and its restoring (database: the DatabaseChoice key).
    QJsonObject DraftContent() const;
    void RestoreDraft(const QJsonObject& draft);
    void setDatabaseKey(const QString& key) { m_databaseKey = key; }
    QString DraftName() const { return m_draftName; }
    // Writes the draft now (the timer does it a few seconds after each change).
    void WriteDraftNow();

    QString Caption() const;
    // The station's story fonts and highlight words again (after a settings reload).
    void ApplySettings() { applyBodyFont(); }
    // The cart given, as typed or dropped; false with a message when the cart store does not have it.
    bool AddCart(const QString& cart);

signals:
    void CaptionChanged();
    void Saved(qint32 Reference);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void fillLists();
    void showStory();
    void changed();
    void updateTimes();
    void fillCarts();
    void fillAttachments();
    void moveCart(int delta);
    void removeCart();
    void destinationToggled(int row);
    // picture: from the images strip, which shows the story's pictures (jpg, gif, bmp) only.
    void addAttachment(bool picture);
    void removeAttachment();
    void moveAttachment(bool up);
    void openAttachment();
    void lockToggled(bool locked);
    void applyDate(QDateTimeEdit* edit);
    QString bodyHtml(QTextEdit* edit) const;
    void setBodyHtml(QTextEdit* edit, const QString& html);
    void setDateEdit(QDateTimeEdit* edit, const QDateTime& value);
    QDateTime dateOf(QDateTimeEdit* edit) const;
    void applyBodyFont();

    zeze::cZezeDB* m_db;
    zeze::cFolderCartStore* m_carts;
    Drafts* m_drafts;
    std::shared_ptr<zeze::cZezeStory> m_story;
    bool m_loading = false;
    bool m_draftWritten = false;
    QString m_draftName;
    QString m_databaseKey;
    float m_audioSeconds = 0;
    QTimer* m_draftTimer = nullptr;
    QList<QObject*> m_highlighters;

public:
    // Named controls (objectName as the member's name).
    QLineEdit* edtTitle = nullptr;
    QLineEdit* edtAuthor = nullptr;
    QLineEdit* edtOutCue = nullptr;
    QComboBox* cboCategory = nullptr;
    QComboBox* cboPriority = nullptr;
    QDateTimeEdit* dtpStart = nullptr;
    QDateTimeEdit* dtpEnd = nullptr;
    QDateTimeEdit* dtpKill = nullptr;
    QCheckBox* chkLocked = nullptr;
    QTabWidget* tabTexts = nullptr;
    QTextEdit* txtBody = nullptr;
    QTextEdit* txtBodyShort = nullptr;
    QLineEdit* edtWebTitle = nullptr;
    QLineEdit* edtWebSubTitle = nullptr;
    QTextEdit* txtWebBody = nullptr;
    QTextEdit* txtWebBodyShort = nullptr;
    QPlainTextEdit* txtDAB = nullptr;
    QTextEdit* txtNotes = nullptr;
    QTreeWidget* lstCarts = nullptr;
    QLineEdit* edtCart = nullptr;
    QPushButton* cmdAddCart = nullptr;
    QPushButton* cmdRemoveCart = nullptr;
    QPushButton* cmdCartUp = nullptr;
    QPushButton* cmdCartDown = nullptr;
    QListWidget* lstDestinations = nullptr;
    QListWidget* lstAttachments = nullptr;
    QPushButton* cmdAddAttachment = nullptr;
    QPushButton* cmdRemoveAttachment = nullptr;
    QPushButton* cmdAttachmentUp = nullptr;
    QPushButton* cmdAttachmentDown = nullptr;
    QPushButton* cmdOpenAttachment = nullptr;
    zeze::uStoryImages* ctlImages = nullptr;
    QLabel* lblTimes = nullptr;
    QLabel* lblState = nullptr;
    QPushButton* cmdSave = nullptr;
};

} // namespace zezeedit
