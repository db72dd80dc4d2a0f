/*
 * Rewrites SQL Server-style statement text for the chosen backend and supplies the shared helpers
 * for literals, LIKE text, dates and bound values. Create picks the dialect object, and Translate
 * runs tokenize over the text, then rebuilds it piece by piece. Along the way it drops "dbo."
 * prefixes and N before strings, re-quotes identifiers through translateIdentifier, and turns TOP
 * n into a LIMIT placed at the end of its own parenthesis level. When translateLike() allows, it
 * also rewrites LIKE as ILIKE or a case-insensitive regex match. Dates are written and read by
 * hand in the "yyyyMMdd HH:mm:ss" form, and anything else falls back to QLocale parsing.
 */
#include "db/ado/SqlDialect.h"

#include "db/ado/LikePattern.h"
#include "db/ado/PostgresDialect.h"
#include "db/ado/SqliteDialect.h"

#include <QLocale>

namespace zeze {

std::unique_ptr<SqlDialect> SqlDialect::Create(Backend backend)
{
    // Any backend other than PostgreSQL gets the SQLite dialect.
    if (backend == Backend::PostgreSQL)
        return std::make_unique<PostgresDialect>();
    return std::make_unique<SqliteDialect>();
}

namespace {

struct Tok {
    enum Kind { Space, Comment, String, Ident, Word, Param, Other } kind;
    QString text; // String: the unquoted value; Ident: the name; others: as written
};

// Besides letters, digits and underscore, @, # and $ also continue a word, so names such as @name
// or #tmp stay one Word token.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#') ||
           c == QLatin1Char('$');
}

// Every input character lands in exactly one token. Space, Comment, Word, Param and Other keep
// their text as written, while String and Ident keep the unquoted value, so "'it''s'" gives a
// String whose text is it's. An unterminated string, identifier or block comment runs to the end
// of the text.
std::vector<Tok> tokenize(const QString& s)
{
    std::vector<Tok> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            qsizetype j = i;
            while (j < n && s[j].isSpace())
                ++j;
            out.push_back({Tok::Space, s.mid(i, j - i)});
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            // A "--" comment stops before the newline, which then becomes a Space token of its
            // own.
            qsizetype j = s.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out.push_back({Tok::Comment, s.mid(i, j - i)});
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            qsizetype j = s.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.push_back({Tok::Comment, s.mid(i, j - i)});
            i = j;
        } else if (c == QLatin1Char('\'')) {
            QString v;
            qsizetype j = i + 1;
            while (j < n) {
                // Two quotes in a row are one quote inside the value; a single quote ends it.
                if (s[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) {
                        v += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                v += s[j++];
            }
            out.push_back({Tok::String, v});
            i = j;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            // "[" closes with "]" and a double quote with itself, and a doubled closing character
            // stands for one.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            QString v;
            qsizetype j = i + 1;
            while (j < n) {
                if (s[j] == close) {
                    if (j + 1 < n && s[j + 1] == close) {
                        v += close;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                v += s[j++];
            }
            out.push_back({Tok::Ident, v});
            i = j;
        } else if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(s[j]))
                ++j;
            out.push_back({Tok::Word, s.mid(i, j - i)});
            i = j;
        } else if (c == QLatin1Char('?')) {
            out.push_back({Tok::Param, QStringLiteral("?")});
            ++i;
        } else {
            out.push_back({Tok::Other, QString(c)});
            ++i;
        }
    }
    return out;
}

// Only Word tokens can match, so a bracketed [TOP] is never taken as the keyword.
bool isWord(const Tok& t, const char* word)
{
    return t.kind == Tok::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// A whole-text integer test: "10" passes, "10x" and "" do not.
bool isNumber(const QString& text)
{
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

} // namespace

TranslatedSql SqlDialect::Translate(const QString& sql) const
{
    const std::vector<Tok> toks = tokenize(sql);
    const size_t n = toks.size();
    TranslatedSql result;
    QStringList out;
    // Holds one pending LIMIT text per parenthesis depth, starting with the slot for depth 0, so a
    // subquery's TOP ends at its own ")".
    std::vector<QString> pendingLimit(1);
    int depth = 0;
    int paramIndex = 0;
    // Kept so that a NOT already written can be blanked when NOT LIKE becomes a regex operator.
    int lastSignificantOut = -1; // index into out of the last non-space piece
    const Tok* lastSignificant = nullptr;

    // Returns the index of the next token that is neither blank nor comment, or n when there is
    // none.
    auto nextSignificant = [&](size_t from) {
        size_t j = from;
        while (j < n && (toks[j].kind == Tok::Space || toks[j].kind == Tok::Comment))
            ++j;
        return j;
    };
    // Tracks the last non-blank token written, which the TOP and LIKE cases look back at.
    auto put = [&](const QString& text, const Tok* tok) {
        out.append(text);
        if (tok && tok->kind != Tok::Space && tok->kind != Tok::Comment) {
            lastSignificantOut = int(out.size()) - 1;
            lastSignificant = tok;
        }
    };
    // Inserts the pending LIMIT before any trailing blank pieces. For "SELECT TOP 5 a FROM t \n"
    // the pieces end "t", " \n", so the text becomes "SELECT a FROM t LIMIT 5 \n". An emptied
    // piece stops the walk back.
    auto flushLimit = [&]() {
        if (!pendingLimit[size_t(depth)].isEmpty()) {
            // Before trailing blanks so that "...)" / ";" stay tidy.
            int at = int(out.size());
            while (at > 0 && !out[at - 1].isEmpty() && out[at - 1].trimmed().isEmpty())
                --at;
            out.insert(at, pendingLimit[size_t(depth)]);
            pendingLimit[size_t(depth)].clear();
        }
    };

    for (size_t i = 0; i < n; ++i) {
        const Tok& t = toks[i];
        switch (t.kind) {
        case Tok::Space:
        case Tok::Comment:
            put(t.text, &t);
            break;
        case Tok::String:
            // The unquoted value is quoted again by TextLiteral, which doubles quotes and drops
            // NUL.
            put(TextLiteral(t.text), &t);
            break;
        case Tok::Param:
            // Counts each ? before it is written, so paramIndex equals the number of parameters
            // seen so far.
            ++paramIndex;
            put(t.text, &t);
            break;
        case Tok::Ident:
        case Tok::Word: {
            // "dbo." / "[dbo]." : the default schema, dropped.
            if (t.text.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0 && i + 1 < n &&
                toks[i + 1].kind == Tok::Other && toks[i + 1].text == QLatin1String(".")) {
                // Skips the "." as well, so the name that follows is written with no schema.
                ++i;
                break;
            }
            if (t.kind == Tok::Ident) {
                QString q;
                translateIdentifier(t.text, q);
                put(q, &t);
                break;
            }
            // N'unicode' literals: the N goes.
            if (t.text == QLatin1String("N") && i + 1 < n && toks[i + 1].kind == Tok::String)
                break;
            // TOP is a row limit only right after SELECT, DISTINCT or ALL, and only as "TOP 10" or
            // "TOP (10)". Any other form writes TOP unchanged.
            if (isWord(t, "TOP") && lastSignificant &&
                (isWord(*lastSignificant, "SELECT") || isWord(*lastSignificant, "DISTINCT") ||
                 isWord(*lastSignificant, "ALL"))) {
                size_t j = nextSignificant(i + 1);
                QString number;
                size_t end = j;
                if (j < n && toks[j].kind == Tok::Word && isNumber(toks[j].text)) {
                    number = toks[j].text;
                    end = j;
                } else if (j < n && toks[j].text == QLatin1String("(")) {
                    size_t k = nextSignificant(j + 1);
                    size_t c = k < n ? nextSignificant(k + 1) : n;
                    if (k < n && toks[k].kind == Tok::Word && isNumber(toks[k].text) && c < n &&
                        toks[c].text == QLatin1String(")")) {
                        number = toks[k].text;
                        end = c;
                    }
                }
                if (!number.isEmpty()) {
                    // The limit waits for the ")", ";" or end that closes this depth, because
                    // LIMIT goes after the rest of the query.
                    pendingLimit[size_t(depth)] = LimitClause(number.toInt());
                    // Moves past the number or the closing ")", and the next step also swallows
                    // one blank so no double space is left.
                    i = end;
                    if (i + 1 < n && toks[i + 1].kind == Tok::Space)
                        ++i; // the blank after "TOP n"
                    break;
                }
            }
            if (isWord(t, "LIKE") && translateLike()) {
                // NOT counts only as the last significant token written before LIKE.
                const bool negated = lastSignificant && isWord(*lastSignificant, "NOT");
                const size_t j = nextSignificant(i + 1);
                // A literal pattern becomes ILIKE when LikePattern can express it that way, and a
                // ~* regex otherwise.
                if (j < n && toks[j].kind == Tok::String) {
                    // Optional ESCAPE 'c'.
                    size_t e = nextSignificant(j + 1);
                    size_t last = j;
                    bool hasEscape = false;
                    char32_t escape = 0;
                    // ESCAPE is consumed only with a one-character string; otherwise the tokens
                    // after the pattern are written unchanged.
                    if (e < n && isWord(toks[e], "ESCAPE")) {
                        const size_t ec = nextSignificant(e + 1);
                        if (ec < n && toks[ec].kind == Tok::String && toks[ec].text.size() == 1) {
                            hasEscape = true;
                            escape = toks[ec].text[0].unicode();
                            last = ec;
                        }
                    }
                    const LikePattern pattern =
                        hasEscape ? LikePattern(toks[j].text, escape) : LikePattern(toks[j].text);
                    QString ilike;
                    if (pattern.ToILikePattern(ilike)) {
                        // The pattern token is passed to put, so it becomes the last significant
                        // token, not LIKE.
                        put(QStringLiteral("ILIKE ") + TextLiteral(ilike), &toks[j]);
                    } else {
                        if (negated)
                            out[lastSignificantOut] = QString();
                        put((negated ? QStringLiteral("!~* ") : QStringLiteral("~* ")) + TextLiteral(pattern.ToRegex()),
                            &toks[j]);
                    }
                    i = last;
                    break;
                }
                // A ? pattern always becomes a regex match. Its zero-based position among all ?
                // goes into likeParameters, so for "a = ? AND b LIKE ?" the entry is 1. The ? is
                // then skipped by setting i to it, so it is not counted twice.
                if (j < n && toks[j].kind == Tok::Param) {
                    if (negated)
                        out[lastSignificantOut] = QString();
                    put(negated ? QStringLiteral("!~* ?") : QStringLiteral("~* ?"), &toks[j]);
                    result.likeParameters.push_back(paramIndex);
                    ++paramIndex;
                    i = j;
                    break;
                }
                // Any other operand, such as a column, gets a plain ILIKE.
                put(QStringLiteral("ILIKE"), &t);
                break;
            }
            put(t.text, &t);
            break;
        }
        case Tok::Other:
            // Each "(" opens a fresh limit slot; clear() resets a slot left from an earlier
            // sibling subquery.
            if (t.text == QLatin1String("(")) {
                put(t.text, &t);
                ++depth;
                if (pendingLimit.size() <= size_t(depth))
                    pendingLimit.resize(size_t(depth) + 1);
                pendingLimit[size_t(depth)].clear();
            } else if (t.text == QLatin1String(")")) {
                // A ")" with no open "(" flushes nothing and never makes depth negative.
                if (depth > 0) {
                    flushLimit();
                    --depth;
                }
                put(t.text, &t);
            } else if (t.text == QLatin1String(";") && depth == 0) {
                flushLimit();
                put(t.text, &t);
            } else {
                put(t.text, &t);
            }
            break;
        }
    }
    // Resetting depth flushes the top-level limit even after unbalanced "(", but limits pending at
    // deeper unclosed levels are not written.
    depth = 0;
    flushLimit();
    result.sql = out.join(QString());
    return result;
}

// Wraps in single quotes and doubles inner ones: O'Brien becomes 'O''Brien'.
QString SqlDialect::TextLiteral(const QString& text)
{
    QString t = text;
    t.remove(QChar(0)); // no backend takes NUL inside a statement's text
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// Escapes a value for use inside a LIKE pattern and returns it without surrounding quotes. %, _
// and [ are each bracketed and quotes are doubled, so "5%_" becomes "5[%][_]".
QString SqlDialect::LikeText(const QString& text)
{
    QString r;
    r.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('['))
            r += QLatin1Char('[') + QString(c) + QLatin1Char(']');
        else if (c == QLatin1Char('\''))
            r += QStringLiteral("''");
        else if (c != QChar(0)) // no backend takes NUL inside a statement's text
            r += c;
    }
    return r;
}

QString SqlDialect::Concat(const QStringList& parts) const
{
    // Joins with ||, so ["a","b"] gives "(a || b)" and an empty list gives "()".
    return QLatin1Char('(') + parts.join(QStringLiteral(" || ")) + QLatin1Char(')');
}

QString SqlDialect::LimitClause(qint32 n)
{
    // The leading space lets the clause be inserted right after the last piece of the query.
    return QStringLiteral(" LIMIT ") + QString::number(n);
}

// Returns the local time as 17 characters, "yyyyMMdd HH:mm:ss", or an empty string for an invalid
// value.
QString SqlDialect::DateText(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    // Made for every date bound: put together by hand, since the format parser
    // costs more than the rest of the bind. Years without four digits go the
    // general way.
    const QDateTime local = value.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // Years outside 1000 to 9999 do not fit four fixed digits, so QLocale formats them.
    if (d.year() < 1000 || d.year() > 9999)
        return QLocale::c().toString(local, QStringLiteral("yyyyMMdd HH:mm:ss"));
    char16_t text[17];
    // Writes digits from right to left and pads with zeros, so a value of 7 in two digits becomes
    // "07".
    auto put = [&text](int at, int value, int digits) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            text[i] = char16_t(u'0' + value % 10);
    };
    put(0, d.year(), 4);
    put(4, d.month(), 2);
    put(6, d.day(), 2);
    text[8] = u' ';
    put(9, t.hour(), 2);
    text[11] = u':';
    put(12, t.minute(), 2);
    text[14] = u':';
    put(15, t.second(), 2);
    return QString(reinterpret_cast<const QChar*>(text), 17);
}

