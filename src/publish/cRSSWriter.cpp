/*
 * Builds an RSS 1.0 document as one text in m_rssXml and writes it as Latin-1. CreateHeader must
 * come first: it replaces the text with the RDF root and the channel, and notes where the
 * channel's empty items list closes. Each AddItem then appends an item after everything written so
 * far and adds its URL to m_itemSequence. AppendFooter closes the root and inserts that sequence
 * at the noted position, and WriteToFile saves the result. Every text value passes through the
 * helpers below, which escape it for XML.
 */
#include "publish/cRSSWriter.h"

#include "core/Clock.h"
#include "core/Text.h"
#include "publish/PublishText.h"

#include <QLocale>
#include <QSaveFile>
#include <QStringList>

namespace zeze {

const QString cRSSWriter::NamespaceRDF = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString cRSSWriter::NamespaceDC = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString cRSSWriter::NamespaceFurtherReading =
    QStringLiteral("http://zeze.example.org/rss/1.0/modules/furtherreading/");
const QString cRSSWriter::NamespaceKeywords = QStringLiteral("http://zeze.example.org/rss/1.0/modules/keywords/");
const QString cRSSWriter::NamespaceRSS = QStringLiteral("http://purl.org/rss/1.0/");

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The feed must stay well-formed XML whatever a value holds. A value with markup
// becomes its plain text; in any other value "&" may start an HTML reference
// ("&amp;", "&copy;"), which is decoded. Either way every "&", "<" and ">" left is
// text and is escaped, so only XML's own entities and numeric references are
// written, and characters XML does not allow are dropped.
QString cleaned(const QString& value)
{
    if (value.contains(QLatin1Char('<')) || value.contains(QLatin1Char('>')))
        return EscapeMarkupText(HtmlToPlainText(value), false);
    return EscapeMarkupText(DecodeHtmlReferences(value), false);
}

// Unlike cleaned, markup is never stripped here: the value is only decoded and escaped with the
// second argument true, as for every attribute this file writes.
QString attributeValue(const QString& value)
{
    return EscapeMarkupText(DecodeHtmlReferences(value), true);
}

QString element(const QString& tag, const QString& value)
{
    // An empty value still gives an open and a close tag, '<tag></tag>' plus CRLF, which
    // CreateHeader uses for the empty items list.
    return QLatin1Char('<') + tag + QLatin1Char('>') + cleaned(value) + QStringLiteral("</") + tag + QLatin1Char('>') +
           kCrLf;
}

QString openTag(const QString& tag, const QString& attribute, const QString& value)
{
    return QLatin1Char('<') + tag + QLatin1Char(' ') + attribute + QStringLiteral("=\"") + attributeValue(value) +
           QStringLiteral("\">");
}

QString emptyTag(const QString& tag, const QString& attribute, const QString& value)
{
    return QLatin1Char('<') + tag + QLatin1Char(' ') + attribute + QStringLiteral("=\"") + attributeValue(value) +
           QStringLiteral("\" />");
}

// RFC 822 wants English day and month names whatever the station's locale.
QString lastBuildDate()
{
    const QDateTime gmt = Clock::NowUtc();
    // QLocale::c() gives English day and month names; the format writes a two-digit year and a
    // 24-hour time, followed by the literal ' GMT'.
    return QLocale::c().toString(gmt, QStringLiteral("ddd, dd MMM yy HH:mm:ss")) + QStringLiteral(" GMT");
}

} // namespace

cRSSWriter::cRSSWriter()
{
    ClearRSS();
}

// Drops the document and the collected item list but keeps every channel setting for the next
// CreateHeader.
void cRSSWriter::ClearRSS()
{
    m_rssXml.clear();
    m_itemSequence.clear();
    m_itemsClosePos = -1;
    m_status = rwsEmpty;
}

