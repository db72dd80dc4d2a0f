/*
 * Implements the scope guards over Connection's nesting transactions. Transaction records the
 * depth that BeginTrans returns and ends its level at most once. AllOrNothing marks that depth as
 * the connection's whole level and restores the previous mark when it ends.
 */
#include "db/ado/Transaction.h"

#include "db/ado/Connection.h"

namespace zeze {

// A depth of zero or less means BeginTrans failed, so the guard is inactive and never rolls back.
Transaction::Transaction(Connection& connection)
    : m_connection(connection), m_depth(connection.BeginTrans()), m_active(m_depth > 0)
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
    // Cleared before committing so the destructor does not roll back after a failed commit.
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

AllOrNothing::AllOrNothing(Transaction& level)
    : m_connection(level.m_connection), m_previous(level.m_connection.wholeLevel())
{
    if (level.m_active)
        m_connection.setWholeLevel(level.m_depth);
}

// A saved mark deeper than the current depth belongs to a level that has ended, so 0 is set
// instead.
AllOrNothing::~AllOrNothing()
{
    // A level that has ended since takes its mark with it.
    m_connection.setWholeLevel(m_previous <= m_connection.TransactionDepth() ? m_previous : 0);
}

} // namespace zeze
