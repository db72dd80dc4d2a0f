#pragma once
#include "core/Export.h"
// SQL functions of our own on each SQLite connection:
//   like(pattern, text[, escape])   SQL Server's LIKE (sets, case-insensitive for
//                                   every letter, not only ASCII)
//   zeze_fold(text)                 text folded for case-insensitive equality
//   zeze_ordered_list(v, key, sep)  aggregate: values joined in key order
struct sqlite3;

namespace zeze {

ZEZE_EXPORT bool RegisterSqliteFunctions(sqlite3* db);

} // namespace zeze
