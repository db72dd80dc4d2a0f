/*
 * Fetches one feed with a libcurl easy handle and packs the outcome into a FeedFetchResult.
 * FetchFeed sets limits on protocols, redirects, time and size, and points three callbacks at one
 * Transfer on its stack. onBody collects the body up to maxBytes, onHeader keeps the validators
 * and content type of the final response, and onProgress aborts once the cancel flag is set. After
 * the transfer, a libcurl error becomes a one-line message. A 304 gives fresh validators and no
 * body, another status outside 2xx gives the server's reason, and a 2xx gives the body, the
 * charset and the validators. FeedUrlFromSource and FeedSourceForDisplay turn stored sources into
 * fetchable addresses and into masked display text.
 */
#include "publish/capture/FeedFetcher.h"

#include <QCoreApplication>
#include <QUrl>

#include <curl/curl.h>

#include <cctype>

#include <memory>
#include <mutex>

namespace zeze {

namespace {

// call_once runs curl_global_init a single time even when several worker threads fetch at once. A
// failure is remembered, and every later fetch reports it.
bool globalInit()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

// Lives on FetchFeed's stack; its address is the user data of all three callbacks.
struct Transfer {
    QByteArray body;
    qint64 maxBytes = 0;
    bool tooLarge = false;
    const std::atomic<bool>* cancel = nullptr;
    // Headers of the last response only (a redirect's own are dropped).
    QByteArray statusLine;
    QByteArray etag;
    QByteArray lastModified;
    QByteArray contentType;
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Returning a count other than n makes libcurl stop with CURLE_WRITE_ERROR, and tooLarge lets
    // FetchFeed tell this case apart. The check counts bytes as they arrive, so it also covers
    // bodies whose size was not announced in advance.
    if (t->body.size() + qint64(n) > t->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, qsizetype(n));
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    // libcurl passes on the header lines of every response, redirects included. A new status line
    // clears the fields, so only the last response's values remain.
    if (line.startsWith("HTTP/")) {
        t->statusLine = line;
        t->etag.clear();
        t->lastModified.clear();
        t->contentType.clear();
        return n;
    }
    const qsizetype colon = line.indexOf(':');
    // Skips the blank line that ends the headers and any line without a name before a colon.
    if (colon <= 0)
        return n;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed().left(1000);
    if (name == "etag")
        t->etag = value;
    else if (name == "last-modified")
        t->lastModified = value;
    else if (name == "content-type")
        t->contentType = value;
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    // A non-zero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which FetchFeed
    // reports as "cancelled".
    return t->cancel && t->cancel->load() ? 1 : 0;
}

QByteArray charsetOf(const QByteArray& contentType)
{
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            QByteArray v = p.mid(8).trimmed();
            // The value may be quoted: 'text/xml; charset="ISO-8859-1"' gives ISO-8859-1.
            if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
                v = v.mid(1, v.size() - 2);
            // Only a plain encoding name reaches the parser.
            for (const char c : v)
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == ':'))
                    return {};
            return v.left(40);
        }
    }
    return {};
}

// Header values from a server end up in the next request: no line breaks.
QByteArray headerSafe(const QString& value)
{
    QByteArray b = value.toLatin1();
    // A value that is refused comes back empty, and FetchFeed then leaves its header out, so the
    // request simply goes out without that condition.
    for (const char c : b)
        if (c == '\r' || c == '\n' || c == '\0')
            return {};
    return b;
}

QString reasonOf(const QByteArray& statusLine)
{
    // "HTTP/1.1 404 Not Found" -> "404 Not Found"
    const qsizetype sp = statusLine.indexOf(' ');
    // The reason is cut to 100 characters so that the message stays one short line.
    return sp < 0 ? QString() : QString::fromLatin1(statusLine.mid(sp + 1)).left(100).simplified();
}

} // namespace

QString FeedUrlFromSource(const QString& source, QString* error)
{
    // scratch lets callers pass a null error pointer without a check at each assignment.
    QString scratch;
    if (!error)
        error = &scratch;
    QString s = source.trimmed();
    if (s.isEmpty()) {
        *error = QStringLiteral("the subscription has no address");
        return {};
    }
    if (!s.contains(QLatin1String("://")))
        s = QStringLiteral("http://") + s;
    const QUrl url(s, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()) {
        *error = QStringLiteral("'%1' is not a web address").arg(FeedSourceForDisplay(source));
        return {};
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        *error = QStringLiteral("'%1' is not an http or https address").arg(FeedSourceForDisplay(source));
        return {};
    }
    // FullyEncoded percent-encodes the address into the form libcurl is given.
    return url.toString(QUrl::FullyEncoded);
}

QString FeedSourceForDisplay(const QString& source)
{
    QString s = source.trimmed();
    const bool bare = !s.contains(QLatin1String("://"));
    QUrl url(bare ? QStringLiteral("http://") + s : s);
    // Without a password the trimmed text comes back unchanged.
    if (!url.isValid() || url.password().isEmpty())
        return s;
    url.setPassword(QStringLiteral("****"));
    QString shown = url.toString();
    if (bare && shown.startsWith(QLatin1String("http://")))
        shown = shown.mid(7);
    return shown;
}

