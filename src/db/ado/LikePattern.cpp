#include "db/ado/LikePattern.h"

#include <QChar>
#include <QList>
#include <QStringView>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    buildSegments();
}

LikePattern::LikePattern(const QString& pattern, char32_t escape)
{
    parse(pattern, true, escape);
    buildSegments();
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
bool LikePattern::matchCodes(const char32_t* text, size_t n) const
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
            if (m_tokens[pi].Accepts(Fold(raw), raw)) {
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
    return matchCodes(reinterpret_cast<const char32_t*>(codes.constData()), size_t(codes.size()));
}

namespace {

// One character from a lead byte at or above 0x80; malformed input gives what
// the bits spell (or U+FFFD), never a fault. Both the full walk and the check
// for the shortcut use this, so they see the same characters.
inline char32_t decodeHigh(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char b = *p++;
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
        return 0xFFFD;
    }
    for (int k = 0; k < extra && p < end && (*p & 0xC0) == 0x80; ++k, ++p)
        c = (c << 6) | (*p & 0x3F);
    return c;
}

constexpr uint64_t kHigh = 0x8080808080808080ull;

inline uint64_t load64(const unsigned char* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

enum class HighBytes { None, Harmless, FoldToAscii };

// Whether the text has characters beyond ASCII, and whether any of them could
// stand for an ASCII character once folded (KELVIN SIGN is "k", LONG S is "s",
// an overlong or cut sequence decodes to a small code).
HighBytes scanHigh(const unsigned char* p, const unsigned char* end)
{
    HighBytes result = HighBytes::None;
    while (p < end) {
#if defined(__SSE2__)
        while (end - p >= 32) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            if (_mm_movemask_epi8(_mm_or_si128(a, b)))
                break;
            p += 32;
        }
#endif
        while (end - p >= 8 && !(load64(p) & kHigh))
            p += 8;
        while (p < end && *p < 0x80)
            ++p;
        if (p == end)
            break;
        const char32_t c = decodeHigh(p, end);
        if (c < 0x80 || LikePattern::Fold(c) < 0x80)
            return HighBytes::FoldToAscii;
        result = HighBytes::Harmless;
    }
    return result;
}

inline bool accepts(const std::array<uint64_t, 2>& mask, unsigned char b)
{
    return b < 0x80 && ((mask[b >> 6] >> (b & 63)) & 1);
}

} // namespace

bool LikePattern::Segment::At(const unsigned char* p) const
{
    for (size_t i = 0; i < accept.size(); ++i)
        if (!accepts(accept[i], p[i]))
            return false;
    return true;
}

void LikePattern::buildSegments()
{
    m_segments.assign(1, Segment());
    m_bytesForAnyText = true;
    for (const Token& t : m_tokens) {
        if (t.kind == Token::AnyMany) {
            m_segments.emplace_back();
            continue;
        }
        Segment& s = m_segments.back();
        std::array<uint64_t, 2> mask{0, 0};
        for (char32_t c = 0; c < 0x80; ++c)
            if (t.Accepts(Fold(c), c))
                mask[c >> 6] |= uint64_t(1) << (c & 63);
        s.accept.push_back(mask);
        if (t.kind == Token::Literal && t.ch < 0x80) {
            s.folded.push_back(char(t.ch));
        } else {
            s.literal = false;
        }
        // Any one character spans several bytes beyond ASCII, a negated set takes
        // them, and a literal or range beyond ASCII needs the real characters.
        if (t.kind == Token::AnyOne || (t.kind == Token::Literal && t.ch >= 0x80))
            m_bytesForAnyText = false;
        if (t.kind == Token::Set) {
            if (t.negated)
                m_bytesForAnyText = false;
            for (const Range& r : t.ranges)
                if (r.low >= 0x80 || r.high >= 0x80)
                    m_bytesForAnyText = false;
        }
    }
}

