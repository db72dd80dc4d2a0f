/*
 * Implements the context's small accessors: connection and database-information queries that fall
 * back to empty values while closed, the login name for edit history, and the writer of each
 * computer's daily activity log.
 */
#include "db/DbContext.h"

#include "db/ado/Connection.h"

#include "core/Clock.h"
#include "core/Log.h"

#include <QDir>

namespace zeze {

bool DbContext::HasConnection() const { return connection && connection->IsOpen(); }

// Dereferences connection without checking it, so callers must first see HasConnection() return
// true.
const SqlDialect& DbContext::Dialect() const { return connection->Dialect(); }

QString DbContext::Location() const { return databaseInfo ? databaseInfo->Location() : QString(); }

QString DbContext::DBName() const { return databaseInfo ? databaseInfo->DBName() : QString(); }

QString DbContext::LoginName() const
{
    if (currentUser)
        return currentUser->LoginName();
    return defaultLoginName;
}

bool DbContext::AppendToActivityLog(const QString& location, const QString& text) const
{
    if (location.isEmpty())
        return false;
    const QDateTime now = Clock::Now();
    // A computer named WS1 writes to <location>/Logs/WS1.yyyyMMdd.log, so each computer gets a new
    // file every day.
    const QString file =
        QDir(location).filePath(QStringLiteral("Logs/") + computerName + QLatin1Char('.') +
                                now.date().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
    return AppendTextToFile(file, now.time().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" - ") + text +
                                      QStringLiteral("\r\n"));
}

} // namespace zeze
