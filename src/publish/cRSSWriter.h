#pragma once
// Builds an RSS 1.0 (RDF) feed in memory, item by item, and writes it to a file.
// Knows nothing of stories: it is given plain texts.
#include "core/Export.h"
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include "model/ZezeTypes.h"

namespace zeze {

class ZEZE_EXPORT cRSSWriter {
public:
    // Namespaces bound in the header. The further-reading and keywords extensions are
    // this library's own vocabularies.
    static const QString NamespaceRDF;
    static const QString NamespaceDC;
    static const QString NamespaceFurtherReading;
    static const QString NamespaceKeywords;
    static const QString NamespaceRSS;

    cRSSWriter();

    QString Title() const { return m_title; }
    void setTitle(const QString& value) { m_title = value; }
    QString Description() const { return m_description; }
    void setDescription(const QString& value) { m_description = value; }
    QString Copyright() const { return m_copyright; }
    void setCopyright(const QString& value) { m_copyright = value; }
    QString SiteURL() const { return m_siteUrl; }
    void setSiteURL(const QString& value) { m_siteUrl = value; }
    QString ImageURL() const { return m_imageUrl; }
    void setImageURL(const QString& value) { m_imageUrl = value; }
    // Names and e-mail addresses separated by "|", position by position.
    QString AuthorsNames() const { return m_authorsNames; }
    void setAuthorsNames(const QString& value) { m_authorsNames = value; }
    QString AuthorsEmails() const { return m_authorsEmails; }
    void setAuthorsEmails(const QString& value) { m_authorsEmails = value; }
    QString FurtherReading() const { return m_furtherReading; }
    void setFurtherReading(const QString& value) { m_furtherReading = value; }

    // Starts a new document with the channel. Needs Title, Description and SiteURL.
    bool CreateHeader();
    // dtGMTDate is taken as GMT as given; a null date (or one not after the zero
    // date) writes no dc:date. sCategory is accepted and not written.
    bool AddItem(const QString& sTitle, const QString& sDescr, const QString& sURL, const QDateTime& dtGMTDate,
                 const QString& sCategory, const QString& sKeywords, const QString& sAuthorNames,
                 const QString& sAuthorEmails);
    bool AppendFooter();
    // ISO-8859-1 with numeric character references for what Latin-1 cannot hold.
    bool WriteToFile(const QString& sFileName) const;
    void ClearRSS();

    QString RSSXML() const { return m_rssXml; }
    enRSSWriteStatus Status() const { return m_status; }

private:
    bool appendCreators(const QString& names, const QString& emails);

    QString m_title;
    QString m_description;
    QString m_copyright;
    QString m_siteUrl;
    QString m_imageUrl;
    QString m_authorsNames;
    QString m_authorsEmails;
    QString m_furtherReading;

    QString m_rssXml;
    QString m_itemSequence;
    // Where the channel's "</items>" sits; the document only grows after it, so the
    // position stays valid and a value that reads "</items>" cannot be mistaken for it.
    qsizetype m_itemsClosePos = -1;
    enRSSWriteStatus m_status = rwsEmpty;
};

} // namespace zeze
