/*
 * Answers the story tags of one page from a TswStoryPage, and expands its repeated cart and image
 * blocks. Each tag name must start with "TSW_" + the upper-case prefix + "_"; the rest is matched
 * first against the raw texts (bodies and notes), then against the plain fields. Carts come from
 * the page's LoadCarts at most once, on the first tag that needs them, and are cached in mutable
 * members. For each cart or image, a block's content is expanded again through TswExpandInto, with
 * a TswItemTags for that copy put before the page's own tags.
 */
#include "publish/TswStoryTags.h"

#include "components/playout/clsHDItems.h"
#include "core/DateText.h"
#include "core/Text.h"
#include "model/cZezeStory.h"
#include "publish/PublishText.h"

#include <QFileInfo>

#include <algorithm>

namespace zeze {

namespace {

// A negative duration (a cart with no audio) is shown as zero, e.g. -1 gives the same text as 0.
QString duration(double seconds)
{
    return FormatDuration(std::max(0.0, seconds));
}

// The tags of one copy of a repeated block: the field names after the page's
// "TSW_" + prefix + "_".
class TswItemTags : public TswTagSource {
public:
    // Holds the values of one cart or image, looked up by the tag name after the shared tag start.
    TswItemTags(const QString& tagStart, std::vector<std::pair<QLatin1StringView, QString>> values)
        : m_tagStart(tagStart), m_values(std::move(values))
    {
    }
    bool TagValue(const QString& name, TswValue& value) const override
    {
        // The same tag start as the page's, so "TSW_STORY_CARTNUMBER" inside the block is an item
        // tag.
        if (!name.startsWith(m_tagStart))
            return false;
        const QStringView field = QStringView(name).mid(m_tagStart.size());
        for (const auto& [key, v] : m_values) {
            if (field == key) {
                // Item values are plain text; the output escapes them for wherever the tag stands.
                value = TswValue::Plain(v);
                return true;
            }
        }
        return false;
    }

private:
    // A reference to the owning TswStoryTags's string: the item must not outlive that object, and
    // here it lives only for one loop turn of ExpandBlock.
    const QString& m_tagStart;
    std::vector<std::pair<QLatin1StringView, QString>> m_values;
};

} // namespace

// The prefix is upper-cased because TswExpandInto upper-cases every tag name, e.g. "story" gives
// "TSW_STORY_".
TswStoryTags::TswStoryTags(TswStoryPage page)
    : m_page(std::move(page)), m_tagStart(QStringLiteral("TSW_") + m_page.Prefix.toUpper() + QLatin1Char('_'))
{
}

QString TswStoryTags::MediaName(const QString& base, qint32 index, const QString& extension)
{
    // Example: base "news/item", index 7, extension "mp3" gives "news/item-007.mp3";
    // rightJustified pads but does not cut, so 1234 stays "1234".
    return base + QLatin1Char('-') + QString::number(index).rightJustified(3, QLatin1Char('0')) + QLatin1Char('.') +
           extension;
}

QStringView TswStoryTags::field(const QString& name) const
{
    // With no story set, every name gives an empty field, so TagValue, IsBlock and ExpandBlock
    // answer nothing.
    if (!m_page.Story || !name.startsWith(m_tagStart))
        return {};
    return QStringView(name).mid(m_tagStart.size());
}

const std::vector<TswCart>& TswStoryTags::carts() const
{
    // The flag is set before loading, so an empty result or a missing loader is not retried on
    // later calls.
    if (!m_cartsLoaded) {
        m_cartsLoaded = true;
        if (m_page.LoadCarts)
            m_carts = m_page.LoadCarts();
    }
    return m_carts;
}

double TswStoryTags::audioDuration() const
{
    double total = 0;
    // Carts with no audio (negative duration) add nothing to the total.
    for (const TswCart& c : carts())
        if (c.Duration > 0)
            total += c.Duration;
    return total;
}

bool TswStoryTags::rawValue(QStringView f, TswValue& value) const
{
    const cZezeStory& s = *m_page.Story;
    QString text;
    if (f == u"BODY")
        text = s.Body();
    else if (f == u"BODYSHORT")
        text = s.BodyShort();
    else if (f == u"WEBBODY")
        text = s.WebBody();
    else if (f == u"WEBBODYSHORT")
        text = s.WebBodyShort();
    else if (f == u"NOTES")
        text = s.Notes();
    else
        return false;
    // Stripped texts are plain; otherwise the body goes through sanitising, keeping script
    // elements only when the page allows them.
    if (m_page.StripTags)
        value = TswValue::Plain(HtmlToPlainText(text), false);
    else
        value = TswValue::Story(text, false, m_page.AllowScriptsInBodies ? HtmlScripts::Keep : HtmlScripts::Remove);
    return true;
}

bool TswStoryTags::plainValue(QStringView f, TswValue& result) const
{
    const cZezeStory& s = *m_page.Story;
    // Titles may hold markup (the feed takes their plain text): sanitised, never escaped.
    if (f == u"TITLE" || f == u"WEBTITLE" || f == u"WEBSUBTITLE") {
        // Titles never get the scripts argument that bodies pass.
        result = TswValue::Story(f == u"TITLE" ? s.Title() : f == u"WEBTITLE" ? s.WebTitle() : s.WebSubTitle(), true);
        return true;
    }
    if (f == u"CARTNUMBERSLENGTHS") {
        // Each cart number and duration is escaped here because the result is Built markup, which
        // keeps the "<I>" elements as they are.
        QStringList parts;
        for (const TswCart& c : carts())
            parts << EscapeMarkupText(c.Number, false) + QStringLiteral(" <I>(") +
                         EscapeMarkupText(duration(c.Duration), false) + QStringLiteral(")</I>");
        result = TswValue::Built(parts.join(QStringLiteral(", ")));
        return true;
    }
    QString value;
    if (f == u"REFERENCE")
        value = QString::number(s.Reference());
    else if (f == u"GUID")
        value = s.GUID();
    else if (f == u"EXTERNALREFERENCE")
        value = s.ExternalReference();
    else if (f == u"AUTHOR")
        value = s.Author();
    else if (f == u"CUT")
        value = s.Cut();
    else if (f == u"OUTCUE")
        value = s.OutCue();
    else if (f == u"DABBODY")
        value = s.DABBody();
    else if (f == u"CATEGORY")
        value = m_page.CategoryName;
    else if (f == u"PRIORITY")
        value = m_page.PriorityName;
    else if (f == u"CREATED")
        value = s.CreatedString();
    else if (f == u"LASTMODIFIED")
        value = s.LastModifiedString();
    else if (f == u"NUMBERCARTS")
        value = QString::number(s.HDItems() ? s.HDItems()->Count() : 0);
    else if (f == u"CARTNUMBERS" || f == u"CARTLENGTHS") {
        // One list serves both tags: numbers or durations, joined with ", ".
        QStringList parts;
        for (const TswCart& c : carts())
            parts << (f == u"CARTNUMBERS" ? c.Number : duration(c.Duration));
        value = parts.join(QStringLiteral(", "));
    } else if (f == u"NUMBERIMAGES")
        value = QString::number(s.NumberAttachedImages());
    else if (f == u"AUDIODURATION")
        value = duration(audioDuration());
    else if (f == u"READDURATION")
        value = duration(s.ReadDuration());
    else if (f == u"TOTALDURATION")
        value = duration(audioDuration() + s.ReadDuration());
    else if (f == u"HREF")
        value = m_page.Href;
    else
        return false;
    result = TswValue::Plain(value);
    return true;
}

bool TswStoryTags::TagValue(const QString& name, TswValue& value) const
{
    const QStringView f = field(name);
    if (f.isEmpty())
        return false;
    // Raw texts are tried first; a field that neither knows makes the tag unknown, and the
    // expander then writes it back unchanged.
    return rawValue(f, value) || plainValue(f, value);
}

bool TswStoryTags::IsBlock(const QString& name) const
{
    const QStringView f = field(name);
    // Only these two fields open blocks; their closing tag must use the same name.
    return f == u"REPEATCARTS" || f == u"REPEATIMAGES";
}

void TswStoryTags::ExpandBlock(const QString& name, QStringView content, const TswTagSource& outer,
                               TswOutput& out) const
{
    const QStringView f = field(name);
    // Each cart expands the block content once, in cart order; the item's tags come first, so they
    // hide any page tag of the same name.
    if (f == u"REPEATCARTS") {
        const std::vector<TswCart>& list = carts();
        for (size_t i = 0; i < list.size(); ++i) {
            const TswCart& c = list[i];
            // Media names count from 1, so the first cart's file ends in "-001" plus the audio
            // extension.
            const TswItemTags item(m_tagStart,
                                   {{QLatin1StringView("CARTNUMBER"), c.Number},
                                    {QLatin1StringView("CARTDESCRIPTION"), c.Description},
                                    {QLatin1StringView("CARTBACKCOLOUR"), TswHtmlColour(c.BackColour)},
                                    {QLatin1StringView("CARTFORECOLOUR"), TswHtmlColour(c.ForeColour)},
                                    {QLatin1StringView("CARTLENGTH"), duration(c.Duration)},
                                    {QLatin1StringView("CART"),
                                     MediaName(m_page.MediaBase, static_cast<qint32>(i + 1), m_page.AudioExtension)}});
            TswExpandInto(content, TswTagSources{&item, &outer}, out);
        }
    } else if (f == u"REPEATIMAGES") {
        const cZezeStory& s = *m_page.Story;
        // Image indexes are 1-based here and map to attachment indexes through AttachedImageIndex.
        for (qint32 i = 1; i <= s.NumberAttachedImages(); ++i) {
            const QString fileName = s.AttachmentFileName(s.AttachedImageIndex(i));
            const TswItemTags item(
                m_tagStart,
                {{QLatin1StringView("IMAGEINDEX"), QString::number(i)},
                 {QLatin1StringView("IMAGEFULLFILENAME"), s.AttachedImageFullFileName(i)},
                 {QLatin1StringView("IMAGEFILENAME"), fileName},
                 {QLatin1StringView("IMAGE"), MediaName(m_page.MediaBase, i, QFileInfo(fileName).suffix())}});
            TswExpandInto(content, TswTagSources{&item, &outer}, out);
        }
    }
}

} // namespace zeze
