#pragma once

// The one way this library reads HTML with libxml2, shared by the plain-text
// step and the sanitiser so that both take the same parser options (huge mode
// among them: a long body must never come back cut).

#include <QString>

#include <libxml/tree.h>

#include <memory>

namespace zeze::htmlparse {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

inline QString fromXml(const xmlChar* s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString();
}

// Parses UTF-8 HTML, recovering from errors and fetching nothing. noImplied
// leaves out the html and body elements the parser would otherwise add.
// Returns nothing for text beyond what the parser can take at all.
DocPtr parseHtml(const QByteArray& utf8, bool noImplied);

} // namespace zeze::htmlparse
