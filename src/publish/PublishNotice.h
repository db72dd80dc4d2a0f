#pragma once
// The e-mail that tells the station a bulletin went out: sent when "Email.Enabled"
// is on and "TSW.PublishNotifyEmailAddress" is set, through the "Email." server
// and login. A notice that cannot be sent is reported (and logged) with the
// reason; it never turns a successful publish into a failure.
#include "core/Export.h"
#include "publish/MailMessage.h"
#include "publish/cMailSender.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zeze {

class cZezeDBSettings;
class cZezeBulletin;

struct ZEZE_EXPORT PublishNoticeResult {
    bool wanted = false; // e-mail enabled and an address set
    bool sent = false;
    QString report; // why it was not sent (empty when sent or not wanted)
};

// The notice: subject "Bulletin published: " + the title; the body gives the
// time, the published address of the bulletin's page, the number of files and
// the stories' titles. From is the login when it is an address, else the
// notification address itself.
ZEZE_EXPORT MailMessage PublishNoticeMessage(const cZezeDBSettings& settings, const cZezeBulletin& bulletin,
                                             const QString& publishedPage, int fileCount, const QDateTime& when);

// Sends the notice when it is wanted. caCertificateFile: CAs trusted for the mail
// server in place of the system's (empty: the system's).
ZEZE_EXPORT PublishNoticeResult SendPublishNotice(const cZezeDBSettings& settings, const cZezeBulletin& bulletin,
                                                  const QString& publishedPage, int fileCount,
                                                  const QString& caCertificateFile = QString());

// The same in two steps, for hosts that send off their GUI thread: Prepare reads
// the settings (the caller's thread), SendPrepared talks to the server (any thread).
struct ZEZE_EXPORT PreparedPublishNotice {
    PublishNoticeResult result; // wanted, and why it cannot be sent when not ready
    cMailSender sender;
    MailMessage message;
    bool ready = false;
};
ZEZE_EXPORT PreparedPublishNotice PreparePublishNotice(const cZezeDBSettings& settings, const cZezeBulletin& bulletin,
                                                       const QString& publishedPage, int fileCount,
                                                       const QString& caCertificateFile = QString());
ZEZE_EXPORT PublishNoticeResult SendPreparedPublishNotice(const PreparedPublishNotice& prepared);

// A test message to address through the stored "Email." settings (whether or not
// e-mail is enabled), so an administrator can check them. False with the reason.
ZEZE_EXPORT bool SendTestMail(const cZezeDBSettings& settings, const QString& address, const QString& caCertificateFile,
                              QString* error);

} // namespace zeze
