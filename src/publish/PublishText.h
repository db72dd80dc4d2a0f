#pragma once
// Text helpers shared by the publishing classes.
#include <QByteArray>
#include <QString>

namespace zeze {

// Single-byte ISO-8859-1 text, as the published documents declare. A character
// Latin-1 cannot hold is written as a numeric character reference ("&#8364;")
// so that nothing is lost and any browser or feed reader shows it.
QByteArray ToLatin1WithCharRefs(const QString& text);

// Writes each "&" that does not start a character or entity reference ("&amp;",
// "&#38;", "&#x26;") as "&amp;", so a value with a bare ampersand keeps the
// document well-formed while values that are already escaped stay as they are.
QString EscapeBareAmpersands(const QString& text);

} // namespace zeze
