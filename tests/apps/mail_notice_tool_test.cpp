// zezetool publish bulletin with the e-mail settings on: one notice per publish,
// over STARTTLS with the stored login, read back by Python's email package; a
// stopped mail server is reported and the publish still succeeds.
#include "ToolFixture.h"

#include "support/FtpTestServer.h"
#include "support/SmtpTestServer.h"
#include "support/TestFiles.h"

namespace {

using namespace zeze::test::tool;
using zeze::test::SmtpTestServer;

// Python reads the message with the modern policy, which decodes encoded headers. It prints the
// header names, subject, sender, recipient and body as one JSON object.
const char* kParse = R"(
import email, email.policy, json, sys
msg = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
print(json.dumps({'headers': list(msg.keys()), 'subject': str(msg['Subject']), 'from': str(msg['From']),
                  'to': str(msg['To']), 'body': msg.get_content()}))
)";

// Writes the message to a temporary file and runs the script with up to 30 s to finish. If python3
// fails or prints no JSON, the result is an empty object and the later checks fail.
QJsonObject parse(const QByteArray& message)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("m.eml"));
    EXPECT_TRUE(zeze::test::writeFile(file, message));
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kParse), file});
    p.waitForFinished(30000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

TEST_P(ZezeTool, PublishedBulletinSendsOneNoticeAndAStoppedServerDoesNotFailThePublish)
{
    ASSERT_TRUE(SmtpTestServer::Missing().isEmpty()) << "missing: " << SmtpTestServer::Missing().toStdString();
    QTemporaryDir certs;
    SmtpTestServer::Options o;
    // The self-signed certificate serves the server's TLS. Its path is also passed as
    // --mail-cacert, so the tool trusts it.
    o.tlsCertificate = zeze::test::FtpTestServer::MakeSelfSignedCertificate(certs.path());
    ASSERT_FALSE(o.tlsCertificate.isEmpty());
    o.user = QStringLiteral("newsroom@radio.example");
    // Non-ASCII letters and quotes test how the login is encoded.
    o.password = QStringLiteral("m\u00e4il 'pass'");
    SmtpTestServer smtp(o);
    ASSERT_TRUE(smtp.Start()) << smtp.Error().toStdString();

    const QList<QStringList> settings = {
        {QStringLiteral("Email.Enabled"), QStringLiteral("on")},
        {QStringLiteral("Email.Server"), smtp.Address()},
        {QStringLiteral("Email.ServerLogin"), QStringLiteral("on")},
        {QStringLiteral("Email.UserName"), o.user},
        {QStringLiteral("TSW.PublishNotifyEmailAddress"), QStringLiteral("editor@radio.example")},
        {QStringLiteral("TSW.RSSTitle"), QStringLiteral("Test FM News")},
        {QStringLiteral("TSW.RSSDescription"), QStringLiteral("Test FM News")},
    };
    for (const QStringList& kv : settings)
        EXPECT_RUN_OK(tool(QStringList{QStringLiteral("settings"), QStringLiteral("set")} + kv));
    // The password is fed on stdin, ended by a newline, rather than placed among the arguments.
    EXPECT_RUN_OK(tool({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Email.Password")},
                       (o.password + QLatin1Char('\n')).toUtf8()));

    const qint32 story = addStory({QStringLiteral("--title"), QStringLiteral("Flood warning for the caf\u00e9")});
    // The CRLF and the "Bcc:" line test header injection. The subject must flatten them to spaces,
    // and no Bcc header may appear.
    const QString title = QStringLiteral("Noon\r\nBcc: victim@evil.example \u6771\u4eac");
    const ToolRun created = tool({QStringLiteral("bulletin"), QStringLiteral("create"), QStringLiteral("--title"),
                                  title, QStringLiteral("--item"), QStringLiteral("story:%1").arg(story)});
    EXPECT_RUN_OK(created);
    const QString site = QDir(m_env.home()).filePath(QStringLiteral("site"));
    const QStringList publish{QStringLiteral("publish"),
                              QStringLiteral("bulletin"),
                              created.out.trimmed(),
                              QStringLiteral("--to"),
                              site,
                              QStringLiteral("--mail-cacert"),
                              o.tlsCertificate};
    const ToolRun published = tool(publish);
    EXPECT_RUN_OK(published);
    EXPECT_TRUE(published.err.isEmpty()) << published.err.toStdString();
    // One publish sends exactly one notice. The single login entry ending in " tls" is taken as a
    // login made over STARTTLS.
    ASSERT_EQ(smtp.Messages().size(), 1);
    EXPECT_EQ(smtp.Logins().size(), 1);
    EXPECT_TRUE(smtp.Logins().value(0).endsWith(QStringLiteral(" tls")));
    const QJsonObject m = parse(smtp.Messages().first());
    EXPECT_EQ(m.value(QStringLiteral("subject")).toString(),
              QStringLiteral("Bulletin published: Noon Bcc: victim@evil.example \u6771\u4eac"));
    EXPECT_FALSE(m.value(QStringLiteral("headers")).toArray().contains(QStringLiteral("Bcc")));
    EXPECT_EQ(m.value(QStringLiteral("to")).toString(), QStringLiteral("editor@radio.example"));
    EXPECT_EQ(m.value(QStringLiteral("from")).toString(), o.user);
    const QString body = m.value(QStringLiteral("body")).toString();
    EXPECT_TRUE(body.contains(QStringLiteral("Flood warning for the caf\u00e9"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Address: http://www.example.com/zeze/bulletin.htm")))
        << body.toStdString();
    // The notice counts exactly the files the publish wrote under the site folder.
    EXPECT_TRUE(body.contains(QStringLiteral("Files: %1").arg(zeze::test::filesBelow(site).size())))
        << body.toStdString();

    // The administrator's check of the same settings.
    const ToolRun check = tool({QStringLiteral("mail"), QStringLiteral("test"), QStringLiteral("desk@radio.example"),
                                QStringLiteral("--mail-cacert"), o.tlsCertificate});
    EXPECT_RUN_OK(check);
    ASSERT_EQ(smtp.Messages().size(), 2);
    EXPECT_EQ(parse(smtp.Messages().at(1)).value(QStringLiteral("to")).toString(),
              QStringLiteral("desk@radio.example"));

    // The mail server gone: the publish succeeds and says the notice was not sent.
    smtp.Stop();
    // The same publish with the server stopped: it still succeeds, and the warning on stderr must
    // not carry the password.
    const ToolRun again = tool(publish);
    EXPECT_RUN_OK(again);
    EXPECT_TRUE(again.err.contains(QStringLiteral("notice of the published bulletin was not sent")))
        << again.err.toStdString();
    EXPECT_FALSE(again.err.contains(o.password));
    // Here a failed check exits 1 and names the server's address.
    const ToolRun failedCheck =
        tool({QStringLiteral("mail"), QStringLiteral("test"), QStringLiteral("desk@radio.example")});
    EXPECT_EQ(failedCheck.exitCode, 1);
    EXPECT_TRUE(failedCheck.err.contains(smtp.Address())) << failedCheck.err.toStdString();
}

} // namespace
