#pragma once
// The database backends the connection layer speaks to.
#include <QString>

namespace zeze {

enum class Backend { SQLite, PostgreSQL };

inline QString BackendName(Backend backend)
{
    return backend == Backend::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

} // namespace zeze
