#pragma once
// Reading and writing single keys of the Settings table. Keys are matched
// without regard to case on both backends, as the table has always been used.
#include "core/Export.h"
#include <QHash>
#include <QString>

namespace zeze {

class Connection;

// True and the stored text when a row exists; false without connection, key or row.
ZEZE_EXPORT bool ReadSettingFromTableADO(Connection* connection, const QString& key, QString& value);
// Every row, keyed by the lower-cased key (one round trip for a full load).
ZEZE_EXPORT QHash<QString, QString> ReadAllSettingsADO(Connection* connection);
// Writes a key: equal to the default deletes its row, otherwise update or insert.
// No message is shown; a failure is logged and noted (NoteProblem) with the
// database's reason, and the result is false. maskValue keeps the value out of the log.
ZEZE_EXPORT bool WriteSettingToTableADO(Connection* connection, const QString& key, const QString& value,
                                        const QString& defaultValue, bool maskValue = false);

} // namespace zeze
