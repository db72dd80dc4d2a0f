#include "publish/capture/CapturedStory.h"

#include "components/directory/clsCategories.h"
#include "core/HtmlSanitizer.h"
#include "core/Text.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "model/ZezeTypes.h"
#include "model/cTwitterRSSFeed.h"
#include "model/cZezeStory.h"

#include <QCryptographicHash>

namespace zeze {

namespace {

// The limits of the Stories columns these fields go to.
constexpr int kTitleLength = 254;
constexpr int kAuthorLength = 254;
constexpr int kExternalReferenceLength = 254;

QString identity(const FeedItem& item)
{
    const QString guid = item.guid.trimmed();
    if (!guid.isEmpty())
        return QStringLiteral("guid:") + guid;
    const QString link = item.link.trimmed();
    if (!link.isEmpty())
        return QStringLiteral("link:") + link;
    return QStringLiteral("text:") + item.title.simplified() + QLatin1Char('\n') + item.dateText.simplified();
}

} // namespace

QString CapturedLine(const QString& text, int maxLength)
{
    // Written in place, a character at a time only where one changes (four
    // fields of every captured item pass here).
    QString out = text;
    const char16_t* const from = reinterpret_cast<const char16_t*>(text.constData());
    char16_t* to = nullptr;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t u = from[i];
        bool drop = false;
        if (u == u'\r' || u == u'\n' || u == u'\t' || u == 0x2028 || u == 0x2029)
            u = u' ';
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f))
            drop = true;
        if (!to && !drop && u == from[i]) {
            ++kept;
            continue;
        }
        if (!to)
            to = reinterpret_cast<char16_t*>(out.data()); // detaches once
        if (!drop)
            to[kept++] = u;
    }
    if (to)
        out.truncate(kept);
    out = std::move(out).simplified();
    if (out.size() > maxLength) {
        out.truncate(maxLength);
        // Never half a surrogate pair.
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
    }
    return out;
}

QString CapturedItemKey(const FeedItem& item)
{
    return QString::fromLatin1(QCryptographicHash::hash(identity(item).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString CapturedItemStatusID(const FeedItem& item)
{
    for (const QString& id : {item.guid.trimmed(), item.link.trimmed()})
        if (!id.isEmpty() && id.size() <= 50 && CapturedLine(id, 50) == id)
            return id;
    return CapturedItemKey(item).left(50);
}

std::shared_ptr<cZezeStory> MakeCapturedStory(cZezeDB& db, const cTwitterRSSFeed& feed, const FeedItem& item,
                                              const QUrl& feedUrl, const QString& feedTitle, const QDateTime& now,
                                              NewStoriesBatch::KnownBody* knownBody)
{
    std::shared_ptr<cZezeStory> story = db.GetNewStory();
    if (!story)
        return nullptr;
    story->setStoryType(stStory);

    // The text comes from the cleaning the save makes of the body too: one
    // parse serves both when it is handed on.
    // The sanitiser's reading of plain paragraphs serves the cleaning as well.
    PlainParagraphs read;
    const QString body =
        item.body.trimmed().isEmpty() ? QString() : SanitizeHtml(item.body, HtmlScripts::Remove, &read);
    const bool strip = db.Settings() ? db.Settings()->StripEmptyEdgeParagraphs() : true;
    CleanedHtml cleaned = body.isEmpty() ? CleanedHtml() : CleanHtmlAndText(body, strip, read);
    const bool bodyHasText = !cleaned.text.trimmed().isEmpty();
    story->setBody(bodyHasText ? body : QString());

    QString title = CapturedLine(item.title, kTitleLength);
    if (title.isEmpty() && bodyHasText)
        title = CapturedLine(cleaned.text, 80);
    story->setTitle(title);

    QString author = CapturedLine(item.author, kAuthorLength);
    if (author.isEmpty())
        author = CapturedLine(feedTitle, kAuthorLength);
    if (!author.isEmpty())
        story->setAuthor(author);

    // Only a web address becomes the story's link (nothing that runs when clicked).
    const QString rawLink = item.link.trimmed();
    if (!rawLink.isEmpty() && CapturedLine(rawLink, 4000) == rawLink) {
        const QUrl link = feedUrl.resolved(QUrl(rawLink));
        const QString scheme = link.scheme().toLower();
        if (link.isValid() && !link.host().isEmpty() &&
            (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            story->setHyperlink(link.toString(QUrl::FullyEncoded));
    }

    story->setExternalReference(
        CapturedLine(item.guid.trimmed().isEmpty() ? item.link : item.guid, kExternalReferenceLength));

    // The published date, never later than now (a date to come would keep the
    // story at the top of every list and out of housekeeping's reach).
    QDateTime created = item.published.isValid() ? item.published.toLocalTime() : now;
    if (created > now)
        created = now;
    story->setCreated(created);

    clsCategories* categories = db.StoryCategories();
    const qint16 category = qint16(feed.Category);
    if (feed.Category > 0 && feed.Category <= 32767 && categories && categories->Exists(category))
        story->setCategory(category);
    else if (categories && categories->Exists(qint16(dscRSS)))
        story->setCategory(qint16(dscRSS));
    if (feed.Priority >= 0 && feed.Priority <= 9)
        story->setPriority(qint16(feed.Priority));
    story->setflags(story->flags() | sfAsCaptured);
    if (knownBody && bodyHasText)
        *knownBody = {body, strip, std::move(cleaned)};
    return story;
}

} // namespace zeze
