/*
 * Generates web pages, image and audio files and an RSS feed for stories and bulletins from
 * templates, stages them in a preparation folder through a file publisher, and then uploads them.
 * The generation entry points each build a Run, which fixes the moment and caches templates and
 * carts, and call applySettings so the publisher works from the current settings. Pages are built
 * by expanding a template against an ordered list of tag sources: story, bulletin, repeat block
 * and dates. Anything that fails to generate is recorded by noteMissing, PublishFiles refuses to
 * upload while that list is non-empty, and Clear empties the list together with the publisher's
 * prepared set. Signals from the publisher, the audio copier and the upload callback are forwarded
 * as PublishStatus and PublishProgress, and raiseStatus drops repeated status pairs.
 */
#include "publish/cZezeTSW.h"

#include "audio/cCopyAudioFileNCT.h"
#include "components/directory/clsCategories.h"
#include "components/playout/clsHDItems.h"
#include "components/playout/clsPlayoutSysAudio.h"
#include "core/Clock.h"
#include "core/DateText.h"
#include "core/Log.h"
#include "core/Text.h"
#include "core/UiServices.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "model/cAudioFormat.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"
#include "publish/PublishText.h"
#include "publish/TswStoryTags.h"
#include "publish/TswTemplate.h"
#include "publish/cFilePublisher.h"
#include "publish/cRSSWriter.h"
#include "publish/cWinINET.h"
#include "publish/iZezeTSWCallback.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <exception>
#include <type_traits>

