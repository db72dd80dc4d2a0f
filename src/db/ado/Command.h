#pragma once
// ADO's Command: statement text with "?" parameters, bound in order.
//
//   zeze::Command cmd(conn, "UPDATE [Settings] SET [Value]=? WHERE [Item]=?");
//   cmd.AddParameter(value); cmd.AddParameter(key);
//   qint64 rows = cmd.Execute();   // -1 on failure
//
// Parameter values: QString (text), int / qint64 (integer), double / float
// (real), QDateTime (date; a null QDateTime is NULL), a null QVariant (NULL).
#include "core/Export.h"
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace zeze {

class Connection;
class Recordset;

class ZEZE_EXPORT Command {
public:
    explicit Command(Connection& connection, QString commandText = QString());

    QString CommandText() const { return m_text; }
    void setCommandText(const QString& text) { m_text = text; }

    void AddParameter(const QVariant& value) { m_parameters.append(value); }
    void setParameter(qint32 index, const QVariant& value);
    QVariantList Parameters() const { return m_parameters; }
    void ClearParameters() { m_parameters.clear(); }

    // Rows affected, -1 on failure (see the connection's LastErrorDescription).
    qint64 Execute();
    // For a SELECT: a forward-only record set, nullptr on failure.
    std::shared_ptr<Recordset> ExecuteRecordset();

private:
    Connection& m_connection;
    QString m_text;
    QVariantList m_parameters;
};

} // namespace zeze
