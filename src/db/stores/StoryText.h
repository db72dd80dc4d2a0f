#pragma once
// Text rules of story saving: the checks behind CorruptedReason, the removal of
// earlier highlight markup, and cutting texts to a column's size.
#include <QString>

namespace zeze {

// The highlight spans that MarkHighlightWords inserts, removed again (the
// marked text stays), so a story that is read and saved again is not wrapped
// twice. Other markup is left alone.
QString RemoveHighlightMarkup(const QString& html);

// The CorruptedReason entry for the first character below 32 in text (CR and LF
// allowed when allowLineBreaks), e.g. "Invalid characters in title [Code &09], ";
// empty when there is none.
QString InvalidCharacterEntry(const QString& text, const QString& prefix, bool allowLineBreaks);

// Trims blanks only (not tabs or line breaks), as the title check always has.
QString TrimBlanks(const QString& text);

// text cut to at most size characters; a sound-alike key is cut at the last
// whole code that fits.
QString CutToSize(const QString& text, qint32 size);
QString CutKeyToSize(const QString& key, qint32 size);

} // namespace zeze