namespace zeze {

namespace {

// Templates are read in pieces of this many bytes. Each piece goes through one stateful UTF-8
// decoder, so a multi-byte character split across two pieces still decodes correctly.
constexpr qint64 kTemplatePiece = 8192;

// Case-insensitive suffix test: "feed.xml" and "FEED.XML" match, "feed.xml.bak" does not. Callers
// use the result to force tag stripping and to choose the XML form of expansion and ASCII
// conversion.
bool isXmlDestination(const QString& destination)
{
    return destination.endsWith(QLatin1StringView("XML"), Qt::CaseInsensitive);
}

// A name from the settings or the host that must stay inside its folder.
bool isContainedName(const QString& name)
{
    // Backslashes become forward slashes first, so Windows-style names go through the same checks.
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Rejects absolute paths, names with a leading slash, and drive forms whose second character
    // is a colon, such as "c:x".
    if (QDir::isAbsolutePath(n) || n.startsWith(QLatin1Char('/')) || (n.size() > 1 && n.at(1) == u':'))
        return false;
    const QStringList parts = n.split(QLatin1Char('/'));
    // Any ".." component is rejected, so "a/../b" fails while "a..b/c" passes, because the split
    // happens on slashes only.
    return !parts.contains(QStringLiteral(".."));
}

// A destination as a link below the site's root: forward slashes, no leading ones.
QString relativeLink(const QString& destination)
{
    QString link = destination;
    link.replace(QLatin1Char('\\'), QLatin1Char('/'));
    qsizetype i = 0;
    // All leading slashes are skipped: "\\zeze\\s1.htm" becomes "zeze/s1.htm".
    while (i < link.size() && link.at(i) == u'/')
        ++i;
    return link.mid(i);
}

// "zeze/story12.htm" -> "zeze/"
QString folderOf(const QString& preparedName)
{
    const qsizetype slash = preparedName.lastIndexOf(QLatin1Char('/'));
    // A name without a slash gives an empty folder, so "story12.htm" puts its media beside the
    // page at the top of the preparation folder.
    return slash < 0 ? QString() : preparedName.left(slash + 1);
}

QString baseNameOf(const QString& name)
{
    // Drops the folder and the last suffix only: "zeze/story12.htm" gives "story12", and "a.b.htm"
    // gives "a.b".
    return QFileInfo(name).completeBaseName();
}

std::shared_ptr<cZezeStory> storyAt(const cZezeBulletin& bulletin, qint32 position)
{
    const std::shared_ptr<iZezeItem> item = bulletin.ZezeItem(position);
    // A missing item, or any item that is not a story, gives null. Callers skip it but keep
    // counting positions, so a story's position stays its place in the bulletin.
    if (!item || item->ItemType() != nitStory)
        return nullptr;
    return std::dynamic_pointer_cast<cZezeStory>(item);
}

// The bulletin tags of a bulletin page.
class BulletinTags : public TswTagSource {
public:
    explicit BulletinTags(const cZezeBulletin& bulletin) : m_bulletin(bulletin) {}
    // Answers only names that begin with TSW_BULLETIN_ and have a known suffix. Returning false
    // lets the next source in the list try the name.
    bool TagValue(const QString& name, TswValue& result) const override
    {
        static const QLatin1StringView kStart("TSW_BULLETIN_");
        if (!name.startsWith(kStart))
            return false;
        const QStringView f = QStringView(name).mid(kStart.size());
        const cZezeBulletin& b = m_bulletin;
        QString value;
        if (f == u"REFERENCE")
            value = QString::number(b.Reference());
        else if (f == u"TITLE")
            value = b.Title();
        else if (f == u"LASTMODIFIED")
            value = b.LastModifiedString();
        else if (f == u"NUMBERITEMS")
            value = QString::number(b.NumberItems());
        else if (f == u"USEDCOUNT")
            value = QString::number(b.UsedCount());
        else if (f == u"USEDHISTORY") {
            // Every history line ends in "<br>", the last one too.
            value = b.UsedHistory();
            // A non-empty history that does not already end in a newline gets CRLF added. An empty
            // history stays empty.
            if (!value.isEmpty() && !value.endsWith(QLatin1Char('\n')))
                value += QStringLiteral("\r\n");
        } else if (f == u"LENGTH")
            value = FormatDuration(b.Length());
        else
            return false;
        result = TswValue::Plain(value);
        return true;
    }

private:
    // Held by reference, so this tag source must not outlive the bulletin it was built from. Each
    // use in this file is a local within one page expansion.
    const cZezeBulletin& m_bulletin;
};

// Closes the progress window however the generation ends.
class ProgressWindow {
public:
    // Shows the window and sets its task to the caption. The destructor hides it, so an early
    // return or an exception inside the generation still closes it.
    explicit ProgressWindow(const QString& caption)
    {
        Ui().ProgressShow(caption);
        Ui().ProgressTask(caption);
    }
    ~ProgressWindow() { Ui().ProgressHide(); }
    // Copying is deleted so that exactly one object hides the window that it showed.
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;
};

} // namespace

// What one generation shares between its pages: the moment, each template read
// once, and each story's carts asked of the playout system once (a repeat block
// lists every story on every page).
struct cZezeTSW::Run {
    // Taken once when the run is built, so every destination name, date tag and feed link within
    // one generation uses the same moment.
    QDateTime now = Clock::Now();
    // The same instant in GMT, used by the date tags.
    QDateTime gmtNow = ToGmt(now);
    // Keyed by the template name as given. An empty text is cached too, so a template that failed
    // to read is not tried again within the run.
    QHash<QString, QString> templates;
    // Keyed by story address, which is valid only while the stories live. The run is a local of
    // one generation call, and the stories outlive it.
    QHash<const cZezeStory*, std::vector<TswCart>> carts;
};

// ---- Creation ----------------------------------------------------------------------

cZezeTSW::cZezeTSW(QObject* parent)
    : QObject(parent), m_ownSettings(std::make_unique<TSWSettings>()), m_settings(m_ownSettings.get())
{
    // Without a database the writer owns a private settings object, and m_settings points into it.
    init();
}

// With a database, the database's TSW settings are used when it has a settings object, so property
// writes go straight into them. Otherwise a private set is created, as in the other constructor.
cZezeTSW::cZezeTSW(cZezeDB& db, QObject* parent) : QObject(parent), m_db(&db)
{
    if (db.Settings()) {
        m_settings = &db.Settings()->TSW();
    } else {
        m_ownSettings = std::make_unique<TSWSettings>();
        m_settings = m_ownSettings.get();
    }
    init();
}

cZezeTSW::~cZezeTSW() = default;

void cZezeTSW::RegisterWithDatabase()
{
    // Lets the database create a writer bound to itself. The writer keeps a pointer to that
    // database.
    cZezeDB::RegisterTSWFactory([](cZezeDB& db) { return std::make_shared<cZezeTSW>(db); });
}

// The helpers are created before the connections and before applySettings, because both
// dereference m_publisher and m_audio.
void cZezeTSW::init()
{
    m_rss = std::make_unique<cRSSWriter>();
    m_publisher = std::make_unique<cFilePublisher>();
    m_audio = std::make_unique<cCopyAudioFileNCT>();
    m_callback = std::make_unique<iZezeTSWCallback>();

    connect(m_publisher.get(), &cFilePublisher::PublishBegin, this, [this] { emit PublishBegin(); });
    connect(m_publisher.get(), &cFilePublisher::PublishStatus, this,
            [this](const QString& current, const QString& overall) { raiseStatus(current, overall); });
    connect(m_publisher.get(), &cFilePublisher::PublishProgress, this,
            [this](double current, double overall, bool& cancel) { emit PublishProgress(current, overall, cancel); });
    connect(m_publisher.get(), &cFilePublisher::PublishFinish, this, [this](bool ok) { emit PublishFinish(ok); });

    connect(m_callback.get(), &iZezeTSWCallback::UploadProgress, this,
            [this](double percentage, const QString& fileName, bool& cancel) {
                raiseStatus(QStringLiteral("Uploading ") + fileName, m_lastOverallStatus);
                emit PublishProgress(percentage, 0, cancel);
            });

    // Each audio event appends m_audioStatusFile, which publishAudio sets to the published name
    // just before every copy.
    connect(m_audio.get(), &cCopyAudioFileNCT::ScanAudioStart, this, [this](const QString&) {
        raiseStatus(QStringLiteral("Scanning audio...") + m_audioStatusFile, m_lastOverallStatus);
    });
    connect(m_audio.get(), &cCopyAudioFileNCT::ScanAudioEnd, this, [this] {
        raiseStatus(QStringLiteral("Finished scanning audio. ") + m_audioStatusFile, m_lastOverallStatus);
    });
    connect(m_audio.get(), &cCopyAudioFileNCT::AddAudioStart, this, [this](const QString&) {
        raiseStatus(QStringLiteral("Adding audio...") + m_audioStatusFile, m_lastOverallStatus);
    });
    connect(m_audio.get(), &cCopyAudioFileNCT::AddAudioEnd, this, [this] {
        raiseStatus(QStringLiteral("Finished adding audio. ") + m_audioStatusFile, m_lastOverallStatus);
    });
    applySettings();
}

void cZezeTSW::raiseStatus(const QString& current, const QString& overall)
{
    // Repeats of the last pair are dropped. m_statusRaised makes the first call emit even when
    // both strings equal the initial empty values.
    if (m_statusRaised && current == m_lastCurrentStatus && overall == m_lastOverallStatus)
        return;
    m_statusRaised = true;
    m_lastCurrentStatus = current;
    m_lastOverallStatus = overall;
    emit PublishStatus(current, overall);
}

// The file publisher works from the settings as they are now.
void cZezeTSW::applySettings()
{
    const TSWSettings& s = *m_settings;
    // An empty preparation path leaves the publisher's own path in place, and an unchanged path is
    // not set again.
    if (!s.PreparationPath.isEmpty() && s.PreparationPath != m_publisher->PreparationPath())
        m_publisher->setPreparationPath(s.PreparationPath);
    m_publisher->setDestinationType(s.DestinationType);
    m_publisher->setDestinationLocation(s.DestinationLocation);
    // The stored qint16 is reinterpreted as unsigned: 8080 stays 8080, and a stored -536 gives
    // 65000.
    m_publisher->setPortnumber(static_cast<quint16>(s.Portnumber));
    m_publisher->setUsername(s.Username);
    m_publisher->setPassword(s.Password);
    m_publisher->Internet().setCACertificateFile(s.CACertificateFile);
    m_publisher->Internet().setKnownHostsFile(s.SSHKnownHostsFile);
    m_publisher->Internet().setPrivateKeyFile(s.SSHPrivateKeyFile);
    // Both helpers follow SilentMode(), which also honours the database's silent flag.
    m_publisher->setSilentMode(SilentMode());
    m_audio->setSilentMode(SilentMode());
}

// The settings fill the writer's channel when they change (a reload, the settings
// dialog); a change the host makes on the writer goes back into the settings, so
// writing the settings stores it.
void cZezeTSW::syncFeedChannel()
{
    TSWSettings& s = *m_settings;
    const QStringList stored = {s.RSSTitle,    s.RSSDescription,  s.RSSSiteURL,      s.RSSCopyright,
                                s.RSSImageURL, s.RSSAuthorsNames, s.RSSAuthorsEmails};
    // When the settings differ from what was last pushed, the settings overwrite the writer's
    // channel. The writer is not read back in this call.
    if (stored != m_feedChannelApplied) {
        m_rss->setTitle(s.RSSTitle);
        m_rss->setDescription(s.RSSDescription);
        m_rss->setSiteURL(s.RSSSiteURL);
        m_rss->setCopyright(s.RSSCopyright);
        m_rss->setImageURL(s.RSSImageURL);
        m_rss->setAuthorsNames(s.RSSAuthorsNames);
        m_rss->setAuthorsEmails(s.RSSAuthorsEmails);
        m_feedChannelApplied = stored;
        return;
    }
    const QStringList writer = {m_rss->Title(),    m_rss->Description(),  m_rss->SiteURL(),      m_rss->Copyright(),
                                m_rss->ImageURL(), m_rss->AuthorsNames(), m_rss->AuthorsEmails()};
    // Otherwise, any value the host changed on the writer is copied into the settings.
    // m_feedChannelApplied is updated so that the next call sees no settings change.
    if (writer != stored) {
        s.RSSTitle = writer[0];
        s.RSSDescription = writer[1];
        s.RSSSiteURL = writer[2];
        s.RSSCopyright = writer[3];
        s.RSSImageURL = writer[4];
        s.RSSAuthorsNames = writer[5];
        s.RSSAuthorsEmails = writer[6];
        m_feedChannelApplied = writer;
    }
}

// ---- Properties --------------------------------------------------------------------

#define ZEZE_TSW_PROPERTY(Type, Name)                                                                                  \
    Type cZezeTSW::Name() const                                                                                        \
    {                                                                                                                  \
        return m_settings->Name;                                                                                       \
    }                                                                                                                  \
    void cZezeTSW::set##Name(std::conditional_t<std::is_same_v<Type, QString>, const QString&, Type> value)            \
    {                                                                                                                  \
        m_settings->Name = value;                                                                                      \
    }

// Each property reads or writes the settings field of the same name directly: QString by const
// reference, other types by value. A change reaches the publisher only at the next applySettings.
ZEZE_TSW_PROPERTY(QString, PublishedBaseLocation)
ZEZE_TSW_PROPERTY(QString, IndividualStoryTemplate)
ZEZE_TSW_PROPERTY(QString, IndividualStoryDestination)
ZEZE_TSW_PROPERTY(QString, BulletinStoryTemplate)
ZEZE_TSW_PROPERTY(QString, BulletinStoryDestination)
ZEZE_TSW_PROPERTY(QString, BulletinListTemplate)
ZEZE_TSW_PROPERTY(QString, BulletinListDestination)
ZEZE_TSW_PROPERTY(QString, RSSDestinationFilename)
ZEZE_TSW_PROPERTY(bool, WarnIfMissingWebTitle)
ZEZE_TSW_PROPERTY(bool, WarnIfMissingWebSubTitle)
ZEZE_TSW_PROPERTY(bool, WarnIfMissingWebBody)
ZEZE_TSW_PROPERTY(bool, WarnIfMissingShortWebBody)
ZEZE_TSW_PROPERTY(QString, PublishNotifyEmailAddress)
ZEZE_TSW_PROPERTY(bool, PublishAudio)
ZEZE_TSW_PROPERTY(bool, PublishImages)
ZEZE_TSW_PROPERTY(bool, AllowScriptsInBodies)
ZEZE_TSW_PROPERTY(QString, Username)
ZEZE_TSW_PROPERTY(QString, Password)

#undef ZEZE_TSW_PROPERTY

// The settings keep the port in 16 bits as stored; read back unsigned.
quint16 cZezeTSW::Portnumber() const
{
    // Values above 32767 are stored as negative numbers and come back unchanged here, for example
    // 65000 is stored as -536.
    return static_cast<quint16>(m_settings->Portnumber);
}
void cZezeTSW::setPortnumber(quint16 value)
{
    m_settings->Portnumber = static_cast<qint16>(value);
}

cRSSWriter* cZezeTSW::RSSFeed()
{
    // The channel is synced before the writer is handed out, so the host sees the current
    // settings. Changes the host then makes on the writer are copied into the settings at the next
    // sync.
    syncFeedChannel();
    return m_rss.get();
}

enQDTSWUploadType cZezeTSW::DestinationType() const
{
    return m_settings->DestinationType;
}
QString cZezeTSW::DestinationLocation() const
{
    return m_settings->DestinationLocation;
}
QString cZezeTSW::TemplatePath() const
{
    return m_settings->TemplatePath;
}

QString cZezeTSW::PreparationPath() const
{
    // Falls back to the publisher's own path when the setting is empty, which matches
    // applySettings leaving that path alone.
    return m_settings->PreparationPath.isEmpty() ? m_publisher->PreparationPath() : m_settings->PreparationPath;
}

bool cZezeTSW::SilentMode() const
{
    // True when either this writer's flag or the database's flag is set.
    return m_silentMode || (m_db && m_db->SilentMode());
}

std::shared_ptr<clsPlayoutSysAudio> cZezeTSW::PlayoutSysAudio() const
{
    // A playout object set on this writer takes precedence over the database's. The result is null
    // when there is neither.
    if (m_playout)
        return m_playout;
    return m_db ? m_db->PlayoutSysAudio() : nullptr;
}

// ---- Templates ---------------------------------------------------------------------

QString cZezeTSW::ReadTemplateFile(const QString& SourceFilename)
{
    LogTrace trace(QStringLiteral("cZezeTSW:ReadTemplateFile"));
    // An empty result means there is no page. Callers test for empty and stop.
    if (SourceFilename.isEmpty()) {
        trace.Exit(QStringLiteral("No Template File"));
        return {};
    }
    // This name check runs before any file is touched, rejecting absolute names and ".."
    // components.
    if (!isContainedName(SourceFilename)) {
        ReportProblem(QStringLiteral("reading the template '") + SourceFilename + QLatin1Char('\''),
                      QStringLiteral("The template must be a file in the template folder"), SilentMode());
        trace.Exit(QStringLiteral("Template outside the template folder"));
        return {};
    }
    if (TemplatePath().isEmpty()) {
        trace.Exit(QStringLiteral("No Template Path"));
        return {};
    }
    QString relative = SourceFilename;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The relative name is joined under the template folder with forward slashes.
    QFile file(QDir(TemplatePath()).filePath(relative));
    // A link (to the template or a folder on its way) must not lead out of the
    // template folder: whatever it reads goes onto the public site.
    const QString root = QFileInfo(TemplatePath()).canonicalFilePath();
    const QString real = QFileInfo(file.fileName()).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so a missing template passes here
    // and fails at open. An existing file must resolve strictly below the canonical root plus "/".
    // If the template folder itself does not resolve, every existing file is refused.
    if (!real.isEmpty() && (root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))) {
        ReportProblem(QStringLiteral("reading the template '") + SourceFilename + QLatin1Char('\''),
                      QStringLiteral("The template must be a file in the template folder"), SilentMode());
        trace.Exit(QStringLiteral("Template outside the template folder"));
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        trace.Exit(QStringLiteral("Template File missing - ") + file.fileName());
        return {};
    }
    // Templates are UTF-8 or, from older editors, Latin-1.
    QByteArray bytes;
    QString text;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Raw bytes and decoded text are built together, so the Latin-1 fallback can reinterpret the
    // whole file.
    while (!file.atEnd()) {
        const QByteArray piece = file.read(kTemplatePiece);
        if (piece.isEmpty())
            break;
        bytes += piece;
        text += utf8.decode(piece);
    }
    // A single invalid UTF-8 sequence anywhere discards the UTF-8 text, and the whole file is read
    // as Latin-1 instead.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    // A leading byte-order mark is removed, so a file holding only a BOM counts as empty below.
    if (!text.isEmpty() && text.at(0) == QChar(0xFEFF))
        text.remove(0, 1);
    if (text.isEmpty()) {
        trace.Exit(QStringLiteral("Template File empty"));
        return {};
    }
    // The run's cache stores this processed text, not the raw file.
    return TswUndoEscapes(TswInsertGeneratorHeader(text, Clock::Now()));
}