// Leftmost place of a segment at or after "from"; SIZE_MAX when none.
size_t LikePattern::find(const Segment& s, const unsigned char* text, size_t n, size_t from,
                         size_t* asciiPrefix) const
{
    const size_t len = s.size();
    if (len == 0)
        return from;
    if (n < len || from > n - len)
        return SIZE_MAX;
    const size_t last = n - len;
    size_t i = from;
#if defined(__SSE2__)
    if (s.literal && last - from + 1 >= 16) {
        // Sixteen places at a time on the first and the last byte; a letter is
        // either case (bit 5 set), anything else exactly. The final block overlaps
        // the one before it, so no place is left to a byte-by-byte walk.
        const auto first = static_cast<unsigned char>(s.folded.front());
        const auto final = static_cast<unsigned char>(s.folded.back());
        const auto letter = [](unsigned char c) { return char((c >= 'a' && c <= 'z') ? 0x20 : 0); };
        const __m128i f0 = _mm_set1_epi8(char(first)), f1 = _mm_set1_epi8(char(final));
        const __m128i m0 = _mm_set1_epi8(letter(first)), m1 = _mm_set1_epi8(letter(final));
        const size_t lastBlock = last + 1 - 16;
        const auto* needle = reinterpret_cast<const unsigned char*>(s.folded.data());
        // No calls in this loop: they would push the vectors out of registers.
        const auto verify = [&](const unsigned char* q) {
            for (size_t j = 1; j + 1 < len; ++j) {
                const unsigned char c = q[j];
                if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != needle[j])
                    return false;
            }
            return true;
        };
        __m128i high = _mm_setzero_si128();
        for (size_t done = from;;) {
            const size_t at0 = std::min(i, lastBlock);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at0));
            high = _mm_or_si128(high, a);
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at0 + len - 1));
            unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, m0), f0),
                                                                     _mm_cmpeq_epi8(_mm_or_si128(b, m1), f1))));
            bits &= ~0u << (done - at0); // places already tried in the overlap
            while (bits) {
                const size_t at = at0 + size_t(__builtin_ctz(bits));
                if (verify(text + at))
                    return at;
                bits &= bits - 1;
            }
            if (at0 == lastBlock) {
                if (asciiPrefix && from == 0 && !_mm_movemask_epi8(high))
                    *asciiPrefix = last + 1;
                return SIZE_MAX;
            }
            i = done = at0 + 16;
        }
    }
#endif
    for (; i <= last; ++i)
        if (s.At(text + i))
            return i;
    return SIZE_MAX;
}

// The pattern over bytes: the first segment at the start, the last at the end,
// those between at their leftmost places (each has a fixed length, so the
// leftmost place never loses a match).
bool LikePattern::matchBytes(const unsigned char* text, size_t n, size_t* asciiPrefix) const
{
    const size_t k = m_segments.size();
    const Segment& head = m_segments.front();
    if (k == 1)
        return n == head.size() && head.At(text);
    if (head.size() > n || !head.At(text))
        return false;
    size_t pos = head.size();
    for (size_t i = 1; i + 1 < k; ++i) {
        const size_t at = find(m_segments[i], text, n, pos, asciiPrefix);
        if (at == SIZE_MAX)
            return false;
        pos = at + m_segments[i].size();
    }
    const Segment& tail = m_segments.back();
    return n - pos >= tail.size() && tail.At(text + n - tail.size());
}

bool LikePattern::MatchesUtf8(std::string_view text) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    if (m_bytesForAnyText) {
        // Bytes beyond ASCII match no token here, so a match over the bytes is a
        // match; without one, only characters that fold into ASCII can change that.
        size_t ascii = 0;
        if (matchBytes(p, n, &ascii))
            return true;
        return scanHigh(p + ascii, p + n) == HighBytes::FoldToAscii && MatchesUtf8Full(text);
    }
    if (scanHigh(p, p + n) == HighBytes::None)
        return matchBytes(p, n);
    return MatchesUtf8Full(text);
}

bool LikePattern::MatchesUtf8Full(std::string_view text) const
{
    thread_local std::vector<char32_t> buffer;
    buffer.clear();
    buffer.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x80)
            buffer.push_back(*p++);
        else
            buffer.push_back(decodeHigh(p, end));
    }
    return matchCodes(buffer.data(), buffer.size());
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