QString SqlDialect::DateLiteral(const QDateTime& value)
{
    return QLatin1Char('\'') + DateText(value) + QLatin1Char('\'');
}

// Empty or blank text gives an invalid QDateTime, which callers can treat as no date.
QDateTime SqlDialect::DateFromText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDateTime();
    // The stored form, and PostgreSQL's text of a timestamp, read for every date
    // of every list row: taken apart by hand, since the format parser costs more
    // than the query. Anything unusual (a day that does not exist, a time the
    // clock skips) goes the general way below.
    const bool stored =
        t.size() == 17 && t[8] == QLatin1Char(' ') && t[11] == QLatin1Char(':') && t[14] == QLatin1Char(':');
    // The ISO form has 19 characters, two more than the stored form, because of its two dashes.
    const bool iso = t.size() == 19 && t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-') &&
                     t[10] == QLatin1Char(' ') && t[13] == QLatin1Char(':') && t[16] == QLatin1Char(':');
    if (stored || iso) {
        // Returns -1 on any non-digit, so a sign or blank inside the fields sends the text to the
        // general parsers.
        auto number = [&t](int from, int length) {
            int n = 0;
            for (int i = from; i < from + length; ++i) {
                const QChar c = t[i];
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return -1;
                n = n * 10 + (c.unicode() - '0');
            }
            return n;
        };
        // With dashes, the month starts at 5 instead of 4 and the day at 8 instead of 6. Every
        // time field then sits two places later.
        const int dash = iso ? 1 : 0; // the date's separators shift what follows
        const int y = number(0, 4), mo = number(4 + dash, 2), d = number(6 + 2 * dash, 2);
        const int h = number(9 + 2 * dash, 2), mi = number(12 + 2 * dash, 2), se = number(15 + 2 * dash, 2);
        // A year of 0 fails this check and is left to the general parsers.
        if (y > 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && se >= 0) {
            const QDate date(y, mo, d);
            const QTime time(h, mi, se);
            if (date.isValid() && time.isValid()) {
                const QDateTime fast(date, time);
                // A local time that the clock skips comes back changed, so the round-trip check
                // sends it to the general way.
                if (fast.isValid() && fast.date() == date && fast.time() == time)
                    return fast;
            }
        }
    }
    // Formats are tried in order under the C locale, and the first valid result wins.
    static const char* const formats[] = {"yyyyMMdd HH:mm:ss",
                                          "yyyyMMdd HH:mm:ss.zzz",
                                          "yyyy-MM-dd HH:mm:ss",
                                          "yyyy-MM-ddTHH:mm:ss",
                                          "yyyy-MM-dd HH:mm:ss.zzz",
                                          "yyyy-MM-ddTHH:mm:ss.zzz",
                                          "yyyyMMdd",
                                          "yyyy-MM-dd"};
    for (const char* f : formats) {
        QDateTime d = QLocale::c().toDateTime(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    // The last attempt is an ISO parse converted to local time, which covers forms with a
    // time-zone suffix.
    return QDateTime::fromString(t, Qt::ISODate).toLocalTime();
}

QVariant SqlDialect::BindValue(const QVariant& value) const
{
    // Dates become DateText strings, and an invalid date becomes a null QString variant, so it
    // binds as NULL. Bool becomes 1 or 0, float widens to double, and small integer types become
    // int.
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime d = value.toDateTime();
        return d.isValid() ? QVariant(DateText(d)) : QVariant(QMetaType::fromType<QString>());
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return d.isValid() ? QVariant(DateText(d.startOfDay())) : QVariant(QMetaType::fromType<QString>());
    }
    case QMetaType::Bool:
        return QVariant(value.toBool() ? 1 : 0);
    case QMetaType::Float:
        return QVariant(double(value.toFloat()));
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        return QVariant(value.toInt());
    case QMetaType::QString: {
        // PostgreSQL cannot hold NUL in a text at all, and SQL Server's
        // clients cut texts at it: it is dropped on both backends alike.
        const QString& text = *static_cast<const QString*>(value.constData());
        // A copy is made only when a NUL is present; otherwise the variant is returned as it came.
        if (text.contains(QChar(0)))
            return QVariant(QString(text).remove(QChar(0)));
        return value;
    }
    default:
        return value;
    }
}

QString SqlDialect::LikePatternParameter(const QString& pattern) const
{
    // The base dialect passes LIKE parameter values through unchanged.
    return pattern;
}

QStringList SqlDialect::TrigramIndexes(const QString&, const QStringList&) const
{
    // The base dialect creates no trigram indexes.
    return {};
}

// Builds a plain INSERT with quoted names and one ? per column: table t with columns a and b gives
// INSERT INTO t (a,b) VALUES (?,?), with the names as QuoteIdentifier writes them.
QString SqlDialect::InsertKeepingKeys(const QString& table, const QStringList& columns) const
{
    QStringList names;
    for (const QString& c : columns)
        names << QuoteIdentifier(c);
    return QStringLiteral("INSERT INTO ") + QuoteIdentifier(table) + QStringLiteral(" (") +
           names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
           QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace zeze
