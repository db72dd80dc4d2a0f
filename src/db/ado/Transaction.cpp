#include "db/ado/Transaction.h"

#include "db/ado/Connection.h"

namespace zeze {

Transaction::Transaction(Connection& connection)
    : m_connection(connection), m_active(connection.BeginTrans() > 0)
{
}

Transaction::~Transaction()
{
    if (m_active)
        m_connection.RollbackTrans();
}

bool Transaction::Commit()
{
    if (!m_active)
        return false;
    m_active = false;
    return m_connection.CommitTrans();
}

bool Transaction::Rollback()
{
    if (!m_active)
        return false;
    m_active = false;
    return m_connection.RollbackTrans();
}

} // namespace zeze
