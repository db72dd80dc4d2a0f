#pragma once
// Reads RSS 0.9x/2.0, RSS 1.0 (RDF) and Atom 1.0 documents with libxml2's
// streaming reader. Feeds come from anywhere, so the parser fetches nothing (no
// network, no external entities, no DTD) and refuses any document that declares
// entities of its own (the XXE and "billion laughs" forms); the HTML entities
// that old RSS 0.91 feeds use through their DOCTYPE are still understood.
// Item texts come back as the feed gave them: the caller cleans the HTML.
#include "core/Export.h"
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace zeze {

enum class FeedFormat { Unknown, Rss, Rdf, Atom };

struct ZEZE_EXPORT FeedItem {
    QString title; // plain text, white space as in the feed
    QString body;  // HTML (plain-text bodies already escaped)
    QString link;  // the item's own address
    QString author;
    QString guid;        // RSS guid, RSS 1.0 rdf:about, Atom id
    QString dateText;    // the date as written
    QDateTime published; // invalid when missing or not understood
};

struct ZEZE_EXPORT FeedDocument {
    FeedFormat format = FeedFormat::Unknown;
    QString title;
    QList<FeedItem> items; // in document order
};

// Parses data. charset is the HTTP header's charset, used only when the
// document declares none itself. On failure returns false with a one-line
// reason in *error (what is wrong and where).
ZEZE_EXPORT bool ParseFeed(const QByteArray& data, FeedDocument& out, QString* error,
                           const QByteArray& charset = QByteArray());

// Makes libxml2 ready for feeds (the parser calls it too); call it once on the
// main thread before parsing on others.
ZEZE_EXPORT void PrepareFeedParser();

// A feed format's name for messages ("RSS 2.0", "RSS 1.0", "Atom 1.0").
ZEZE_EXPORT QString FeedFormatName(FeedFormat format);

} // namespace zeze