QString cZezeTSW::templateText(const QString& name, Run* run)
{
    // Without a run, every call reads the file again.
    if (!run)
        return ReadTemplateFile(name);
    const auto it = run->templates.constFind(name);
    if (it != run->templates.constEnd())
        return *it;
    const QString text = ReadTemplateFile(name);
    // Stored even when empty, so a failed read is not retried within the run.
    run->templates.insert(name, text);
    return text;
}

// ---- Story values --------------------------------------------------------------------

QString cZezeTSW::categoryName(qint16 category) const
{
    // Gives an empty name when there is no database, no category list, or no entry with that
    // number.
    if (!m_db || !m_db->StoryCategories())
        return {};
    const auto node = m_db->StoryCategories()->Item(category);
    return node ? node->Description() : QString();
}

QString cZezeTSW::priorityName(qint16 priority) const
{
    if (!m_db || !m_db->StoryPriorities())
        return {};
    const auto node = m_db->StoryPriorities()->Item(priority);
    return node ? node->Description() : QString();
}

// The story's carts with what the playout system knows of them now. The story
// itself is left untouched (refreshing its list would mark it edited).
const std::vector<TswCart>& cZezeTSW::cartsOf(const cZezeStory& story, Run& run) const
{
    // The first call for a story builds its list. Later calls in the same run return the cached
    // one, since every repeat block lists every story again.
    const auto known = run.carts.constFind(&story);
    if (known != run.carts.constEnd())
        return *known;
    // operator[] inserts an empty vector first, so a story with no HD items is cached as an empty
    // list too.
    std::vector<TswCart>& carts = run.carts[&story];
    const clsHDItems* items = story.HDItems();
    if (!items)
        return carts;
    const std::shared_ptr<clsPlayoutSysAudio> playout = PlayoutSysAudio();
    // The HD items are numbered from 1 to Count.
    for (qint32 i = 1; i <= items->Count(); ++i) {
        const std::shared_ptr<clsHDItem> item = items->Item(i);
        TswCart cart;
        cart.Number = item->HDReference();
        cart.Description = item->Title();
        cart.Duration = item->Duration();
        cart.AudioFile = item->AudioFilename();
        qint16 newsCategory = item->NewsCategory();
        if (playout) {
            // A live playout entry replaces the duration, audio file and news category. It
            // replaces the title only when its own title is non-empty.
            if (const std::shared_ptr<clsHDItem> live = playout->GetHDItem(cart.Number)) {
                if (!live->Title().isEmpty())
                    cart.Description = live->Title();
                cart.Duration = live->Duration();
                cart.AudioFile = live->AudioFilename();
                newsCategory = live->NewsCategory();
            }
        }
        // The colours come from the audio category of the news category chosen above, whether
        // stored or live. Without a matching entry they keep TswCart's defaults.
        if (m_db && m_db->AudioCategories()) {
            if (const auto node = m_db->AudioCategories()->Item(newsCategory)) {
                cart.BackColour = node->BackColour();
                cart.ForeColour = node->ForeColour();
            }
        }
        carts.push_back(cart);
    }
    return carts;
}

