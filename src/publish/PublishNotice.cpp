#include "publish/PublishNotice.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/PasswordCodec.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"
#include "publish/cMailSender.h"

#include <QLocale>

namespace zeze {

MailMessage PublishNoticeMessage(const cZezeDBSettings& settings, const cZezeBulletin& bulletin,
                                 const QString& publishedPage, int fileCount, const QDateTime& when)
{
    MailMessage m;
    m.To = settings.TSW().PublishNotifyEmailAddress.trimmed();
    const QString login = settings.EmailUserName().trimmed();
    m.From = settings.EmailServerLogin() && MailMessage::ValidAddress(login) ? login : m.To;
    m.Subject = QStringLiteral("Bulletin published: ") + bulletin.Title();
    m.Date = when;
    QString base = settings.TSW().PublishedBaseLocation;
    QString page = publishedPage;
    page.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (page.startsWith(QLatin1Char('/')))
        page.remove(0, 1);
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QStringList lines;
    lines << QStringLiteral("The bulletin \"%1\" was published at %2.")
                 .arg(bulletin.Title(), QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    lines << QStringLiteral("Address: ") + base + page;
    lines << QStringLiteral("Files: %1").arg(fileCount);
    lines << QStringLiteral("Stories:");
    for (qint32 i = 1; i <= bulletin.NumberItems(); ++i)
        if (const auto story = std::dynamic_pointer_cast<cZezeStory>(bulletin.ZezeItem(i)))
            lines << QStringLiteral("  %1. ").arg(i) + story->Title();
    m.Body = lines.join(QLatin1Char('\n'));
    return m;
}

PublishNoticeResult SendPublishNotice(const cZezeDBSettings& settings, const cZezeBulletin& bulletin,
                                      const QString& publishedPage, int fileCount, const QString& caCertificateFile)
{
    LogTrace trace(QStringLiteral("PublishNotice:Send"));
    PublishNoticeResult r;
    r.wanted = settings.EmailEnabled() && !settings.TSW().PublishNotifyEmailAddress.trimmed().isEmpty();
    if (!r.wanted) {
        trace.Exit(QStringLiteral("No notice wanted"));
        return r;
    }
    auto fail = [&](const QString& why) {
        r.report = QStringLiteral("The e-mail notice of the published bulletin was not sent: ") + why;
        WriteDebugLog(r.report, 1);
        trace.Exit(why);
        return r;
    };
    if (settings.EmailServer().trimmed().isEmpty())
        return fail(QStringLiteral("no e-mail server is set"));
    cMailSender sender;
    sender.Server = settings.EmailServer().trimmed();
    sender.CACertificateFile = caCertificateFile;
    if (settings.EmailServerLogin()) {
        const StoredPassword& stored = settings.EmailPasswordStored();
        // A password this workstation cannot read is not replaced by an empty one.
        if (stored.CannotBeRead())
            return fail(QStringLiteral("the stored password for Email.Password cannot be read on this workstation"));
        sender.UserName = settings.EmailUserName();
        sender.Password = settings.EmailPassword();
    }
    const MailMessage m = PublishNoticeMessage(settings, bulletin, publishedPage, fileCount, Clock::Now());
    if (!MailMessage::ValidAddress(m.To))
        return fail(QStringLiteral("'%1' is not a valid e-mail address").arg(m.To));
    QString error;
    if (!sender.Send(m, &error))
        return fail(error);
    r.sent = true;
    return r;
}

} // namespace zeze
