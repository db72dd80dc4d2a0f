#pragma once
// SQL Server's LIKE, the same on every backend: "%" any run, "_" any one
// character, "[abc]" / "[a-f]" / "[^abc]" character sets, letters compared
// without case. A "[" with no closing "]" stands for itself, so a search for
// "[" finds brackets rather than nothing.
#include "core/Export.h"
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zeze {

class ZEZE_EXPORT LikePattern {
public:
    explicit LikePattern(const QString& pattern);
    // Optional escape character (LIKE ... ESCAPE 'c'): the next character is literal.
    LikePattern(const QString& pattern, char32_t escape);

    bool Matches(const QString& text) const;
    // Text as UTF-8 bytes (the SQLite function's input).
    bool MatchesUtf8(std::string_view text) const;
    // The same without the byte-level shortcut: every character decoded and
    // folded. The reference the shortcut must agree with.
    bool MatchesUtf8Full(std::string_view text) const;

    // The same pattern for PostgreSQL's ILIKE (backslash escapes); false when a
    // character set cannot be written that way.
    bool ToILikePattern(QString& out) const;
    // An anchored regular expression for PostgreSQL's "~*" operator.
    QString ToRegex() const;

    static char32_t Fold(char32_t c);

private:
    struct Range {
        char32_t low;
        char32_t high;
    };
    struct Token {
        enum Kind { Literal, AnyOne, AnyMany, Set } kind;
        char32_t ch = 0;           // Literal, folded
        bool negated = false;      // Set
        std::vector<Range> ranges; // Set
        bool Accepts(char32_t folded, char32_t raw) const;
    };
    // The pattern between two "%": one byte position per token, each with the
    // ASCII bytes it accepts. Plain characters only also keep their folded bytes
    // for the vectorised search.
    struct Segment {
        std::vector<std::array<uint64_t, 2>> accept;
        std::string folded;
        bool literal = true;
        size_t size() const { return accept.size(); }
        bool At(const unsigned char* p) const;
    };
    void parse(const QString& pattern, bool hasEscape, char32_t escape);
    void buildSegments();
    bool matchCodes(const char32_t* text, size_t n) const;
    // Both may report how many leading bytes they saw to be ASCII on the way
    // (left alone when they cannot tell), so the check for characters beyond
    // ASCII need not read those again.
    bool matchBytes(const unsigned char* text, size_t n, size_t* asciiPrefix = nullptr) const;
    size_t find(const Segment& s, const unsigned char* text, size_t n, size_t from,
                size_t* asciiPrefix = nullptr) const;
    std::vector<Token> m_tokens;
    std::vector<Segment> m_segments;
    // True when the byte walk holds for any UTF-8 text whose other characters
    // fold to nothing in ASCII (only ASCII letters, "%" and ASCII sets); otherwise
    // it is used for pure ASCII text only.
    bool m_bytesForAnyText = false;
};

} // namespace zeze