// ---- Pages ---------------------------------------------------------------------------

TswStoryPage cZezeTSW::pageFor(const cZezeStory& story, bool stripTags, const QString& mediaBase,
                               const QString& audioExtension, Run& run) const
{
    TswStoryPage page;
    page.Story = &story;
    page.StripTags = stripTags;
    page.MediaBase = mediaBase;
    page.AudioExtension = audioExtension;
    page.CategoryName = categoryName(story.Category());
    page.PriorityName = priorityName(story.Priority());
    page.AllowScriptsInBodies = m_settings->AllowScriptsInBodies;
    // The closure captures the story and the run by reference, so the page must be used before
    // either goes away. It returns a copy of the cached vector, fetched through the run's cache.
    page.LoadCarts = [this, &story, &run] { return cartsOf(story, run); };
    return page;
}

QString cZezeTSW::publishedAudioExtension() const
{
    cAudioFormat format;
    // An empty extension results when the format string does not parse.
    return format.Parse(m_publishedAudioFormat) ? format.Extension() : QString();
}

QString cZezeTSW::storyPage(const cZezeStory& story, const QString& templateText, const QString& destination,
                            bool stripTags, Run* run)
{
    // The run is dereferenced, so callers must pass one. The media base is the destination's base
    // name without its folder: "zeze/story12.htm" gives "story12".
    const TswStoryTags storyTags(pageFor(story, stripTags, baseNameOf(destination), publishedAudioExtension(), *run));
    const TswDateTags dates(run->now, run->gmtNow);
    // Story tags are consulted before date tags. An XML destination switches the expansion to its
    // XML form.
    return TswExpand(templateText, TswTagSources{&storyTags, &dates}, isXmlDestination(destination));
}

