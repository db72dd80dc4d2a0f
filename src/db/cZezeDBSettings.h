#pragma once
// The typed view of the news database's Settings table. Loaded when the database
// opens; property setters change memory only until WriteSettings stores them.
#include "core/Export.h"
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <functional>
#include <memory>

#include "core/PasswordCodec.h"
#include "db/TSWSettings.h"
#include "db/cStoryFont.h"

namespace zeze {

class cZezeDB;
class Connection;

#define ZEZE_SETTING(Type, Name, Default)                                                                              \
public:                                                                                                                \
    Type Name() const                                                                                                  \
    {                                                                                                                  \
        return m_##Name;                                                                                               \
    }                                                                                                                  \
    void set##Name(Type value)                                                                                         \
    {                                                                                                                  \
        m_##Name = value;                                                                                              \
    }                                                                                                                  \
                                                                                                                       \
private:                                                                                                               \
    Type m_##Name = Default;

class ZEZE_EXPORT cZezeDBSettings : public QObject {
    Q_OBJECT
public:
    explicit cZezeDBSettings(QObject* parent = nullptr);
    ~cZezeDBSettings() override;

    cZezeDB* ZezeDB() const { return m_zezeDB; }
    void setZezeDB(cZezeDB* value) { m_zezeDB = value; }

    // Any key: the stored value, or Default when there is no row, no connection or an error.
    QVariant DatabaseSetting(const QString& ItemName, const QVariant& Default) const;
    // Writes a key; a value equal to Default removes its row.
    void setDatabaseSetting(const QString& ItemName, const QVariant& Default, const QVariant& Value);
    // The same write, telling whether it was stored: false without a database
    // or when the database refused (its reason is noted, see LastProblem).
    bool WriteDatabaseSetting(const QString& ItemName, const QVariant& Default, const QVariant& Value);

    // Loads every key of both tables in their order (called by cZezeDB::ReadDatabaseSettings).
    bool ReadSettings();
    // Writes every key in the same order; with ChangeStamp, stamps "Settings.LastChanged".
    // True when a connection was present.
    bool WriteSettings(bool ChangeStamp);
    // True when another workstation saved the settings since this object loaded them.
    bool CheckSettingsUpdated();
    // Shows the database settings dialog (installed by the dialogs layer); false without one.
    bool DisplaySettings();
    using SettingsDialogHook = std::function<bool(cZezeDBSettings&)>;
    static void RegisterSettingsDialog(SettingsDialogHook hook);

    // Adds the two font style sheets to an HTML document held as text and sets the
    // body's class to "default". False for an empty document.
    bool SetupHTMLDoc(QString& HDocument) const;
    // Wraps each highlight word found (without regard to case) in a highlight span.
    // True when at least one match was marked.
    bool MarkHighlightWords(QString& Text);
    // The same with the list as HighlightWords() gave it (read once for many texts).
    bool MarkHighlightWords(QString& Text, const QString& words);
    // The "|"-separated list, re-read from the table when five minutes have passed.
    QString HighlightWords();
    void setHighlightWords(const QString& value);

    // Read from and written to the table on every call.
    bool ReloadSettingsPrompt() const;
    void setReloadSettingsPrompt(bool value);

    cStoryFont& StoryBodyFont() { return m_storyBodyFont; }
    const cStoryFont& StoryBodyFont() const { return m_storyBodyFont; }
    cStoryFont& StoryHighlightFont() { return m_storyHighlightFont; }
    const cStoryFont& StoryHighlightFont() const { return m_storyHighlightFont; }

    // The web publisher's settings ("TSW." keys); the publisher reads and changes them here.
    TSWSettings& TSW() { return m_tsw; }
    const TSWSettings& TSW() const { return m_tsw; }

    // What was read for "Email.Password": whether this workstation could read it.
    const StoredPassword& EmailPasswordStored() const { return m_emailPasswordStored; }

    // When the loaded settings were last stamped (null when never).
    QDateTime LastLoaded() const { return m_lastLoaded; }

