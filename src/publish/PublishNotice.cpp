/*
 * Builds the publish notice and the test message from the stored settings and sends them through
 * cMailSender. PreparePublishNotice does all reading of settings and the clock and records why
 * sending is impossible; SendPreparedPublishNotice only talks to the server and turns any failure
 * into a report that it logs. senderFor is shared by the notice and the test message, so both use
 * the same server and login rules.
 */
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

namespace {

// The sender for the stored settings; false with the reason.
bool senderFor(const cZezeDBSettings& settings, const QString& caCertificateFile, cMailSender& sender, QString* why)
{
    // The server name is trimmed before the check, so a name of blanks counts as unset.
    if (settings.EmailServer().trimmed().isEmpty()) {
        *why = QStringLiteral("no e-mail server is set");
        return false;
    }
    sender.Server = settings.EmailServer().trimmed();
    sender.CACertificateFile = caCertificateFile;
    // Without login no user name or password is set on the sender.
    if (settings.EmailServerLogin()) {
        // A password this workstation cannot read is not replaced by an empty one.
        if (settings.EmailPasswordStored().CannotBeRead()) {
            *why = QStringLiteral("the stored password for Email.Password cannot be read on this workstation");
            return false;
        }
        sender.UserName = settings.EmailUserName();
        sender.Password = settings.EmailPassword();
    }
    return true;
}

} // namespace

MailMessage PublishNoticeMessage(const cZezeDBSettings& settings, const cZezeBulletin& bulletin,
                                 const QString& publishedPage, int fileCount, const QDateTime& when)
{
    MailMessage m;
    m.To = settings.TSW().PublishNotifyEmailAddress.trimmed();
    const QString login = settings.EmailUserName().trimmed();
    // The login is used as sender only when it is a valid address; otherwise the notice is sent
    // from the notification address to itself.
    m.From = settings.EmailServerLogin() && MailMessage::ValidAddress(login) ? login : m.To;
    m.Subject = QStringLiteral("Bulletin published: ") + bulletin.Title();
    m.Date = when;
    QString base = settings.TSW().PublishedBaseLocation;
    QString page = publishedPage;
    // The page path may carry Windows separators or leading slashes: with base "site/news" and
    // page "\issue\index.htm" the address becomes "site/news/issue/index.htm".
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
    // Items are numbered from 1 by their position in the bulletin; items that are not stories are
    // skipped, so the numbers can have gaps.
    for (qint32 i = 1; i <= bulletin.NumberItems(); ++i)
        if (const auto story = std::dynamic_pointer_cast<cZezeStory>(bulletin.ZezeItem(i)))
            lines << QStringLiteral("  %1. ").arg(i) + story->Title();
    m.Body = lines.join(QLatin1Char('\n'));
    return m;
}

PreparedPublishNotice PreparePublishNotice(const cZezeDBSettings& settings, const cZezeBulletin& bulletin,
                                           const QString& publishedPage, int fileCount,
                                           const QString& caCertificateFile)
{
    PreparedPublishNotice p;
    // When not wanted, the result is returned with ready false and an empty report, and nothing
    // more is read.
    p.result.wanted = settings.EmailEnabled() && !settings.TSW().PublishNotifyEmailAddress.trimmed().isEmpty();
    if (!p.result.wanted)
        return p;
    QString why;
    if (!senderFor(settings, caCertificateFile, p.sender, &why)) {
        p.result.report = why;
        return p;
    }
    p.message = PublishNoticeMessage(settings, bulletin, publishedPage, fileCount, Clock::Now());
    // The address checked is the trimmed one the message was built with.
    if (!MailMessage::ValidAddress(p.message.To)) {
        p.result.report = QStringLiteral("'%1' is not a valid e-mail address").arg(p.message.To);
        return p;
    }
    p.ready = true;
    return p;
}

PublishNoticeResult SendPreparedPublishNotice(const PreparedPublishNotice& prepared)
{
    LogTrace trace(QStringLiteral("PublishNotice:Send"));
    PublishNoticeResult r = prepared.result;
    if (!r.wanted) {
        trace.Exit(QStringLiteral("No notice wanted"));
        return r;
    }
    // why starts as the reason Prepare recorded and is cleared only when the prepared message was
    // sent.
    QString why = r.report;
    if (prepared.ready && prepared.sender.Send(prepared.message, &why))
        why.clear();
    // Not ready and a failed send both give a report opening with the same sentence, written to
    // the debug log; sent stays false.
    if (!prepared.ready || !why.isEmpty()) {
        r.report = QStringLiteral("The e-mail notice of the published bulletin was not sent: ") + why;
        WriteDebugLog(r.report, 1);
        trace.Exit(why);
        return r;
    }
    r.report.clear();
    r.sent = true;
    return r;
}

PublishNoticeResult SendPublishNotice(const cZezeDBSettings& settings, const cZezeBulletin& bulletin,
                                      const QString& publishedPage, int fileCount, const QString& caCertificateFile)
{
    return SendPreparedPublishNotice(
        PreparePublishNotice(settings, bulletin, publishedPage, fileCount, caCertificateFile));
}

bool SendTestMail(const cZezeDBSettings& settings, const QString& address, const QString& caCertificateFile,
                  QString* error)
{
    LogTrace trace(QStringLiteral("PublishNotice:SendTestMail"));
    cMailSender sender;
    if (!senderFor(settings, caCertificateFile, sender, error))
        return false;
    MailMessage m;
    m.To = address.trimmed();
    const QString login = settings.EmailUserName().trimmed();
    m.From = settings.EmailServerLogin() && MailMessage::ValidAddress(login) ? login : m.To;
    m.Subject = QStringLiteral("Test message from the newsroom");
    m.Date = Clock::Now();
    m.Body =
        QStringLiteral("This message was sent to check the e-mail settings (server %1%2).")
            .arg(sender.Server, sender.UserName.isEmpty() ? QString() : QStringLiteral(", login ") + sender.UserName);
    // The sender is set up before the address is checked, so a settings problem is reported ahead
    // of a bad address.
    if (!MailMessage::ValidAddress(m.To)) {
        *error = QStringLiteral("'%1' is not a valid e-mail address").arg(m.To);
        return false;
    }
    return sender.Send(m, error);
}

} // namespace zeze