QString cZezeTSW::ProcessStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& TemplateFile,
                               const QString& DestinationFile, qint32 BulletinPosition, bool StripTags,
                               bool IncludeImages)
{
    const QString prepared =
        processStory(clsStory, TemplateFile, DestinationFile, BulletinPosition, StripTags, IncludeImages);
    // An empty page for a given story and template is recorded as missing, which blocks
    // PublishFiles. A null story or an empty template name is not recorded.
    if (prepared.isEmpty() && clsStory && !TemplateFile.isEmpty())
        noteMissing(QStringLiteral("The page of story ") + QString::number(clsStory->Reference()) +
                    QStringLiteral(" (template '") + TemplateFile + QStringLiteral("', destination '") +
                    DestinationFile + QStringLiteral("')"));
    return prepared;
}

QString cZezeTSW::processStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& TemplateFile,
                               const QString& DestinationFile, qint32 BulletinPosition, bool StripTags,
                               bool IncludeImages)
{
    LogTrace trace(QStringLiteral("cZezeTSW:ProcessStory"));
    if (!clsStory) {
        trace.Exit(QStringLiteral("No Story Object supplied"));
        return {};
    }
    if (TemplateFile.isEmpty()) {
        trace.Exit(QStringLiteral("No Template File"));
        return {};
    }
    try {
        // Each call has its own run, so the template is read again on every call.
        Run run;
        // Applied before anything is written, so the publisher writes to the current preparation
        // path.
        applySettings();
        const QString text = templateText(TemplateFile, &run);
        if (text.isEmpty()) {
            trace.Exit(QStringLiteral("Empty Template"));
            return {};
        }
        // An XML destination always strips tags, whatever the caller asked.
        const bool strip = StripTags || isXmlDestination(DestinationFile);
        // The destination pattern is expanded with the story's reference, the bulletin position
        // and the run's moment.
        const QString destination =
            DestinationFile.isEmpty()
                ? QString()
                : TswExpandDestination(DestinationFile, clsStory->Reference(), BulletinPosition, run.now);
        if (destination.isEmpty()) {
            trace.Exit(QStringLiteral("No Destination File"));
            return {};
        }
        const QString page = storyPage(*clsStory, text, destination, strip, &run);
        if (page.isEmpty()) {
            trace.Exit(QStringLiteral("Empty Page"));
            return {};
        }
        // WritePreparedBytes gives the prepared name, or empty when the page could not be written.
        const QString prepared =
            m_publisher->WritePreparedBytes(destination, ToAsciiPage(page, isXmlDestination(destination)));
        if (prepared.isEmpty()) {
            trace.Exit(QStringLiteral("Page not prepared"));
            return {};
        }
        // Media follow the page and use its prepared name, so the image and audio names share the
        // page's folder and base name.
        publishMedia(*clsStory, prepared, IncludeImages, &run);
        return prepared;
    } catch (const std::exception& e) {
        ReportProblem(QStringLiteral("publishing the Story"), QString::fromLocal8Bit(e.what()), SilentMode());
        return {};
    }
}

QString cZezeTSW::GenerateIndividualStory(const std::shared_ptr<cZezeStory>& clsStory, bool IncludeImages)
{
    LogTrace trace(QStringLiteral("cZezeTSW:GenerateIndividualStory"));
    // Both the template and the destination must be set. Otherwise nothing is generated and
    // nothing is recorded as missing.
    if (IndividualStoryTemplate().isEmpty() || IndividualStoryDestination().isEmpty()) {
        trace.Exit(QStringLiteral("No Individual Story Template or Destination"));
        return {};
    }
    QString result;
    {
        ProgressWindow progress(QStringLiteral("Publishing individual story..."));
        result =
            ProcessStory(clsStory, IndividualStoryTemplate(), IndividualStoryDestination(), 0, false, IncludeImages);
        Ui().ProgressTask(QStringLiteral("Published individual story."));
        Ui().ProgressPercent(100);
    }
    // Stored even when empty, which replaces any earlier name.
    m_lastPublishedIndividualStory = result;
    return result;
}

