#pragma once
// The table definition record that the table builder works from, and the
// functions that fill it. Limits: 100 fields, 10 indexes of at most 10 columns,
// 10 extra statements.
#include "core/Export.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include <array>

namespace zeze {

inline constexpr qint16 kMaxTableFields = 100;
inline constexpr qint16 kMaxTableIndexes = 10;
inline constexpr qint16 kMaxIndexColumns = 10;
inline constexpr qint16 kMaxTableStatements = 10;

struct ZEZE_EXPORT TableIndexDefinition {
    QString IndexName;
    qint16 ColumnCount = 0;
    std::array<QString, kMaxIndexColumns> Columns;
    bool NotClustered = false;
    bool Unique = false;
};

struct ZEZE_EXPORT TableDefinition {
    QString TableName;
    qint16 FieldCount = 0;
    bool FirstFieldAutoNumber = false;
    std::array<QString, kMaxTableFields> FieldNames;
    std::array<qint32, kMaxTableFields> FieldTypes{};
    std::array<qint32, kMaxTableFields> FieldSizes{};
    std::array<bool, kMaxTableFields> FieldNullable{};
    qint16 IndexCount = 0;
    bool FirstIndexPrimary = false;
    bool FirstIndexUnique = false;
    std::array<TableIndexDefinition, kMaxTableIndexes> Indexes;
    qint16 StatementCount = 0;
    std::array<QString, kMaxTableStatements> Statements;
};

// The new field count, or 0 (nothing added) for an empty name, type 0 or a full definition.
ZEZE_EXPORT qint16 AddFieldDefinition(TableDefinition& table, const QString& name, qint32 fieldType, qint32 size,
                                      bool nullable);
// The new index count, or 0 for an empty name, columns that are not a list
// (QStringList or QVariantList) or 10 indexes already. Empty column names are
// skipped; only the first 10 are kept.
ZEZE_EXPORT qint16 AddIndexDefinition(TableDefinition& table, const QString& name, const QVariant& columns);
ZEZE_EXPORT qint16 AddUniqueIndexDefinition(TableDefinition& table, const QString& name, bool unique,
                                            const QVariant& columns);
inline qint16 AddIndexDefinition(TableDefinition& table, const QString& name, const QStringList& columns)
{
    return AddIndexDefinition(table, name, QVariant(columns));
}
inline qint16 AddUniqueIndexDefinition(TableDefinition& table, const QString& name, bool unique,
                                       const QStringList& columns)
{
    return AddUniqueIndexDefinition(table, name, unique, QVariant(columns));
}
// The new statement count; an empty text is ignored (count unchanged) and so is an 11th.
ZEZE_EXPORT qint16 AddTableStatement(TableDefinition& table, const QString& sql);

} // namespace zeze
