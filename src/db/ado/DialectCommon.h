#pragma once
// Small helpers shared by the two dialects (not part of the public interface).
#include "db/ado/SqlDialect.h"

#include <QStringList>

namespace zeze::dialect {

// "Created ASC" -> quoted name + " ASC".
QString QuotedKey(const SqlDialect& d, const QString& key);
QString QuotedList(const SqlDialect& d, const QStringList& names);
// The value given to existing rows when a NOT NULL column is added later.
QString ZeroDefault(qint32 adoType);
bool IsTextType(qint32 adoType);

} // namespace zeze::dialect
