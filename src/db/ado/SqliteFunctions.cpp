/*
 * Defines the SQL functions that RegisterSqliteFunctions installs on a SQLite connection: like
 * with two or three arguments, matching through LikePattern; zeze_fold for case folding; and the
 * zeze_ordered_list aggregate. like parses its pattern once and keeps the LikePattern as SQLite
 * auxiliary data on argument 0, so later rows of the same statement reuse it. The aggregate
 * collects key and value items in listStep, in heap storage reached from SQLite's per-group
 * context, and listFinal sorts, joins and frees them. Registration must be repeated on each
 * connection.
 */
#include "db/ado/SqliteFunctions.h"

#include "db/ado/LikePattern.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zeze {

namespace {

// A NULL value gives an empty QString. The byte count is read after sqlite3_value_text, so it
// measures the UTF-8 form, and embedded NULs are kept.
QString textArg(sqlite3_value* v)
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return t ? QString::fromUtf8(t, sqlite3_value_bytes(v)) : QString();
}

// Destructor handed to sqlite3_set_auxdata. SQLite calls it when it discards the cached pattern.
void deletePattern(void* p)
{
    delete static_cast<LikePattern*>(p);
}

// like(pattern, text [, escape]); the parsed pattern is cached per statement.
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // Any NULL argument makes the result NULL, as LIKE does in SQL.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL ||
        (argc == 3 && sqlite3_value_type(argv[2]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    auto* pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!pattern) {
        if (argc == 3) {
            const QString e = textArg(argv[2]);
            // Example: ESCAPE '!' is accepted, while '' or '!!' is an error; the check also
            // guarantees that e[0] exists.
            if (e.size() != 1) {
                sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
                return;
            }
            pattern = new LikePattern(textArg(argv[0]), e[0].unicode());
        } else {
            pattern = new LikePattern(textArg(argv[0]));
        }
        // From this call on SQLite owns pattern and may delete it at once, so the pointer is read
        // back rather than reused.
        sqlite3_set_auxdata(ctx, 0, pattern, deletePattern);
        pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
        if (!pattern) { // SQLite may drop auxdata at once; match with a local copy
            // Parses the pattern again because the earlier object may already be gone; the escape
            // was checked to be one character above.
            LikePattern local = argc == 3 ? LikePattern(textArg(argv[0]), textArg(argv[2])[0].unicode())
                                          : LikePattern(textArg(argv[0]));
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
            sqlite3_result_int(ctx, local.MatchesUtf8(std::string_view(t, size_t(sqlite3_value_bytes(argv[1])))));
            return;
        }
    }
    // A numeric argument is converted to text here. A null pointer is matched as empty text.
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int bytes = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(ctx, pattern->MatchesUtf8(std::string_view(t ? t : "", size_t(bytes))) ? 1 : 0);
}

void foldFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // NULL stays NULL. SQLITE_TRANSIENT makes SQLite copy the bytes, because folded is freed on
    // return.
    const QByteArray folded = textArg(argv[0]).toCaseFolded().toUtf8();
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// One aggregated row: the sort key as a number or as text, and the value bytes to join. A NULL key
// leaves text empty, so it sorts first among the texts.
struct ListItem {
    bool numeric;
    double number;
    std::string text;
    std::string value;
};

// Lives in SQLite's zero-filled aggregate context, so both pointers start null. The vector and
// string live on the heap because that memory gets no constructors or destructors.
struct ListState {
    std::vector<ListItem>* items;
    std::string* separator;
};

void listStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* state = static_cast<ListState*>(sqlite3_aggregate_context(ctx, sizeof(ListState)));
    // Null only when SQLite cannot allocate the context; the row is then dropped.
    if (!state)
        return;
    if (!state->items) {
        state->items = new std::vector<ListItem>();
        state->separator = new std::string(",");
    }
    // The last non-NULL separator seen wins, and a comma is used until one arrives.
    if (sqlite3_value_type(argv[2]) != SQLITE_NULL)
        *state->separator = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return; // as string aggregation does: NULL values are skipped
    ListItem item;
    const int keyType = sqlite3_value_type(argv[1]);
    // Integer and real keys both compare as doubles, so 2 and 2.0 tie and keep their input order.
    item.numeric = keyType == SQLITE_INTEGER || keyType == SQLITE_FLOAT;
    item.number = item.numeric ? sqlite3_value_double(argv[1]) : 0;
    if (!item.numeric && keyType != SQLITE_NULL)
        item.text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    // The value is copied with its byte length, so numbers arrive in their text form.
    item.value.assign(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), size_t(sqlite3_value_bytes(argv[0])));
    state->items->push_back(std::move(item));
}

void listFinal(sqlite3_context* ctx)
{
    // A size of 0 only looks up an existing context. When no row was stepped there is none, and
    // the result is NULL.
    auto* state = static_cast<ListState*>(sqlite3_aggregate_context(ctx, 0));
    if (!state || !state->items || state->items->empty()) {
        // This branch also covers groups whose values were all NULL: items exists but is empty, so
        // both heap objects are freed before returning NULL.
        if (state && state->items) {
            delete state->items;
            delete state->separator;
        }
        sqlite3_result_null(ctx);
        return;
    }
    // stable_sort keeps input order among equal keys. Texts compare bytewise as std::string, which
    // follows UTF-8 code point order.
    std::stable_sort(state->items->begin(), state->items->end(), [](const ListItem& a, const ListItem& b) {
        if (a.numeric != b.numeric)
            return a.numeric; // numbers before texts, as SQLite orders them
        return a.numeric ? a.number < b.number : a.text < b.text;
    });
    std::string out;
    for (size_t i = 0; i < state->items->size(); ++i) {
        if (i)
            out += *state->separator;
        out += (*state->items)[i].value;
    }
    delete state->items;
    delete state->separator;
    // SQLITE_TRANSIENT copies the result before out is destroyed.
    sqlite3_result_text(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace

// Returns false for a null handle or at the first failed registration; registrations that
// succeeded before it stay in place. Defining like also redefines SQLite's LIKE operator, which
// SQLite evaluates as like(pattern, text). SQLITE_DETERMINISTIC lets SQLite treat equal inputs as
// giving equal results within a statement.
bool RegisterSqliteFunctions(sqlite3* db)
{
    if (!db)
        return false;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "zeze_fold", 1, flags, nullptr, foldFunction, nullptr, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_function(db, "zeze_ordered_list", 3, flags, nullptr, nullptr, listStep, listFinal) ==
               SQLITE_OK;
}

} // namespace zeze
