// demo: a sample newsroom on the embedded database, published into DIR/site.
#include "Commands.h"
#include "Tool.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/playout/cFolderCartStore.h"
#include "components/playout/clsHDItems.h"
#include "db/ado/ConnectionText.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "model/cSendTo.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"
#include "publish/cZezeTSW.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cmath>

namespace zezetool {

// Declared here so runDemo can reuse the publish and export steps; each returns 0 when it worked,
// and any other value is treated as an exit code and passed straight back.
int PublishItem(Tool& t, bool bulletin, qint32 ref, QJsonObject* result);
int ExportAudio(Tool& t, qint32 ref, const QString& description, QString* written);

using namespace zeze;

namespace {

// A test tone: 16-bit PCM mono, with short fades so it does not click.
bool writeTone(const QString& file, double seconds, double frequency)
{
    // The header below describes 44.1 kHz, one channel and 16 bits, so each frame is two bytes and
    // one second of tone takes 88200 bytes.
    const quint32 rate = 44100;
    // Truncated to whole frames: the 8-second cart gives 352800 frames and the 6-second one
    // 264600.
    const quint32 frames = quint32(seconds * rate);
    // QSaveFile writes to a temporary file and only replaces the target when commit() succeeds, so
    // a failed write leaves no half-written WAV behind.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QDataStream s(&f);
    // RIFF/WAV fields are little-endian, while QDataStream defaults to big-endian; without this
    // every length and sample would be byte-swapped.
    s.setByteOrder(QDataStream::LittleEndian);
    // Two bytes per mono 16-bit frame: the 8-second cart has 705600 bytes of samples.
    const quint32 dataBytes = frames * 2;
    s.writeRawData("RIFF", 4);
    // The RIFF size counts everything after this field: the 4-byte "WAVE" tag, the 24-byte fmt
    // chunk and the 8-byte data header (36 bytes), plus the samples. For the 8-second cart that is
    // 705636.
    s << quint32(36 + dataBytes);
    s.writeRawData("WAVEfmt ", 8);
    // fmt chunk: chunk size 16, PCM format 1, one channel, the sample rate, a byte rate of rate*2,
    // block align 2 and 16 bits per sample. These must agree with the two bytes written per frame
    // below.
    s << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    s.writeRawData("data", 4);
    s << dataBytes;
    // Fade length in frames: 0.02 s at 44100 Hz is 882 frames, applied at both ends.
    const double fade = 0.02 * rate;
    for (quint32 i = 0; i < frames; ++i) {
        // Half of full scale; together with the fades, the largest sample stays near 16384.
        double gain = 0.5;
        // Fade-in ramps linearly from gain 0 at frame 0 up to the full 0.5 at frame 882.
        if (i < fade)
            gain *= i / fade;
        // Inside the loop, frames - i is at least 1, so the last frame gets gain 0.5/882 rather
        // than exactly zero; this mirrors the fade-in.
        if (frames - i < fade)
            gain *= (frames - i) / fade;
        // Sample i of a sine at the cart's frequency, rounded to the nearest integer; the 0.5 gain
        // keeps it well inside the qint16 range.
        s << qint16(std::lround(32767.0 * gain * std::sin(2.0 * M_PI * frequency * i / rate)));
    }
    // False if a write failed or the temporary file could not replace the target; the caller then
    // ends the demo.
    return f.commit();
}

// One sample cart: its name in the cart store, the title and author used for both the cart and its
// audio item, the tone length in seconds, the tone frequency in hertz, and the category it is
// filed under.
struct DemoCart {
    const char* cart;
    const char* title;
    const char* author;
    double seconds;
    double frequency;
    qint16 category;
};

// Cart "9004" is placed first in the bulletin and "9001" is exported as MP3. Story entries refer
// to these carts by name.
const DemoCart kCarts[] = {
    {"9001", "Mayor Jon Smyth on the library vote", "Catherine Smith", 8, 440, 103},
    {"9002", "Flood warden at the river", "Alan Thomson", 6, 523.25, 103},
    {"9003", "Thompson post-match interview", "Sports Desk", 10, 659.25, 104},
    {"9004", "News jingle", "Imaging", 4, 880, 101},
};

// One sample story; its title and body fill both the on-air fields and the web fields when it is
// saved.
struct DemoStory {
    const char* title;
    const char* body;
    qint16 category;
    qint16 priority;
    const char* author;
    const char* carts; // comma separated
    // How many hours before the run the story's Created time is set; this decides which stories
    // housekeeping expires.
    int ageHours;
};

// Order matters: runDemo keeps the references in this order and builds the bulletin by index (0
// library vote, 1 flood warning, 2 warehouse fire, 3 football, 4 ring road).
const DemoStory kStories[] = {
    {"Mayor Smyth wins vote on new town library",
     "<p>The town council has voted to build a new library on the old market site.</p>"
     "<p>Mayor Jon Smyth said the decision was a good day for readers of every age. Building work starts in "
     "the spring.</p>",
     101, 2, "Catherine Smith", "9001", 2},
    {"Flood warning for the river valley",
     "<p>A flood warning is in force for homes along the river valley after a night of heavy rain.</p>"
     "<p>Police have closed the lower bridge and ask drivers to avoid the area. Flood wardens are checking "
     "defences this morning.</p>",
     100, 1, "Alan Thomson", "9002", 1},
    {"Police appeal after warehouse fire",
     "<p>Police are appealing for witnesses after a fire destroyed a warehouse on the industrial estate "
     "overnight.</p><p>Nobody was hurt. Fire crews were at the scene for six hours.</p>",
     100, 2, "Katherine Smyth", "", 3},
    {"Thompson scores twice as United win",
     "<p>Two goals from Lee Thompson gave United a three-one win at home last night, lifting them to fourth "
     "in the table.</p>",
     204, 3, "Sports Desk", "9003", 5},
    {"Ring road closed for resurfacing tonight",
     "<p>The ring road will be closed between the station and the hospital from eight tonight while the "
     "surface is replaced. Diversions are signed.</p>",
     102, 4, "Travel Desk", "", 4},
    {"School choir wins regional prize",
     "<p>Pupils from Hillside Primary have won the regional choir competition with a song written by their "
     "music teacher, Mrs Kathryn Smith.</p>",
     103, 5, "Catherine Smith", "", 6},
    {"Markets steady ahead of budget",
     "<p>Share prices were little changed this morning as traders waited for next week's budget.</p>", 211, 6, "Wire",
     "", 8},
    // Old enough for housekeeping to expire them (Traffic keeps 24 hours, the wire 240).
    {"Bridge reopens after repairs", "<p>The old bridge has reopened to traffic after three weeks of repairs.</p>", 102,
     5, "Travel Desk", "", 72},
    {"Overnight headlines", "<p>A round-up of the night's national headlines.</p>", 210, 7, "Wire", "", 300},
};

// Path of the embedded database file inside folder, built through ConnectionText, so the demo can
// see whether a newsroom already exists there and can report where it is.
QString databaseFile(const QString& folder)
{
    ConnectionText c;
    c.folder = folder;
    c.catalog = QString::fromLatin1(kEmbeddedName);
    return c.FilePath();
}

// Returns the HTML up to and including the first closing paragraph tag; it is used as the short
// web body. "<p>A.</p><p>B.</p>" gives "<p>A.</p>". Text with no "</p>", or with one at position
// 0, comes back whole.
QString firstSentence(const QString& html)
{
    QString text = html;
    const int end = text.indexOf(QStringLiteral("</p>"));
    // end + 4 keeps the four characters of "</p>" itself.
    if (end > 0)
        text = text.left(end + 4);
    return text;
}

// Builds the whole demo in one pass. The first failing step returns its exit code, and whatever
// earlier steps made in DIR stays there.
int runDemo(Tool& t)
{
    // The demo picks its own database and cart store, so options that would point it elsewhere are
    // refused before anything is written.
    if (t.IsServer() || t.args.Has(QStringLiteral("db")) || t.args.Has(QStringLiteral("carts")))
        return t.Usage(QStringLiteral("demo makes its own embedded database inside DIR; leave out --db, --server "
                                      "and --carts"));
    // The only positional word is DIR, which defaults to "zeze-demo". It is made absolute so the
    // summary prints full paths.
    const QString dir = Tool::Absolute(t.words.value(0, QStringLiteral("zeze-demo")));
    const QString newsroom = QDir(dir).filePath(QStringLiteral("newsroom"));
    const QString site = QDir(dir).filePath(QStringLiteral("site"));
    const QString exports = QDir(dir).filePath(QStringLiteral("exports"));
    // Refuses a second run into the same folder; otherwise an existing database would get a second
    // set of stories, carts and settings.
    if (QFileInfo::exists(databaseFile(newsroom)))
        return t.Fail(
            QStringLiteral("'%1' already holds a demo newsroom; remove it or choose another folder").arg(dir));
    // mkpath also creates DIR itself and succeeds when the folders already exist.
    if (!QDir().mkpath(exports) || !QDir().mkpath(site))
        return t.Fail(QStringLiteral("cannot make the folders in '%1'").arg(dir));
    // Publishing needs the shipped web templates; checking here avoids building the whole newsroom
    // only to fail at the last step.
    if (Tool::ShippedTemplates().isEmpty())
        return t.Fail(
            QStringLiteral("the project's web templates were not found (set ZEZE_TEMPLATES to their folder)"));

    // Set before Open so that Open uses DIR/newsroom as the database.
    t.args.Set(QStringLiteral("db"), newsroom);
    t.ui.setPresetInput(QStringLiteral("Zeze Demo FM"));
    t.ui.ProgressShow(QStringLiteral("Making the sample newsroom"));
    t.ui.ProgressTask(QStringLiteral("Opening the database"));
    if (const int rc = t.Open())
        return rc;
    cZezeDB& db = t.Db();
    QStringList log;

    // Settings: highlight words and the feed's channel.
    t.ui.ProgressTask(QStringLiteral("Settings"));
    // All TSW fields are filled in first, then written together by one WriteSettings call.
    cZezeDBSettings& settings = *db.Settings();
    // Alternatives are separated by '|'; the log line below reports them as a comma list.
    settings.setHighlightWords(QStringLiteral("flood|police|fire"));
    TSWSettings& tsw = settings.TSW();
    tsw.RSSTitle = QStringLiteral("Zeze Demo FM News");
    tsw.RSSDescription = QStringLiteral("Local news from Zeze Demo FM");
    tsw.RSSSiteURL = QStringLiteral("http://www.example.com/");
    tsw.RSSCopyright = QStringLiteral("Zeze Demo FM");
    tsw.RSSAuthorsNames = QStringLiteral("Newsdesk");
    tsw.RSSAuthorsEmails = QStringLiteral("news@example.com");
    tsw.PublishedBaseLocation = QStringLiteral("http://www.example.com/");
    if (!settings.WriteSettings(true))
        return t.Fail(QStringLiteral("could not store the settings"));
    log << QStringLiteral("Highlight words: flood, police, fire");

    // Categories: names for the local ones, and expiry for traffic news.
    const struct {
        // Number of an existing node in the story category tree.
        qint16 number;
        const char* name;
        // Expiry in hours: 24 for Traffic, 0 for Council and Community.
        qint32 killHours;
    } cats[] = {{101, "Council", 0}, {102, "Traffic", 24}, {103, "Community", 0}};
    // Only the description and expiry change. Each node is copied whole, edited and saved back, so
    // its other values stay. A number missing from the tree is skipped without an error.
    for (const auto& c : cats) {
        auto node = db.StoryCategories()->Item(c.number);
        if (!node)
            continue;
        clsCategory copy;
        copy.CopyValuesFrom(*node);
        copy.setDescription(QString::fromLatin1(c.name));
        copy.setKillHours(c.killHours);
        if (!db.SaveCategoryNode(db.StoryCategories(), copy))
            return t.Fail(QStringLiteral("could not save category %1").arg(c.number));
    }
    // Called once, after all three saves rather than after each one.
    db.UpdateCategoryTree();

    // Carts: test tones imported into the cart store; the database follows.
    t.ui.ProgressTask(QStringLiteral("Carts"));
    // The tone files only need to last until they are imported. QTemporaryDir removes the folder
    // and its files when runDemo returns.
    QTemporaryDir tones;
    if (!tones.isValid())
        return t.Fail(QStringLiteral("cannot make a temporary folder"));
    // Maps cart name to audio item reference. It is filled for every cart, whether the database
    // made the item during import or the code below made it.
    QMap<QString, qint32> audioRefs;
    for (const DemoCart& c : kCarts) {
        const QString file = tones.filePath(QString::fromLatin1(c.cart) + QStringLiteral(".wav"));
        if (!writeTone(file, c.seconds, c.frequency))
            return t.Fail(QStringLiteral("cannot write a test tone"));
        if (!t.Carts().ImportAudioFile(file, QString::fromLatin1(c.cart), QString::fromUtf8(c.title),
                                       QString::fromUtf8(c.author), c.category))
            return t.Fail(QStringLiteral("could not import cart %1: %2").arg(c.cart, t.Carts().LastError()));
        // 0 means the database has no audio item for this cart yet.
        qint32 ref = db.GetAudioReferenceByHDRef(QString::fromLatin1(c.cart));
        if (ref == 0) {
            // Outside the alter range the database does not take carts on its own.
            auto audio = db.GetNewAudio();
            audio->setHDReference(QString::fromLatin1(c.cart));
            audio->setTitle(QString::fromUtf8(c.title));
            audio->setAuthor(QString::fromUtf8(c.author));
            audio->setCategory(c.category);
            audio->setAudioDuration(float(c.seconds));
            if (!db.SaveAudio(audio, false))
                return t.Fail(QStringLiteral("could not save the audio item of cart %1").arg(c.cart));
            ref = audio->Reference();
        }
        audioRefs.insert(QString::fromLatin1(c.cart), ref);
    }
    // std::size(kCarts) is 4.
    log << QStringLiteral("Carts: %1 test tones in %2").arg(std::size(kCarts)).arg(t.CartsFolder());

    // Stories.
    t.ui.ProgressTask(QStringLiteral("Stories"));
    QList<qint32> storyRefs;
    // One shared "now", so the stories' ages are exact whole hours apart.
    const QDateTime now = QDateTime::currentDateTime();
    for (const DemoStory& s : kStories) {
        auto story = db.GetNewStory();
        story->setTitle(QString::fromUtf8(s.title));
        story->setBody(QString::fromUtf8(s.body));
        story->setCategory(s.category);
        story->setPriority(s.priority);
        story->setAuthor(QString::fromUtf8(s.author));
        story->setWebTitle(QString::fromUtf8(s.title));
        story->setWebSubTitle(QStringLiteral("Zeze Demo FM News"));
        story->setWebBody(QString::fromUtf8(s.body));
        // The short web body is the first paragraph of the same body.
        story->setWebBodyShort(firstSentence(QString::fromUtf8(s.body)));
        // SkipEmptyParts makes an empty cart list add nothing; "9001" adds one cart.
        for (const QString& cart : QString::fromLatin1(s.carts).split(QLatin1Char(','), Qt::SkipEmptyParts))
            story->HDItems()->Add(cart);
        // Backdates Created by ageHours. For example, 72 hours is 259200 seconds; the cast to
        // qint64 happens before the multiplication.
        story->setCreated(now.addSecs(-qint64(s.ageHours) * 3600));
        // Every story gets the database's default destinations before it is saved.
        db.AddDefaultDestinationsToStory(story);
        if (!db.SaveStory(story))
            return t.Fail(QStringLiteral("could not save the story '%1'").arg(s.title));
        // An index in storyRefs matches the same index in kStories.
        storyRefs << story->Reference();
    }
    log << QStringLiteral("Stories: %1 in the Council, Traffic, Community, Local, Sport, Finance and "
                          "Headlines categories")
               .arg(storyRefs.size());

    // A bulletin: stories, the jingle and an advert break.
    t.ui.ProgressTask(QStringLiteral("Bulletin"));
    auto bulletin = db.GetNewBulletin();
    // Seconds after midnight: 8 * 3600 = 28800, which is 08:00.
    bulletin->setBulletinTime(8 * 3600);
    bulletin->setTitle(QStringLiteral("Breakfast News 08:00"));
    // Only when the bulletin tree has children; otherwise the bulletin keeps the category
    // GetNewBulletin gave it.
    if (db.BulletinCategories()->NumberChildren() > 0)
        bulletin->setCategory(db.BulletinCategories()->Child(1)->ItemNumber());
    // Appends the story at that kStories index. Its audio duration is read through the cart store
    // first, as in bulletin create. A story that cannot be loaded is skipped silently.
    auto addStory = [&](int index) {
        auto story = db.GetStory(storyRefs.at(index));
        if (story) {
            story->GetAudioDuration(&t.Carts());
            bulletin->AppendItem(story);
        }
    };
    // The jingle cart opens the running order, followed by stories 1, 0 and 2, the advert, then 3
    // and 4.
    bulletin->AppendItem(db.GetAudio(audioRefs.value(QStringLiteral("9004"))));
    addStory(1);
    addStory(0);
    addStory(2);
    auto advert = std::make_shared<cZezeAdvert>();
    // The break starts 150 seconds after 08:00, at 28950 (08:02:30), and lasts 60 seconds.
    advert->setReferenceTime(8 * 3600 + 150);
    advert->setAudioDuration(60);
    bulletin->AppendItem(advert);
    addStory(3);
    addStory(4);
    // The length is recomputed from all appended items before the save.
    bulletin->UpdateLength();
    if (!db.SaveBulletin(bulletin))
        return t.Fail(QStringLiteral("could not save the bulletin"));
    log << QStringLiteral("Bulletin %1 '%2': %3 items")
               .arg(bulletin->Reference())
               .arg(bulletin->Title())
               .arg(bulletin->NumberItems());

    // A send-to location and an MP3 export.
    t.ui.ProgressTask(QStringLiteral("Export"));
    // A send-to location for audio files written into DIR/exports; the format string is stored
    // exactly as given.
    auto location = std::make_shared<cSendTo>();
    location->setDescription(QStringLiteral("Demo MP3 Export"));
    location->setItemType(nitAudio);
    location->setFileType(sftAudioFile);
    location->setFormatString(QStringLiteral("type=4 rate=44100 channels=2 bitrate=128"));
    location->setFilepath(exports);
    location->setFilenamePrefix(QString());
    // Files are named from the cart number and title, with no prefix or suffix.
    location->setFilenameFormat(QStringLiteral("<CARTNUMBER> <TITLE>"));
    location->setFilenameSuffix(QString());
    // Saved before the export because ExportAudio finds the location by its description.
    if (!db.SaveSendToLocations({location}))
        return t.Fail(QStringLiteral("could not save the send-to location"));
    QString exported;
    // Exports cart 9001's audio item; exported receives the path of the written file for the
    // summary.
    if (const int rc = ExportAudio(t, audioRefs.value(QStringLiteral("9001")), location->Description(), &exported))
        return rc;
    log << QStringLiteral("Export: ") + exported;

    // Housekeeping.
    t.ui.ProgressTask(QStringLiteral("Housekeeping"));
    QStringList housekeeping;
    // Collects one line per category action reported during housekeeping. The lambda captures
    // locals by reference, which is why it is disconnected right after.
    QObject::connect(&db, &cZezeDB::HouseKeepingCategory, [&](enZezeItemType, qint16 category, const QString& action) {
        housekeeping
            << QStringLiteral("%1 (%2): %3").arg(category).arg(t.CategoryName(db.StoryCategories(), category), action);
    });
    if (!db.PerformHouseKeeping())
        return t.Fail(QStringLiteral("housekeeping did not run"));
    // With a null receiver and slot, this removes every connection to this signal on db, not only
    // the lambda's.
    QObject::disconnect(&db, &cZezeDB::HouseKeepingCategory, nullptr, nullptr);
    // Stories that can no longer be loaded were removed, so the difference from storyRefs counts
    // them.
    int left = 0;
    for (qint32 r : storyRefs)
        left += db.GetStory(r) ? 1 : 0;
    // Only reported actions containing "Expired" (case-sensitive) are quoted.
    log << QStringLiteral("Housekeeping: %1 expired stories removed (%2)")
               .arg(storyRefs.size() - left)
               .arg(housekeeping.filter(QStringLiteral("Expired")).join(QStringLiteral("; ")));

    // The web site.
    t.ui.ProgressTask(QStringLiteral("Publishing"));
    // PublishItem reads its target folder from --to, so the site folder is set as that option.
    t.args.Set(QStringLiteral("to"), site);
    QJsonObject published;
    // true asks for the bulletin, not a story, to be published under this reference.
    if (const int rc = PublishItem(t, true, bulletin->Reference(), &published))
        return rc;
    t.ui.ProgressHide();
    QStringList pages;
    // Each entry of the result's Files array holds the path of one written page under "Published".
    for (const QJsonValue& v : published.value(QStringLiteral("Files")).toArray())
        pages << v.toObject().value(QStringLiteral("Published")).toString();
    // The index page and RSS file names come from the TSW settings and are placed inside the site
    // folder.
    const QString index = QDir(site).filePath(db.Settings()->TSW().BulletinListDestination);
    const QString feed = QDir(site).filePath(db.Settings()->TSW().RSSDestinationFilename);

    // In JSON mode only the object is emitted; the log lines and the suggested commands are left
    // out.
    if (t.Json()) {
        QJsonObject o;
        o.insert(QStringLiteral("Folder"), dir);
        o.insert(QStringLiteral("Database"), databaseFile(newsroom));
        o.insert(QStringLiteral("Carts"), t.CartsFolder());
        // An immediately invoked lambda turns the story references into a variant list for the
        // JSON array.
        o.insert(QStringLiteral("Stories"), QJsonArray::fromVariantList([&] {
                     QVariantList l;
                     for (qint32 r : storyRefs)
                         l << r;
                     return l;
                 }()));
        o.insert(QStringLiteral("Bulletin"), bulletin->Reference());
        o.insert(QStringLiteral("Export"), exported);
        o.insert(QStringLiteral("Site"), site);
        o.insert(QStringLiteral("Index"), index);
        o.insert(QStringLiteral("Feed"), feed);
        o.insert(QStringLiteral("Published"), QJsonArray::fromStringList(pages));
        t.EmitJson(o);
        return kExitOk;
    }
    // Text mode: the log lines gathered step by step, then where to look at the result.
    t.Out(QStringLiteral("Sample newsroom made in %1").arg(dir));
    for (const QString& l : log)
        t.Out(QStringLiteral("  ") + l);
    t.Out(QStringLiteral("  Web site: %1 files in %2").arg(pages.size()).arg(site));
    t.Out(QString());
    t.Out(QStringLiteral("Open %1 in a browser; the RSS feed is %2.").arg(index, feed));
    // Commands to paste as they stand: this program's own name or path, the folder quoted for the shell.
    const QString command = Tool::CommandName() + QStringLiteral(" --db ") + Tool::ShellWord(newsroom);
    // This line and the bulletin line go straight to stdout rather than through Out; the fflush
    // below pushes them out before returning.
    Tool::WriteTo(stdout, QStringLiteral("Try: %1 story list --search smith\n").arg(command));
    t.Out(QStringLiteral("     (finds \"Mayor Smyth ...\": the search also matches words that sound alike)"));
    Tool::WriteTo(stdout, QStringLiteral("     %1 bulletin show %2\n").arg(command).arg(bulletin->Reference()));
    std::fflush(stdout);
    return kExitOk;
}

} // namespace

// Registers "demo". The two numbers allow zero or one positional word, which is the optional DIR.
void AddDemoCommand(QList<Command>& c)
{
    c.append({{QStringLiteral("demo")},
              QStringLiteral("[DIR]"),
              QStringLiteral("Makes a sample newsroom in DIR (default ./zeze-demo): an embedded database in\n"
                             "DIR/newsroom with stories in several categories, test-tone carts with their audio\n"
                             "items, a bulletin with an advert break, an MP3 export into DIR/exports,\n"
                             "housekeeping, and the bulletin published with its story pages and RSS feed into\n"
                             "DIR/site. Ends with a summary of what it made and where."),
              {},
              {},
              0,
              1,
              runDemo});
}

} // namespace zezetool
