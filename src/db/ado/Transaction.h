#pragma once
#include "core/Export.h"
// A transaction that rolls back unless committed (scope guard over
// Connection::BeginTrans / CommitTrans / RollbackTrans; nests as savepoints).
//
//   zeze::Transaction tx(conn);
//   if (!tx.IsActive()) return false;
//   ... statements ...
//   return tx.Commit();
namespace zeze {

class Connection;

class ZEZE_EXPORT Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool IsActive() const { return m_active; }
    bool Commit();
    bool Rollback();

private:
    Connection& m_connection;
    bool m_active = false;
};

} // namespace zeze
