/*
 * Loads and saves a fixed list of application settings held as key/value rows in a database table,
 * and prepares story HTML with the highlight words and the two story fonts. One templated walk,
 * visitKeys, holds every key name, its order and its default. It drives both a Reader, which
 * applies one full read of the table, and a Writer, which stores the keys one by one inside a
 * single transaction. Passwords pass through a codec, and a stored one is left alone when this
 * workstation cannot read it. A Settings.LastChanged stamp written with each save lets
 * CheckSettingsUpdated tell when another workstation has saved since this one loaded, and the
 * highlight words are read again once they are five minutes old.
 */
#include "db/cZezeDBSettings.h"

#include "db/DbContext.h"
#include "db/SettingsTable.h"
#include "db/ado/Connection.h"
#include "db/ado/Transaction.h"
#include "db/cZezeDB.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/PasswordCodec.h"
#include "core/SqlText.h"
#include "core/UiServices.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

#include <limits>

namespace zeze {

namespace {

// A function-local static, so the hook exists on first use whatever the order of static
// initialisation. It is one hook shared by every instance; RegisterSettingsDialog replaces it, and
// DisplaySettings calls it.
cZezeDBSettings::SettingsDialogHook& dialogHook()
{
    static cZezeDBSettings::SettingsDialogHook hook;
    return hook;
}

// These keys are read or written one at a time outside the visitKeys list, so a full read or write
// leaves them to their own methods.
const QString kReloadPromptKey = QStringLiteral("Settings.ReloadSettingsPrompt");
const QString kLastChangedKey = QStringLiteral("Settings.LastChanged");
const QString kHighlightWordsKey = QStringLiteral("Stories.HighlightWords");
const QString kSpanOpen = QStringLiteral("<span class=\"highlight\">");
const QString kSpanClose = QStringLiteral("</span>");

// Booleans are stored as 1 and 0 and read as "numeric value is not 0".
QString boolText(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// Parses the trimmed text as a number and reports whether that worked, so " 1 " gives 1 and true
// while "" or "yes" gives false. Callers use n only when the result is true.
bool numberOf(const QString& text, double& n)
{
    bool ok = false;
    n = text.trimmed().toDouble(&ok);
    return ok;
}

// Loads keys from one full read of the table.
struct Reader {
    QHash<QString, QString> rows;

    // The requested key is lower-cased before the lookup, so "Email.Enabled" finds the row
    // "email.enabled". The rows must therefore be keyed in lower case for any key to be found.
    bool find(const char* key, QString& text) const
    {
        auto it = rows.constFind(QString::fromLatin1(key).toLower());
        if (it == rows.constEnd())
            return false;
        text = *it;
        return true;
    }
    // A missing or non-numeric value gives the default. "0" and "0.0" read as false, while "1",
    // "2" and "-1" read as true.
    void boolean(const char* key, bool& v, bool def)
    {
        QString t;
        double n = 0;
        v = (find(key, t) && numberOf(t, n)) ? n != 0 : def;
    }
    // The parsed number is checked against the limits of the field's own type before it is
    // rounded. For a qint16 field, "40000" falls back to the default, while "199.6" becomes 200.
    template <class Int> void integer(const char* key, Int& v, Int def)
    {
        QString t;
        double n = 0;
        if (find(key, t) && numberOf(t, n) && n >= double(std::numeric_limits<Int>::min()) &&
            n <= double(std::numeric_limits<Int>::max()))
            v = static_cast<Int>(qRound64(n));
        else
            v = def;
    }
    // Only the read key is used. A missing row gives the default, but a row that is present with
    // empty text stays empty.
    void text(const char* readKey, const char* /*writeKey*/, QString& v, const QString& def)
    {
        QString t;
        v = find(readKey, t) ? t : def;
    }
    // The field gets the decoded text only when the codec says it is readable; otherwise it is
    // empty. The full StoredPassword is kept so the Writer can later tell an unchanged password,
    // or one that is unreadable here, from a new one.
    void password(const char* key, QString& v, StoredPassword& stored)
    {
        QString t;
        stored = ReadStoredPassword(find(key, t) ? t : QString());
        v = stored.state == StoredPasswordState::Readable ? stored.text : QString();
    }
};

// Writes keys one by one, each against its default.
// After the first refusal nothing more is tried (the caller rolls back).
struct Writer {
    // ok is set by the caller before the walk starts; WriteSettings sets it from whether the
    // transaction is active. Each method short-circuits on ok, so once one write is refused no
    // further key is written.
    Connection* connection;
    bool ok = true;

    // The default is passed along with the value, in the same 1/0 form the Reader accepts.
    void boolean(const char* key, bool& v, bool def)
    {
        ok = ok && WriteSettingToTableADO(connection, QString::fromLatin1(key), boolText(v), boolText(def));
    }
    template <class Int> void integer(const char* key, Int& v, Int def)
    {
        ok = ok &&
             WriteSettingToTableADO(connection, QString::fromLatin1(key), QString::number(v), QString::number(def));
    }
    void text(const char* /*readKey*/, const char* writeKey, QString& v, const QString& def)
    {
        ok = ok && WriteSettingToTableADO(connection, QString::fromLatin1(writeKey), v, def);
    }
    // There are four cases. An empty field whose stored value is unreadable here writes nothing. A
    // non-empty field reuses the stored encoded text when it is unchanged and current, and is
    // encoded otherwise. A failed encoding writes nothing. An empty field that was readable is
    // written as empty text. The two early returns leave ok as it was, so the rest of the save
    // goes on.
    void password(const char* key, QString& v, StoredPassword& stored)
    {
        const QString name = QString::fromLatin1(key);
        if (v.isEmpty() && stored.CannotBeRead()) {
            // Empty here only because this workstation could not read it: the password
            // belongs to the workstations that can, and stays until one is set here.
            WriteDebugLog(QStringLiteral("Keeping the stored password for ") + name +
                              QStringLiteral(" (it cannot be read on this workstation)"),
                          5);
            return;
        }
        QString encoded;
        if (!v.isEmpty()) {
            // Unchanged and already in the current form: store the same text again.
            encoded = (stored.upToDate && stored.text == v) ? stored.stored : EncodePassword(v);
            if (encoded.isEmpty()) {
                // The codec has said why; the stored value is left as it was.
                WriteDebugLog(QStringLiteral("Keeping the stored password for ") + name +
                                  QStringLiteral(" (the new one could not be encoded)"),
                              5);
                return;
            }
        }
        // Never stored in the clear; an empty password removes the row.
        if (!ok || !WriteSettingToTableADO(connection, name, encoded, QString(), true)) {
            ok = false;
            return;
        }
        // Refreshed from what was just written, so the next save sees the password as unchanged
        // and current and stores the same text again.
        stored = ReadStoredPassword(encoded);
    }
};

} // namespace

// The highlight font starts with colour 255 and bold, the same defaults visitKeys gives it, so it
// matches a table that has no highlight rows.
cZezeDBSettings::cZezeDBSettings(QObject* parent) : QObject(parent)
{
    m_storyHighlightFont.setColour(255);
    m_storyHighlightFont.setBold(true);
}

cZezeDBSettings::~cZezeDBSettings() = default;

// Returns null when there is no database, no connection object, or a connection that is not open.
// Several callers pass that null straight on to the table helpers.
static Connection* connectionOf(const cZezeDB* db)
{
    if (!db)
        return nullptr;
    Connection* c = db->ADOConnection().get();
    return (c && c->IsOpen()) ? c : nullptr;
}

// V must offer boolean, integer, text and password with these shapes. The Reader assigns each
// field from its row, and the Writer takes the same fields by reference but only reads them, apart
// from the stored password state. Adding a key here adds it to both the load and the save.
template <class V> void cZezeDBSettings::visitKeys(V& v)
{
    // The order of both tables; reading and writing walk the same list.
    v.boolean("Email.Enabled", m_EmailEnabled, false);
    v.boolean("Email.ServerLogin", m_EmailServerLogin, false);
    v.text("Email.Server", "Email.Server", m_EmailServer, QString());
    v.text("Email.UserName", "Email.UserName", m_EmailUserName, QString());
    v.password("Email.Password", m_EmailPassword, m_emailPasswordStored);
    v.integer("Stories.ReadWordsPerMinute", m_ReadWordsPerMinute, qint16(200));

    // The visitors need plain integer and string references, so the font's properties are copied
    // into locals, with each flag as 1 or 0, and set back afterwards. For the Writer the set-back
    // rewrites the same values, so the font is unchanged.
    auto fontKeys = [&v](cStoryFont& font, const char* colourKey, const char* boldKey, const char* italicKey,
                         const char* underlineKey, const char* strikeKey, const char* sizeKey, const char* nameReadKey,
                         const char* nameWriteKey, qint32 colourDef, qint32 boldDef, qint32 sizeDef) {
        // Italic, underline and strike default to 0 for both fonts; only colour, bold and size
        // defaults differ between the calls.
        qint32 colour = font.Colour(), size = font.Size();
        qint32 bold = font.Bold() ? 1 : 0, italic = font.Italic() ? 1 : 0;
        qint32 underline = font.Underline() ? 1 : 0, strike = font.StrikeThru() ? 1 : 0;
        QString name = font.Name();
        v.integer(colourKey, colour, colourDef);
        v.integer(boldKey, bold, boldDef);
        v.integer(italicKey, italic, qint32(0));
        v.integer(underlineKey, underline, qint32(0));
        v.integer(strikeKey, strike, qint32(0));
        v.integer(sizeKey, size, sizeDef);
        v.text(nameReadKey, nameWriteKey, name, QStringLiteral("Tahoma"));
        font.setColour(colour);
        font.setBold(bold != 0);
        font.setItalic(italic != 0);
        font.setUnderline(underline != 0);
        font.setStrikeThru(strike != 0);
        font.setSize(size);
        font.setName(name);
    };
    fontKeys(m_storyBodyFont, "Stories.NormalTextColour", "Stories.NormalBold", "Stories.NormalItalic",
             "Stories.NormalUnderLine", "Stories.NormalStrikeThru", "Stories.NormalSize", "Stories.NormalFont",
             "Stories.NormalFont", 0, 0, 3);
    // The name is read as "HighlightFont" and written as "HighLightFont"; keys match without case.
    fontKeys(m_storyHighlightFont, "Stories.HighLightTextColour", "Stories.HighLightBold", "Stories.HighLightItalic",
             "Stories.HighLightUnderLine", "Stories.HighLightStrikeThru", "Stories.HighLightSize",
             "Stories.HighlightFont", "Stories.HighLightFont", 255, 1, 3);
    v.text("Stories.HighlightWords", "Stories.HighlightWords", m_highlightWords, QString());

    v.boolean("Audio.UpdateAudioWithStoryDetails", m_UpdateAudioWithStoryDetails, false);
    v.boolean("Audio.DeleteStoryAudio", m_DeleteStoryAudio, false);
    v.boolean("Audio.UpdateStoriesWithAudioChanges", m_UpdateStoriesWithAudioChanges, true);
    v.boolean("Audio.WarnForAudioInCaptureRange", m_WarnForAudioInCaptureRange, true);
    v.boolean("Audio.AlwaysCreatePeakFiles", m_AlwaysCreatePeakFiles, false);
    v.integer("Audio.AlterAudioRangeStart", m_AlterAudioRangeStart, qint32(9001));
    v.integer("Audio.AlterAudioRangeEnd", m_AlterAudioRangeEnd, qint32(9999));
    v.integer("Audio.CaptureRangeStart", m_CaptureAudioRangeStart, qint32(0));
    v.integer("Audio.CaptureRangeEnd", m_CaptureAudioRangeEnd, qint32(0));
    v.integer("Audio.ArchiveRangeStart", m_ArchiveAudioRangeStart, qint32(9900));
    v.integer("Audio.ArchiveRangeEnd", m_ArchiveAudioRangeEnd, qint32(9999));

    v.boolean("Stories.SoundExTitle", m_SoundExTitle, true);
    v.boolean("Stories.SoundExBody", m_SoundExBody, false);
    v.boolean("Stories.SoundExWebTitle", m_SoundExWebTitle, true);
    v.boolean("Stories.SoundExWebSubTitle", m_SoundExWebSubTitle, true);
    v.boolean("Stories.SoundExWebBody", m_SoundExWebBody, false);
    v.boolean("Stories.SoundExWebBodyShort", m_SoundExWebBodyShort, false);
    v.boolean("Stories.SoundExNotes", m_SoundExNotes, false);
    v.boolean("Stories.StripEmptyEdgeParagraphs", m_StripEmptyEdgeParagraphs, true);
    v.boolean("Stories.WarnBodyNotWebBodyChanged", m_WarnBodyNotWebBodyChanged, true);
    v.boolean("Stories.WarnTitleNotWebTitleChanged", m_WarnTitleNotWebTitleChanged, true);
    v.boolean("Stories.WarnNoBody", m_WarnNoBody, true);
    v.boolean("Stories.WarnNoWebBody", m_WarnNoWebBody, false);
    v.boolean("Stories.WarnNoWebShortBody", m_WarnNoWebShortBody, false);
    v.boolean("Stories.WarnNoWebTitle", m_WarnNoWebTitle, false);
    v.boolean("Stories.WarnNoWebSubTitle", m_WarnNoWebSubTitle, false);
    v.boolean("Stories.WarnNoAudioOutCue", m_WarnNoAudioOutCue, true);
    v.boolean("Stories.DisplayImagesPanel", m_DisplayImagesPanel, true);
    v.integer("Stories.MaxImages", m_MaxImages, qint16(3));
    v.boolean("Stories.FixedImageSize", m_FixedImageSize, false);
    v.integer("Stories.ImageWidth", m_ImageWidth, qint32(800));
    v.integer("Stories.ImageHeight", m_ImageHeight, qint32(600));
    v.integer("Stories.ImageBackColour", m_ImageBackColour, qint32(16777215));

    v.text("Twitter.Username", "Twitter.Username", m_TwitterUsername, QString());
    v.integer("Twitter.PostField", m_TwitterPostField, qint16(2));
    v.text("Twitter.Prefix", "Twitter.Prefix", m_TwitterPrefix, QString());
    v.text("Twitter.Suffix", "Twitter.Suffix", m_TwitterSuffix, QString());
    v.boolean("Twitter.Enabled", m_TwitterEnabled, false);
    v.boolean("AudioBoo.Enabled", m_AudioBooEnabled, false);
    v.boolean("Facebook.Enabled", m_FacebookEnabled, false);

    // The publisher's keys.
    TSWSettings& t = m_tsw;
    v.boolean("TSW.WarnIfMissingWebTitle", t.WarnIfMissingWebTitle, true);
    v.boolean("TSW.WarnIfMissingWebSubTitle", t.WarnIfMissingWebSubTitle, true);
    v.boolean("TSW.WarnIfMissingWebBody", t.WarnIfMissingWebBody, true);
    v.boolean("TSW.WarnIfMissingShortWebBody", t.WarnIfMissingShortWebBody, true);
    v.text("TSW.PublishNotifyEmailAddress", "TSW.PublishNotifyEmailAddress", t.PublishNotifyEmailAddress, QString());
    v.boolean("TSW.PublishAudio", t.PublishAudio, true);
    v.boolean("TSW.PublishImages", t.PublishImages, true);
    // The stored number is narrowed to the two known kinds: anything other than sotfile, such as 7
    // or a missing row, becomes sotftp.
    qint32 destinationType = t.DestinationType;
    v.integer("TSW.DestinationType", destinationType, qint32(sotftp));
    t.DestinationType = destinationType == sotfile ? sotfile : sotftp;
    v.text("TSW.DestinationLocation", "TSW.DestinationLocation", t.DestinationLocation, QString());
    v.integer("TSW.PortNumber", t.Portnumber, qint16(21));
    v.text("TSW.UserName", "TSW.UserName", t.Username, QString());
    v.password("TSW.Password", t.Password, t.PasswordStored);
    v.text("TSW.CACertificateFile", "TSW.CACertificateFile", t.CACertificateFile, QString());
    v.text("TSW.SSHKnownHostsFile", "TSW.SSHKnownHostsFile", t.SSHKnownHostsFile, QString());
    v.text("TSW.SSHPrivateKeyFile", "TSW.SSHPrivateKeyFile", t.SSHPrivateKeyFile, QString());
    v.text("TSW.IndividualStoryTemplate", "TSW.IndividualStoryTemplate", t.IndividualStoryTemplate,
           QStringLiteral("storytemplate.htm"));
    v.text("TSW.IndividualStoryDestination", "TSW.IndividualStoryDestination", t.IndividualStoryDestination,
           QStringLiteral("zeze/story*.htm"));
    v.text("TSW.BulletinStoryTemplate", "TSW.BulletinStoryTemplate", t.BulletinStoryTemplate,
           QStringLiteral("storytemplate.htm"));
    v.text("TSW.BulletinStoryDestination", "TSW.BulletinStoryDestination", t.BulletinStoryDestination,
           QStringLiteral("zeze/bulletinstory?.htm"));
    v.text("TSW.BulletinListTemplate", "TSW.BulletinListTemplate", t.BulletinListTemplate,
           QStringLiteral("bulletintemplate.htm"));
    v.text("TSW.BulletinListDestination", "TSW.BulletinListDestination", t.BulletinListDestination,
           QStringLiteral("zeze/bulletin.htm"));
    v.text("TSW.RSSDestinationFilename", "TSW.RSSDestinationFilename", t.RSSDestinationFilename,
           QStringLiteral("zeze/zeze.xml"));
    v.text("TSW.PublishedBaseLocation", "TSW.PublishedBaseLocation", t.PublishedBaseLocation,
           TSWSettings::DefaultPublishedBaseLocation());
    v.text("TSW.RSSTitle", "TSW.RSSTitle", t.RSSTitle, QString());
    v.text("TSW.RSSDescription", "TSW.RSSDescription", t.RSSDescription, QString());
    v.text("TSW.RSSSiteURL", "TSW.RSSSiteURL", t.RSSSiteURL, QStringLiteral("http://"));
    v.text("TSW.RSSCopyright", "TSW.RSSCopyright", t.RSSCopyright, QString());
    v.text("TSW.RSSImageURL", "TSW.RSSImageURL", t.RSSImageURL, QStringLiteral("http://"));
    v.text("TSW.RSSAuthorsNames", "TSW.RSSAuthorsNames", t.RSSAuthorsNames, QString());
    v.text("TSW.RSSAuthorsEmails", "TSW.RSSAuthorsEmails", t.RSSAuthorsEmails, QString());
    v.boolean("TSW.AllowScriptsInBodies", t.AllowScriptsInBodies, false);
}

// Reads one named row outside the fixed list. A found value comes back as text in the variant
// whatever the type of Default, and Default is returned only when the read reports failure.
QVariant cZezeDBSettings::DatabaseSetting(const QString& ItemName, const QVariant& Default) const
{
    QString value;
    if (ReadSettingFromTableADO(connectionOf(m_zezeDB), ItemName, value))
        return value;
    return Default;
}

// Booleans are written as 1/0, the form the Reader and ReloadSettingsPrompt accept. Dates use the
// XML text form that XMLDateFromText reads back, and every other type uses the variant's string
// conversion.
static QString settingText(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return boolText(v.toBool());
    if (v.typeId() == QMetaType::QDateTime)
        return XMLDateText(v.toDateTime());
    return v.toString();
}

// The setter form; it drops the success flag that WriteDatabaseSetting returns.
void cZezeDBSettings::setDatabaseSetting(const QString& ItemName, const QVariant& Default, const QVariant& Value)
{
    WriteDatabaseSetting(ItemName, Default, Value);
}

bool cZezeDBSettings::WriteDatabaseSetting(const QString& ItemName, const QVariant& Default, const QVariant& Value)
{
    return WriteSettingToTableADO(connectionOf(m_zezeDB), ItemName, settingText(Value), settingText(Default));
}

// Applies the read and prepares the folders even when there is no open connection. The result only
// reports whether an open connection was there.
bool cZezeDBSettings::ReadSettings()
{
    LogTrace trace(QStringLiteral("cZezeDBSettings:ReadSettings"), 10);
    Connection* connection = connectionOf(m_zezeDB);
    Reader reader;
    reader.rows = ReadAllSettingsADO(connection);
    visitKeys(reader);
    // Counts as a fresh read of the highlight words, so the five-minute check in
    // refreshHighlightWords starts from here.
    m_highlightReadAt = Clock::Now();
    // What the settings were last stamped with counts as loaded, so that only a
    // later save elsewhere makes CheckSettingsUpdated true.
    QString stamp;
    // The stamp is taken from the same full read, with no write key, since the Reader ignores it.
    reader.text("Settings.LastChanged", "", stamp, QString());
    m_lastLoaded = stamp.isEmpty() ? QDateTime() : XMLDateFromText(stamp);
    prepareFolders();
    reportUnreadablePassword(QStringLiteral("Email.Password"), m_emailPasswordStored);
    reportUnreadablePassword(QStringLiteral("TSW.Password"), m_tsw.PasswordStored);
    return connection != nullptr;
}

// Does nothing for a readable password or without a database. Otherwise the message is logged, and
// shown too unless the database is in silent mode.
void cZezeDBSettings::reportUnreadablePassword(const QString& key, const StoredPassword& stored)
{
    if (!stored.CannotBeRead() || !m_zezeDB)
        return;
    // Once per open for each stored value: a reload does not repeat it, a new open
    // or another value does.
    const std::shared_ptr<Connection> connection = m_zezeDB->ADOConnection();
    // The two owner_before tests are both false only when both pointers share one control block.
    // With expired added, a new or reopened connection object counts as a new open, and the set of
    // reported values is cleared.
    const bool sameOpen =
        !m_reportedFor.owner_before(connection) && !connection.owner_before(m_reportedFor) && !m_reportedFor.expired();
    if (!sameOpen) {
        m_reportedFor = connection;
        m_reported.clear();
    }
    // The key and the stored text together identify a report. The same unreadable value is
    // reported once per open, but a different stored value under the same key is reported again.
    const QString what = key + QLatin1Char('\n') + stored.stored;
    if (m_reported.contains(what))
        return;
    m_reported.insert(what);
    const QString text = StoredPasswordReport(key, stored);
    WriteDebugLog(text, 5);
    if (!m_zezeDB->SilentMode())
        ShowMessage(text, MsgButtons::OK, MsgIcon::Exclamation);
}

// Returns false without touching the table when there is no open connection. Otherwise every key,
// and the stamp if asked for, is written in one transaction.
bool cZezeDBSettings::WriteSettings(bool ChangeStamp)
{
    LogTrace trace(QStringLiteral("cZezeDBSettings:WriteSettings"), 5);
    Connection* connection = connectionOf(m_zezeDB);
    if (!connection) {
        trace.Exit(QStringLiteral("No DBConnection"));
        return false;
    }
    // All the keys or none: a dialog confirmed with half its values stored
    // would leave the workstations disagreeing about what was chosen.
    Transaction tx(*connection);
    Writer writer{connection};
    // If the transaction did not start, ok is false from the outset and the walk writes no key at
    // all.
    writer.ok = tx.IsActive();
    visitKeys(writer);
    const QDateTime now = Clock::Now();
    if (ChangeStamp)
        writer.ok = writer.ok && WriteSettingToTableADO(connection, kLastChangedKey, XMLDateText(now), QString());
    // Commit is only tried when every write succeeded. On failure, the last reported problem is
    // preferred and the connection's own error is the fallback. Without a database the report is
    // silent.
    if (!writer.ok || !tx.Commit()) {
        const ReportedProblem problem = LastProblem();
        ReportProblem(QStringLiteral("saving the Database Settings"),
                      problem.description.isEmpty() ? connection->LastErrorDescription() : problem.description,
                      m_zezeDB ? m_zezeDB->SilentMode() : true);
        trace.Exit(QStringLiteral("Failed - settings not saved"));
        return false;
    }
    m_highlightReadAt = Clock::Now();
    if (ChangeStamp)
        m_lastLoaded = XMLDateFromText(XMLDateText(now));
    return true;
}

// Returns false with no connection, with the reload prompt turned off, or when the stamp is
// missing, blank, unparseable or no newer than the last one loaded. A true result records the
// stamp, so each new save is reported once. If nothing was loaded yet, any valid stamp counts as
// newer.
bool cZezeDBSettings::CheckSettingsUpdated()
{
    Connection* connection = connectionOf(m_zezeDB);
    if (!connection || !ReloadSettingsPrompt())
        return false;
    QString stamp;
    if (!ReadSettingFromTableADO(connection, kLastChangedKey, stamp) || stamp.trimmed().isEmpty())
        return false;
    const QDateTime changed = XMLDateFromText(stamp.trimmed());
    if (!changed.isValid())
        return false;
    if (m_lastLoaded.isValid() && changed <= m_lastLoaded)
        return false;
    m_lastLoaded = changed;
    return true;
}

// Returns false when no dialog hook has been registered; otherwise the result is whatever the hook
// returns.
bool cZezeDBSettings::DisplaySettings()
{
    LogTrace trace(QStringLiteral("cZezeDBSettings:DisplaySettings"), 5);
    if (!dialogHook()) {
        trace.Exit(QStringLiteral("No settings dialog installed"));
        return false;
    }
    return dialogHook()(*this);
}

void cZezeDBSettings::RegisterSettingsDialog(SettingsDialogHook hook)
{
    dialogHook() = std::move(hook);
}

// Defaults to true when the row is missing, unreadable or not a number, so the prompt is on until
// it is turned off.
bool cZezeDBSettings::ReloadSettingsPrompt() const
{
    QString value;
    double n = 0;
    if (ReadSettingFromTableADO(connectionOf(m_zezeDB), kReloadPromptKey, value) && numberOf(value, n))
        return n != 0;
    return true;
}

// The success of the write is not reported to the caller.
void cZezeDBSettings::setReloadSettingsPrompt(bool value)
{
    WriteSettingToTableADO(connectionOf(m_zezeDB), kReloadPromptKey, boolText(value), boolText(true));
}

// Not const, because the call may re-read the words from the table when they are stale.
QString cZezeDBSettings::HighlightWords()
{
    refreshHighlightWords(false);
    return m_highlightWords;
}

// Only changes the value in memory. WriteSettings stores it through visitKeys, but a refresh after
// five minutes replaces it with the table's value if it has not been saved by then.
void cZezeDBSettings::setHighlightWords(const QString& value)
{
    m_highlightWords = value;
}

// The words are stale when never read or after five whole minutes; the integer division makes 299
// seconds give 4 (fresh) and 300 give 5 (stale). Without a connection both the value and its time
// are kept, so the next call tries again. A missing row empties the words.
void cZezeDBSettings::refreshHighlightWords(bool force)
{
    const QDateTime now = Clock::Now();
    const bool stale = !m_highlightReadAt.isValid() || m_highlightReadAt.secsTo(now) / 60 >= 5;
    if (!force && !stale)
        return;
    Connection* connection = connectionOf(m_zezeDB);
    if (!connection)
        return;
    QString value;
    m_highlightWords = ReadSettingFromTableADO(connection, kHighlightWordsKey, value) ? value : QString();
    m_highlightReadAt = now;
}

namespace {

// Length of the markup (tag, comment or character reference) starting at i, 0 for text.
qsizetype markupLength(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c == QLatin1Char('<')) {
        const qsizetype end = text.indexOf(QLatin1Char('>'), i + 1);
        return end < 0 ? text.size() - i : end - i + 1;
    }
    if (c == QLatin1Char('&')) {
        // "&name;", "&#123;" or "&#x1F;", read by hand: a regular expression
        // run at every "&" looked at the whole text each time.
        auto isDigit = [](QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); };
        auto isHex = [&](QChar ch) {
            return isDigit(ch) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('f')) ||
                   (ch >= QLatin1Char('A') && ch <= QLatin1Char('F'));
        };
        auto isAlpha = [](QChar ch) {
            return (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
                   (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'));
        };
        const qsizetype n = text.size();
        qsizetype k = i + 1;
        if (k < n && text.at(k) == QLatin1Char('#')) {
            ++k;
            const bool hex = k < n && (text.at(k) == QLatin1Char('x') || text.at(k) == QLatin1Char('X'));
            if (hex)
                ++k;
            const qsizetype first = k;
            while (k < n && (hex ? isHex(text.at(k)) : isDigit(text.at(k))))
                ++k;
            if (k == first)
                return 0;
        } else {
            if (k >= n || !isAlpha(text.at(k)))
                return 0;
            while (k < n && (isAlpha(text.at(k)) || isDigit(text.at(k))))
                ++k;
        }
        return k < n && text.at(k) == QLatin1Char(';') ? k - i + 1 : 0;
    }
    return 0;
}

} // namespace

// Uses HighlightWords(), so a call may first read the list again from the table.
bool cZezeDBSettings::MarkHighlightWords(QString& Text)
{
    return MarkHighlightWords(Text, HighlightWords());
}

// The list is split on "|" and each word is matched without regard to case. Each word is searched
// in the result of the previous words, and the markup skip keeps later words out of the span tags
// already inserted. Returns whether any match was wrapped.
bool cZezeDBSettings::MarkHighlightWords(QString& Text, const QString& list)
{
    LogTrace trace(QStringLiteral("cZezeDBSettings:MarkHighlightWords"), 10);
    if (list.isEmpty()) {
        trace.End(QStringLiteral("Finish cZezeDBSettings:MarkHighlightWords (No highlight words)"));
        return false;
    }
    const QStringList words = list.split(QLatin1Char('|'));
    trace.Line(QStringLiteral("Checking for ") + QString::number(words.size()) + QStringLiteral(" words"));
    QString text = Text;
    bool marked = false;
    for (const QString& word : words) {
        if (word.isEmpty())
            continue; // an empty entry would match everywhere
        // One pass per word, the result built as it goes (rebuilding the whole
        // text at each match made long bodies take minutes).
        QString out;
        qsizetype copied = 0; // text before this position is in out already
        qsizetype i = 0;
        bool found = false;
        // The scan stops once the rest of the text is shorter than the word; that tail is copied
        // over after the loop.
        while (i + word.size() <= text.size()) {
            // Tags and character references are markup, not story text: a word never
            // matches inside them, so the HTML stays intact.
            const qsizetype skip = markupLength(text, i);
            if (skip > 0) {
                i += skip;
                continue;
            }
            if (QStringView(text).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0) {
                bool crossesMarkup = false;
                // The first character is already known not to start markup. A match is refused if
                // it contains a "<" or a character reference starting later in it, so a wrapped
                // word never splits a tag or an entity.
                for (qsizetype k = i; k < i + word.size() && !crossesMarkup; ++k)
                    crossesMarkup = text.at(k) == QLatin1Char('<') || (k > i && markupLength(text, k) > 0);
                if (!crossesMarkup) {
                    if (!found) {
                        out.reserve(text.size() + text.size() / 8);
                        found = true;
                    }
                    // The text since the last copy goes out first. The wrapped part is taken from
                    // the text, not from the word, so the story keeps its own letter case.
                    out += QStringView(text).mid(copied, i - copied);
                    out += kSpanOpen;
                    out += QStringView(text).mid(i, word.size());
                    out += kSpanClose;
                    i += word.size();
                    copied = i;
                    marked = true;
                    continue;
                }
            }
            // No match here, so the scan moves one character on and looks again.
            ++i;
        }
        if (found) {
            out += QStringView(text).mid(copied);
            text = std::move(out);
        }
    }
    trace.Line(QStringLiteral("Setting text with new highlit text"));
    // Text is assigned even when nothing matched; its content is then unchanged.
    Text = text;
    return marked;
}

// An empty document is left as it is and gives false. Otherwise the body gets class "default", and
// a style block for .default and .highlight, built from the two fonts, goes into the head.
bool cZezeDBSettings::SetupHTMLDoc(QString& HDocument) const
{
    if (HDocument.isEmpty())
        return false;
    const QString styles = QStringLiteral("<style type=\"text/css\">.default{") + m_storyBodyFont.StyleDeclarations() +
                           QStringLiteral("}</style><style type=\"text/css\">.highlight{") +
                           m_storyHighlightFont.StyleDeclarations() + QStringLiteral("}</style>");
    QString doc = HDocument;

    static const QRegularExpression headTag(QStringLiteral("<head(\\s[^>]*)?>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression htmlTag(QStringLiteral("<html(\\s[^>]*)?>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bodyTag(QStringLiteral("<body(\\s[^>]*)?>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression classAttr(QStringLiteral("\\sclass\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)"),
                                              QRegularExpression::CaseInsensitiveOption);

    // The body's class first, so the positions used for the styles stay valid.
    auto body = bodyTag.match(doc);
    // An existing class attribute on the body is replaced outright, whatever it held. Without one,
    // the class goes in at index 5, just past the five characters of "<body".
    if (body.hasMatch()) {
        QString tag = body.captured(0);
        auto cls = classAttr.match(tag);
        if (cls.hasMatch())
            tag.replace(cls.capturedStart(0), cls.capturedLength(0), QStringLiteral(" class=\"default\""));
        else
            tag.insert(5, QStringLiteral(" class=\"default\""));
        doc.replace(body.capturedStart(0), body.capturedLength(0), tag);
    } else {
        // A fragment: give it a body of its own.
        auto html = htmlTag.match(doc);
        // An html tag without a body: the new body runs from after the head, or after the html
        // tag, up to the last "</html>". When there is no closing tag, lastIndexOf gives -1, which
        // is below start, so the body runs to the end.
        if (html.hasMatch()) {
            const qsizetype start = html.capturedEnd(0);
            qsizetype end = doc.lastIndexOf(QStringLiteral("</html>"), -1, Qt::CaseInsensitive);
            if (end < start)
                end = doc.size();
            auto head = headTag.match(doc, start);
            qsizetype contentStart = start;
            if (head.hasMatch()) {
                const qsizetype headEnd =
                    doc.indexOf(QStringLiteral("</head>"), head.capturedEnd(0), Qt::CaseInsensitive);
                if (headEnd >= 0)
                    contentStart = headEnd + 7;
            }
            // The closing tag goes in first, because end is never before contentStart; inserting
            // at contentStart first would shift the end position.
            doc.insert(end, QStringLiteral("</body>"));
            doc.insert(contentStart, QStringLiteral("<body class=\"default\">"));
        } else {
            doc = QStringLiteral("<body class=\"default\">") + doc + QStringLiteral("</body>");
        }
    }

    // The head is searched again because the body changes above moved the text. Without a head, a
    // new one goes after the html tag or at the very start, so "Hi" becomes the new head followed
    // by "<body class="default">Hi</body>".
    auto head = headTag.match(doc);
    if (head.hasMatch()) {
        doc.insert(head.capturedEnd(0), styles);
    } else {
        auto html = htmlTag.match(doc);
        const qsizetype at = html.hasMatch() ? html.capturedEnd(0) : 0;
        doc.insert(at, QStringLiteral("<head>") + styles + QStringLiteral("</head>"));
    }
    HDocument = doc;
    return true;
}

// Without a database, or with an empty location, both paths are cleared. Otherwise they are the
// HTMLDocs and HTMLPreparation folders under the location, created if missing; the result of
// mkpath is not checked.
void cZezeDBSettings::prepareFolders()
{
    const cZezeDB* db = m_zezeDB;
    const QString location = db ? db->Context().Location() : QString();
    if (location.isEmpty()) {
        m_tsw.TemplatePath.clear();
        m_tsw.PreparationPath.clear();
        return;
    }
    QDir dir(location);
    m_tsw.TemplatePath = dir.filePath(QStringLiteral("HTMLDocs"));
    m_tsw.PreparationPath = dir.filePath(QStringLiteral("HTMLPreparation"));
    QDir().mkpath(m_tsw.TemplatePath);
    QDir().mkpath(m_tsw.PreparationPath);
}

} // namespace zeze
