#pragma once
// Quoting text and dates for SQL text.
#include "core/Export.h"
#include <QDateTime>
#include <QString>

namespace zeze {

ZEZE_EXPORT QString EscapeSQLText(const QString& text, bool isSQLServer, bool escapeUnderscore);
ZEZE_EXPORT QString SQLDateLiteral(const QDateTime& value, bool isSQLServer);
// "YYYY-MM-DDThh:mm:ss" and back (a null date for text that is not a date).
ZEZE_EXPORT QString XMLDateText(const QDateTime& value);
ZEZE_EXPORT QDateTime XMLDateFromText(const QString& text);

} // namespace zeze
