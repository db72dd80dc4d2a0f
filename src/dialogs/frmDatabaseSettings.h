#pragma once
// The station's settings window: story warnings and sound-alike options, audio
// behaviour and cart ranges, fonts and highlight words, images, e-mail,
// Twitter, web publishing and its feed, the category, priority and
// destination lists, the send-to locations and the station's time zone.
//
// It works on the database's cZezeDBSettings and on copies of the lists and
// stores only when OK passes every check. What it stores is what the user
// changed in the window, laid over the settings and lists as they are in the
// database at that moment: a setting or a category field that another
// workstation changed while the window was open is kept.
//
// Passwords are write-only: the window never shows a stored one; an empty
// field keeps it, a typed one replaces it, "Clear" removes it.
#include "core/Export.h"
#include "db/cStoryFont.h"
#include "dialogs/CategoryUsage.h"

#include <QDialog>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace zeze {

class cZezeDB;
class cZezeDBSettings;
class cSendTo;
class clsCategories;
class clsCategory;

class ZEZE_EXPORT frmDatabaseSettings : public QDialog {
    Q_OBJECT
public:
    explicit frmDatabaseSettings(QWidget* parent = nullptr);
    ~frmDatabaseSettings() override;

    // Fills the window from the settings and the database's lists; false
    // without a settings object (or one not attached to a database).
    bool DisplaySettings(cZezeDBSettings* Settings);
    // Shows the window modally; true when OK stored the settings.
    static bool Show(QWidget* parent, cZezeDBSettings* Settings);
    // Makes cZezeDBSettings::DisplaySettings show this window (widget hosts call it once).
    static void RegisterWithSettings();

    // An e-mail address as this window accepts it: one "@" with text on both
    // sides; no blanks, control characters or any of  < > ( ) [ ] , ; : " | \ ;
    // a domain of two or more dot-separated labels, none empty.
    static bool IsValidEmailAddress(const QString& address);

    // The settings keys a checkable line of the options list switches, in list order.
    QStringList OptionKeys() const;
    // The line of the options list for a key (nullptr when there is none).
    QTreeWidgetItem* OptionItem(const QString& key) const;

    QTabWidget* tabSettings = nullptr;
    // Options
    QTreeWidget* listAudioSettings = nullptr;
    QLineEdit* txtUpdateCartRangeStart = nullptr;
    QLineEdit* txtUpdateCartRangeEnd = nullptr;
    QLineEdit* txtArchiveAudioStart = nullptr;
    QLineEdit* txtArchiveAudioEnd = nullptr;
    // Stories and images
    QPushButton* cmdTextNormalFont = nullptr;
    QPushButton* cmdTextNormalColour = nullptr;
    QLabel* lblTextNormalFont = nullptr;
    QPushButton* cmdTextHighlightFont = nullptr;
    QPushButton* cmdTextHighlightColour = nullptr;
    QLabel* lblTextHighlightFont = nullptr;
    QPushButton* cmdEditHighlightList = nullptr;
    QLabel* lblHighlightWords = nullptr;
    QLineEdit* txtReadWordsPerMinute = nullptr;
    QCheckBox* chkDisplayImages = nullptr;
    QCheckBox* chkMaxNumberImages = nullptr;
    QLineEdit* txtImagesMax = nullptr;
    QCheckBox* chkRestrictImageSize = nullptr;
    QLineEdit* txtImageWidth = nullptr;
    QLineEdit* txtImageHeight = nullptr;
    QPushButton* cmdImageBackcolour = nullptr;
    QFrame* picImageBackcolour = nullptr;
    // E-mail and Twitter
    QCheckBox* chkEnableEmail = nullptr;
    QLineEdit* txtEmailServer = nullptr;
    QCheckBox* chkEmailLogin = nullptr;
    QLineEdit* txtEmailUsername = nullptr;
    QLineEdit* txtEmailPassword = nullptr;
    QCheckBox* chkClearEmailPassword = nullptr;
    QCheckBox* chkTwitter = nullptr;
    QLineEdit* txtTwitterUsername = nullptr;
    QLineEdit* txtTwitterPrefix = nullptr;
    QLineEdit* txtTwitterSuffix = nullptr;
    QComboBox* comboTwitterPostField = nullptr;
    QPushButton* cmdTwitterInfo = nullptr;
    // Web publishing
    QCheckBox* chkEnableTSW = nullptr;
    QComboBox* comboOCPUploadType = nullptr;
    QLineEdit* txtOCPDestination = nullptr;
    QPushButton* cmdOCPBrowseDestination = nullptr;
    QLineEdit* txtOCPPortNumber = nullptr;
    QLineEdit* txtOCPUsername = nullptr;
    QLineEdit* txtOCPPassword = nullptr;
    QCheckBox* chkClearOCPPassword = nullptr;
    QLineEdit* txtOCPCACertificateFile = nullptr;
    QLineEdit* txtOCPSSHKnownHostsFile = nullptr;
    QLineEdit* txtOCPSSHPrivateKeyFile = nullptr;
    QComboBox* comboOCPIndividualStoryTemplate = nullptr;
    QLineEdit* txtOCPIndividualStoryDestination = nullptr;
    QComboBox* comboOCPBulletinStoryTemplate = nullptr;
    QLineEdit* txtOCPBulletinStoryDestination = nullptr;
    QComboBox* comboOCPBulletinListTemplate = nullptr;
    QLineEdit* txtOCPBulletinListDestination = nullptr;
    QPushButton* cmdOCPFilenameHelp = nullptr;
    QLineEdit* txtOCPPublishedBaseLocation = nullptr;
    QLineEdit* txtOCPPublishNotifyEmailAddress = nullptr;
    QCheckBox* chkPublishAudio = nullptr;
    QPushButton* cmdSelectAudioFormat = nullptr;
    QLabel* lblPublishAudioFormat = nullptr;
    QCheckBox* chkPublishImages = nullptr;
    // RSS feed
    QLineEdit* txtRSSDestinationFilename = nullptr;
    QLineEdit* txtRSSTitle = nullptr;
    QLineEdit* txtRSSDescription = nullptr;
    QLineEdit* txtRSSSiteURL = nullptr;
    QLineEdit* txtRSSCopyright = nullptr;
    QLineEdit* txtRSSImageURL = nullptr;
    QTableWidget* gridRSSAuthors = nullptr;
    QPushButton* cmdAddRSSAuthor = nullptr;
    QPushButton* cmdRemoveRSSAuthor = nullptr;
    // Categories, priorities and destinations
    QTreeWidget* treeStoryCategories = nullptr;
    QTreeWidget* treeAudioCategories = nullptr;
    QTreeWidget* treeBulletinCategories = nullptr;
    QTreeWidget* treeDestinations = nullptr;
    QTableWidget* gridPriorities = nullptr;
    // Send-to locations
    QTreeWidget* lvwSendTo = nullptr;
    QPushButton* cmdAddSendTo = nullptr;
    QPushButton* cmdEditSendTo = nullptr;
    QPushButton* cmdDeleteSendTo = nullptr;
    // Station
    QComboBox* comboTimeZone = nullptr;

    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The add, details and delete buttons of a list (by its tree or grid).
    QPushButton* AddButton(QWidget* list) const;
    QPushButton* DetailsButton(QWidget* list) const;
    QPushButton* DeleteButton(QWidget* list) const;

