#include "db/ado/Connection.h"

#include "core/Log.h"
#include "db/ado/AdoErrors.h"
#include "db/ado/Recordset.h"
#include "db/ado/SqliteFunctions.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUrl>

#include <sqlite3.h>

#include <cstring>
#include <list>
#include <map>

namespace zeze {

namespace {

// Least recently used first out; small, keyed by statement text.
template <typename V> class Lru {
public:
    explicit Lru(qsizetype capacity) : m_capacity(capacity) {}
    V* find(const QString& key)
    {
        const auto it = m_index.constFind(key);
        if (it == m_index.constEnd())
            return nullptr;
        m_items.splice(m_items.begin(), m_items, *it);
        return &(*it)->second;
    }
    // The value under key, removed (a default V when there is none).
    V take(const QString& key)
    {
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return V();
        V v = std::move((*it)->second);
        m_items.erase(*it);
        m_index.erase(it);
        return v;
    }
    // Stores value unless key is already there; drops the oldest beyond capacity.
    V* insert(const QString& key, V value)
    {
        if (m_index.contains(key))
            return nullptr;
        m_items.emplace_front(key, std::move(value));
        m_index.insert(key, m_items.begin());
        while (m_items.size() > size_t(m_capacity)) {
            m_index.remove(m_items.back().first);
            m_items.pop_back();
        }
        return &m_items.front().second;
    }
    void clear()
    {
        m_index.clear();
        m_items.clear();
    }
    // Every value, moved to out.
    void drainInto(std::vector<V>& out)
    {
        for (auto& item : m_items)
            out.push_back(std::move(item.second));
        clear();
    }

private:
    using Items = std::list<std::pair<QString, V>>;
    qsizetype m_capacity;
    Items m_items;
    QHash<QString, typename Items::iterator> m_index;
};

// The "?" outside quotes numbered ":0", ":1"... (Qt's own naming of positional
// placeholders); empty when the text already holds a ':' (a name Qt would take
// for a placeholder of its own, or a PostgreSQL cast) or no "?".
QString namedPlaceholders(const QString& sql, qsizetype& count)
{
    count = 0;
    if (sql.contains(QLatin1Char(':')) || !sql.contains(QLatin1Char('?')))
        return QString();
    QString out;
    out.reserve(sql.size() + sql.size() / 4);
    QChar closing;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!closing.isNull()) {
            if (c == closing) {
                if (closing == QLatin1Char(']') && i + 1 < sql.size() && sql.at(i + 1) == closing)
                    out += sql.at(++i); // "]]" stays inside
                else
                    closing = QChar();
            }
            out += c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char(':') + QString::number(count++);
        } else {
            if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
                closing = c;
            else if (c == QLatin1Char('['))
                closing = QLatin1Char(']');
            out += c;
        }
    }
    return out;
}

// Texts longer than this are neither kept translated nor prepared for reuse
// (they carry literals, and would only crowd the cache).
constexpr qsizetype kMaxCachedText = 4000;
// A query holding more result rows than this is not kept (PostgreSQL keeps a
// complete result in the query until its next run).
constexpr int kMaxKeptResultRows = 200;

} // namespace

struct StatementTranslation {
    TranslatedSql t;
    bool structure = false; // CREATE / ALTER / DROP
    bool wildcard = false;  // result columns follow the tables ("*")
    // The text with ":0", ":1"... for its "?" (the names Qt would make itself),
    // so values are bound by name: Qt's binding by position makes each value's
    // name afresh. Empty when the text is not so converted.
    QString named;
    qsizetype namedCount = 0;
};

struct StatementCache {
    Lru<std::shared_ptr<const StatementTranslation>> translations{512};
    Lru<std::unique_ptr<QSqlQuery>> queries{64};
    quint64 generation = 1;
    std::unique_ptr<QSqlQuery> schemaProbe; // SQLite: PRAGMA schema_version
    // SQLite: BEGIN IMMEDIATE, COMMIT and ROLLBACK, prepared once.
    std::map<QString, std::unique_ptr<QSqlQuery>> edges;
    // PostgreSQL statements of a lost connection: Qt would try to DEALLOCATE
    // them (and warn) if they went now; they go when the connection is removed.
    std::vector<std::unique_ptr<QSqlQuery>> orphans;
    qint64 schemaVersion = -1;
    // Checked since the outermost transaction began (SQLite holds the write
    // lock for the whole transaction, so once is enough).
    bool checkedInTransaction = false;

