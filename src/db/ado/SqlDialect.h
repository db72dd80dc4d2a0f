#pragma once
// What differs between the backends, behind one interface, so that library code
// writes each statement once, in the form the news database always used (T-SQL:
// [Name] quoting, TOP n, LIKE with "[...]" sets, 'yyyymmdd hh:mm:ss' dates).
// Connection::Execute / Recordset / Command pass every statement through
// Translate(); the rest are helpers for the few constructs that cannot be
// translated textually.
//
// Identifiers on PostgreSQL: every name is folded to lower case. "[Name]" and
// "Name" become "name" (quoted), bare words are folded by the server itself, so
// names compare without case as on SQL Server. Tables and columns are created
// with lower-case names.
//
// Dates are local times with whole seconds. SQLite keeps them as text
// 'yyyyMMdd hh:mm:ss' (sorts and compares as dates, and is the very form of the
// SQL date literal); PostgreSQL as timestamp(0) without time zone.
#include "core/Export.h"
#include "db/ado/Backend.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace zeze {

// ADO DataTypeEnum values used by the table definitions.
enum AdoDataType : qint32 {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adDate = 7,
    adBoolean = 11,
    adBigInt = 20,
    adChar = 129,
    adWChar = 130,
    adDBTimeStamp = 135,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
};

// ADO reports text columns without a limit with this size.
inline constexpr qint32 kLongTextDefinedSize = 1073741823;

struct ZEZE_EXPORT ColumnSpec {
    QString name;
    qint32 adoType = adEmpty;
    qint32 size = 0;
    bool nullable = true;
    bool autoNumber = false;
};

struct ZEZE_EXPORT IndexSpec {
    QString name;
    QStringList columns;
    bool unique = false;
    bool primary = false;
};

struct ZEZE_EXPORT TranslatedSql {
    QString sql;
    // 0-based positions of "?" that stand for a LIKE pattern on PostgreSQL; the
    // bound text is rewritten with LikePatternParameter().
    std::vector<int> likeParameters;
};

class ZEZE_EXPORT SqlDialect {
public:
    enum Feature {
        ReturningClause,           // INSERT/UPDATE ... RETURNING
        TransactionalDdl,          // structure changes roll back with a transaction
        PartialTransactionFailure, // a failed statement aborts the whole transaction (savepoints needed)
        TrigramSearch,
        // A primary key added to an existing table is its one primary key
        // constraint (else a unique index stands in for it, any number of them).
        PrimaryKeyConstraint,
        // The database is a file that its first writer creates; no server holds
        // it and no administrator makes it beforehand.
        EmbeddedDatabase,
    };

    virtual ~SqlDialect() = default;
    static std::unique_ptr<SqlDialect> Create(Backend backend);

    virtual Backend backend() const = 0;
    virtual bool hasFeature(Feature feature) const = 0;

    // Statement text in the house form -> this backend's form.
    TranslatedSql Translate(const QString& sql) const;

    // Identifier for generated statements (quoted; lower case on PostgreSQL).
    virtual QString QuoteIdentifier(const QString& name) const = 0;
    // The folded name as the catalog holds it.
    virtual QString CatalogName(const QString& name) const = 0;
    // 'text' with quotes doubled.
    static QString TextLiteral(const QString& text);
    // Text to stand inside a LIKE pattern literal (between the quotes) meaning
    // exactly itself: "%", "_" and "[" as one-character sets, quotes doubled.
    static QString LikeText(const QString& text);
    // "(a || b || ...)".
    virtual QString Concat(const QStringList& parts) const;
    // " LIMIT n" to follow ORDER BY (Translate turns "SELECT TOP n" into this).
    static QString LimitClause(qint32 n);
    // A scalar subquery giving valueColumn of the rows of fromWhere, joined by
    // separator in orderBy order, NULL when there is none. fromWhere is
    // "FROM ... WHERE ...", e.g. the story list's HDReferences column.
    virtual QString OrderedList(const QString& valueColumn, const QString& fromWhere, const QString& orderBy,
                                const QString& separator = QStringLiteral(",")) const = 0;
    // Case-insensitive equality of two expressions.
    virtual QString EqualsIgnoringCase(const QString& left, const QString& right) const = 0;
    // Equality that holds for two NULLs (optimistic update checks).
    virtual QString NullSafeEquals(const QString& left, const QString& right) const = 0;

    // Dates: the SQL literal ('yyyymmdd hh:mm:ss', usable on both backends), the
    // value bound for a date parameter, and a stored value read back.
    static QString DateLiteral(const QDateTime& value);
    static QString DateText(const QDateTime& value);
    static QDateTime DateFromText(const QString& text);
    virtual QVariant BindValue(const QVariant& value) const;
    // Rewrites a bound LIKE pattern (see TranslatedSql::likeParameters).
    virtual QString LikePatternParameter(const QString& pattern) const;

    // The backend's physical row id, used to find a row again for an update.
    virtual QString RowIdExpression() const = 0;

    // Structure.
    virtual QString ColumnType(qint32 adoType, qint32 size) const = 0;
    virtual QString ColumnDefinition(const ColumnSpec& column, bool forNewTable) const = 0;
    virtual QStringList CreateTable(const QString& table, const QList<ColumnSpec>& columns,
                                    const QList<IndexSpec>& indexes) const = 0;
    virtual QString AddColumn(const QString& table, const ColumnSpec& column) const = 0;
    virtual QStringList CreateIndex(const QString& table, const IndexSpec& index) const = 0;
    // The nearest equivalent of "CREATE NONCLUSTERED INDEX ... INCLUDE (...)";
    // harmless when repeated. Key columns may carry " ASC" / " DESC".
    virtual QString CoveringIndex(const QString& name, const QString& table, const QStringList& keyColumns,
                                  const QStringList& includeColumns) const = 0;
    // Trigram indexes for substring searches (empty where the backend has none).
    virtual QStringList TrigramIndexes(const QString& table, const QStringList& columns) const;

    // Copying rows with their keys (moving a newsroom to another database): an
    // INSERT of the given columns that keeps the supplied auto-numbered key; a
    // query giving the last number the table's auto-numbering handed out (NULL
    // when none; deleted rows' numbers count, so they are never given again);
    // and the statements after which new rows are numbered past both the
    // largest key and lastUsed.
    virtual QString InsertKeepingKeys(const QString& table, const QStringList& columns) const;
    virtual QString LastAutoNumberQuery(const QString& table, const QString& column) const = 0;
    virtual QStringList ContinueAutoNumber(const QString& table, const QString& column, qint64 lastUsed) const = 0;

protected:
    virtual void translateIdentifier(const QString& name, QString& out) const = 0;
    virtual bool translateLike() const = 0;
};

} // namespace zeze