void cZezeTSW::publishMedia(const cZezeStory& story, const QString& pageName, bool images, Run* run)
{
    const QString folder = folderOf(pageName);
    const QString base = baseNameOf(pageName);
    // Images need the PublishImages setting, the caller's flag and at least one attached image.
    if (PublishImages() && images && story.NumberAttachedImages() > 0) {
        Ui().ProgressTask(QStringLiteral("Publishing Images..."));
        for (qint32 i = 1; i <= story.NumberAttachedImages(); ++i) {
            const QString fileName = story.AttachmentFileName(story.AttachedImageIndex(i));
            // Images are numbered from 1 in attachment order and keep their own suffix. They are
            // placed in the page's folder under a name built from the page's base name.
            const QString published = folder + TswStoryTags::MediaName(base, i, QFileInfo(fileName).suffix());
            if (!m_publisher->AddFileToPrepared(story.AttachedImageFullFileName(i), published))
                noteMissing(QStringLiteral("The image ") + published + QStringLiteral(" of story ") +
                            QString::number(story.Reference()));
        }
        Ui().ProgressTask(QStringLiteral("Published Images."));
    }
    // Audio depends only on the PublishAudio setting, not on the caller's images flag.
    if (PublishAudio())
        publishAudio(story, pageName, run);
}

bool cZezeTSW::publishAudio(const cZezeStory& story, const QString& pageName, Run* run)
{
    LogTrace trace(QStringLiteral("cZezeTSW:PublishAudio"));
    // A story without audio counts as a success.
    if (!story.HDItems() || story.HDItems()->Count() == 0) {
        trace.Exit(QStringLiteral("No Audio"));
        return true;
    }
    cAudioFormat format;
    // A format that does not parse, or that has no extension, is reported once and noted as
    // missing once for the story, and no cart is tried.
    if (!format.Parse(m_publishedAudioFormat) || format.Extension().isEmpty()) {
        ReportProblem(QStringLiteral("converting the audio to the Published Audio Format"),
                      QStringLiteral("The format '") + m_publishedAudioFormat + QStringLiteral("' is not valid"),
                      SilentMode());
        noteMissing(QStringLiteral("The audio of story ") + QString::number(story.Reference()) +
                    QStringLiteral(" (the published audio format is not valid)"));
        return false;
    }
    const QString extension = format.Extension();
    const QString folder = folderOf(pageName);
    const QString base = baseNameOf(pageName);
    const std::vector<TswCart>& carts = cartsOf(story, *run);
    bool allOk = true;
    for (size_t i = 0; i < carts.size(); ++i) {
        const TswCart& cart = carts[i];
        // Carts are numbered from 1 in list order, the same numbering the story tags use for their
        // media links.
        const QString published = folder + TswStoryTags::MediaName(base, static_cast<qint32>(i + 1), extension);
        QString temporary;
        {
            // Reserves a unique temporary name with the published extension. Auto-removal is off,
            // so the file outlives this scope and the copier can write to it by name.
            QTemporaryFile reserve(QDir::temp().filePath(QStringLiteral("zeze-tsw-XXXXXX.") + extension));
            reserve.setAutoRemove(false);
            if (reserve.open())
                temporary = reserve.fileName();
        }
        m_audioStatusFile = published;
        m_audio->setCopyDescription(published);
        bool ok =
            !temporary.isEmpty() && m_audio->CopyAudioFile(cart.AudioFile, temporary, 0, 0, format.FormatString());
        if (ok) {
            ok = m_publisher->AddFileToPrepared(temporary, published);
        } else {
            const QString message = QStringLiteral("There was a problem converting Cart ") + cart.Number +
                                    QStringLiteral(" to the Published Audio Format") + QStringLiteral("\n\n") +
                                    m_audio->GetLastErrorDescription();
            WriteDebugLog(message, 5);
            if (!SilentMode())
                ShowMessage(message, MsgButtons::OK, MsgIcon::Exclamation);
        }
        // The temporary file is removed after its hand-off to the publisher, whether or not the
        // copy succeeded.
        if (!temporary.isEmpty()) {
            trace.Line(QStringLiteral("Removing Temporary audio file"));
            QFile::remove(temporary);
        }
        if (!ok)
            noteMissing(QStringLiteral("The audio ") + published + QStringLiteral(" of Cart ") + cart.Number);
        // A failed cart does not stop the later ones. The result is false if any cart failed.
        allOk = allOk && ok;
    }
    return allOk;
}