    // ":0", ":1"... made once per connection.
    std::vector<QString> placeholderNames;
    const QString& placeholderName(qsizetype i)
    {
        while (qsizetype(placeholderNames.size()) <= i)
            placeholderNames.push_back(QLatin1Char(':') + QString::number(placeholderNames.size()));
        return placeholderNames[size_t(i)];
    }

    std::shared_ptr<const StatementTranslation> translate(const SqlDialect& dialect, const QString& sql)
    {
        if (auto* found = translations.find(sql))
            return *found;
        auto t = std::make_shared<StatementTranslation>();
        t->t = dialect.Translate(sql);
        t->named = namedPlaceholders(t->t.sql, t->namedCount);
        static const QRegularExpression structure(QStringLiteral("^\\s*(CREATE|ALTER|DROP)\\b"),
                                                  QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression wildcard(QStringLiteral("(\\bSELECT|\\bDISTINCT|\\bRETURNING|,|\\.)\\s*\\*"),
                                                 QRegularExpression::CaseInsensitiveOption);
        t->structure = structure.match(t->t.sql).hasMatch();
        t->wildcard = wildcard.match(t->t.sql).hasMatch();
        if (sql.size() <= kMaxCachedText)
            translations.insert(sql, t);
        return t;
    }
};

namespace {

QAtomicInteger<quint64> g_connectionCounter;

qint32 errorNumberFor(const QSqlError& e)
{
    // (Qt reports failed SQLite steps as connection errors: the code decides.)
    const QString code = e.nativeErrorCode();
    // SQLite: SQLITE_CONSTRAINT (19) and its extended codes; PostgreSQL: class 23.
    bool ok = false;
    const int n = code.toInt(&ok);
    if ((ok && (n & 0xFF) == SQLITE_CONSTRAINT) || code.startsWith(QLatin1String("23")))
        return adErrIntegrityViolation;
    return adErrCommandFailed;
}

QString describe(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return text;
}

} // namespace

Connection::Connection() : m_dialect(SqlDialect::Create(Backend::SQLite)), m_cache(std::make_unique<StatementCache>())
{
}

Connection::~Connection()
{
    Close();
}

QSqlDatabase Connection::Database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::IsOpen() const
{
    return m_open && Database().isOpen();
}

void Connection::ClearError()
{
    m_errorNumber = 0;
    m_errorDescription.clear();
}

void Connection::setError(qint32 number, const QString& description)
{
    m_errorNumber = number;
    m_errorDescription = description;
}

void Connection::errorFromQuery(const QSqlQuery& query)
{
    errorFrom(query.lastError());
}

void Connection::errorFrom(const QSqlError& e)
{
    // A write refused because the connection is read-only: SQLITE_READONLY and
    // its extended codes, or PostgreSQL's read_only_sql_transaction.
    bool ok = false;
    const int n = e.nativeErrorCode().toInt(&ok);
    if (!m_readOnlyReason.isEmpty() &&
        ((m_settings.backend == Backend::SQLite && ok && (n & 0xFF) == SQLITE_READONLY) ||
         e.nativeErrorCode() == QLatin1String("25006"))) {
        setError(adErrPermissionDenied, m_readOnlyReason + QStringLiteral(" (") + describe(e) + QLatin1Char(')'));
        m_connectionLost = false;
        return;
    }
    setError(errorNumberFor(e), describe(e));
    // The server sends a SQLSTATE with each of its errors; none means the
    // client could not reach it.
    m_connectionLost = m_settings.backend == Backend::PostgreSQL && e.nativeErrorCode().isEmpty();
}

bool Connection::Open(const QString& connectionText)
{
    LogTrace trace(QStringLiteral("Connection:Open"), 10);
    Close();
    ClearError();
    m_readOnlyReason.clear();
    ConnectionText settings;
    QString error;
    if (!ConnectionText::Parse(connectionText, settings, &error)) {
        setError(adErrInvalidConnection, error);
        trace.Exit(error);
        return false;
    }
    m_connectionText = connectionText;
    m_settings = settings;
    m_dialect = SqlDialect::Create(settings.backend);
    m_cache->translations.clear();
    m_name = QStringLiteral("zeze-ado-%1").arg(++g_connectionCounter);
    trace.Line(QStringLiteral("Opening ") + MaskConnectionText(connectionText));
    const bool ok = settings.backend == Backend::SQLite ? openSqlite() : openPostgres();
    if (!ok) {
        trace.Exit(QStringLiteral("Couldn't open - ") + m_errorDescription);
        {
            QSqlDatabase db = Database();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
        return false;
    }
    m_open = true;
    return true;
}

bool Connection::openSqlite()
{
    const QString file = m_settings.FilePath();
    if (file.isEmpty()) {
        setError(adErrInvalidConnection,
                 QStringLiteral("The connection text needs a Data Source folder and an Initial Catalog"));
        return false;
    }
    if (!QFileInfo::exists(file)) {
        setError(adErrProviderFailed, QStringLiteral("Cannot open database \"%1\": it does not exist").arg(file));
        return false;
    }
    // A file or folder this process cannot write (a read-only mount, another
    // user's folder) is opened for reading: the WAL's shared-memory file cannot
    // be made there, so the file is opened immutable when read-only mode alone
    // cannot read it.
    const QFileInfo info(file);
    const bool writable = info.isWritable() && QFileInfo(info.absolutePath()).isWritable();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    const QString busy = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_settings.busyTimeoutMs);
    if (writable) {
        db.setDatabaseName(file);
        db.setConnectOptions(busy);
        if (!db.open()) {
            setError(adErrProviderFailed, describe(db.lastError()));
            return false;
        }
        // SQLite reads the file only at the first statement: a damaged file
        // is found here, with SQLite's own words, rather than later.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) || !probe.next()) {
            setError(adErrProviderFailed, describe(probe.lastError()));
            return false;
        }
    } else {
        const QString uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded);
        bool opened = false;
        QString error;
        for (const char* mode : {"?mode=ro", "?immutable=1"}) {
            db.close();
            db.setDatabaseName(uri + QLatin1String(mode));
            db.setConnectOptions(busy + QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
            if (!db.open()) {
                error = describe(db.lastError());
                continue;
            }
            QSqlQuery probe(db);
            if (probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) && probe.next()) {
                opened = true;
                break;
            }
            error = describe(probe.lastError());
        }
        if (!opened) {
            setError(adErrProviderFailed, error);
            return false;
        }
        m_readOnlyReason = QStringLiteral("the news database \"%1\" is open for reading only: this user cannot write "
                                          "to it or to its folder")
                               .arg(file);
    }
    const QVariant handle = db.driver()->handle();
    sqlite3* h = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                     ? *static_cast<sqlite3* const*>(handle.data())
                     : nullptr;
    if (!RegisterSqliteFunctions(h)) {
        setError(adErrProviderFailed, QStringLiteral("Could not register the SQL functions on the SQLite connection"));
        return false;
    }
    QSqlQuery q(db);
    if (m_readOnlyReason.isEmpty() && q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next() &&
        q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        q.finish();
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
            errorFromQuery(q);
            return false;
        }
    }
    q.finish();
    for (const QString& pragma :
         {QStringLiteral("PRAGMA busy_timeout=%1").arg(m_settings.busyTimeoutMs),
          QStringLiteral("PRAGMA synchronous=NORMAL"), QStringLiteral("PRAGMA foreign_keys=OFF")}) {
        if (!q.exec(pragma)) {
            errorFromQuery(q);
            return false;
        }
        q.finish();
    }
    return true;
}