bool cRSSWriter::appendCreators(const QString& names, const QString& emails)
{
    // An empty text is one empty entry, so a single name without an address works.
    const QStringList nameList = names.split(QLatin1Char('|'));
    const QStringList emailList = emails.split(QLatin1Char('|'));
    // Names and addresses pair up by position, so the counts must match: 'A|B' with 'a@x' gives 2
    // against 1 and fails with nothing appended.
    if (nameList.size() != emailList.size())
        return false;
    QString out;
    for (qsizetype i = 0; i < nameList.size(); ++i) {
        const QString name = EscapeMarkupText(DecodeHtmlReferences(nameList.at(i)), false);
        const QString email = EscapeMarkupText(DecodeHtmlReferences(emailList.at(i)), false);
        out += QStringLiteral("<dc:creator>");
        // A name with an address gives 'Name (mailto:addr)', either one alone gives the name or
        // 'mailto:addr', and two empty texts give an empty dc:creator.
        if (!name.isEmpty() && !email.isEmpty())
            out += name + QStringLiteral(" (mailto:") + email + QLatin1Char(')');
        else if (!name.isEmpty())
            out += name;
        else if (!email.isEmpty())
            out += QStringLiteral("mailto:") + email;
        out += QStringLiteral("</dc:creator>");
    }
    m_rssXml += out;
    return true;
}

bool cRSSWriter::CreateHeader()
{
    if (m_title.isEmpty() || m_description.isEmpty() || m_siteUrl.isEmpty())
        return false;

    // Assigning rather than appending discards any earlier document, so calling CreateHeader again
    // starts over.
    m_rssXml = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><rdf:RDF") + kCrLf +
               QStringLiteral(" xmlns:rdf=\"") + NamespaceRDF + QLatin1Char('"') + kCrLf +
               QStringLiteral(" xmlns:dc=\"") + NamespaceDC + QLatin1Char('"') + kCrLf +
               QStringLiteral(" xmlns:fr=\"") + NamespaceFurtherReading + QLatin1Char('"') + kCrLf +
               QStringLiteral(" xmlns:pa=\"") + NamespaceKeywords + QLatin1Char('"') + kCrLf +
               QStringLiteral(" xmlns=\"") + NamespaceRSS + QStringLiteral("\">") + kCrLf;
    // The position is reset before anything below can fail, so after a header that returns false
    // AppendFooter finds no position and refuses.
    m_itemsClosePos = -1;

    m_rssXml += openTag(QStringLiteral("channel"), QStringLiteral("rdf:about"), m_siteUrl);
    m_rssXml += element(QStringLiteral("title"), m_title);
    m_rssXml += element(QStringLiteral("link"), m_siteUrl);
    m_rssXml += element(QStringLiteral("description"), m_description);
    m_rssXml += element(QStringLiteral("language"), QStringLiteral("en-gb"));
    m_rssXml += element(QStringLiteral("lastBuildDate"), lastBuildDate());
    if (!m_copyright.isEmpty())
        m_rssXml += element(QStringLiteral("copyright"), m_copyright);
    if (!m_furtherReading.isEmpty())
        m_rssXml += element(QStringLiteral("fr:url"), m_furtherReading);
    if (!m_authorsNames.isEmpty() && !appendCreators(m_authorsNames, m_authorsEmails))
        return false;
    if (!m_imageUrl.isEmpty())
        m_rssXml += emptyTag(QStringLiteral("image"), QStringLiteral("rdf:resource"), m_imageUrl);

    const QString items = element(QStringLiteral("items"), QString());
    // The items text is '<items></items>' plus CRLF, so the close tag sits 7 characters in; with
    // 500 characters already written, the position is 507.
    m_itemsClosePos = m_rssXml.size() + items.indexOf(QStringLiteral("</items>"));
    m_rssXml += items;
    // Items from an earlier document must not appear in this one's sequence.
    m_itemSequence.clear();
    m_rssXml += QStringLiteral("</channel>");

    // The image description goes after the channel closes, as its sibling under rdf:RDF.
    if (!m_imageUrl.isEmpty()) {
        m_rssXml += openTag(QStringLiteral("image"), QStringLiteral("rdf:about"), m_imageUrl);
        m_rssXml += element(QStringLiteral("title"), m_title);
        m_rssXml += element(QStringLiteral("url"), m_imageUrl);
        m_rssXml += element(QStringLiteral("link"), m_siteUrl);
        m_rssXml += QStringLiteral("</image>");
    }
    m_status = rwsHeader;
    return true;
}

