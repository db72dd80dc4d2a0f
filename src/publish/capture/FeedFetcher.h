#pragma once
// Fetches one feed over HTTP(S) with libcurl: bounded in time, size and
// redirects, http and https only (also after a redirect), and conditional on the
// validators (ETag, Last-Modified) the last fetch returned, so an unchanged feed
// costs one short answer. Blocking: run it on a worker thread.
#include "core/Export.h"
#include <QByteArray>
#include <QString>

#include <atomic>

namespace zeze {

struct ZEZE_EXPORT FeedFetchOptions {
    int timeoutSeconds = 60;        // the whole transfer
    int connectTimeoutSeconds = 20; // within the timeout
    qint64 maxBytes = 10 * 1024 * 1024;
    int maxRedirects = 5;
};

struct ZEZE_EXPORT FeedFetchResult {
    bool ok = false;          // a feed arrived, or the server said it has not changed
    bool notModified = false; // 304: nothing new since the validators were given
    long status = 0;          // the final HTTP status (0 when none came)
    QByteArray body;
    QByteArray charset; // from the Content-Type header
    QString etag;       // validators to send next time (empty when none)
    QString lastModified;
    QString effectiveUrl; // after redirects
    QString error;        // one line when !ok
};

// The address a subscription's source stands for: a source without a scheme is
// an http address (sources are stored without "http://"). Empty, with the
// reason in *error, for anything but a plain http or https address.
ZEZE_EXPORT QString FeedUrlFromSource(const QString& source, QString* error = nullptr);

// A source as it may be shown and logged: a password in it is masked.
ZEZE_EXPORT QString FeedSourceForDisplay(const QString& source);

// cancel, when given, is polled during the transfer.
ZEZE_EXPORT FeedFetchResult FetchFeed(const QString& url, const QString& etag, const QString& lastModified,
                                      const FeedFetchOptions& options = FeedFetchOptions(),
                                      const std::atomic<bool>* cancel = nullptr);

} // namespace zeze
