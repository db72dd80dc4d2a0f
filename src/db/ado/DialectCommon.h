#pragma once
// Small helpers shared by the two dialects (not part of the public interface).
#include "core/Export.h"
#include "db/ado/SqlDialect.h"

#include <QStringList>

namespace zeze::dialect {

// "Created ASC" -> quoted name + " ASC".
ZEZE_EXPORT QString QuotedKey(const SqlDialect& d, const QString& key);
ZEZE_EXPORT QString QuotedList(const SqlDialect& d, const QStringList& names);
// The value given to existing rows when a NOT NULL column is added later.
ZEZE_EXPORT QString ZeroDefault(qint32 adoType);
ZEZE_EXPORT bool IsTextType(qint32 adoType);

} // namespace zeze::dialect
