#pragma once
// ADO's Recordset over a Qt SQL query: forward-only reading, and single-row
// editing of a one-table SELECT with optimistic locking.
//
//   auto rs = std::make_shared<zeze::Recordset>();
//   rs->Open("SELECT * FROM [Stories] WHERE [Category]=100", conn);
//   while (!rs->IsEOF()) { qDebug() << rs->Fields("Title").Text(); rs->MoveNext(); }
//
// Editing (Open with adLockOptimistic on "SELECT ... FROM <one table> [WHERE
// ...] [ORDER BY ...]"): AddNew or the current row, setValue, then Update (or
// CancelUpdate). After Update the row is read back, so an auto-numbered key
// is in Fields() at once. Update of a row that another connection changed
// since it was read is refused with adErrConcurrencyViolation.
//
// ADO's EOF and BOF are IsEOF() / IsBOF() (EOF is a C macro).
#include "core/Export.h"
#include "db/ado/Catalog.h"
#include "db/ado/Connection.h"
#include "db/ado/Field.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <deque>
#include <memory>
#include <vector>

class QSqlQuery;

namespace zeze {

class Connection;

class ZEZE_EXPORT Recordset {
public:
    enum LockType { adLockReadOnly = 1, adLockOptimistic = 3 };
    enum EditMode { adEditNone = 0, adEditInProgress = 1, adEditAdd = 2 };

    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool Open(const QString& sql, Connection& connection, LockType lock = adLockReadOnly,
              const QVariantList& parameters = {});
    void Close();
    bool IsOpen() const { return m_open; }

    bool IsBOF() const { return m_bof; }
    bool IsEOF() const { return m_eof; }
    bool MoveNext();

    qint32 FieldCount() const { return qint32(m_columns.size()); }
    Field Fields(qint32 index) const;
    Field Fields(const QString& name) const;
    bool HasField(const QString& name) const { return indexOf(name) >= 0; }
    // The index Fields(qint32) takes for a column name (without case); -1 when
    // there is none. For reading many rows, where a lookup by name per value costs.
    qint32 FieldIndex(const QString& name) const;
    QVariant Value(const QString& name) const { return Fields(name).Value(); }
    bool IsNull(const QString& name) const { return Fields(name).IsNull(); }
    qint32 DefinedSize(const QString& name) const { return Fields(name).DefinedSize(); }

    // Editing.
    bool AddNew();
    bool setValue(const QString& name, const QVariant& value);
    bool Update();
    bool CancelUpdate();
    bool Delete();
    EditMode editMode() const { return m_editMode; }
    bool IsUpdatable() const { return !m_table.isEmpty(); }

    qint32 LastErrorNumber() const { return m_errorNumber; }
    QString LastErrorDescription() const { return m_errorDescription; }

    // The table of an editable SELECT ("" when the statement is not one).
    static QString SingleTableOf(const QString& sql);

private:
    struct Column {
        QString name;
        qint32 type = 0;
        qint32 definedSize = 0;
        bool isDate = false;
        bool isSingle = false;
        bool isInteger = false;
        bool inTable = false; // a column of the edited table, by that name
    };
    int indexOf(const QString& name) const;
    void readColumns();
    bool fetch();
    // Reads the rest of the rows into memory and releases the statement.
    void detach();
    // Gives the statement back to the connection (all its rows are read).
    void releaseQuery();
    QVariant convert(int column, const QVariant& raw) const;
    bool fail(qint32 number, const QString& description);
    bool loadReturnedRow(QSqlQuery& q);
    QString returningList() const;

    Connection* m_connection = nullptr;
    LentQuery m_query;
    bool m_open = false;
    bool m_bof = true;
    bool m_eof = true;
    LockType m_lock = adLockReadOnly;
    QString m_table;
    int m_rowIdColumn = -1;
    std::vector<Column> m_columns;
    QList<CatalogColumn> m_tableColumns;
    std::deque<QVariantList> m_buffered;    // rows read ahead by detach()
    QVariantList m_raw;                     // current row as read (optimistic check)
    QVariantList m_values;                  // current row, converted
    QVariantList m_savedRaw, m_savedValues; // the row before AddNew
    bool m_savedBof = true, m_savedEof = true;
    std::vector<int> m_changed;
    QVariantList m_newValues;
    EditMode m_editMode = adEditNone;
    qint32 m_errorNumber = 0;
    QString m_errorDescription;

    friend class Connection;
};

using RecordsetPtr = std::shared_ptr<Recordset>;

} // namespace zeze
