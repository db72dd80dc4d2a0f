#pragma once
// The logged-in user: login name, preferences, cart rights and read stories.
// A user made by clsUserDirectory::Login is saved to its file after each change;
// one made directly lives in memory only. Read marks are appended to a small log
// beside the user file (ReadLogFile) and folded into the user file by Save.
#include "core/Export.h"
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <deque>
#include <vector>

namespace zeze {

// Preference names.
inline constexpr const char* kPrefAudioDefaultCategory = "AudioDefaultCategory";
inline constexpr const char* kPrefStoryDefaultCategory = "StoryDefaultCategory";
inline constexpr const char* kPrefStoriesListSortOrder = "StoriesListSortOrder";
inline constexpr const char* kPrefSoundExSearch = "StoriesListSoundExSearch";
inline constexpr const char* kPrefUnreadPeriod = "StoriesUnreadPeriod";
inline constexpr const char* kPrefDateRangeText = "StoriesListDateRange%1Text";   // %1 = 1..3
inline constexpr const char* kPrefDateRangeHours = "StoriesListDateRange%1Hours"; // %1 = 1..3
inline constexpr const char* kPrefSortCategories = "StoriesListSortCategories";
inline constexpr const char* kPrefDisplayPreview = "StoriesListDisplayPreview";
inline constexpr const char* kPrefListFont = "StoriesListFont";
inline constexpr const char* kPrefPreviewPaneHeight = "StoryPreviewPaneHeight"; // + ".Full" / ".Browser"

class ZEZE_EXPORT clsCurrentUser : public QObject {
    Q_OBJECT
public:
    explicit clsCurrentUser(const QString& LoginName = QString(), QObject* parent = nullptr);

    QString LoginName() const { return m_loginName; }
    // The file the user is kept in; empty for a user held in memory only.
    QString UserFile() const { return m_userFile; }
    // The append-only log of read marks made since the user file was last written.
    QString ReadLogFile() const;

    // ---- preferences (names compared without case) ----
    QVariant Preference(const QString& Name, const QVariant& Default = QVariant()) const;
    bool HasPreference(const QString& Name) const;
    QStringList PreferenceNames() const;
    // Stores the value and raises PreferencesChanged(Name) when it differs.
    void setPreference(const QString& Name, const QVariant& Value);
    void RemovePreference(const QString& Name);
    // Reads the user file again and raises PreferencesChanged with an empty name.
    bool ReloadPreferences();

    // Category of new audio (default 100).
    qint16 AudioDefaultCategory() const;
    void setAudioDefaultCategory(qint16 value);
    // Category of new stories (default 100; -1 = none, keep the library's default).
    qint16 StoryDefaultCategory() const;
    void setStoryDefaultCategory(qint16 value);
    // Story list order: 0 by last modified (default), 1 by created.
    qint32 StoriesListSortOrder() const;
    void setStoriesListSortOrder(qint32 value);
    // Whether the story list adds sound-alike terms to searches (default true).
    bool SoundExSearch() const;
    void setSoundExSearch(bool value);
    // Seconds after which an item counts as read (default 86400).
    qint32 UnreadPeriod() const;
    void setUnreadPeriod(qint32 value);
    // The three date ranges of the story list (Index 1..3): text and hours (0 = all).
    // Defaults: "Last 12 Hours" 12, "Last 48 Hours" 48, "All Stories" 0.
    QString DateRangeText(qint32 Index) const;
    qint32 DateRangeHours(qint32 Index) const;
    void setDateRange(qint32 Index, const QString& Text, qint32 Hours);
    bool SortCategories() const; // default true
    void setSortCategories(bool value);
    bool DisplayPreview() const; // default false
    void setDisplayPreview(bool value);
    QString ListFont() const; // a font description; empty = the control's own
    void setListFont(const QString& value);
    // Preview pane height per layout ("Full" or "Browser"); 0 = not set.
    qint32 PreviewPaneHeight(const QString& Layout) const;
    void setPreviewPaneHeight(const QString& Layout, qint32 value);

    // ---- cart rights ----
    // The carts the user may alter as a list of numbers and ranges ("9000-9999,100");
    // empty means no restriction.
    QString CartRights() const { return m_cartRights; }
    void setCartRights(const QString& value);
    bool RestrictCarts() const { return !m_cartRights.trimmed().isEmpty(); }
    // True without a restriction; otherwise when the cart, as a number, lies in one
    // of the allowed ranges.
    bool CanAlterCart(const QString& HDReference) const;

    // ---- read stories ----
    bool IsStoryRead(qint32 Reference) const { return m_readStories.contains(Reference); }
    // Records a story as read (or unread again). References of 0 or below are ignored.
    void setStoryRead(qint32 Reference, bool Read = true);
    void AddReadStory(qint32 Reference) { setStoryRead(Reference, true); }
    // Marks many stories read as AddReadStory would one by one, logged in one write.
    void AddReadStories(const std::vector<qint32>& References);
    qint32 NumberReadStories() const { return static_cast<qint32>(m_readOrder.size()); }
    // Oldest entries are dropped beyond this many.
    static constexpr qint32 kMaxReadStories = 20000;

    // Writes the user file now with the read marks of the log folded in, then
    // empties the log (done after every change of preferences or cart rights;
    // false on failure or when the user has no file).
    bool Save() const;

signals:
    // A single preference changed (its name), or all were reloaded (empty name).
    void PreferencesChanged(const QString& PreferenceName);

private:
    friend class clsUserDirectory;
    bool load();
    void changed() const;
    // Keeps the preferences a list reads for each row (the unread period) at hand,
    // after every change of the preferences.
    void takeListPreferences();
    // Appends read marks (+reference read, -reference unread) to the log in one
    // write; compacts the log into the user file when it has grown.
    void logReadMarks(const std::vector<qint32>& marks);

    QString m_loginName;
    QString m_userFile;
    QVariantMap m_preferences;          // keyed by lower-case name
    QMap<QString, QString> m_prefNames; // lower-case -> name as first stored
    qint32 m_unreadPeriod = 86400;
    QString m_cartRights;
    QSet<qint32> m_readStories;
    std::deque<qint32> m_readOrder; // oldest first
    // Marks the log refused (e.g. a full disk): +reference read, -reference unread.
    // Save folds them in after the log.
    mutable std::vector<qint32> m_unlogged;
    // The log generation last found to continue the user file (-1 = not checked).
    mutable qint64 m_logGeneration = -1;
};

} // namespace zeze
