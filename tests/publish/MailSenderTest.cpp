// The notice e-mail over SMTP, against a loopback aiosmtpd server: STARTTLS with
// a verified certificate whenever offered, a login only over it, and every
// failure a reason rather than a wait.
#include "publish/cMailSender.h"
#include "support/FtpTestServer.h"
#include "support/SmtpTestServer.h"

#include <QElapsedTimer>

#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zeze;
using namespace zeze::test;

namespace {

// The subject carries CR LF and a Bcc line. The first sender test expects it delivered as a single
// Subject line, with the break turned into a space.
MailMessage notice()
{
    MailMessage m;
    m.From = QStringLiteral("newsroom@radio.example");
    m.To = QStringLiteral("editor@radio.example");
    m.Subject = QStringLiteral("Bulletin published: Noon\r\nBcc: x@evil.example");
    m.Body = QStringLiteral("Published.");
    return m;
}

// SetUp stops the test if the SMTP test server's tools are missing. It then makes a self-signed
// certificate inside certs. Tests use that certificate both as the server's TLS certificate and as
// the CA file the sender trusts.
class MailSenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Missing() lists the absent tools; an empty list lets the test go on.
        ASSERT_TRUE(SmtpTestServer::Missing().isEmpty())
            << "missing: " << SmtpTestServer::Missing().toStdString() << " (run scripts/setup)";
        certificate = FtpTestServer::MakeSelfSignedCertificate(certs.path());
        ASSERT_FALSE(certificate.isEmpty()) << "openssl could not make a test certificate";
    }
    QTemporaryDir certs;
    QString certificate;
};

TEST_F(MailSenderTest, LoginGoesOnlyOverVerifiedStartTls)
{
    SmtpTestServer::Options o;
    o.tlsCertificate = certificate;
    o.user = QStringLiteral("newsroom");
    // The password holds a non-ASCII letter and a space, and the login must still succeed with it.
    o.password = QStringLiteral("m\u00e4il pass");
    SmtpTestServer server(o);
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    cMailSender sender;
    sender.Server = server.Address();
    sender.UserName = o.user;
    sender.Password = o.password;
    // The CA file is the server's own self-signed certificate, so verification succeeds.
    sender.CACertificateFile = certificate;
    QString error;
    ASSERT_TRUE(sender.Send(notice(), &error)) << error.toStdString() << server.ServerLog().toStdString();
    ASSERT_EQ(server.Messages().size(), 1);
    // The CR LF of the subject arrives as a space, on one Subject line.
    EXPECT_TRUE(server.Messages().first().contains("Subject: Bulletin published: Noon Bcc: x@evil.example\r\n"));
    EXPECT_EQ(server.Logins().size(), 1);
    // The server records each login; this one must end in " tls", made after STARTTLS.
    EXPECT_TRUE(server.Logins().value(0).endsWith(QStringLiteral(" tls"))) << server.Logins().join(',').toStdString();

    // A certificate the workstation does not trust is refused before any login.
    sender.CACertificateFile.clear();
    // With no CA file the self-signed certificate fails verification. Send returns false with a
    // reason that never quotes the password. The message and login counts stay at one, so nothing
    // was sent after the failed check.
    EXPECT_FALSE(sender.Send(notice(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(o.password));
    EXPECT_EQ(server.Messages().size(), 1);
    EXPECT_EQ(server.Logins().size(), 1);
}

TEST_F(MailSenderTest, ALoginIsNeverSentToAServerWithoutStartTls)
{
    // This server offers no STARTTLS. With credentials set, Send must fail naming STARTTLS and
    // must log in to nothing and deliver nothing.
    SmtpTestServer server; // no TLS
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    cMailSender sender;
    sender.Server = server.Address();
    sender.UserName = QStringLiteral("newsroom");
    sender.Password = QStringLiteral("secret");
    QString error;
    EXPECT_FALSE(sender.Send(notice(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("STARTTLS"))) << error.toStdString();
    EXPECT_TRUE(server.Messages().isEmpty());
    EXPECT_TRUE(server.Logins().isEmpty());

    // Without a login the notice may go in the clear to such a server.
    sender.UserName.clear();
    // With both credentials empty, plain delivery to the same server is allowed and succeeds.
    sender.Password.clear();
    EXPECT_TRUE(sender.Send(notice(), &error)) << error.toStdString();
    EXPECT_EQ(server.Messages().size(), 1);
}

TEST_F(MailSenderTest, AStoppedServerOrABadServerTextGivesAReasonAtOnce)
{
    SmtpTestServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    const QString address = server.Address();
    // Once stopped, the port refuses connections. Send must fail well inside the 5-second timeout,
    // and its error must name the address.
    server.Stop();
    cMailSender sender;
    sender.Server = address;
    sender.TimeoutSeconds = 5;
    QString error;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(sender.Send(notice(), &error));
    EXPECT_LT(t.elapsed(), 6000);
    EXPECT_TRUE(error.contains(address)) << error.toStdString();

    // A server that takes the connection and never greets: the timeout bounds the wait.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A loopback socket bound to port 0 gets a free port from the kernel. After listen,
    // connections queue in the backlog but nothing ever accepts them or sends a greeting.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    // getsockname reads back the port the kernel chose, so the sender can be pointed at it.
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    sender.Server = QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port));
    // A 2-second timeout must end the wait in under 4 seconds, with a reason.
    sender.TimeoutSeconds = 2;
    t.restart();
    EXPECT_FALSE(sender.Send(notice(), &error));
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_FALSE(error.isEmpty());
    ::close(fd);

    // Server strings that are empty, carry a user part, a path, or a path and query must each fail
    // with a non-empty reason.
    for (const char* bad : {"", "user@host", "host/path", "host:25/x?y"}) {
        sender.Server = QString::fromLatin1(bad);
        EXPECT_FALSE(sender.Send(notice(), &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
