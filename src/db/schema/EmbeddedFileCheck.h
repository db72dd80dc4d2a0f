#pragma once
// Whether an existing file is one a news database may be opened in. A damaged
// file, a file of another kind or another application's SQLite database named
// like a news database must not be "upgraded": SQLite would happily add the news
// tables to it (or write a new database over an empty file). The check reads the
// file without writing to it.
#include "core/Export.h"
#include <QString>

namespace zeze {

// Empty when file is a news database, one being made (no tables yet) or does
// not exist; otherwise why it is not a news database, in words with SQLite's
// own reason ("'.../News.zezedb' is not a news database: file is not a database",
// or "... is damaged and cannot be read as a news database: ...").
ZEZE_EXPORT QString EmbeddedFileProblem(const QString& file);

} // namespace zeze
