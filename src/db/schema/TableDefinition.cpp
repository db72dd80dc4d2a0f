/*
 * Fills the fixed-size arrays of a TableDefinition. Each add writes at the slot given by the
 * current count and then increments that count, so entries stay in call order with no gaps. Each
 * add checks its limit before writing.
 */
#include "db/schema/TableDefinition.h"

namespace zeze {

qint16 AddFieldDefinition(TableDefinition& table, const QString& name, qint32 fieldType, qint32 size, bool nullable)
{
    // Returns 0 and leaves the definition unchanged for an empty name, type 0, or a definition
    // that already has kMaxTableFields fields. For example, the 101st add returns 0.
    if (name.isEmpty() || fieldType == 0 || table.FieldCount >= kMaxTableFields)
        return 0;
    const int i = table.FieldCount;
    table.FieldNames[size_t(i)] = name;
    table.FieldTypes[size_t(i)] = fieldType;
    table.FieldSizes[size_t(i)] = size;
    table.FieldNullable[size_t(i)] = nullable;
    return ++table.FieldCount;
}

qint16 AddUniqueIndexDefinition(TableDefinition& table, const QString& name, bool unique, const QVariant& columns)
{
    if (name.isEmpty() || table.IndexCount >= kMaxTableIndexes)
        return 0;
    QStringList names;
    // Only a QStringList or a QVariantList is accepted. Any other variant type, a single string
    // included, returns 0 before a slot is touched.
    if (columns.typeId() == QMetaType::QStringList)
        names = columns.toStringList();
    else if (columns.typeId() == QMetaType::QVariantList)
        for (const QVariant& v : columns.toList())
            names << v.toString();
    else
        return 0;
    TableIndexDefinition& index = table.Indexes[size_t(table.IndexCount)];
    // The slot is reset first, so columns or flags left from an earlier use of the same definition
    // do not carry over.
    index = TableIndexDefinition();
    index.IndexName = name;
    index.Unique = unique;
    // Empty names are skipped and do not use a slot. Anything after the 10th kept column is
    // dropped. A list of only empty names still adds an index, with ColumnCount 0.
    for (const QString& column : names) {
        if (column.isEmpty())
            continue;
        if (index.ColumnCount >= kMaxIndexColumns)
            break;
        index.Columns[size_t(index.ColumnCount++)] = column;
    }
    return ++table.IndexCount;
}

qint16 AddIndexDefinition(TableDefinition& table, const QString& name, const QVariant& columns)
{
    return AddUniqueIndexDefinition(table, name, false, columns);
}

qint16 AddTableStatement(TableDefinition& table, const QString& sql)
{
    // Unlike the other adds, a rejected statement returns the unchanged count rather than 0.
    if (sql.isEmpty() || table.StatementCount >= kMaxTableStatements)
        return table.StatementCount;
    table.Statements[size_t(table.StatementCount)] = sql;
    return ++table.StatementCount;
}

} // namespace zeze
