/*
 * Keeps an ordered list of key/value pairs and turns it into, or reads it from, one line of
 * blank-separated key=value words. Set, Value and Has match keys without regard to case. Parse
 * appends every pair it reads, so duplicate keys from text are kept, and Value then returns the
 * first of them. ToText quotes values that hold blanks or quotes and doubles any quote inside, and
 * Parse undoes that quoting.
 */
#include "core/KeyValueText.h"

namespace zeze {

namespace {

bool needsQuotes(const QString& value)
{
    // An empty value is quoted as well, so it is written as key="" and not as a bare word that
    // Parse would read as a key without "=".
    if (value.isEmpty())
        return true;
    for (const QChar c : value)
        if (c.isSpace() || c == QLatin1Char('"'))
            return true;
    return false;
}

} // namespace

// The first pair whose key matches without case keeps its position and its original spelling; only
// its value changes, and a pair is appended only when no key matches.
void KeyValueText::Set(const QString& key, const QString& value)
{
    for (auto& pair : m_pairs) {
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return;
        }
    }
    m_pairs.append({key, value});
}

QString KeyValueText::Value(const QString& key, const QString& def) const
{
    for (const auto& pair : m_pairs)
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return pair.second;
    return def;
}

bool KeyValueText::Has(const QString& key) const
{
    for (const auto& pair : m_pairs)
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString KeyValueText::ToText() const
{
    QStringList parts;
    for (const auto& pair : m_pairs) {
        QString value = pair.second;
        if (needsQuotes(value)) {
            // A quote inside a quoted value is doubled, so every value reads back unchanged.
            value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            // Example: the value say "hi" is written as "say ""hi""".
            value = QLatin1Char('"') + value + QLatin1Char('"');
        }
        parts << pair.first + QLatin1Char('=') + value;
    }
    return parts.join(QLatin1Char(' '));
}

KeyValueText KeyValueText::Parse(const QString& text)
{
    KeyValueText out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && text.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        const qsizetype keyStart = i;
        while (i < n && !text.at(i).isSpace() && text.at(i) != QLatin1Char('='))
            ++i;
        const QString key = text.mid(keyStart, i - keyStart);
        QString value;
        if (i < n && text.at(i) == QLatin1Char('=')) {
            ++i;
            // A quoted value runs to the first single quote. A doubled quote adds one quote and
            // reading goes on. With no closing quote, the value takes the rest of the text.
            if (i < n && text.at(i) == QLatin1Char('"')) {
                ++i;
                while (i < n) {
                    if (text.at(i) == QLatin1Char('"')) {
                        if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                            value += QLatin1Char('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    value += text.at(i++);
                }
            } else {
                const qsizetype valueStart = i;
                while (i < n && !text.at(i).isSpace())
                    ++i;
                value = text.mid(valueStart, i - valueStart);
            }
        }
        // A word without "=" (a format name, say) is kept as a key with no value.
        if (!key.isEmpty())
            out.m_pairs.append({key, value});
    }
    return out;
}

} // namespace zeze