    ZEZE_SETTING(bool, EmailEnabled, false)
    ZEZE_SETTING(bool, EmailServerLogin, false)
    ZEZE_SETTING(QString, EmailServer, QString())
    ZEZE_SETTING(QString, EmailUserName, QString())
    ZEZE_SETTING(QString, EmailPassword, QString()) // clear in memory only
    ZEZE_SETTING(qint16, ReadWordsPerMinute, 200)
    ZEZE_SETTING(bool, UpdateAudioWithStoryDetails, false)
    ZEZE_SETTING(bool, DeleteStoryAudio, false)
    ZEZE_SETTING(bool, UpdateStoriesWithAudioChanges, true)
    ZEZE_SETTING(bool, WarnForAudioInCaptureRange, true)
    ZEZE_SETTING(bool, AlwaysCreatePeakFiles, false)
    ZEZE_SETTING(qint32, AlterAudioRangeStart, 9001)
    ZEZE_SETTING(qint32, AlterAudioRangeEnd, 9999)
    ZEZE_SETTING(qint32, CaptureAudioRangeStart, 0)
    ZEZE_SETTING(qint32, CaptureAudioRangeEnd, 0)
    ZEZE_SETTING(qint32, ArchiveAudioRangeStart, 9900)
    ZEZE_SETTING(qint32, ArchiveAudioRangeEnd, 9999)
    ZEZE_SETTING(bool, SoundExTitle, true)
    ZEZE_SETTING(bool, SoundExBody, false)
    ZEZE_SETTING(bool, SoundExWebTitle, true)
    ZEZE_SETTING(bool, SoundExWebSubTitle, true)
    ZEZE_SETTING(bool, SoundExWebBody, false)
    ZEZE_SETTING(bool, SoundExWebBodyShort, false)
    ZEZE_SETTING(bool, SoundExNotes, false)
    ZEZE_SETTING(bool, StripEmptyEdgeParagraphs, true)
    ZEZE_SETTING(bool, WarnBodyNotWebBodyChanged, true)
    ZEZE_SETTING(bool, WarnTitleNotWebTitleChanged, true)
    ZEZE_SETTING(bool, WarnNoBody, true)
    ZEZE_SETTING(bool, WarnNoWebBody, false)
    ZEZE_SETTING(bool, WarnNoWebShortBody, false)
    ZEZE_SETTING(bool, WarnNoWebTitle, false)
    ZEZE_SETTING(bool, WarnNoWebSubTitle, false)
    ZEZE_SETTING(bool, WarnNoAudioOutCue, true)
    ZEZE_SETTING(bool, DisplayImagesPanel, true)
    ZEZE_SETTING(qint16, MaxImages, 3)
    ZEZE_SETTING(bool, FixedImageSize, false)
    ZEZE_SETTING(qint32, ImageWidth, 800)
    ZEZE_SETTING(qint32, ImageHeight, 600)
    ZEZE_SETTING(qint32, ImageBackColour, 16777215)
    ZEZE_SETTING(QString, TwitterUsername, QString())
    ZEZE_SETTING(qint16, TwitterPostField, 2)
    ZEZE_SETTING(QString, TwitterPrefix, QString())
    ZEZE_SETTING(QString, TwitterSuffix, QString())
    ZEZE_SETTING(bool, TwitterEnabled, false)
    ZEZE_SETTING(bool, AudioBooEnabled, false)
    ZEZE_SETTING(bool, FacebookEnabled, false)

public:
    // Test support: the time the highlight-word list was last read from the table.
    QDateTime HighlightWordsReadAt() const { return m_highlightReadAt; }

private:
    template <class Visitor> void visitKeys(Visitor& v);
    void refreshHighlightWords(bool force);
    void prepareFolders();
    void reportUnreadablePassword(const QString& key, const StoredPassword& stored);

    cZezeDB* m_zezeDB = nullptr;
    cStoryFont m_storyBodyFont;
    cStoryFont m_storyHighlightFont;
    TSWSettings m_tsw;
    QString m_highlightWords;
    QDateTime m_highlightReadAt;
    QDateTime m_lastLoaded;
    StoredPassword m_emailPasswordStored;
    std::weak_ptr<Connection> m_reportedFor; // the open whose unreadable passwords were reported
    QSet<QString> m_reported;
};

#undef ZEZE_SETTING

} // namespace zeze
