// SQL Server's LIKE on SQLite: the byte-level shortcut for plain patterns must
// give exactly what the full character walk gives, row by row through a real
// connection with our functions.
#include "db/ado/LikePattern.h"
#include "db/ado/SqliteFunctions.h"

#include <gtest/gtest.h>

#include <QString>

#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The patterns mix literals using only % and _ with bracket classes and ranges, accented letters,
// a quote and a control byte. They also include ſ and the Kelvin sign, which the cases below show
// matching s and k.
const char* const kPatterns[] = {
    "", "%", "_", "__", "%_%", "k", "%k%", "%K%", "%s%", "%king%", "%ſ%", "%\u212A%", "zeppelin", "zeppelin%",
    "%zeppelin", "%zeppelin%", "%ZEPPELIN%", "%Z145%", "%zep%lin%", "z%n", "%a%b%c%", "%aab%", "%ab%ba%",
    "%café%", "%é%", "caf_", "%caf_%", "%[a-c]at%", "[^a-c]at", "[b-c]at", "%[k]%", "%[kx]%", "%[Z-a]%",
    "%[A-a]%", "%[0-Z]%", "%50[%]%", "%[_]%", "[[]x]", "%[abc", "%[^a-z]%", "%[é]%", "%[a-é]%", "%_k_%", "a%b",
    "%'%", "%!%", "%\x01%",
};

std::vector<std::string> texts()
{
    // The short rows set case-folding letters, accented and ß forms, wildcard characters and byte
    // sequences that are not well-formed UTF-8 against the patterns.
    std::vector<std::string> t = {
        "", "k", "K", "\u212A", "ſ", "S", "s", "\u212Aing", "KING", "xking", "Zeppelin", "The ZEPPELIN flew",
        "zeppeli", "zeppelinzeppelin", "Zepelin Z145", "zeppelin\u212A", "z\u212An", "zn", "café", "CAFÉ", "cafe",
        "cafés", "Bat", "bat", "rat", "cat", "50% off", "500", "a_b", "axb", "[x]", "x[abc", "aaab", "abba", "abXba",
        "straße", "STRASSE", "\u0130stanbul", "O'Neil", "Z", "_", "`", "[", "ab\x01", "\xC1\x8B", "\xC1\x8Bing",
        "\xE2\x84", "k\xFF", "\xF0\x9F\x98\x80k", "aXbYbZc",
    };
    // Long rows: the word at every offset of a filler, in both cases and next to
    // characters beyond ASCII, so the sixteen-byte blocks see it everywhere.
    const std::string filler = "The quick brown fox jumps over the lazy dog again. ";
    // at steps by three up to the filler's length. Each word goes into a doubled filler, and
    // zeppelin also goes beside accented text.
    for (size_t at = 0; at <= filler.size(); at += 3) {
        for (const char* word : {"zeppelin", "ZePpElIn", "zeppeli", "Z145", "k\u212Aing"}) {
            std::string s = filler + filler;
            s.insert(at, word);
            t.push_back(s);
        }
        std::string accented = filler + "déjà vu " + filler;
        accented.insert(at, "zeppelin");
        t.push_back(accented);
    }
    // tail adds 0 to 20 bytes of filler after the word.
    for (size_t tail = 0; tail <= 20; ++tail) // near the end: the last, overlapping block
        for (const char* word : {"zeppelin", "Z145", "K"})
            t.push_back(filler + word + filler.substr(0, tail));
    return t;
}

// Owns one in-memory SQLite connection with the project's functions registered, and closes it on
// destruction. A failure to open or register is reported with ADD_FAILURE, which does not stop the
// test.
struct Db {
    sqlite3* db = nullptr;
    Db()
    {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK || !zeze::RegisterSqliteFunctions(db))
            ADD_FAILURE() << "cannot open SQLite in memory";
    }
    ~Db() { sqlite3_close(db); }
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