bool Connection::openPostgres()
{
    if (m_settings.catalog.isEmpty()) {
        setError(adErrInvalidConnection, QStringLiteral("The connection text names no Initial Catalog"));
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    if (!db.isValid()) {
        setError(adErrProviderFailed, QStringLiteral("The PostgreSQL driver of Qt SQL is not installed"));
        return false;
    }
    if (!m_settings.host.isEmpty())
        db.setHostName(m_settings.host);
    if (m_settings.port > 0)
        db.setPort(m_settings.port);
    if (!m_settings.user.isEmpty())
        db.setUserName(m_settings.user);
    if (!m_settings.password.isEmpty())
        db.setPassword(m_settings.password);
    db.setDatabaseName(m_settings.ServerDatabaseName());
    QStringList options;
    if (m_settings.connectTimeoutSeconds > 0)
        options << QStringLiteral("connect_timeout=%1").arg(m_settings.connectTimeoutSeconds);
    if (!m_settings.sslMode.isEmpty())
        options << QStringLiteral("sslmode=%1").arg(m_settings.sslMode);
    options << QStringLiteral("application_name=zeze");
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        setError(adErrProviderFailed, describe(db.lastError()));
        return false;
    }
    QSqlQuery q(db);
    // Notices ("already exists, skipping") would go to stderr; dates in and out
    // in ISO order whatever the server's defaults.
    if (!q.exec(QStringLiteral("SET client_min_messages = warning; SET datestyle = 'ISO, YMD'; "
                               "SET standard_conforming_strings = on"))) {
        errorFromQuery(q);
        return false;
    }
    return true;
}

