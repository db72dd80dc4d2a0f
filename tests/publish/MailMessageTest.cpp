// The notice e-mail's bytes, read back by Python's email package (the parser
// mail programs' authors test against): hostile titles give one safe, correctly
// decoded subject and never a header of their own.
#include "publish/MailMessage.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace zeze;

namespace {

// Python script that parse() runs on the message file. It reads the raw bytes with the email
// package's default policy and prints one JSON object. The object holds the header names in order,
// the decoded Subject, From and To, the Date as ISO text and the Message-ID. It also holds the
// body, the message's defects plus each header's own, the byte length of the longest
// CRLF-separated line, and whether any LF stands outside a CRLF pair.
const char* kParse = R"(
import email, email.policy, json, sys
raw = open(sys.argv[1], 'rb').read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
lines = raw.split(b'\r\n')
print(json.dumps({
    'headers': [k for k in msg.keys()],
    'subject': str(msg['Subject']),
    'from': str(msg['From']), 'to': str(msg['To']),
    'date': msg['Date'].datetime.isoformat() if msg['Date'] else '',
    'messageid': str(msg['Message-ID']),
    'body': msg.get_content(),
    'defects': [str(d) for d in msg.defects] + [str(d) for h in msg.values() for d in getattr(h, 'defects', [])],
    'longest': max(len(l) for l in lines),
    'bare_lf': b'\n' in raw.replace(b'\r\n', b''),
}))
)";

// Writes the message to a temporary file and has /usr/bin/python3 run kParse on it. A failed
// write, a run over 30 seconds or a non-zero exit is reported, with the script's stderr. Output
// that is not a JSON object gives an empty object, so the caller's checks fail instead of
// crashing.
QJsonObject parse(const QByteArray& message)
{
    // The directory and its file are removed when parse returns, after the script has finished
    // reading.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("message.eml"));
    EXPECT_TRUE(zeze::test::writeFile(file, message));
    QProcess p;
    // The script goes inline after -c, and the file path becomes sys.argv[1].
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kParse), file});
    EXPECT_TRUE(p.waitForFinished(30000));
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(out).object();
}

