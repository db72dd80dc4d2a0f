/*
 * Declares the SQLite dialect. The inline overrides give its fixed answers: names kept as written,
 * rowid as the physical row id, and translateLike false, so LIKE is left to the like() function
 * registered per connection. The other methods are defined in SqliteDialect.cpp.
 */
#pragma once
// SQLite 3: [Name] is native, LIKE is our own function (registered per
// connection) with SQL Server's sets and case rules, AUTOINCREMENT keys,
// VARCHAR(n) limits enforced by CHECK constraints as a server would.
#include "core/Export.h"
#include "db/ado/SqlDialect.h"

namespace zeze {

class ZEZE_EXPORT SqliteDialect : public SqlDialect {
public:
    Backend backend() const override { return Backend::SQLite; }
    bool hasFeature(Feature feature) const override;
    QString QuoteIdentifier(const QString& name) const override;
    // Neither quoted nor folded, because SQLite keeps names as created and looks them up without
    // ASCII case.
    QString CatalogName(const QString& name) const override { return name; }
    QString OrderedList(const QString& valueColumn, const QString& fromWhere, const QString& orderBy,
                        const QString& separator) const override;
    QString EqualsIgnoringCase(const QString& left, const QString& right) const override;
    QString NullSafeEquals(const QString& left, const QString& right) const override;
    // rowid exists on every table not declared WITHOUT ROWID. It is the same value as the key when
    // that key is an INTEGER PRIMARY KEY, as auto-numbered columns are here.
    QString RowIdExpression() const override { return QStringLiteral("rowid"); }
    QString ColumnType(qint32 adoType, qint32 size) const override;
    QString ColumnDefinition(const ColumnSpec& column, bool forNewTable) const override;
    QStringList CreateTable(const QString& table, const QList<ColumnSpec>& columns,
                            const QList<IndexSpec>& indexes) const override;
    QString AddColumn(const QString& table, const ColumnSpec& column) const override;
    QStringList CreateIndex(const QString& table, const IndexSpec& index) const override;
    QString CoveringIndex(const QString& name, const QString& table, const QStringList& keyColumns,
                          const QStringList& includeColumns) const override;
    QString LastAutoNumberQuery(const QString& table, const QString& column) const override;
    QStringList ContinueAutoNumber(const QString& table, const QString& column, qint64 lastUsed) const override;

protected:
    void translateIdentifier(const QString& name, QString& out) const override;
    bool translateLike() const override { return false; }
};

} // namespace zeze