QString cZezeTSW::bulletinPage(const cZezeBulletin& bulletin, const cZezeStory* story, qint32 position,
                               const QString& templateName, const QString& destination, Run* run)
{
    const QString text = templateText(templateName, run);
    if (text.isEmpty())
        return {};
    // A template named printbulletin.htm, in any folder and in any case, puts "<h6></h6>" between
    // the repeated story copies.
    const bool printBulletin =
        QFileInfo(templateName).fileName().compare(QLatin1StringView("printbulletin.htm"), Qt::CaseInsensitive) == 0;
    const QString expanded =
        destination.isEmpty() ? QString()
                              : TswExpandDestination(destination, story ? story->Reference() : 0, position, run->now);
    if (expanded.isEmpty())
        return {};
    // Stripping is decided from the unexpanded destination pattern.
    const bool strip = isXmlDestination(destination);
    const QString audioExtension = publishedAudioExtension();

    // "<TSW_REPEAT>": one copy per story of the bulletin, in running order.
    class RepeatBlock : public TswTagSource {
    public:
        RepeatBlock(cZezeTSW& tsw, const cZezeBulletin& bulletin, bool printBulletin, bool strip,
                    const QString& audioExtension, Run& run)
            : m_tsw(tsw), m_bulletin(bulletin), m_print(printBulletin), m_strip(strip),
              m_audioExtension(audioExtension), m_run(run)
        {
        }
        // Answers no single tags, only the TSW_REPEAT block.
        bool TagValue(const QString&, TswValue&) const override { return false; }
        bool IsBlock(const QString& name) const override { return name == QLatin1StringView("TSW_REPEAT"); }
        void ExpandBlock(const QString&, QStringView content, const TswTagSource& outer, TswOutput& out) const override
        {
            // copies counts the stories already emitted, so the separator appears only between
            // copies, and positions holding non-story items add nothing.
            qint32 copies = 0;
            for (qint32 pos = 1; pos <= m_bulletin.NumberItems(); ++pos) {
                const std::shared_ptr<cZezeStory> story = storyAt(m_bulletin, pos);
                if (!story)
                    continue;
                if (m_print && copies > 0)
                    out.AppendTemplate(u"<h6></h6>");
                ++copies;
                // Links use the bulletin story destination pattern with the same reference,
                // position and moment as the pages GenerateBulletin writes, so the links match
                // those files.
                const QString href = relativeLink(
                    TswExpandDestination(m_tsw.BulletinStoryDestination(), story->Reference(), pos, m_run.now));
                // The media base keeps the link's folder here, for example "zeze/" plus "story12",
                // because the list page may sit in a different folder.
                TswStoryPage page =
                    m_tsw.pageFor(*story, m_strip, folderOf(href) + baseNameOf(href), m_audioExtension, m_run);
                // Inside the block, story tags are read with the BULLETINSTORY prefix.
                page.Prefix = QStringLiteral("BULLETINSTORY");
                page.Href = href;
                const TswStoryTags tags(std::move(page));
                // This story's tags come first, then the outer sources, so bulletin and date tags
                // still work inside the block.
                TswExpandInto(content, TswTagSources{&tags, &outer}, out);
            }
        }

    private:
        cZezeTSW& m_tsw;
        const cZezeBulletin& m_bulletin;
        bool m_print;
        bool m_strip;
        QString m_audioExtension;
        Run& m_run;
    };

    // The repeat block leads the source list. storyTags is null for a list page, which has no
    // story of its own.
    const RepeatBlock repeat(*this, bulletin, printBulletin, strip, audioExtension, *run);
    std::unique_ptr<TswStoryTags> storyTags;
    if (story)
        storyTags = std::make_unique<TswStoryTags>(pageFor(*story, strip, baseNameOf(expanded), audioExtension, *run));
    const BulletinTags bulletinTags(bulletin);
    const TswDateTags dates(run->now, run->gmtNow);
    const QString page = TswExpand(text, TswTagSources{&repeat, storyTags.get(), &bulletinTags, &dates}, strip);
    if (page.isEmpty())
        return {};
    return m_publisher->WritePreparedBytes(expanded, ToAsciiPage(page, strip));
}

QString cZezeTSW::GenerateBulletinPage(const std::shared_ptr<cZezeBulletin>& clsBulletin,
                                       const std::shared_ptr<cZezeStory>& clsStory, qint32 BulletinPosition,
                                       const QString& Template, const QString& DestinationFile)
{
    LogTrace trace(QStringLiteral("cZezeTSW:GenerateBulletinPage"));
    if (!clsBulletin) {
        trace.Exit(QStringLiteral("No Bulletin Object supplied"));
        return {};
    }
    try {
        Run run;
        applySettings();
        // clsStory may be null, which gives a page without story tags. A failure here is not
        // recorded as missing.
        return bulletinPage(*clsBulletin, clsStory.get(), BulletinPosition, Template, DestinationFile, &run);
    } catch (const std::exception& e) {
        ReportProblem(QStringLiteral("generating the Bulletin page"), QString::fromLocal8Bit(e.what()), SilentMode());
        return {};
    }
}

void cZezeTSW::generateFeed(const cZezeBulletin& bulletin, const QDateTime& now)
{
    LogTrace trace(QStringLiteral("cZezeTSW:GenerateRSS"));
    // Synced first so that the channel reflects the current settings.
    syncFeedChannel();
    // Cleared so the feed holds only this bulletin's items.
    m_rss->ClearRSS();
    if (!m_rss->CreateHeader()) {
        // A feed without its title, description or site address would be invalid.
        QStringList empty;
        // Names each required field that is empty, for example "TSW.RSSTitle is empty" for one, or
        // "... are empty" for two or three. When none is empty, the author fields are named
        // instead.
        if (m_rss->Title().isEmpty())
            empty << QStringLiteral("TSW.RSSTitle");
        if (m_rss->Description().isEmpty())
            empty << QStringLiteral("TSW.RSSDescription");
        if (m_rss->SiteURL().isEmpty())
            empty << QStringLiteral("TSW.RSSSiteURL");
        noteMissing(QStringLiteral("The feed '") + RSSDestinationFilename() + QStringLiteral("': ") +
                    (empty.isEmpty()
                         ? QStringLiteral("its channel (TSW.RSSAuthorsNames, TSW.RSSAuthorsEmails) "
                                          "could not be written")
                         : empty.join(QStringLiteral(", ")) +
                               (empty.size() == 1 ? QStringLiteral(" is empty") : QStringLiteral(" are empty"))));
        trace.Exit(QStringLiteral("RSS Title, Description or Site URL missing"));
        return;
    }
    for (qint32 pos = 1; pos <= bulletin.NumberItems(); ++pos) {
        const std::shared_ptr<cZezeStory> story = storyAt(bulletin, pos);
        if (!story)
            continue;
        // The link is PublishedBaseLocation followed directly by the destination with its leading
        // slashes removed. No separator is added between them.
        const QString link = PublishedBaseLocation() + relativeLink(TswExpandDestination(BulletinStoryDestination(),
                                                                                         story->Reference(), pos, now));
        // The plain texts go as HTML text, which the writer reads back exactly: a "&lt;"
        // that was text stays text.
        if (!m_rss->AddItem(EscapeMarkupText(HtmlToPlainText(story->WebTitle()), false),
                            EscapeMarkupText(HtmlToPlainText(story->WebBodyShort()), false), link,
                            ToGmt(story->LastModified()), QString(), QString(), m_rss->AuthorsNames(),
                            m_rss->AuthorsEmails()))
            trace.Line(QStringLiteral("Story ") + QString::number(story->Reference()) +
                       QStringLiteral(" not in the feed (no web title or short web body)"));
    }
    m_rss->AppendFooter();
    // The feed's file name is expanded with reference 0 and position 0, and CRLF is added after
    // the XML. A failed write is recorded as missing.
    if (m_publisher
            ->WritePreparedFile(TswExpandDestination(RSSDestinationFilename(), 0, 0, now),
                                m_rss->RSSXML() + QStringLiteral("\r\n"))
            .isEmpty())
        noteMissing(QStringLiteral("The feed '") + RSSDestinationFilename() + QLatin1Char('\''));
}