TEST(MailMessage, HostileTitlesGiveOneSafeCorrectlyEncodedSubject)
{
    // Each expected subject is the decoded text. Every run of line breaks, tabs or control
    // characters in the title shows as one space. For example, "Noon\r\nBcc: …\r\n\r\nbody" shows
    // as "Noon Bcc: … body".
    const struct {
        const char* name;
        QString title;
        QString subject; // as a mail program shows it
    } cases[] = {
        {"plain", QStringLiteral("Noon bulletin"), QStringLiteral("Bulletin published: Noon bulletin")},
        {"CR LF and a header after it", QStringLiteral("Noon\r\nBcc: victim@example.com\r\n\r\nbody"),
         QStringLiteral("Bulletin published: Noon Bcc: victim@example.com body")},
        {"a lone LF, a lone CR, a tab and controls",
         QStringLiteral("A\nB\rC\tD\x01"
                        "E\u0085F\u2028G"),
         QStringLiteral("Bulletin published: A B C D E F G")},
        {"non-ASCII", QStringLiteral("Caf\u00e9 \u6771\u4eac \U0001F399 news"),
         QStringLiteral("Bulletin published: Caf\u00e9 \u6771\u4eac \U0001F399 news")},
        {"long non-ASCII, split between characters only",
         QStringLiteral("\u00c9t\u00e9 ").repeated(30) + QStringLiteral("\U0001F399").repeated(20),
         QStringLiteral("Bulletin published: ") +
             (QStringLiteral("\u00c9t\u00e9 ").repeated(30) + QStringLiteral("\U0001F399").repeated(20)).simplified()},
        {"text that looks like an encoded word", QStringLiteral("=?UTF-8?B?SGFja2Vk?="),
         QStringLiteral("Bulletin published: =?UTF-8?B?SGFja2Vk?=")},
    };
    // Only the title changes between cases; the addresses, date and body text stay the same.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailMessage m;
        m.From = QStringLiteral("newsroom@radio.example");
        m.To = QStringLiteral("editor@radio.example");
        m.Subject = QStringLiteral("Bulletin published: ") + c.title;
        // The body has a line holding just "." and a line starting "From: ". The body check below
        // needs both back unchanged.
        m.Body = QStringLiteral("Published at 12:00\nStories:\n.\nFrom: nobody\n") + c.title;
        m.Date = QDateTime(QDate(2026, 3, 29), QTime(1, 30), QTimeZone(3600));
        const QByteArray bytes = m.ToBytes();
        // ToBytes gives empty bytes for a message it refuses, as the second test shows.
        ASSERT_FALSE(bytes.isEmpty());
        const QJsonObject o = parse(bytes);
        EXPECT_EQ(o.value(QStringLiteral("subject")).toString(), c.subject);
        const QJsonArray headers = o.value(QStringLiteral("headers")).toArray();
        // The exact header list, in order: no title may add a header such as Bcc or end the header
        // block early.
        EXPECT_EQ(headers, (QJsonArray{"Date", "From", "To", "Subject", "Message-ID", "MIME-Version", "Content-Type",
                                       "Content-Transfer-Encoding"}));
        // Any defect is printed as JSON on failure.
        EXPECT_TRUE(o.value(QStringLiteral("defects")).toArray().isEmpty())
            << QJsonDocument(o.value(QStringLiteral("defects")).toArray()).toJson().toStdString();
        // 78 bytes is the limit for every line, folded subject lines included. The long case needs
        // several encoded words to stay under it.
        EXPECT_LE(o.value(QStringLiteral("longest")).toInt(), 78);
        // Every line end in the bytes is CRLF, though the body was given lone "\n".
        EXPECT_FALSE(o.value(QStringLiteral("bare_lf")).toBool());
        EXPECT_EQ(o.value(QStringLiteral("date")).toString(), QStringLiteral("2026-03-29T01:30:00+01:00"));
        // Only the end of the Message-ID is fixed: the domain both addresses share.
        EXPECT_TRUE(o.value(QStringLiteral("messageid")).toString().endsWith(QStringLiteral("@radio.example>")));
        // The body keeps the title as it was, line breaks included.
        QString body = m.Body;
        // The expected body turns CRLF, then each lone CR, into LF. For example, "A\nB\rC" becomes
        // "A\nB\nC".
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // The parsed body gets the same CRLF-to-LF step, so only the text is compared, not the
        // line-end form.
        EXPECT_EQ(o.value(QStringLiteral("body"))
                      .toString()
                      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                      .toStdString(),
                  body.toStdString());
    }
}

TEST(MailMessage, AddressesThatCouldEndTheHeaderAreRefused)
{
    // Each value must be refused: an empty one, one with no "@", one carrying CR LF and a header,
    // one with a space, one in angle brackets, a list, one with a quote, a doubled dot, or two
    // "@".
    for (const char* bad : {"", "editor", "a@b\r\nBcc: x@y", "a b@c.example", "<a@b.example>", "a@b.example, c@d",
                            "a\"@b.example", "a@b..example", "a@b@c.example"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(MailMessage::ValidAddress(QString::fromLatin1(bad)));
        MailMessage m;
        m.From = QStringLiteral("newsroom@radio.example");
        m.To = QString::fromLatin1(bad);
        // A refused To makes ToBytes return nothing rather than a message with that header.
        EXPECT_TRUE(m.ToBytes().isEmpty());
    }
    // A dot, a plus, a hyphen and digits are accepted. This shows the refusals above are not a
    // blanket no.
    EXPECT_TRUE(MailMessage::ValidAddress(QStringLiteral("news.desk+notices@radio-1.example")));
}

} // namespace