    // The working copies (what OK would store).
    clsCategories* EditedList(CategoryUsage::List list) const;
    const QList<std::shared_ptr<cSendTo>>& SendToLocations() const { return m_sendTo; }

private:
    struct Binding {
        QString key;
        std::function<QVariant()> shown;
        std::function<void(cZezeDBSettings&, const QVariant&)> store;
        bool afterWrite = false; // stored by its own write after the settings (not in WriteSettings)
        QVariant loaded;
    };
    struct ListUi;

    void buildOptionsTab();
    void buildStoriesTab();
    void buildEmailTab();
    void buildPublishingTab();
    void buildFeedTab();
    void buildCategoriesTab();
    void buildPrioritiesTab();
    void buildSendToTab();
    void buildStationTab();
    QWidget* listBox(ListUi& ui, const QString& title);

    void bind(const QString& key, std::function<QVariant()> shown,
              std::function<void(cZezeDBSettings&, const QVariant&)> store, bool afterWrite = false);
    void fill();
    void fillOptions();
    void fillTree(ListUi& ui);
    void fillPriorities();
    void fillSendTo();
    void fillTemplates();
    void showFonts();
    void showColourSwatch(QFrame* frame, qint32 ole);
    void showHighlightWords();
    void showPublishAudioFormat();
    void showPasswordState();
    void enableControls();

    ListUi* uiOf(QWidget* list) const;
    std::shared_ptr<clsCategory> selectedNode(ListUi& ui) const;
    void addNode(ListUi& ui);
    void nodeDetails(ListUi& ui);
    void deleteNode(ListUi& ui);
    qint16 freeNumber(const clsCategories& list, qint16 parent) const;
    void priorityEdited(int row, int column);
    void priorityColour(int row, int column);

    void addSendTo();
    void editSendTo();
    void deleteSendTo();

    void chooseFont(cStoryFont& font);
    void chooseFontColour(cStoryFont& font);
    void editHighlightWords();
    void chooseImageColour();
    void twitterInfo();
    void filenameHelp();
    void browseDestination();
    void choosePublishAudioFormat();

    bool checksPass();
    bool store();
    void recomputeSoundEx();
    void okPressed();

    cZezeDBSettings* m_settings = nullptr;
    cZezeDB* m_db = nullptr;
    std::vector<Binding> m_bindings;
    QHash<QString, std::function<bool(cZezeDBSettings&)>> m_optionGet; // the options list's keys
    std::vector<std::unique_ptr<ListUi>> m_lists;
    std::unique_ptr<clsCategories> m_originalLists[5];
    std::unique_ptr<clsCategories> m_editedLists[5];
    QList<std::shared_ptr<cSendTo>> m_sendTo;
    bool m_sendToChanged = false;
    cStoryFont m_bodyFont;
    cStoryFont m_highlightFont;
    QStringList m_highlightWords;
    qint32 m_imageBackColour = 16777215;
    QString m_publishAudioFormat;
    qint32 m_highestCart = 99999;
    bool m_filling = false;
};

} // namespace zeze
