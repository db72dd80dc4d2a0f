#include "publish/MailMessage.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace zeze {

namespace {

bool plainAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Base64 lines of 76 characters.
QByteArray base64Lines(const QByteArray& bytes)
{
    const QByteArray all = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < all.size(); i += 76)
        out += all.mid(i, 76) + "\r\n";
    return out;
}

} // namespace

bool MailMessage::ValidAddress(const QString& address)
{
    static const QRegularExpression form(QStringLiteral("^[^@\\s<>()\\[\\],;:\"\\\\]+@[A-Za-z0-9.-]+$"));
    if (address.size() > 254 || !plainAscii(address))
        return false;
    return form.match(address).hasMatch() && !address.contains(QStringLiteral(".."));
}

QString MailMessage::HeaderText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // C0 and C1 controls and the Unicode line and paragraph separators.
        const bool control = u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f) || u == 0x2028 || u == 0x2029;
        out += control ? QChar(QLatin1Char(' ')) : c;
    }
    return out.simplified();
}

QByteArray MailMessage::EncodeSubject(const QString& subject)
{
    const QString text = HeaderText(subject);
    // Short plain text goes as it is; anything else, or text that a reader would
    // take for an encoded word, as encoded words.
    if (plainAscii(text) && text.size() <= 66 && !text.contains(QStringLiteral("=?")))
        return text.toLatin1();
    // 36 bytes give 48 base64 characters: with "=?UTF-8?B?" and "?=" a word of 60,
    // so even the first line, after "Subject: ", stays within 78. A character is
    // never split between two words.
    QByteArrayList words;
    QByteArray chunk;
    const QList<uint> codePoints = text.toUcs4();
    for (uint cp : codePoints) {
        const QByteArray bytes = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1).toUtf8();
        if (chunk.size() + bytes.size() > 36) {
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    return words.join("\r\n ");
}

QByteArray MailMessage::ToBytes() const
{
    if (!ValidAddress(From) || !ValidAddress(To))
        return {};
    const QDateTime when = Date.isValid() ? Date : QDateTime::currentDateTime();
    const QString domain = From.section(QLatin1Char('@'), 1);
    QByteArray m;
    // English names and a numeric zone offset, whatever the workstation's locale.
    const int offset = when.offsetFromUtc() / 60;
    m += "Date: " + QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() +
         QStringLiteral("%1%2%3")
             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'))
             .toLatin1() +
         "\r\n";
    m += "From: <" + From.toLatin1() + ">\r\n";
    m += "To: <" + To.toLatin1() + ">\r\n";
    m += "Subject: " + EncodeSubject(Subject) + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' + domain.toLatin1() +
         ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "\r\n";
    QString body = Body;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    m += base64Lines(body.toUtf8());
    return m;
}

} // namespace zeze