bool cRSSWriter::AddItem(const QString& sTitle, const QString& sDescr, const QString& sURL, const QDateTime& dtGMTDate,
                         const QString& /*sCategory*/, const QString& sKeywords, const QString& sAuthorNames,
                         const QString& sAuthorEmails)
{
    if (sTitle.isEmpty() || sDescr.isEmpty() || sURL.isEmpty())
        return false;

    // Items are appended after the channel and the image, never inside the channel; only their
    // URLs are listed inside it, through the sequence.
    m_rssXml += openTag(QStringLiteral("item"), QStringLiteral("rdf:about"), sURL);
    m_rssXml += element(QStringLiteral("title"), sTitle);
    m_rssXml += element(QStringLiteral("description"), sDescr);
    m_rssXml += element(QStringLiteral("link"), sURL);

    // Dates on or before the zero date (30 December 1899) count as no date.
    static const QDate zeroDate(1899, 12, 30);
    // A value at midnight on the zero date itself counts as no date, while any later time that
    // day, or any later day, writes one.
    if (dtGMTDate.isValid() && (dtGMTDate.date() > zeroDate ||
                                (dtGMTDate.date() == zeroDate && dtGMTDate.time().msecsSinceStartOfDay() > 0))) {
        QString text = dtGMTDate.date().toString(QStringLiteral("yyyy-MM-dd"));
        // Midnight writes the date alone as 'yyyy-MM-dd'; any other time adds 'T', the time and
        // 'Z', since the value is taken as GMT.
        if (dtGMTDate.time().msecsSinceStartOfDay() != 0)
            text += QLatin1Char('T') + dtGMTDate.time().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('Z');
        m_rssXml += element(QStringLiteral("dc:date"), text);
    }
    if (!sKeywords.isEmpty())
        m_rssXml += element(QStringLiteral("pa:keywords"), sKeywords);
    if (!sAuthorNames.isEmpty() && !appendCreators(sAuthorNames, sAuthorEmails))
        return false;

    // One rdf:li per item, in call order; AppendFooter inserts them all at once.
    m_itemSequence += emptyTag(QStringLiteral("rdf:li"), QStringLiteral("rdf:resource"), sURL) + kCrLf;
    m_rssXml += QStringLiteral("</item>");
    m_status = rwsItems;
    return true;
}

bool cRSSWriter::AppendFooter()
{
    m_rssXml += QStringLiteral("</rdf:RDF>");
    // The check passes only while a header has set the position and it still reads '</items>';
    // otherwise false is returned with the root's close tag already appended.
    if (m_itemsClosePos < 0 || m_rssXml.mid(m_itemsClosePos, 8) != QLatin1String("</items>"))
        return false;
    m_rssXml.insert(m_itemsClosePos,
                    QStringLiteral("<rdf:Seq>") + kCrLf + m_itemSequence + QStringLiteral("</rdf:Seq>") + kCrLf);
    // The sequence is in now; a second footer must not insert it again.
    m_itemsClosePos = -1;
    m_status = rwsComplete;
    return true;
}

bool cRSSWriter::WriteToFile(const QString& sFileName) const
{
    if (sFileName.isEmpty())
        return false;
    // Written beside the target and renamed over it, so a failed write leaves the old feed.
    QSaveFile file(sFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = ToLatin1WithCharRefs(m_rssXml + kCrLf);
    // A short write cancels, so the target file is left as it was instead of being replaced by a
    // truncated feed.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace zeze
