#pragma once
// An e-mail message as the bytes handed to SMTP (RFC 5322): the notice sent when
// a bulletin is published, and the test message. Texts from outside (a bulletin
// title in the subject, the addresses) never reach a header as they are: line
// breaks and other control characters become spaces, and a subject that is not
// plain short ASCII is sent as RFC 2047 encoded words (UTF-8, base64), each on a
// folded line of its own. The body is UTF-8 text in base64, so no line of it can
// end the message or be read as a header.
#include "core/Export.h"
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace zeze {

struct ZEZE_EXPORT MailMessage {
    QString From;
    QString To;
    QString Subject;
    QString Body; // plain text, "\n" between lines
    QDateTime Date;

    // The message, CR LF line ends; empty when From or To is no valid address.
    QByteArray ToBytes() const;

    // An address of the form local@domain: no spaces, no control characters,
    // nothing that would end the address or the header.
    static bool ValidAddress(const QString& address);
    // One header line's text: control characters (CR, LF, tabs, ...) as spaces, trimmed.
    static QString HeaderText(const QString& text);
    // The Subject header's value, encoded and folded when needed.
    static QByteArray EncodeSubject(const QString& subject);
};

} // namespace zeze
