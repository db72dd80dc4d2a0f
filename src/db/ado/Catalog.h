#pragma once
// What the live database holds (ADOX's Catalog): tables, columns, indexes.
// Names compare without case; PostgreSQL reports them in lower case.
#include "core/Export.h"
#include <QList>
#include <QString>
#include <QStringList>

namespace zeze {

class Connection;

struct ZEZE_EXPORT CatalogColumn {
    QString name;
    QString typeName;   // as the backend declares it
    qint32 adoType = 0; // nearest AdoDataType
    qint32 size = 0;    // characters for varchar, else the ADO defined size
    bool nullable = true;
    bool autoNumber = false;
};

struct ZEZE_EXPORT CatalogIndex {
    QString name;
    QStringList columns; // key columns in order
    bool unique = false;
    bool primary = false;
};

class ZEZE_EXPORT Catalog {
public:
    static QStringList Tables(Connection& connection);
    static bool TableExists(Connection& connection, const QString& table);
    // Empty when the table does not exist (or on error: see the connection's error).
    static QList<CatalogColumn> Columns(Connection& connection, const QString& table);
    static QList<CatalogIndex> Indexes(Connection& connection, const QString& table);

    static const CatalogColumn* FindColumn(const QList<CatalogColumn>& columns, const QString& name);
    static const CatalogIndex* FindIndex(const QList<CatalogIndex>& indexes, const QString& name);
};

} // namespace zeze
