/*
 * Gives single-key access to the Settings table. Keys are trimmed and matched through the
 * dialect's case-insensitive equality, and reads return nothing without an open connection. A
 * write deletes the row when the value equals the default; otherwise it updates and falls back to
 * an insert. ReadAllSettingsADO loads the whole table in one query and lower-cases keys to follow
 * the same case rule.
 */
#include "db/SettingsTable.h"

#include "db/ado/AdoErrors.h"
#include "db/ado/Command.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"

#include "core/Log.h"

namespace zeze {

namespace {

QString itemMatches(Connection& connection)
{
    // Builds a case-insensitive comparison of the Item column with a bound parameter, so each
    // caller must add the trimmed key as that parameter.
    return connection.Dialect().EqualsIgnoringCase(QStringLiteral("[Item]"), QStringLiteral("?"));
}

} // namespace

bool ReadSettingFromTableADO(Connection* connection, const QString& key, QString& value)
{
    // Surrounding spaces are dropped, so " Key " and "Key" find the same row; a key that is empty
    // after trimming is refused.
    const QString item = key.trimmed();
    if (!connection || !connection->IsOpen() || item.isEmpty())
        return false;
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT [Value] FROM [Settings] WHERE ") + itemMatches(*connection), *connection,
                 Recordset::adLockReadOnly, {item}))
        return false;
    if (rs.IsEOF())
        return false;
    value = rs.Fields(QStringLiteral("Value")).Text();
    return true;
}

QHash<QString, QString> ReadAllSettingsADO(Connection* connection)
{
    QHash<QString, QString> out;
    if (!connection || !connection->IsOpen())
        return out;
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT [Item],[Value] FROM [Settings] ORDER BY [Item]"), *connection))
        return out;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Keys that differ only in case or surrounding spaces collapse into one entry, and the
        // first row read for that key is kept.
        const QString item = rs.Fields(QStringLiteral("Item")).Text().trimmed().toLower();
        if (!out.contains(item))
            out.insert(item, rs.Fields(QStringLiteral("Value")).Text());
    }
    return out;
}

bool WriteSettingToTableADO(Connection* connection, const QString& key, const QString& value,
                            const QString& defaultValue, bool maskValue)
{
    // A save writes a setting each time: its start line is built only when logged.
    QString startLine;
    // The log line is formatted only when level 5 is logged; with maskValue both the value and the
    // default show as ****.
    if (DebugLogWants(5)) {
        const QString shown = maskValue ? QStringLiteral("****") : value;
        const QString shownDefault = maskValue ? QStringLiteral("****") : defaultValue;
        startLine = QStringLiteral("Start ADO_DatabaseFunctions:WriteSettingToTableADO Name='") + key +
                    QStringLiteral("', Value='") + shown + QStringLiteral("', Default='") + shownDefault +
                    QLatin1Char('\'');
    }
    LogTrace trace(QStringLiteral("ADO_DatabaseFunctions:WriteSettingToTableADO"), 5, startLine);
    if (!connection || !connection->IsOpen()) {
        trace.Exit(QStringLiteral("No DBConnection"));
        return false;
    }
    const QString item = key.trimmed();
    if (item.isEmpty()) {
        trace.Exit(QStringLiteral("No ItemName"));
        return false;
    }
    // No message box, but the caller learns of a failure and its reason.
    auto failed = [&]() {
        const QString description = connection->LastErrorDescription();
        NoteProblem(QStringLiteral("saving the setting ") + item, description);
        trace.Exit(QStringLiteral("Failed - ") + description);
        return false;
    };
    // Storing the default removes the row, so an absent key stands for its default; deleting a row
    // that does not exist still succeeds, since zero rows is not an error.
    if (value == defaultValue) {
        trace.Line(QStringLiteral("Set to Default so removing value"), 5);
        Command del(*connection, QStringLiteral("DELETE FROM [Settings] WHERE ") + itemMatches(*connection));
        del.AddParameter(item);
        return del.Execute() >= 0 || failed();
    }
    Command update(*connection, QStringLiteral("UPDATE [Settings] SET [Value]=? WHERE ") + itemMatches(*connection));
    update.AddParameter(value);
    update.AddParameter(item);
    // Twice at most: another workstation may insert the key between our update
    // finding no row and our insert.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const qint64 updated = update.Execute();
        if (updated < 0)
            return failed();
        if (updated > 0) {
            trace.Line(QStringLiteral("Value UPDATEd"), 5);
            return true;
        }
        trace.Line(QStringLiteral("No rows updated so INSERTing"), 10);
        Command insert(*connection, QStringLiteral("INSERT INTO [Settings] ([Item],[Value]) VALUES (?,?)"));
        insert.AddParameter(item);
        insert.AddParameter(value);
        const qint64 rows = insert.Execute();
        if (rows > 0) {
            trace.Line(QString::number(rows) + QStringLiteral(" INSERTed"), 5);
            return true;
        }
        // A first integrity violation means another workstation inserted the key, so the loop runs
        // the update again and now finds the row; any other error, or a second failure, is final.
        if (connection->LastErrorNumber() != adErrIntegrityViolation || attempt > 0)
            return failed();
    }
    return failed();
}

} // namespace zeze
