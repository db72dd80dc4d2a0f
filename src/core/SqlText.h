#pragma once
// Quoting text and dates for SQL text.
#include <QDateTime>
#include <QString>

namespace zeze {

QString EscapeSQLText(const QString& text, bool isSQLServer, bool escapeUnderscore);
QString SQLDateLiteral(const QDateTime& value, bool isSQLServer);
// "YYYY-MM-DDThh:mm:ss" and back (a null date for text that is not a date).
QString XMLDateText(const QDateTime& value);
QDateTime XMLDateFromText(const QString& text);

} // namespace zeze