void Connection::Close()
{
    if (m_name.isEmpty())
        return;
    const QList<Recordset*> open = m_recordsets;
    for (Recordset* rs : open)
        rs->Close();
    m_recordsets.clear();
    std::vector<std::unique_ptr<QSqlQuery>> kept;
    {
        QSqlDatabase db = Database();
        if (db.isOpen() && m_depth > 0)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        ++m_cache->generation;
        m_cache->queries.drainInto(kept);
        kept.push_back(std::move(m_cache->schemaProbe));
        for (auto& edge : m_cache->edges)
            kept.push_back(std::move(edge.second));
        m_cache->edges.clear();
        for (auto& q : m_cache->orphans)
            kept.push_back(std::move(q));
        m_cache->orphans.clear();
        m_cache->schemaVersion = -1;
        // SQLite statements go before the connection does; PostgreSQL ones
        // after it, as the server drops a session's prepared statements itself
        // (and a lost connection could not DEALLOCATE them).
        if (m_settings.backend == Backend::SQLite)
            kept.clear();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    kept.clear();
    m_name.clear();
    m_open = false;
    m_depth = 0;
    m_statementSavepoint = false;
    m_wholeLevel = 0;
    m_schemaDepth = 0;
    m_schemaTransaction = false;
}

void Connection::registerRecordset(Recordset* rs)
{
    if (!m_recordsets.contains(rs))
        m_recordsets.append(rs);
}

void Connection::unregisterRecordset(Recordset* rs)
{
    m_recordsets.removeAll(rs);
}

void Connection::detachRecordsets()
{
    // Open record sets keep their rows: a second statement must not cut a
    // streaming result short (PostgreSQL) or pin an old snapshot (SQLite).
    for (Recordset* rs : m_recordsets)
        rs->detach();
}

bool Connection::simple(const QString& sql)
{
    detachRecordsets();
    QSqlQuery q(Database());
    if (!q.exec(sql)) {
        errorFromQuery(q);
        return false;
    }
    return true;
}

void Connection::clearStatements()
{
    // Queries lent out now are dropped when given back.
    ++m_cache->generation;
    m_cache->queries.clear();
    m_cache->edges.clear();
}

bool Connection::transactionEdge(const QString& sql)
{
    if (m_settings.backend != Backend::SQLite)
        return simple(sql);
    detachRecordsets();
    std::unique_ptr<QSqlQuery>& q = m_cache->edges[sql];
    if (!q) {
        q = std::make_unique<QSqlQuery>(Database());
        if (!q->prepare(sql)) {
            errorFromQuery(*q);
            q.reset();
            return false;
        }
    }
    const bool ok = q->exec();
    if (!ok) {
        errorFromQuery(*q);
        q.reset();
        return false;
    }
    q->finish();
    return true;
}

bool Connection::sqliteSchemaUnchanged()
{
    // A SQLite statement re-prepares itself on its first step after a structure
    // change by another connection, but Qt sizes its row by the column count
    // from before that step (and writes past it). A statement whose columns
    // follow the tables ("SELECT *") must therefore be prepared, kept or not,
    // against the current structure: the connection reloads it when the
    // structure's version moved.
    StatementCache& c = *m_cache;
    if (m_depth > 0 && c.checkedInTransaction)
        return true;
    if (!c.schemaProbe) {
        c.schemaProbe = std::make_unique<QSqlQuery>(Database());
        if (!c.schemaProbe->prepare(QStringLiteral("PRAGMA schema_version"))) {
            c.schemaProbe.reset();
            return false;
        }
    }
    qint64 version = -1;
    if (c.schemaProbe->exec() && c.schemaProbe->next())
        version = c.schemaProbe->value(0).toLongLong();
    c.schemaProbe->finish();
    if (version < 0)
        return false;
    if (m_depth > 0)
        c.checkedInTransaction = true;
    const bool same = version == c.schemaVersion;
    c.schemaVersion = version;
    if (!same) {
        // Any statement reading the catalogue makes SQLite reload it.
        QSqlQuery reload(Database());
        reload.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        reload.finish();
    }
    return same;
}

bool Connection::bindAndExec(QSqlQuery& query, const StatementTranslation& tr, const QVariantList& parameters,
                             bool prepare)
{
    const QString& sql = tr.t.sql;
    const std::vector<int>& likeParameters = tr.t.likeParameters;
    if (parameters.isEmpty() && prepare)
        return query.exec(sql);
    // A count that does not match goes by position, for Qt's own refusal.
    const bool named = !tr.named.isEmpty() && tr.namedCount == parameters.size();
    if (prepare && !query.prepare(named ? tr.named : sql))
        return false;
    for (int i = 0; i < parameters.size(); ++i) {
        QVariant v = m_dialect->BindValue(parameters[i]);
        if (!v.isNull() && std::find(likeParameters.begin(), likeParameters.end(), i) != likeParameters.end())
            v = m_dialect->LikePatternParameter(v.toString());
        if (named)
            query.bindValue(m_cache->placeholderName(i), v);
        else
            query.bindValue(i, v);
    }
    return query.exec();
}

void Connection::dropLent(LentQuery& statement)
{
    // A statement that failed is not kept.
    statement.key.clear();
    if (m_connectionLost && statement.query && m_cache->orphans.size() < 64)
        m_cache->orphans.push_back(std::move(statement.query));
    statement.query.reset();
}

void Connection::release(LentQuery& statement)
{
    std::unique_ptr<QSqlQuery> q = std::move(statement.query);
    if (!q)
        return;
    // Read before finish(), which makes size() unknown.
    const int rows = q->isForwardOnly() ? -1 : q->size();
    // Finished, a SQLite statement holds no read snapshot and PostgreSQL no
    // pending rows.
    q->finish();
    if (statement.key.isEmpty() || statement.generation != m_cache->generation || !m_open)
        return;
    if (rows > kMaxKeptResultRows)
        return;
    m_cache->queries.insert(statement.key, std::move(q));
}

bool Connection::run(LentQuery& lent, const QString& sql, const QVariantList& parameters, bool forwardOnly,
                     bool cacheable)
{
    release(lent);
    lent.key.clear();
    if (!IsOpen()) {
        setError(adErrObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
        return false;
    }
    const std::shared_ptr<const StatementTranslation> tr = m_cache->translate(*m_dialect, sql);
    const TranslatedSql& t = tr->t;
    detachRecordsets();
    if (tr->structure)
        clearStatements();
    else if (tr->wildcard && m_settings.backend == Backend::SQLite && !sqliteSchemaUnchanged())
        clearStatements();
    // Texts without parameters mostly carry literals: run directly.
    cacheable = cacheable && !parameters.isEmpty() && !tr->structure && sql.size() <= kMaxCachedText;
    bool reused = false;
    if (cacheable) {
        lent.key = t.sql;
        lent.generation = m_cache->generation;
        lent.query = m_cache->queries.take(t.sql);
        reused = lent.query != nullptr;
    }
    if (!lent.query)
        lent.query = std::make_unique<QSqlQuery>(Database());
    QSqlQuery* query = lent.query.get();
    // PostgreSQL aborts the whole transaction on an error; a savepoint per
    // statement keeps the rest of the transaction, as SQL Server does.
    const bool guard =
        m_depth > 0 && m_depth != m_wholeLevel && m_dialect->hasFeature(SqlDialect::PartialTransactionFailure);
    if (guard) {
        const bool ok =
            simple(m_statementSavepoint ? QStringLiteral("RELEASE SAVEPOINT zeze_statement; SAVEPOINT zeze_statement")
                                        : QStringLiteral("SAVEPOINT zeze_statement"));
        m_statementSavepoint = ok;
        if (!ok) {
            dropLent(lent);
            return false;
        }
    }
    // Under a savepoint the result must be complete before the next RELEASE runs.
    query->setForwardOnly(forwardOnly && !guard);
    bool ok = bindAndExec(*query, *tr, parameters, !reused);
    if (!ok && reused && m_settings.backend == Backend::PostgreSQL &&
        query->lastError().nativeErrorCode() == QLatin1String("0A000")) {
        // A kept plan whose result columns changed under it (another
        // connection altered a table): prepared afresh, the statement runs.
        if (guard)
            simple(QStringLiteral("ROLLBACK TO SAVEPOINT zeze_statement"));
        clearStatements();
        lent.generation = m_cache->generation;
        lent.query = std::make_unique<QSqlQuery>(Database());
        query = lent.query.get();
        query->setForwardOnly(forwardOnly && !guard);
        ok = bindAndExec(*query, *tr, parameters, true);
    }
    if (!ok) {
        errorFromQuery(*query);
        if (guard) {
            const qint32 n = m_errorNumber;
            const QString d = m_errorDescription;
            simple(QStringLiteral("ROLLBACK TO SAVEPOINT zeze_statement; RELEASE SAVEPOINT zeze_statement"));
            m_statementSavepoint = false;
            setError(n, d);
        }
        dropLent(lent);
        WriteDebugLog(QStringLiteral("SQL failed: ") + m_errorDescription + QStringLiteral(" - ") + t.sql.left(500),
                      10);
        return false;
    }
    return true;
}

qint64 Connection::Execute(const QString& sql)
{
    return Execute(sql, QVariantList());
}

qint64 Connection::Execute(const QString& sql, const QVariantList& parameters)
{
    ClearError();
    LentQuery q;
    if (!run(q, sql, parameters, true, true))
        return -1;
    const int n = q.query->numRowsAffected();
    release(q);
    return n < 0 ? 0 : n;
}

namespace {

bool hasSurrogate(const char16_t* u, qsizetype n)
{
    // Four characters at a time: a block with none at 0x8000 or above has none
    // (a story's body is thousands of characters, bound at every save).
    const char16_t* const end = u + n;
    for (; end - u >= 4; u += 4) {
        quint64 block;
        std::memcpy(&block, u, sizeof block);
        if ((block & 0x8000800080008000ULL) == 0)
            continue;
        for (int i = 0; i < 4; ++i)
            if ((u[i] & 0xF800) == 0xD800)
                return true;
    }
    for (; u != end; ++u)
        if ((*u & 0xF800) == 0xD800)
            return true;
    return false;
}

// Binds as Qt's SQLite driver binds (so a row stores alike either way), texts as
// UTF-8 where they have no surrogates; false for a type left to Qt.
bool bindSqlite(sqlite3_stmt* stmt, int at, const QVariant& v, std::vector<QByteArray>& texts, int* res)
{
    const int type = v.typeId();
    if (v.isNull() || (type == QMetaType::QString && static_cast<const QString*>(v.constData())->isNull()) ||
        (type == QMetaType::QByteArray && static_cast<const QByteArray*>(v.constData())->isNull())) {
        *res = sqlite3_bind_null(stmt, at);
        return true;
    }
    switch (type) {
    case QMetaType::QString: {
        const QString& s = *static_cast<const QString*>(v.constData());
        // Only a text with surrogates can be invalid UTF-16 (which SQLite and
        // Qt would write differently as UTF-8): those go as SQLite takes them.
        if (!hasSurrogate(reinterpret_cast<const char16_t*>(s.constData()), s.size())) {
            texts.push_back(s.toUtf8());
            *res = sqlite3_bind_text(stmt, at, texts.back().constData(), int(texts.back().size()), SQLITE_STATIC);
        } else {
            *res = sqlite3_bind_text16(stmt, at, s.utf16(), int(s.size() * sizeof(char16_t)), SQLITE_STATIC);
        }
        return true;
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        *res = sqlite3_bind_int(stmt, at, v.toInt());
        return true;
    case QMetaType::UInt:
    case QMetaType::LongLong:
        *res = sqlite3_bind_int64(stmt, at, v.toLongLong());
        return true;
    case QMetaType::Double:
        *res = sqlite3_bind_double(stmt, at, v.toDouble());
        return true;
    case QMetaType::QByteArray: {
        const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
        *res = sqlite3_bind_blob(stmt, at, b.constData(), int(b.size()), SQLITE_STATIC);
        return true;
    }
    default:
        return false;
    }
}

QVariant sqliteColumn(sqlite3_stmt* stmt, int c)
{
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, c)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, c));
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c)));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                          sqlite3_column_bytes(stmt, c)));
    }
}

} // namespace

