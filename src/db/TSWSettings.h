#pragma once
// The web publisher's stored settings ("TSW." keys). They live here, in the
// database layer, because the publisher sits above it: cZezeDBSettings loads and
// writes them, and cZezeTSW reads and changes them through its ZezeDB's settings.
#include "core/Export.h"
#include <QString>
#include <QtGlobal>

#include "core/PasswordCodec.h"
#include "model/ZezeTypes.h"

namespace zeze {

struct ZEZE_EXPORT TSWSettings {
    bool WarnIfMissingWebTitle = true;
    bool WarnIfMissingWebSubTitle = true;
    bool WarnIfMissingWebBody = true;
    bool WarnIfMissingShortWebBody = true;
    QString PublishNotifyEmailAddress;
    bool PublishAudio = true;
    bool PublishImages = true;
    enQDTSWUploadType DestinationType = sotftp;
    QString DestinationLocation;
    qint16 Portnumber = 21;
    QString Username;
    QString Password;              // clear text in memory only; stored through the password codec
    StoredPassword PasswordStored; // what was read for it: whether this workstation could read it
    // PEM file of the CAs trusted for FTPS (a station's own CA) in place of the
    // system's store; empty: the system's store.
    QString CACertificateFile;
    // SFTP: the known-hosts file the server's host key must be in (empty:
    // ~/.ssh/known_hosts), and the private key to log in with (empty: password).
    QString SSHKnownHostsFile;
    QString SSHPrivateKeyFile;
    QString IndividualStoryTemplate = QStringLiteral("storytemplate.htm");
    QString IndividualStoryDestination = QStringLiteral("zeze/story*.htm");
    QString BulletinStoryTemplate = QStringLiteral("storytemplate.htm");
    QString BulletinStoryDestination = QStringLiteral("zeze/bulletinstory?.htm");
    QString BulletinListTemplate = QStringLiteral("bulletintemplate.htm");
    QString BulletinListDestination = QStringLiteral("zeze/bulletin.htm");
    QString RSSDestinationFilename = QStringLiteral("zeze/zeze.xml");
    QString PublishedBaseLocation = DefaultPublishedBaseLocation();
    // The RSS channel of the publisher's feed writer.
    QString RSSTitle;
    QString RSSDescription;
    QString RSSSiteURL = QStringLiteral("http://");
    QString RSSCopyright;
    QString RSSImageURL = QStringLiteral("http://");
    QString RSSAuthorsNames;
    QString RSSAuthorsEmails;
    // Bodies keep their script elements when published (a station's embedded
    // widgets). Off: every script is removed. Titles never keep them.
    bool AllowScriptsInBodies = false;

    // Not settings keys: set from the database folder while the settings load.
    QString TemplatePath;    // <database folder>/HTMLDocs
    QString PreparationPath; // <database folder>/HTMLPreparation

    static QString DefaultPublishedBaseLocation() { return QStringLiteral("http://www.example.com/"); }
};

} // namespace zeze
