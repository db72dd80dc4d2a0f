#pragma once
// Allow-list clean-up of story HTML for publishing. Stories may come from outside
// feeds, so what reaches the station's web site keeps its formatting (paragraphs,
// emphasis, lists, tables, links, pictures) and loses everything that can run:
// script, style, frames, objects, forms, event handler attributes and
// javascript:, vbscript: and data: addresses. Built on libxml2's HTML parser; the
// result is written from the parsed tree, so every element is closed and a bare
// "<" that starts no tag comes out as "&lt;".
#include "core/Export.h"
#include "core/Text.h"
#include <QString>

namespace zeze {

enum class HtmlScripts {
    Remove, // the default, and always for titles
    Keep,   // script elements stay (a station's embedded widgets); the rest is cleaned as usual
};

ZEZE_EXPORT QString SanitizeHtml(const QString& html, HtmlScripts scripts = HtmlScripts::Remove);
// The same; read gets ReadPlainParagraphs of the result when the result is the
// input's plain paragraphs as they came, control characters aside (plain false
// otherwise), so that cleaning the result need not read it again.
ZEZE_EXPORT QString SanitizeHtml(const QString& html, HtmlScripts scripts, PlainParagraphs* read);

// Whether an address may stay in a published page: relative addresses, http and
// https; mailto for links; data:image for pictures.
enum class HtmlUrlUse { Link, Image, Script };
ZEZE_EXPORT bool IsSafeHtmlUrl(const QString& url, HtmlUrlUse use);

} // namespace zeze