bool Connection::ExecuteRows(const QString& sql, const QVariantList& parameters,
                             const std::function<bool(const QVariantList&)>& row)
{
    ClearError();
    if (m_settings.backend != Backend::SQLite) {
        setError(adErrIllegalOperation, QStringLiteral("Rows are run through SQLite's own API on SQLite only."));
        return false;
    }
    LentQuery lent;
    const auto viaQt = [&] {
        // What the direct path does not take: run as Execute runs it.
        if (!run(lent, sql, parameters, true, true))
            return false;
        QSqlQuery& q = *lent.query;
        bool ok = true;
        while (ok && q.next()) {
            QVariantList values;
            for (int c = 0; c < q.record().count(); ++c)
                values << q.value(c);
            ok = row(values);
        }
        release(lent);
        return ok;
    };
    const std::shared_ptr<const StatementTranslation> tr = m_cache->translate(*m_dialect, sql);
    if (!IsOpen() || parameters.isEmpty() || tr->structure || !tr->t.likeParameters.empty() ||
        sql.size() > kMaxCachedText)
        return viaQt();
    detachRecordsets();
    if (tr->wildcard && !sqliteSchemaUnchanged())
        clearStatements();
    lent.key = tr->t.sql;
    lent.generation = m_cache->generation;
    lent.query = m_cache->queries.take(tr->t.sql);
    if (!lent.query) {
        lent.query = std::make_unique<QSqlQuery>(Database());
        const bool named = !tr->named.isEmpty() && tr->namedCount == parameters.size();
        if (!lent.query->prepare(named ? tr->named : tr->t.sql)) {
            errorFromQuery(*lent.query);
            dropLent(lent);
            return false;
        }
    }
    const QVariant handle = lent.query->result()->handle();
    sqlite3_stmt* stmt = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0
                             ? *static_cast<sqlite3_stmt* const*>(handle.data())
                             : nullptr;
    if (!stmt || sqlite3_bind_parameter_count(stmt) != parameters.size()) {
        release(lent);
        return viaQt();
    }
    sqlite3* db = sqlite3_db_handle(stmt);
    const auto refused = [&](const QString& what, int code) {
        errorFrom(
            QSqlError(what, QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError, QString::number(code)));
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        dropLent(lent);
        WriteDebugLog(QStringLiteral("SQL failed: ") + m_errorDescription + QStringLiteral(" - ") + tr->t.sql.left(500),
                      10);
        return false;
    };
    sqlite3_reset(stmt);
    QVariantList bound; // the values bound in place live until the statement has run
    bound.reserve(parameters.size());
    std::vector<QByteArray> texts;
    texts.reserve(size_t(parameters.size()));
    for (int i = 0; i < parameters.size(); ++i) {
        bound << m_dialect->BindValue(parameters[i]);
        int res = SQLITE_OK;
        if (!bindSqlite(stmt, i + 1, bound.back(), texts, &res)) {
            sqlite3_clear_bindings(stmt);
            release(lent);
            return viaQt();
        }
        if (res != SQLITE_OK)
            return refused(QStringLiteral("Unable to bind parameters"), res);
    }
    int res;
    QVariantList values;
    while ((res = sqlite3_step(stmt)) == SQLITE_ROW) {
        values.clear();
        for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c)
            values << sqliteColumn(stmt, c);
        if (!row(values)) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            release(lent);
            return false;
        }
    }
    if (res != SQLITE_DONE)
        return refused(QStringLiteral("Unable to fetch row"), sqlite3_reset(stmt));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    release(lent);
    return true;
}

