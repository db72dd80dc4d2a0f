#pragma once
// Text helpers shared by the publishing classes.
#include "core/Export.h"
#include <QByteArray>
#include <QString>

namespace zeze {

// Single-byte ISO-8859-1 text, as the feed declares. A character Latin-1 cannot
// hold is written as a numeric character reference ("&#8364;") so that nothing is
// lost and any feed reader shows it.
ZEZE_EXPORT QByteArray ToLatin1WithCharRefs(const QString& text);

// A page as pure ASCII, right under whatever charset its template declares: each
// character above U+007F in the form its place reads back (a numeric reference;
// a \u escape in a script; a CSS escape in a style; a reference between two
// halves of an XML CDATA section).
ZEZE_EXPORT QByteArray ToAsciiPage(const QString& page, bool xml);

// Decodes HTML character references: named ones ("&copy;", "&nbsp;") and numeric
// ones. An "&" that starts no known reference stays as it is.
ZEZE_EXPORT QString DecodeHtmlReferences(const QString& text);

// Text as XML or HTML character data: "&", "<" and ">" escaped, and '"' and "'"
// too when quotes is set (attribute values). Characters XML 1.0 does not allow
// (most controls, unpaired surrogates, U+FFFE, U+FFFF) are dropped, and so are
// the controls it discourages (U+007F to U+009F).
ZEZE_EXPORT QString EscapeMarkupText(const QString& text, bool quotes);

// The text without the characters XML 1.0 does not allow or discourages as above.
ZEZE_EXPORT QString WithoutInvalidXmlChars(const QString& text);

} // namespace zeze
