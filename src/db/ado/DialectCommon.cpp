/*
 * Helpers shared by the SQL dialects: quoting sort or index keys written as "Name [direction]",
 * telling ADO text types from others, and choosing each type's zero default literal.
 */
#include "db/ado/DialectCommon.h"

namespace zeze::dialect {

QString QuotedKey(const SqlDialect& d, const QString& key)
{
    // "Name desc" gives the quoted Name followed by " DESC"; words after the second are ignored,
    // and a blank key gives "".
    const QStringList parts = key.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    QString r = d.QuoteIdentifier(parts[0]);
    if (parts.size() > 1)
        r += QLatin1Char(' ') + parts[1].toUpper();
    return r;
}

QString QuotedList(const SqlDialect& d, const QStringList& names)
{
    QStringList q;
    for (const QString& n : names)
        q << QuotedKey(d, n);
    return q.join(QStringLiteral(", "));
}

bool IsTextType(qint32 adoType)
{
    switch (adoType) {
    case adChar:
    case adWChar:
    case adVarChar:
    case adVarWChar:
    case adLongVarChar:
    case adLongVarWChar:
        return true;
    default:
        return false;
    }
}

// Text types default to '', date types to a fixed date literal, and all other types to 0.
QString ZeroDefault(qint32 adoType)
{
    if (IsTextType(adoType))
        return QStringLiteral("''");
    if (adoType == adDate || adoType == adDBTimeStamp)
        return QStringLiteral("'18991230 00:00:00'"); // the zero date
    return QStringLiteral("0");
}

} // namespace zeze::dialect
