#pragma once
// Text helpers shared by the publishing classes.
#include <QByteArray>
#include <QString>

namespace zeze {

// Single-byte ISO-8859-1 text, as the published documents declare. A character
// Latin-1 cannot hold is written as a numeric character reference ("&#8364;")
// so that nothing is lost and any browser or feed reader shows it.
QByteArray ToLatin1WithCharRefs(const QString& text);

} // namespace zeze
