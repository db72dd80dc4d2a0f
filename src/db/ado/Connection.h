#pragma once
// An open news database: ADO's Connection over Qt SQL.
//
//   zeze::Connection c;
//   if (!c.Open("Provider=SQLite;Data Source=/srv/news;Initial Catalog=Station"))
//       qWarning() << c.LastErrorDescription();
//   qint64 n = c.Execute("UPDATE [Stories] SET [Flags]=0 WHERE [Category]=100");
//
// The connection text forms are described in ConnectionText.h. Every statement
// goes through the backend's SqlDialect::Translate, so T-SQL style [Name], TOP n
// and LIKE work on both backends.
//
// Each Connection owns its own QSqlDatabase connection (unique name) and must be
// used from the thread that opened it. Failures are returned (false, -1,
// nullptr) and described by LastErrorNumber / LastErrorDescription; nothing is
// thrown.
//
// Transactions nest: the outermost BeginTrans starts the transaction, inner ones
// set savepoints. On PostgreSQL a failing statement inside a transaction is
// undone alone (each statement runs under its own savepoint), so "try INSERT,
// else UPDATE" works as on SQL Server; AllOrNothing (Transaction.h) leaves the
// savepoint out where a failure undoes the whole level anyway.
//
// Statements with parameters are prepared once and kept (a bounded cache per
// connection, as are the translations of statement texts); structure changes
// through this connection empty the cache.
#include "core/Export.h"
#include "db/ado/Backend.h"
#include "db/ado/ConnectionText.h"
#include "db/ado/SqlDialect.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QSqlQuery;

namespace zeze {

class Recordset;
struct StatementCache;
struct StatementTranslation;

// A query lent by the connection's statement cache; Connection::release gives
// it back (or drops it).
struct ZEZE_EXPORT LentQuery {
    std::unique_ptr<QSqlQuery> query;
    QString key;            // the translated text; empty: not to be kept
    quint64 generation = 0; // the cache's generation when lent
};

class ZEZE_EXPORT Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens from a connection text; an open connection is closed first. The
    // database must exist (CreateDatabase in DatabaseAdmin.h makes one).
    bool Open(const QString& connectionText);
    void Close();
    bool IsOpen() const;

    // As given to Open; MaskedConnectionString() is the form for logs.
    QString ConnectionString() const { return m_connectionText; }
    QString MaskedConnectionString() const { return MaskConnectionText(m_connectionText); }
    const ConnectionText& Settings() const { return m_settings; }
    Backend backend() const { return m_settings.backend; }
    const SqlDialect& Dialect() const { return *m_dialect; }
    // The Qt connection name (unique per Connection).
    QString ConnectionName() const { return m_name; }
    QSqlDatabase Database() const;

    // Runs a statement; the rows affected (0 for statements that change none),
    // or -1 on failure.
    qint64 Execute(const QString& sql);
    // With "?" parameters (text, integer, real, QDateTime, null QVariant).
    qint64 Execute(const QString& sql, const QVariantList& parameters);
    // A forward-only, read-only record set (nullptr on failure).
    std::shared_ptr<Recordset> OpenRecordset(const QString& sql);
    // SQLite only: runs a statement with parameters as Execute does (the same
    // translation, kept prepared in the same cache, refusals described alike)
    // but binds its values and steps it through SQLite's own API, without Qt's
    // per-value placeholder names, texts bound as UTF-8. Each row it returns
    // goes to `row` as its column values (integers as qlonglong, texts as
    // QString, null as an invalid QVariant); `row` returns false to stop, as a
    // refusal. Made for multi-row INSERTs, whose values Qt binds one by one.
    bool ExecuteRows(const QString& sql, const QVariantList& parameters,
                     const std::function<bool(const QVariantList&)>& row);

    // The transaction depth after the call (1 = outermost), 0 on failure.
    qint32 BeginTrans();
    bool CommitTrans();
    bool RollbackTrans();
    qint32 TransactionDepth() const { return m_depth; }

    // Read-only use. A SQLite database whose file or folder this process cannot
    // write is opened read-only by Open itself; setReadOnly makes any open
    // connection refuse writes (a database made by a newer version). A refused
    // write's error description is the reason followed by the database's message.
    // ReadOnlyReason is "" while writes are allowed.
    bool setReadOnly(const QString& reason);
    QString ReadOnlyReason() const { return m_readOnlyReason; }

    qint32 LastErrorNumber() const { return m_errorNumber; }
    QString LastErrorDescription() const { return m_errorDescription; }
    void ClearError();

    // Serialises, between processes, the writers of one named thing (for
    // example a category table whose check and write must not interleave with
    // another's) until the current transaction ends; call it inside BeginTrans.
    // SQLite's transactions already hold the database's write lock; PostgreSQL
    // takes a transaction-scoped advisory lock on the name.
    bool LockUntilTransactionEnds(const QString& name);

    // Serialises structure changes between processes (nests): SQLite takes the
    // write lock, PostgreSQL an advisory lock. Always pair with EndSchemaChange.
    bool BeginSchemaChange();
    void EndSchemaChange();

    // --- for Recordset and Command ---
    // Prepares and runs translated SQL with parameters, guarded by a savepoint
    // inside PostgreSQL transactions; records the error on failure. The query
    // comes from the statement cache when cacheable (statement.query is set in
    // any case, and holds the result on success).
    bool run(LentQuery& statement, const QString& sql, const QVariantList& parameters, bool forwardOnly,
             bool cacheable);
    // Finishes the query and keeps it for the next run of the same text.
    void release(LentQuery& statement);
    void setError(qint32 number, const QString& description);
    // For AllOrNothing: the level whose statements need no savepoint of their own (0: none).
    qint32 wholeLevel() const { return m_wholeLevel; }
    void setWholeLevel(qint32 depth) { m_wholeLevel = depth; }
    void registerRecordset(Recordset* rs);
    void unregisterRecordset(Recordset* rs);

private:
    bool openSqlite();
    bool openPostgres();
    bool simple(const QString& sql);
    // The outermost transaction's BEGIN, COMMIT or ROLLBACK (kept prepared on SQLite).
    bool transactionEdge(const QString& sql);
    void detachRecordsets();
    void errorFromQuery(const QSqlQuery& query);
    void errorFrom(const QSqlError& e);
    bool bindAndExec(QSqlQuery& query, const StatementTranslation& tr, const QVariantList& parameters, bool prepare);
    // Drops every kept statement (structure changed, or closing).
    void clearStatements();
    void dropLent(LentQuery& statement);
    bool sqliteSchemaUnchanged();

    QString m_connectionText;
    ConnectionText m_settings;
    std::unique_ptr<SqlDialect> m_dialect;
    QString m_name;
    bool m_open = false;
    qint32 m_depth = 0;
    // The last statement's savepoint (PostgreSQL), released together with the
    // next statement's SAVEPOINT or by the transaction's end: one round trip
    // a statement instead of two.
    bool m_statementSavepoint = false;
    qint32 m_wholeLevel = 0;
    qint32 m_schemaDepth = 0;
    bool m_schemaTransaction = false;
    qint32 m_errorNumber = 0;
    QString m_errorDescription;
    QString m_readOnlyReason;
    bool m_connectionLost = false;
    QList<Recordset*> m_recordsets;
    std::unique_ptr<StatementCache> m_cache;
};

} // namespace zeze