QString cZezeTSW::GenerateBulletin(const std::shared_ptr<cZezeBulletin>& clsBulletin)
{
    LogTrace trace(QStringLiteral("cZezeTSW:GenerateBulletin"));
    if (!clsBulletin) {
        trace.Exit(QStringLiteral("No Bulletin Object supplied"));
        return {};
    }
    const cZezeBulletin& bulletin = *clsBulletin;
    QString index;
    try {
        // The window and the run are created inside the try, so an exception still closes the
        // window. The one run lets all pages share templates, and each story's carts are built
        // once.
        ProgressWindow progress(QStringLiteral("Generating Bulletin..."));
        Run run;
        applySettings();
        const qint32 items = bulletin.NumberItems();
        // Story pages are generated only when both the template and the destination are set.
        if (!BulletinStoryTemplate().isEmpty() && !BulletinStoryDestination().isEmpty()) {
            for (qint32 pos = 1; pos <= items; ++pos) {
                const std::shared_ptr<cZezeStory> story = storyAt(bulletin, pos);
                if (!story)
                    continue;
                const QString page =
                    bulletinPage(bulletin, story.get(), pos, BulletinStoryTemplate(), BulletinStoryDestination(), &run);
                // The page links to its story's pictures and audio: prepare them with it.
                if (!page.isEmpty())
                    publishMedia(*story, page, true, &run);
                else
                    noteMissing(QStringLiteral("The page of story ") + QString::number(story->Reference()) +
                                QStringLiteral(" at position ") + QString::number(pos) + QStringLiteral(" ('") +
                                BulletinStoryDestination() + QStringLiteral("')"));
                // Story pages fill the first 90 percent: with 3 positions the bar reads 30, 60 and
                // then 90.
                Ui().ProgressPercent(items > 0 ? pos * 90 / items : 90);
            }
        }
        if (!BulletinListTemplate().isEmpty() && !BulletinListDestination().isEmpty()) {
            // The list page has no story and position 0. Its prepared name becomes the result.
            index = bulletinPage(bulletin, nullptr, 0, BulletinListTemplate(), BulletinListDestination(), &run);
            if (index.isEmpty())
                noteMissing(QStringLiteral("The bulletin page ('") + BulletinListDestination() + QStringLiteral("')"));
        }
        // The feed is generated only when a file name is set. It uses run.now so that its links
        // match the pages just written.
        if (!RSSDestinationFilename().isEmpty())
            generateFeed(bulletin, run.now);
        Ui().ProgressPercent(100);
    } catch (const std::exception& e) {
        ReportProblem(QStringLiteral("generating the Bulletin"), QString::fromLocal8Bit(e.what()), SilentMode());
        // Any exception empties the result, even when the list page had already been written.
        index.clear();
    }
    // The result is the full path in the preparation folder, for example the preparation path
    // joined with "zeze/index.htm". It is empty when no list page was made.
    m_lastPublishedBulletin = index.isEmpty() ? QString() : QDir(PreparationPath()).filePath(index);
    return m_lastPublishedBulletin;
}

// ---- Publishing ----------------------------------------------------------------------

bool cZezeTSW::PublishFiles()
{
    LogTrace trace(QStringLiteral("cZezeTSW:PublishFiles"));
    const TSWSettings& s = *m_settings;
    // For an sotftp destination with an empty password whose stored form cannot be read, the
    // problem is reported and nothing is uploaded. This happens before the settings are even
    // applied.
    if (s.DestinationType == sotftp && s.Password.isEmpty() && s.PasswordStored.CannotBeRead()) {
        // A login with an empty password would only be refused, or worse, accepted
        // for another account; say what is wrong with the stored one instead.
        const QString report = StoredPasswordReport(QStringLiteral("TSW.Password"), s.PasswordStored);
        WriteDebugLog(report, 5);
        if (!SilentMode())
            ShowMessage(report, MsgButtons::OK, MsgIcon::Exclamation);
        trace.Exit(QStringLiteral("The stored password cannot be read"));
        return false;
    }
    applySettings();
    // Any recorded missing item stops the whole upload. The report lists the items one per line.
    if (!m_missing.isEmpty()) {
        // The rest would go live linking to what is not there.
        m_lastProblem = ReportProblem(QStringLiteral("publishing, because some files were not generated"),
                                      m_missing.join(QLatin1Char('\n')), SilentMode());
        trace.Exit(QStringLiteral("Files missing"));
        return false;
    }
    const bool ok = m_publisher->PublishFiles();
    // The publisher's last problem is kept for the host whether the upload succeeded or not.
    m_lastProblem = m_publisher->LastProblem();
    return ok;
}

void cZezeTSW::Clear()
{
    LogTrace trace(QStringLiteral("cZezeTSW:Clear"));
    // The prepared set and the missing list are cleared together, so the next generation starts
    // fresh.
    m_publisher->Clear();
    m_missing.clear();
}

void cZezeTSW::noteMissing(const QString& what)
{
    // Logged on every call, but listed only once, so a repeated failure does not grow the report.
    WriteDebugLog(QStringLiteral("Not generated: ") + what, 5);
    if (!m_missing.contains(what))
        m_missing.append(what);
}

} // namespace zeze
