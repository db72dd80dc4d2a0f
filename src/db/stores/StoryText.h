#pragma once
// Text rules of story saving: the checks behind CorruptedReason, the removal of
// earlier highlight markup, the sound-alike keys, and cutting texts to a
// column's size.
#include <QString>

#include <functional>

namespace zeze {

class cZezeDBSettings;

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

// The texts a story's sound-alike keys are made from: the body as plain text
// when bodyIsPlain (a save has it already), else as stored; the web bodies and
// notes as stored (HTML).
struct StoryKeyTexts {
    QString title, body, webTitle, webSubTitle, webBody, webBodyShort, notes;
    bool bodyIsPlain = false;
};

// The keys a Stories row stores, one per setting ("" where the setting is off).
struct StoryKeys {
    QString title, body, webTitle, webSubTitle, webBody, webBodyShort, notes;
};

// Keys of formatted texts come from their plain text; the title keys are cut
// to their columns' sizes (columnSize: 0 for no limit). Saving and the
// recomputing job make them here, so both store the same keys.
StoryKeys MakeStoryKeys(const cZezeDBSettings* settings, const StoryKeyTexts& texts,
                        const std::function<qint32(const QString& column)>& columnSize);

} // namespace zeze