FeedFetchResult FetchFeed(const QString& url, const QString& etag, const QString& lastModified,
                          const FeedFetchOptions& options, const std::atomic<bool>* cancel)
{
    FeedFetchResult result;
    if (!globalInit()) {
        result.error = QStringLiteral("the transfer library could not start");
        return result;
    }
    // The deleter frees the handle on every return path below.
    std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) {
        result.error = QStringLiteral("the transfer library could not start");
        return result;
    }
    CURL* c = handle.get();
    Transfer t;
    t.maxBytes = options.maxBytes;
    t.cancel = cancel;
    // libcurl writes error details here during curl_easy_perform, so the buffer must outlive that
    // call.
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const QByteArray address = url.toUtf8();
    const QByteArray agent = QStringLiteral("Zeze Capture/%1").arg(QCoreApplication::applicationVersion()).toUtf8();

    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    // Stops libcurl from using signals, which is required when it runs on worker threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, long(options.maxRedirects));
    // The connect timeout stays between 1 second and the whole timeout: with 20 and 60 it is 20,
    // and with 30 and 10 it is 10.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT,
                     long(qMax(1, qMin(options.connectTimeoutSeconds, options.timeoutSeconds))));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(qMax(1, options.timeoutSeconds)));
    // This refuses a transfer early when the server announces a larger size; onBody catches bodies
    // whose size was not announced.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBytes));
    // Compressed answers are welcome; the size limit counts what they unpack to.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // Without this the progress callback never runs and cancel is never polled.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    struct SlistFree {
        void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    };
    std::unique_ptr<curl_slist, SlistFree> headers;
    // The list head goes through release and reset so that the unique_ptr owns the current head
    // after each append.
    auto add = [&](const QByteArray& line) { headers.reset(curl_slist_append(headers.release(), line.constData())); };
    add("Accept: application/rss+xml, application/atom+xml, application/rdf+xml, application/xml;q=0.9, "
        "text/xml;q=0.9, */*;q=0.8");
    const QByteArray inm = headerSafe(etag);
    const QByteArray ims = headerSafe(lastModified);
    if (!inm.isEmpty())
        add("If-None-Match: " + inm);
    if (!ims.isEmpty())
        add("If-Modified-Since: " + ims);
    // headers keeps the list alive until the handle is cleaned up, past the perform call.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode rc = curl_easy_perform(c);
    // Read even after a failure; it stays 0 when no response arrived.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    result.status = status;
    char* effective = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.effectiveUrl = QString::fromUtf8(effective);

    // The default 10 MiB gives "10" in the size messages.
    const QString limitMb = QString::number(double(options.maxBytes) / (1024.0 * 1024.0), 'g', 4);
    if (rc != CURLE_OK) {
        switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            result.error = QStringLiteral("no complete answer within %1 seconds").arg(options.timeoutSeconds);
            break;
        case CURLE_FILESIZE_EXCEEDED:
            result.error = QStringLiteral("the feed is larger than the limit of %1 MB").arg(limitMb);
            break;
        case CURLE_WRITE_ERROR:
            // A write error can also come from other causes, so the tooLarge flag decides which
            // message to show.
            result.error = t.tooLarge ? QStringLiteral("the feed is larger than the limit of %1 MB").arg(limitMb)
                                      : QStringLiteral("the feed could not be stored");
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            result.error = QStringLiteral("too many redirects (more than %1)").arg(options.maxRedirects);
            break;
        case CURLE_ABORTED_BY_CALLBACK:
            result.error = QStringLiteral("cancelled");
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
            result.error = QStringLiteral("redirected to an address that is not http or https");
            break;
        default: {
            const QString detail = QString::fromUtf8(errorBuffer).simplified();
            result.error = detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : detail;
        }
        }
        // Nothing that arrived before the error is kept, so a half-received feed is never parsed.
        result.body.clear();
        return result;
    }
    // ok and notModified are both set, and the body stays empty. The 304's own validators are
    // passed on for the next request.
    if (status == 304) {
        result.ok = result.notModified = true;
        result.etag = QString::fromLatin1(t.etag);
        result.lastModified = QString::fromLatin1(t.lastModified);
        return result;
    }
    if (status < 200 || status > 299) {
        const QString reason = reasonOf(t.statusLine);
        // "HTTP/1.1 404 Not Found" gives "the server answered 404 Not Found"; without a status
        // line only the number is shown.
        result.error =
            QStringLiteral("the server answered %1").arg(reason.isEmpty() ? QString::number(status) : reason);
        return result;
    }
    result.ok = true;
    result.body = std::move(t.body);
    // The charset is taken only from the final response's Content-Type, and it may be empty.
    result.charset = charsetOf(t.contentType);
    result.etag = QString::fromLatin1(t.etag);
    result.lastModified = QString::fromLatin1(t.lastModified);
    return result;
}

} // namespace zeze
