/*
 * Sends one message by setting up a libcurl easy handle for each call. The server text is first
 * checked to hold only a host and port, and the message is rendered to bytes once. readMessage
 * then streams those bytes to libcurl from an Upload cursor. Process-wide libcurl setup happens
 * once, through globalInit, before any handle is made. Every failure path goes through the fail
 * lambda, which fills *error when it is given and closes the trace with the same text.
 */
#include "publish/cMailSender.h"

#include "core/Log.h"

#include <QFile>
#include <QUrl>

#include <cstring>
#include <curl/curl.h>
#include <mutex>

namespace zeze {

namespace {

// Cursor over the rendered message; offset only grows, from 0 up to bytes.size().
struct Upload {
    QByteArray bytes;
    qsizetype offset = 0;
};

// Copies at most size*count bytes per call. For example, a 1000-byte message and a 640-byte buffer
// give 640, then 360, then 0, and the 0 tells libcurl the upload is over.
size_t readMessage(char* buffer, size_t size, size_t count, void* data)
{
    auto* u = static_cast<Upload*>(data);
    const size_t n = qMin<size_t>(size * count, size_t(u->bytes.size() - u->offset));
    std::memcpy(buffer, u->bytes.constData() + u->offset, n);
    u->offset += qsizetype(n);
    return n;
}

bool globalInit()
{
    // call_once runs curl_global_init only once per process, so a failure is remembered and every
    // later Send fails the same way.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

} // namespace

bool cMailSender::Send(const MailMessage& message, QString* error) const
{
    LogTrace trace(QStringLiteral("cMailSender:Send"));
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        trace.Exit(why);
        return false;
    };
    const QString server = Server.trimmed();
    if (server.isEmpty())
        return fail(QStringLiteral("No e-mail server is set"));
    // The server text must be a host (and port) only: nothing that changes the URL.
    const QUrl check(QStringLiteral("smtp://") + server + QLatin1Char('/'), QUrl::StrictMode);
    if (!check.isValid() || check.host().isEmpty() || !check.userInfo().isEmpty() || check.path() != QLatin1String("/"))
        return fail(QStringLiteral("The e-mail server '%1' is not a host name (and port)").arg(server));
    const QByteArray bytes = message.ToBytes();
    if (bytes.isEmpty())
        return fail(QStringLiteral("The sender or the recipient is not a valid e-mail address"));
    if (!globalInit())
        return fail(QStringLiteral("libcurl could not be initialised"));
    CURL* c = curl_easy_init();
    if (!c)
        return fail(QStringLiteral("libcurl could not be initialised"));
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Upload upload{bytes, 0};
    const QByteArray url = "smtp://" + server.toUtf8();
    const QByteArray from = '<' + message.From.toUtf8() + '>';
    curl_slist* recipients = curl_slist_append(nullptr, ('<' + message.To.toUtf8() + '>').constData());
    const bool login = !UserName.isEmpty();
    // The timeout is at least one second, because libcurl reads a zero timeout as no limit at all.
    const long timeout = qMax(1, TimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // With a login, CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS;
    // without one, CURLUSESSL_TRY falls back to plain SMTP.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(login ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CACertificateFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, QFile::encodeName(CACertificateFile).constData());
    if (login) {
        curl_easy_setopt(c, CURLOPT_USERNAME, UserName.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, Password.toUtf8().constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeout);
    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(c);
    if (rc != CURLE_OK) {
        // The error buffer holds libcurl's detailed text for this transfer; it is still readable
        // after cleanup because it is a local array, and the generic text for the code is used
        // only when it stayed empty.
        QString why =
            errorBuffer[0] ? QString::fromUtf8(errorBuffer).trimmed() : QString::fromUtf8(curl_easy_strerror(rc));
        if (rc == CURLE_USE_SSL_FAILED)
            why =
                QStringLiteral("The e-mail server does not offer STARTTLS, and a login is never sent in the clear (") +
                why + QLatin1Char(')');
        return fail(QStringLiteral("Sending the e-mail to %1 through %2 failed: ").arg(message.To, server) + why);
    }
    return true;
}

} // namespace zeze