std::shared_ptr<Recordset> Connection::OpenRecordset(const QString& sql)
{
    auto rs = std::make_shared<Recordset>();
    if (!rs->Open(sql, *this))
        return nullptr;
    return rs;
}

qint32 Connection::BeginTrans()
{
    ClearError();
    if (!IsOpen()) {
        setError(adErrObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
        return 0;
    }
    bool ok;
    if (m_depth == 0) {
        m_cache->checkedInTransaction = false;
        ok = transactionEdge(m_settings.backend == Backend::SQLite ? QStringLiteral("BEGIN IMMEDIATE")
                                                                   : QStringLiteral("BEGIN"));
    } else {
        // The last statement's savepoint goes first, so that the level's own
        // rollback or release cannot meet it.
        ok = simple((m_statementSavepoint ? QStringLiteral("RELEASE SAVEPOINT zeze_statement; ") : QString()) +
                    QStringLiteral("SAVEPOINT zeze_level%1").arg(m_depth));
        m_statementSavepoint = false;
    }
    if (!ok)
        return 0;
    return ++m_depth;
}

bool Connection::CommitTrans()
{
    ClearError();
    if (m_depth <= 0) {
        setError(adErrIllegalOperation, QStringLiteral("No transaction is active."));
        return false;
    }
    bool ok;
    // Ending the transaction or a level ends the statement savepoints inside it.
    m_statementSavepoint = false;
    if (m_depth == 1) {
        ok = transactionEdge(QStringLiteral("COMMIT"));
        // SQLite keeps the transaction open after a refused COMMIT (a busy
        // database); it is ended here so nothing half-done stays pending.
        // PostgreSQL has ended it already.
        if (!ok && m_settings.backend == Backend::SQLite) {
            const qint32 n = m_errorNumber;
            const QString d = m_errorDescription;
            transactionEdge(QStringLiteral("ROLLBACK"));
            setError(n, d);
        }
    } else {
        ok = simple(QStringLiteral("RELEASE SAVEPOINT zeze_level%1").arg(m_depth - 1));
    }
    if (ok || m_depth == 1) { // a failed COMMIT has ended the transaction all the same
        if (m_wholeLevel == m_depth)
            m_wholeLevel = 0;
        --m_depth;
    }
    return ok;
}

bool Connection::RollbackTrans()
{
    ClearError();
    if (m_depth <= 0) {
        setError(adErrIllegalOperation, QStringLiteral("No transaction is active."));
        return false;
    }
    bool ok;
    m_statementSavepoint = false;
    if (m_depth == 1) {
        ok = transactionEdge(QStringLiteral("ROLLBACK"));
    } else {
        ok = simple(QStringLiteral("ROLLBACK TO SAVEPOINT zeze_level%1").arg(m_depth - 1)) &&
             simple(QStringLiteral("RELEASE SAVEPOINT zeze_level%1").arg(m_depth - 1));
    }
    if (m_wholeLevel == m_depth)
        m_wholeLevel = 0;
    --m_depth;
    return ok;
}

bool Connection::setReadOnly(const QString& reason)
{
    ClearError();
    if (!IsOpen()) {
        setError(adErrObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
        return false;
    }
    clearStatements();
    const bool ok = simple(m_settings.backend == Backend::SQLite
                               ? QStringLiteral("PRAGMA query_only=1")
                               : QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    if (ok)
        m_readOnlyReason = reason.isEmpty() ? QStringLiteral("the news database is open for reading only") : reason;
    return ok;
}

bool Connection::LockUntilTransactionEnds(const QString& name)
{
    ClearError();
    if (m_depth <= 0) {
        setError(adErrIllegalOperation, QStringLiteral("No transaction is active."));
        return false;
    }
    if (m_settings.backend != Backend::PostgreSQL)
        return true; // BEGIN IMMEDIATE took the write lock
    return Execute(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"), {QStringLiteral("zeze:") + name}) >= 0;
}

bool Connection::BeginSchemaChange()
{
    if (!IsOpen())
        return false;
    if (m_schemaDepth++ > 0)
        return true;
    clearStatements();
    if (m_settings.backend == Backend::PostgreSQL)
        return simple(QStringLiteral("SELECT pg_advisory_lock(hashtext('zeze:structure'))"));
    // SQLite: the write lock, held until EndSchemaChange (inside a caller's
    // transaction the lock is already ours).
    if (m_depth > 0)
        return true;
    m_schemaTransaction = simple(QStringLiteral("BEGIN IMMEDIATE"));
    return m_schemaTransaction;
}

void Connection::EndSchemaChange()
{
    if (m_schemaDepth <= 0 || --m_schemaDepth > 0 || !IsOpen())
        return;
    clearStatements();
    if (m_settings.backend == Backend::PostgreSQL) {
        simple(QStringLiteral("SELECT pg_advisory_unlock(hashtext('zeze:structure'))"));
    } else if (m_schemaTransaction) {
        m_schemaTransaction = false;
        if (!simple(QStringLiteral("COMMIT")))
            simple(QStringLiteral("ROLLBACK"));
    }
}

} // namespace zeze
