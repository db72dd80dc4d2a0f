#include "db/ado/LikePattern.h"

#include <QChar>
#include <QList>
#include <QStringView>

namespace zeze {

char32_t LikePattern::Fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

LikePattern::LikePattern(const QString& pattern)
{
    parse(pattern, false, 0);
}

LikePattern::LikePattern(const QString& pattern, char32_t escape)
{
    parse(pattern, true, escape);
}

void LikePattern::parse(const QString& pattern, bool hasEscape, char32_t escape)
{
    const QList<uint> codes = pattern.toUcs4();
    const qsizetype n = codes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t c = codes[i];
        Token t;
        if (hasEscape && c == escape && i + 1 < n) {
            t.kind = Token::Literal;
            t.ch = Fold(codes[++i]);
        } else if (c == '%') {
            if (!m_tokens.empty() && m_tokens.back().kind == Token::AnyMany)
                continue;
            t.kind = Token::AnyMany;
        } else if (c == '_') {
            t.kind = Token::AnyOne;
        } else if (c == '[') {
            // Find the closing bracket; "]" right after "[" or "[^" is a member.
            qsizetype j = i + 1;
            bool negated = false;
            if (j < n && codes[j] == '^') {
                negated = true;
                ++j;
            }
            const qsizetype first = j;
            if (j < n && codes[j] == ']')
                ++j;
            while (j < n && codes[j] != ']')
                ++j;
            if (j >= n || j == first) {
                t.kind = Token::Literal; // unclosed or empty: a plain "["
                t.ch = '[';
            } else {
                t.kind = Token::Set;
                t.negated = negated;
                for (qsizetype k = first; k < j; ++k) {
                    char32_t low = codes[k];
                    char32_t high = low;
                    if (k + 2 < j && codes[k + 1] == '-') {
                        high = codes[k + 2];
                        k += 2;
                    }
                    t.ranges.push_back(Range{low, high});
                }
                // A one-member set is just that character ("[%]", "[_]", "[[]").
                if (!negated && t.ranges.size() == 1 && t.ranges[0].low == t.ranges[0].high) {
                    t.kind = Token::Literal;
                    t.ch = Fold(t.ranges[0].low);
                    t.ranges.clear();
                }
                i = j;
            }
        } else {
            t.kind = Token::Literal;
            t.ch = Fold(c);
        }
        m_tokens.push_back(std::move(t));
    }
}

bool LikePattern::Token::Accepts(char32_t folded, char32_t raw) const
{
    switch (kind) {
    case Literal:
        return folded == ch;
    case AnyOne:
        return true;
    case AnyMany:
        return false;
    case Set: {
        bool in = false;
        for (const Range& r : ranges) {
            if ((raw >= r.low && raw <= r.high) || (folded >= Fold(r.low) && folded <= Fold(r.high))) {
                in = true;
                break;
            }
        }
        return in != negated;
    }
    }
    return false;
}

// Classic wildcard walk: on a mismatch go back to the last "%" and let it eat one
// more character. Linear for the usual "%word%" searches.
bool LikePattern::matchCodes(const char32_t* text, size_t n, bool folded) const
{
    const size_t m = m_tokens.size();
    size_t ti = 0, pi = 0;
    size_t starP = SIZE_MAX, starT = 0;
    while (ti < n) {
        if (pi < m && m_tokens[pi].kind == Token::AnyMany) {
            starP = pi++;
            starT = ti;
            continue;
        }
        if (pi < m) {
            const char32_t raw = text[ti];
            const char32_t f = folded ? raw : Fold(raw);
            if (m_tokens[pi].Accepts(f, raw)) {
                ++pi;
                ++ti;
                continue;
            }
        }
        if (starP != SIZE_MAX) {
            pi = starP + 1;
            ti = ++starT;
            continue;
        }
        return false;
    }
    while (pi < m && m_tokens[pi].kind == Token::AnyMany)
        ++pi;
    return pi == m;
}

bool LikePattern::Matches(const QString& text) const
{
    const QList<uint> codes = text.toUcs4();
    return matchCodes(reinterpret_cast<const char32_t*>(codes.constData()), size_t(codes.size()), false);
}

bool LikePattern::MatchesUtf8(std::string_view text) const
{
    // Decode once into a reused buffer; ASCII letters are folded on the way.
    thread_local std::vector<char32_t> buffer;
    buffer.clear();
    buffer.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    bool allAscii = true;
    while (p < end) {
        unsigned char b = *p;
        if (b < 0x80) {
            buffer.push_back((b >= 'A' && b <= 'Z') ? char32_t(b + 32) : char32_t(b));
            ++p;
            continue;
        }
        allAscii = false;
        char32_t c;
        int extra;
        if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            c = 0xFFFD;
            extra = 0;
        }
        ++p;
        for (int k = 0; k < extra && p < end && (*p & 0xC0) == 0x80; ++k, ++p)
            c = (c << 6) | (*p & 0x3F);
        buffer.push_back(c);
    }
    if (allAscii) {
        // Already folded; the sets still see the folded letter (ranges are tested folded too).
        return matchCodes(buffer.data(), buffer.size(), true);
    }
    return matchCodes(buffer.data(), buffer.size(), false);
}

namespace {

void appendCode(QString& out, char32_t c)
{
    out += QString::fromUcs4(&c, 1);
}

} // namespace

bool LikePattern::ToILikePattern(QString& out) const
{
    QString r;
    for (const Token& t : m_tokens) {
        switch (t.kind) {
        case Token::Literal:
            if (t.ch == '%' || t.ch == '_' || t.ch == '\\')
                r += QLatin1Char('\\');
            appendCode(r, t.ch);
            break;
        case Token::AnyOne:
            r += QLatin1Char('_');
            break;
        case Token::AnyMany:
            r += QLatin1Char('%');
            break;
        case Token::Set:
            return false;
        }
    }
    out = r;
    return true;
}

QString LikePattern::ToRegex() const
{
    static const QString special = QStringLiteral(".^$*+?()[]{}|\\-");
    QString r = QStringLiteral("^");
    for (const Token& t : m_tokens) {
        switch (t.kind) {
        case Token::Literal:
            if (t.ch < 0x80 && special.contains(QChar(char16_t(t.ch))))
                r += QLatin1Char('\\');
            appendCode(r, t.ch);
            break;
        case Token::AnyOne:
            r += QLatin1Char('.');
            break;
        case Token::AnyMany:
            r += QStringLiteral(".*");
            break;
        case Token::Set:
            r += t.negated ? QStringLiteral("[^") : QStringLiteral("[");
            for (const Range& range : t.ranges) {
                for (char32_t c : {range.low, range.high}) {
                    if (c < 0x80 && QStringLiteral("^]\\-[").contains(QChar(char16_t(c))))
                        r += QLatin1Char('\\');
                    appendCode(r, c);
                    if (range.low == range.high)
                        break;
                    if (c == range.low)
                        r += QLatin1Char('-');
                }
            }
            r += QLatin1Char(']');
            break;
        }
    }
    r += QLatin1Char('$');
    return r;
}

} // namespace zeze
