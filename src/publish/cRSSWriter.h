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

    QString Title() const { return mTitle; }
    void setTitle(const QString& value) { mTitle = value; }
    QString Description() const { return mDescription; }
    void setDescription(const QString& value) { mDescription = value; }
    QString Copyright() const { return mCopyright; }
    void setCopyright(const QString& value) { mCopyright = value; }
    QString SiteURL() const { return mSiteURL; }
    void setSiteURL(const QString& value) { mSiteURL = value; }
    QString ImageURL() const { return mImageURL; }
    void setImageURL(const QString& value) { mImageURL = value; }
    // Names and e-mail addresses separated by "|", position by position.
    QString AuthorsNames() const { return mAuthorsNames; }
    void setAuthorsNames(const QString& value) { mAuthorsNames = value; }
    QString AuthorsEmails() const { return mAuthorsEmails; }
    void setAuthorsEmails(const QString& value) { mAuthorsEmails = value; }
    QString FurtherReading() const { return mFurtherReading; }
    void setFurtherReading(const QString& value) { mFurtherReading = value; }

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

    QString RSSXML() const { return mRSSXML; }
    enRSSWriteStatus Status() const { return mStatus; }

private:
    bool appendCreators(const QString& names, const QString& emails);

    QString mTitle;
    QString mDescription;
    QString mCopyright;
    QString mSiteURL;
    QString mImageURL;
    QString mAuthorsNames;
    QString mAuthorsEmails;
    QString mFurtherReading;

    QString mRSSXML;
    QString mItemSequence;
    // Where the channel's "</items>" sits; the document only grows after it, so the
    // position stays valid and a value that reads "</items>" cannot be mistaken for it.
    qsizetype mItemsClosePos = -1;
    enRSSWriteStatus mStatus = rwsEmpty;
};

} // namespace zeze
