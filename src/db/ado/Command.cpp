/*
 * Keeps statement text and its ordered "?" values for one Connection, and runs them through
 * Connection::Execute or a read-only Recordset.
 */
#include "db/ado/Command.h"

#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"

namespace zeze {

Command::Command(Connection& connection, QString commandText)
    : m_connection(connection), m_text(std::move(commandText))
{
}

void Command::setParameter(qint32 index, const QVariant& value)
{
    // Pads with null values up to index, so index 2 on an empty list gives [null, null, value].
    while (m_parameters.size() <= index)
        m_parameters.append(QVariant());
    m_parameters[index] = value;
}

qint64 Command::Execute()
{
    return m_connection.Execute(m_text, m_parameters);
}

std::shared_ptr<Recordset> Command::ExecuteRecordset()
{
    auto rs = std::make_shared<Recordset>();
    if (!rs->Open(m_text, m_connection, Recordset::adLockReadOnly, m_parameters))
        return nullptr;
    return rs;
}

} // namespace zeze
