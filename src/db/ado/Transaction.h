#pragma once
#include "core/Export.h"

#include <QtGlobal>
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
    friend class AllOrNothing;
    Connection& m_connection;
    qint32 m_depth = 0; // the connection's depth inside this level
    bool m_active = false;
};

// For a stretch of a level whose every failure rolls the whole level back:
// its statements run without a savepoint of their own (PostgreSQL sets one per
// statement so that a failure is undone alone), one round trip each instead of
// two. A failure there spoils the level; roll it back (Rollback, or the
// Transaction's end) before anything else. Levels opened inside keep their
// statement savepoints. Nothing changes on SQLite.
//
//   zeze::Transaction tx(conn);
//   { zeze::AllOrNothing whole(tx); if (!write()) return false; }
class ZEZE_EXPORT AllOrNothing {
public:
    explicit AllOrNothing(Transaction& level);
    ~AllOrNothing();
    AllOrNothing(const AllOrNothing&) = delete;
    AllOrNothing& operator=(const AllOrNothing&) = delete;

private:
    Connection& m_connection;
    qint32 m_previous;
};

} // namespace zeze