// For each pattern, the full character walk sets the expected rows. The shortcut must agree row by
// row, and the QString matcher must agree on well-formed rows. SQLite's LIKE with the registered
// functions must then return exactly that set of ids.
TEST(LikeShortcut, AgreesWithTheFullWalkRowByRowThroughSqlite)
{
    const std::vector<std::string> rows = texts();
    Db d;
    ASSERT_TRUE(d.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
    sqlite3_stmt* ins = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(d.db, "INSERT INTO t (id, v) VALUES (?1, ?2)", -1, &ins, nullptr), SQLITE_OK);
    for (size_t i = 0; i < rows.size(); ++i) {
        sqlite3_bind_int64(ins, 1, sqlite3_int64(i));
        // SQLITE_STATIC is enough because rows outlives every step of the statement.
        sqlite3_bind_text(ins, 2, rows[i].data(), int(rows[i].size()), SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);

    // One statement per pattern over all rows: the parsed pattern is reused.
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(d.db, "SELECT id FROM t WHERE v LIKE ?1", -1, &q, nullptr), SQLITE_OK);
    for (const char* pattern : kPatterns) {
        const zeze::LikePattern p(QString::fromUtf8(pattern));
        std::set<size_t> expected;
        for (size_t i = 0; i < rows.size(); ++i) {
            const bool full = p.MatchesUtf8Full(rows[i]);
            EXPECT_EQ(p.MatchesUtf8(rows[i]), full) << "'" << pattern << "' / '" << rows[i] << "'";
            const QString decoded = QString::fromUtf8(rows[i]);
            // fromUtf8 replaces bytes that are not well-formed, so only rows that survive the
            // round trip unchanged can be checked through QString.
            if (decoded.toUtf8() == QByteArray::fromStdString(rows[i])) { // well-formed text
                EXPECT_EQ(p.Matches(decoded), full) << "'" << pattern << "' / '" << rows[i] << "'";
            }
            if (full)
                expected.insert(i);
        }
        std::set<size_t> got;
        // The pattern is read up to its NUL. The reset below keeps the prepared statement, and the
        // next pattern rebinds it.
        sqlite3_bind_text(q, 1, pattern, -1, SQLITE_STATIC);
        int rc;
        while ((rc = sqlite3_step(q)) == SQLITE_ROW)
            got.insert(size_t(sqlite3_column_int64(q, 0)));
        EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(d.db);
        sqlite3_reset(q);
        EXPECT_EQ(got, expected) << "'" << pattern << "'";
    }
    sqlite3_finalize(q);
}

// What SQL Server answers, including the characters beyond ASCII that fold into
// ASCII and the ESCAPE clause.
TEST(LikeShortcut, GivesSqlServerResults)
{
    // The expected answers include the Kelvin sign matching k and K, ſ matching s, and é not
    // matching e. In the ESCAPE cases, ! makes the next % or _ literal, and a pattern ending in !
    // still matches the text a!.
    const struct {
        const char* text;
        const char* pattern;
        const char* escape;
        bool matches;
    } cases[] = {
        {"The ZEPPELIN flew", "%zeppelin%", nullptr, true},
        {"The Zeppeli", "%zeppelin%", nullptr, false},
        {"\u212Aing", "king", nullptr, true},
        {"\u212Aing", "%KI%", nullptr, true},
        {"ſ", "s", nullptr, true},
        {"kelvin", "\u212Aelvin", nullptr, true},
        {"café", "caf_", nullptr, true},
        {"CAFÉ", "%é", nullptr, true},
        {"cafe", "%é%", nullptr, false},
        {"", "", nullptr, true},
        {"x", "", nullptr, false},
        {"", "%", nullptr, true},
        {"", "_", nullptr, false},
        {"aaab", "%aab", nullptr, true},
        {"abXba", "%ab%ba%", nullptr, true},
        {"aba", "%ab%ba%", nullptr, false},
        {"Bat", "[b-c]at", nullptr, true},
        {"bat", "[^a-c]at", nullptr, false},
        {"50% off", "50!%%", "!", true},
        {"500 off", "50!%%", "!", false},
        {"a_b", "%!_%", "!", true},
        {"ab", "%!_%", "!", false},
        {"a!", "a!", "!", true},
    };
    Db d;
    for (const auto& c : cases) {
        sqlite3_stmt* q = nullptr;
        // When an escape character is given, the three-argument form is prepared and ?3 is bound
        // to it.
        ASSERT_EQ(sqlite3_prepare_v2(d.db, c.escape ? "SELECT ?1 LIKE ?2 ESCAPE ?3" : "SELECT ?1 LIKE ?2", -1, &q,
                                     nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(q, 1, c.text, -1, SQLITE_STATIC);
        sqlite3_bind_text(q, 2, c.pattern, -1, SQLITE_STATIC);
        if (c.escape)
            sqlite3_bind_text(q, 3, c.escape, -1, SQLITE_STATIC);
        // The SELECT yields one row whose value is 1 for a match and 0 otherwise.
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW) << sqlite3_errmsg(d.db);
        EXPECT_EQ(sqlite3_column_int(q, 0), c.matches ? 1 : 0) << "'" << c.text << "' LIKE '" << c.pattern << "'";
        sqlite3_finalize(q);
    }
}

} // namespace
