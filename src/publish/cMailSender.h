#pragma once
// Sends one message through libcurl's SMTP. STARTTLS is used whenever the server
// offers it, and required when there is a login, so a password never travels in
// the clear; the server's certificate is verified. The password reaches libcurl
// only as its password option, never in the URL or a log line. Every wait is
// bounded by the timeout, so a server that does not answer cannot hold up a
// publish for longer.
#include "core/Export.h"
#include "publish/MailMessage.h"

#include <QString>

namespace zeze {

class ZEZE_EXPORT cMailSender {
public:
    QString Server;            // host, or host:port (port 25 when none)
    QString UserName;          // a login when not empty
    QString Password;          // clear text in memory only
    QString CACertificateFile; // PEM bundle trusted in place of the system's (tests, private CAs)
    int TimeoutSeconds = 20;

    // False with the reason in *error (the server's refusal when it gave one).
    bool Send(const MailMessage& message, QString* error) const;
};

} // namespace zeze
