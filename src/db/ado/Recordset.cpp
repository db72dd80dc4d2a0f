/*
 * Runs a query on a Connection and exposes its rows one at a time in ADO recordset style. The
 * first row is fetched on Open, and each row is kept twice: raw as the driver returned it and
 * converted to ADO types. For an optimistic lock on a simple single-table SELECT, Open adds a
 * hidden row id column, which makes AddNew, setValue, Update and Delete possible. Pending edits
 * live in m_changed and m_newValues, two lists in step, until Update writes them with RETURNING
 * and reloads the row. Update and Delete find the row by its row id and every table value as first
 * read, so changes made elsewhere meanwhile turn into a concurrency error.
 */
#include "db/ado/Recordset.h"

#include "db/ado/AdoErrors.h"
#include "db/ado/Catalog.h"
#include "db/ado/Connection.h"

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

namespace zeze {

namespace {

// The alias of the injected row id column. indexOf, Fields and FieldIndex skip it, so callers
// never see it.
const QString kRowIdAlias = QStringLiteral("zeze_rowid__");

// Strips one enclosing pair of [] or "" from the trimmed name: "[Order Details]" becomes "Order
// Details". A name with only one bracket is kept as it is.
QString unquote(QString name)
{
    name = name.trimmed();
    if ((name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))) ||
        (name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))))
        name = name.mid(1, name.size() - 2);
    return name;
}

// ADO type and defined size from a declared SQLite column type.
void sqliteType(const QString& declared, qint32& type, qint32& size)
{
    // The order of the tests matters. DATE/TIME comes before CHAR, and SMALLINT and BIGINT come
    // before INT, because each contains "INT". "VARCHAR(40)" gives adVarWChar of 40, and
    // "NVARCHAR" with no size gives 255. An empty declared type, as for expressions, gives 0 so
    // the caller falls back to the value type.
    const QString d = declared.toUpper();
    static const QRegularExpression sized(QStringLiteral("\\((\\d+)\\)"));
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME"))) {
        type = adDBTimeStamp;
        size = 8;
    } else if (d.contains(QLatin1String("CHAR"))) {
        type = adVarWChar;
        const auto m = sized.match(d);
        size = m.hasMatch() ? m.captured(1).toInt() : 255;
    } else if (d.contains(QLatin1String("TEXT")) || d.contains(QLatin1String("CLOB"))) {
        type = adLongVarWChar;
        size = kLongTextDefinedSize;
    } else if (d.contains(QLatin1String("SMALLINT"))) {
        type = adSmallInt;
        size = 2;
    } else if (d.contains(QLatin1String("BIGINT"))) {
        type = adBigInt;
        size = 8;
    } else if (d.contains(QLatin1String("INT"))) {
        type = adInteger;
        size = 4;
    } else if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA"))) {
        type = adSingle;
        size = 4;
    } else if (d.contains(QLatin1String("DOUB"))) {
        type = adDouble;
        size = 8;
    } else {
        type = 0;
        size = 0;
    }
}

// From a PostgreSQL type OID (QSqlField::typeID).
void postgresType(int oid, int length, qint32& type, qint32& size)
{
    // Maps each listed OID to the ADO type shown. Character types take the driver's length or 255
    // when none is reported, and unknown OIDs give 0, which readColumns resolves from the value
    // type.
    switch (oid) {
    case 21:
        type = adSmallInt;
        size = 2;
        break;
    case 23:
        type = adInteger;
        size = 4;
        break;
    case 20:
        type = adBigInt;
        size = 8;
        break;
    case 700:
        type = adSingle;
        size = 4;
        break;
    case 701:
        type = adDouble;
        size = 8;
        break;
    case 1114:
    case 1184:
    case 1082:
        type = adDBTimeStamp;
        size = 8;
        break;
    case 1043:
    case 1042:
        type = adVarWChar;
        size = length > 0 ? length : 255;
        break;
    case 25:
        type = adLongVarWChar;
        size = kLongTextDefinedSize;
        break;
    case 16:
        type = adBoolean;
        size = 2;
        break;
    default:
        type = 0;
        size = 0;
        break;
    }
}

} // namespace

QDateTime Field::Date() const
{
    // A value that is already a QDateTime is returned as is. Text, such as a date convert could
    // not parse, is handed to SqlDialect::DateFromText, the parser convert also uses.
    if (m_value.isNull())
        return QDateTime();
    if (m_value.typeId() == QMetaType::QDateTime)
        return m_value.toDateTime();
    return SqlDialect::DateFromText(m_value.toString());
}

Recordset::Recordset() = default;

Recordset::~Recordset()
{
    // Close releases the statement and unregisters from the connection, so the recordset leaves
    // nothing held.
    Close();
}

QString Recordset::SingleTableOf(const QString& sql)
{
    // Returns a bare table name only for a plain single-table SELECT. There must be exactly one
    // SELECT, so no subqueries, and no JOIN, UNION, GROUP BY or DISTINCT. The table name after
    // FROM must be followed by the end of the text, ";", WHERE or ORDER. "SELECT * FROM
    // [dbo].[Orders] WHERE Id = 1" gives "Orders"; "SELECT * FROM Orders o" gives an empty string
    // because of the alias.
    static const QRegularExpression select(QStringLiteral("\\bSELECT\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression from(
        QStringLiteral(
            "\\bFROM\\s+((?:\\[?dbo\\]?\\.)?(\\[[^\\]]+\\]|\"[^\"]+\"|[\\w$]+))\\s*(?:$|;|\\bWHERE\\b|\\bORDER\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    if (sql.count(select) != 1)
        return QString();
    if (QRegularExpression(QStringLiteral("\\bJOIN\\b|\\bUNION\\b|\\bGROUP\\s+BY\\b|\\bDISTINCT\\b"),
                           QRegularExpression::CaseInsensitiveOption)
            .match(sql)
            .hasMatch())
        return QString();
    const auto m = from.match(sql);
    return m.hasMatch() ? unquote(m.captured(2)) : QString();
}

bool Recordset::fail(qint32 number, const QString& description)
{
    // The error is stored on the recordset and on its connection. It returns false so callers can
    // write "return fail(...)".
    m_errorNumber = number;
    m_errorDescription = description;
    if (m_connection)
        m_connection->setError(number, description);
    return false;
}

bool Recordset::Open(const QString& sql, Connection& connection, LockType lock, const QVariantList& parameters)
{
    // Closing first releases any earlier statement and registration before the set is reused.
    Close();
    m_errorNumber = 0;
    m_errorDescription.clear();
    m_connection = &connection;
    m_lock = lock;
    QString statement = sql;
    // Only an optimistic lock tries to make the set editable; every other lock leaves m_table
    // empty.
    if (lock == adLockOptimistic) {
        m_table = SingleTableOf(sql);
        if (!m_table.isEmpty()) {
            // Carry the backend's row id, to find the row again for an update.
            static const QRegularExpression head(QStringLiteral("^\\s*SELECT\\s+(TOP\\s*\\(?\\s*\\d+\\s*\\)?\\s+)?"),
                                                 QRegularExpression::CaseInsensitiveOption);
            const auto m = head.match(sql);
            // The row id goes in as the first selected column, after an optional TOP: "SELECT TOP
            // 10 Name FROM T" becomes "SELECT TOP 10 <row id> AS zeze_rowid__, Name FROM T".
            // Without a match the set falls back to read-only.
            if (m.hasMatch())
                statement = sql.left(m.capturedEnd()) + connection.Dialect().RowIdExpression() +
                            QStringLiteral(" AS ") + kRowIdAlias + QStringLiteral(", ") + sql.mid(m.capturedEnd());
            else
                m_table.clear();
        }
    }
    // The table's columns first: no other statement may run while ours streams.
    m_tableColumns.clear();
    // The catalog columns tell which result columns belong to the table; readColumns uses them to
    // mark the editable ones.
    if (!m_table.isEmpty())
        m_tableColumns = Catalog::Columns(connection, m_table);
    // Read-only sets take a kept statement; an editable one has its own.
    if (!connection.run(m_query, statement, parameters, true, lock == adLockReadOnly)) {
        // On failure the set stays closed and detached from the connection, with the connection's
        // error copied in.
        m_errorNumber = connection.LastErrorNumber();
        m_errorDescription = connection.LastErrorDescription();
        m_query = LentQuery();
        m_table.clear();
        m_connection = nullptr;
        return false;
    }
    m_open = true;
    readColumns();
    connection.registerRecordset(this);
    m_bof = false;
    m_eof = false;
    // The first row is read at once; an empty result leaves BOF and EOF both true.
    if (!fetch())
        m_bof = m_eof = true;
    return true;
}

void Recordset::readColumns()
{
    m_columns.clear();
    m_rowIdColumn = -1;
    const QSqlRecord rec = m_query.query->record();
    sqlite3_stmt* stmt = nullptr;
    // The SQLite statement handle gives each column's declared type. The type-name check guards
    // the cast, and without a handle the field's typeID is read as a PostgreSQL OID.
    if (m_connection->backend() == Backend::SQLite) {
        const QVariant h = m_query.query->result()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0)
            stmt = *static_cast<sqlite3_stmt* const*>(h.data());
    }
    const QList<CatalogColumn>& tableColumns = m_tableColumns;
    for (int i = 0; i < rec.count(); ++i) {
        Column c;
        c.name = rec.fieldName(i);
        if (c.name.compare(kRowIdAlias, Qt::CaseInsensitive) == 0)
            m_rowIdColumn = i;
        if (stmt) {
            const char* declared = sqlite3_column_decltype(stmt, i);
            sqliteType(declared ? QString::fromUtf8(declared) : QString(), c.type, c.definedSize);
        } else {
            const QSqlField f = rec.field(i);
            postgresType(f.typeID(), f.length(), c.type, c.definedSize);
        }
        // 64-bit integers are reported as adInteger with size 4 here; anything not numeric or a
        // date becomes long text.
        if (c.type == 0) { // an expression: from the value type
            switch (rec.field(i).metaType().id()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
                c.type = adInteger;
                c.definedSize = 4;
                break;
            case QMetaType::Double:
                c.type = adDouble;
                c.definedSize = 8;
                break;
            case QMetaType::QDateTime:
                c.type = adDBTimeStamp;
                c.definedSize = 8;
                break;
            default:
                c.type = adLongVarWChar;
                c.definedSize = kLongTextDefinedSize;
                break;
            }
        }
        // A match marks the column editable and part of the optimistic WHERE. A column reported as
        // long text takes the catalog's type and size when the catalog knows a different one.
        for (const CatalogColumn& tc : tableColumns) {
            if (tc.name.compare(c.name, Qt::CaseInsensitive) == 0) {
                c.inTable = true;
                if (c.type == adLongVarWChar && tc.adoType != adLongVarWChar) {
                    c.type = tc.adoType;
                    c.definedSize = tc.size;
                }
            }
        }
        // These flags are worked out once per column so convert does not test types on every
        // value.
        c.isDate = c.type == adDBTimeStamp || c.type == adDate;
        c.isSingle = c.type == adSingle;
        c.isInteger = c.type == adSmallInt || c.type == adInteger || c.type == adBoolean;
        m_columns.push_back(c);
    }
}

QVariant Recordset::convert(int column, const QVariant& raw) const
{
    // NULL stays a null QVariant. Dates become local time, or are parsed from text, with
    // unparsable text kept as it was. adSingle values are narrowed to float, and integers become
    // int only when they convert; anything else passes through.
    if (raw.isNull())
        return QVariant();
    const Column& c = m_columns[size_t(column)];
    if (c.isDate) {
        if (raw.typeId() == QMetaType::QDateTime)
            return raw.toDateTime().toLocalTime();
        const QDateTime d = SqlDialect::DateFromText(raw.toString());
        return d.isValid() ? QVariant(d) : raw;
    }
    if (c.isSingle)
        return QVariant(float(raw.toDouble()));
    if (c.isInteger && raw.canConvert<int>())
        return QVariant(raw.toInt());
    return raw;
}

bool Recordset::fetch()
{
    const int n = int(m_columns.size());
    // Rows saved by detach are served before the live query. Once the query runs out it is handed
    // back, so later calls return false at the null-query check.
    if (!m_buffered.empty()) {
        m_raw = std::move(m_buffered.front());
        m_buffered.pop_front();
    } else {
        if (!m_query.query)
            return false;
        QSqlQuery& q = *m_query.query;
        if (!q.next()) {
            releaseQuery();
            return false;
        }
        // m_raw keeps the values as the driver gave them, because Update and Delete compare
        // against these and not the converted ones.
        m_raw.clear();
        m_raw.reserve(n);
        for (int i = 0; i < n; ++i)
            m_raw.append(q.value(i));
    }
    m_values.clear();
    m_values.reserve(n);
    for (int i = 0; i < n; ++i)
        m_values.append(convert(i, m_raw[i]));
    return true;
}

void Recordset::releaseQuery()
{
    // Hands the statement back to the connection, then forgets it so it is not released twice.
    if (m_connection)
        m_connection->release(m_query);
    m_query = LentQuery();
}

void Recordset::detach()
{
    // Reads every remaining row into m_buffered and gives the statement back, so the connection
    // can run other statements. Afterwards fetch serves rows from the buffer with no visible
    // change.
    if (!m_query.query)
        return;
    const int n = int(m_columns.size());
    QSqlQuery& q = *m_query.query;
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        m_buffered.push_back(std::move(row));
    }
    releaseQuery();
}

bool Recordset::MoveNext()
{
    if (!m_open)
        return fail(adErrObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    if (m_eof)
        return fail(adErrNoCurrentRecord, QStringLiteral("Either BOF or EOF is True, or the current record has been "
                                                         "deleted. Requested operation requires a current record."));
    // A pending edit is discarded, not saved, when moving on.
    if (m_editMode != adEditNone)
        CancelUpdate();
    if (!fetch()) {
        // Reaching the end sets EOF and empties the row but records no error, unlike the checks
        // above.
        m_eof = true;
        m_raw.clear();
        m_values.clear();
        return false;
    }
    return true;
}

void Recordset::Close()
{
    if (m_query.query)
        releaseQuery();
    // Unregisters only an open set, matching the registerRecordset call that Open makes after a
    // successful run.
    if (m_connection && m_open)
        m_connection->unregisterRecordset(this);
    m_open = false;
    m_bof = m_eof = true;
    m_buffered.clear();
    m_raw.clear();
    m_values.clear();
    m_changed.clear();
    m_newValues.clear();
    m_editMode = adEditNone;
}

int Recordset::indexOf(const QString& name) const
{
    // Returns the raw column position, case-insensitively and first match wins, never the hidden
    // row id.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (int(i) != m_rowIdColumn && m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Field Recordset::Fields(qint32 index) const
{
    // The hidden row id does not count.
    qint32 visible = -1;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (int(i) == m_rowIdColumn)
            continue;
        // The index counts visible columns. With the row id at 0 and then Name and Age, Fields(1)
        // reads raw column 2, Age. A pending setValue value shows before Update; an out-of-range
        // index gives an invalid Field.
        if (++visible == index) {
            const Column& c = m_columns[i];
            QVariant v;
            const auto pending = std::find(m_changed.begin(), m_changed.end(), int(i));
            if (pending != m_changed.end())
                v = m_newValues[int(pending - m_changed.begin())];
            else if (int(i) < m_values.size())
                v = m_values[int(i)];
            return Field(c.name, v, c.type, c.definedSize);
        }
    }
    return Field();
}

qint32 Recordset::FieldIndex(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        return -1;
    // Turns a raw position back into a visible one. With the row id at 0, Name at raw 1 is visible
    // index 0.
    return qint32(m_rowIdColumn >= 0 && i > m_rowIdColumn ? i - 1 : i);
}

Field Recordset::Fields(const QString& name) const
{
    const qint32 i = FieldIndex(name);
    return i < 0 ? Field() : Fields(i);
}

bool Recordset::AddNew()
{
    if (!m_open)
        return fail(adErrObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    if (m_table.isEmpty())
        return fail(adErrIllegalOperation, QStringLiteral("Current Recordset does not support updating."));
    if (m_editMode != adEditNone)
        CancelUpdate();
    // The current row and BOF/EOF are saved so CancelUpdate can restore them. The new row starts
    // as all NULLs, and since edit mode is no longer none, setValue then needs no current record.
    m_savedRaw = m_raw;
    m_savedValues = m_values;
    m_savedBof = m_bof;
    m_savedEof = m_eof;
    m_raw.clear();
    m_values.clear();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        m_raw.append(QVariant());
        m_values.append(QVariant());
    }
    m_editMode = adEditAdd;
    return true;
}

bool Recordset::setValue(const QString& name, const QVariant& value)
{
    if (!m_open)
        return fail(adErrObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    if (m_table.isEmpty())
        return fail(adErrIllegalOperation, QStringLiteral("Current Recordset does not support updating."));
    const int i = indexOf(name);
    // Only columns read from the table itself can be set; computed columns and the row id are
    // rejected.
    if (i < 0 || !m_columns[size_t(i)].inTable)
        return fail(adErrItemNotFound, QStringLiteral("Item cannot be found in the collection corresponding to the "
                                                      "requested name or ordinal."));
    if (m_editMode == adEditNone) {
        if (m_eof || m_bof)
            return fail(adErrNoCurrentRecord, QStringLiteral("Either BOF or EOF is True, or the current record has "
                                                             "been deleted. Requested operation requires a current "
                                                             "record."));
        m_editMode = adEditInProgress;
    }
    // Setting the same column again overwrites its pending value, so m_changed and m_newValues
    // stay in step with one entry per column.
    const auto at = std::find(m_changed.begin(), m_changed.end(), i);
    if (at != m_changed.end())
        m_newValues[int(at - m_changed.begin())] = value;
    else {
        m_changed.push_back(i);
        m_newValues.append(value);
    }
    return true;
}

QString Recordset::returningList() const
{
    // The row id comes first under its alias, then every visible column in result order, with
    // columns not in the table returned as NULL. loadReturnedRow depends on these positions.
    const SqlDialect& d = m_connection->Dialect();
    QStringList cols;
    cols << d.RowIdExpression() + QStringLiteral(" AS ") + kRowIdAlias;
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (int(i) != m_rowIdColumn)
            cols << (m_columns[i].inTable ? d.QuoteIdentifier(m_columns[i].name) : QStringLiteral("NULL"));
    return cols.join(QStringLiteral(", "));
}

bool Recordset::loadReturnedRow(QSqlQuery& q)
{
    if (!q.next())
        return false;
    m_raw.clear();
    m_values.clear();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // Returned columns: the row id first, then the visible ones in order.
        int source;
        // Source positions follow returningList. With the row id at raw 0, raw columns 1 and 2
        // read returned columns 1 and 2; with it at raw 2, raw 0 reads returned column 1.
        if (int(i) == m_rowIdColumn)
            source = 0;
        else
            source = 1 + int(i) - (m_rowIdColumn >= 0 && int(i) > m_rowIdColumn ? 1 : 0);
        const QVariant v = q.value(source);
        m_raw.append(v);
        m_values.append(m_columns[i].inTable || int(i) == m_rowIdColumn ? convert(int(i), v) : QVariant());
    }
    return true;
}

bool Recordset::Update()
{
    if (!m_open)
        return fail(adErrObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    // With nothing pending there is nothing to write, and this counts as success.
    if (m_editMode == adEditNone)
        return true;
    const SqlDialect& d = m_connection->Dialect();
    const QString table = d.QuoteIdentifier(m_table);
    QString sql;
    QVariantList params;
    if (m_editMode == adEditAdd) {
        QStringList names, marks;
        for (size_t k = 0; k < m_changed.size(); ++k) {
            names << d.QuoteIdentifier(m_columns[size_t(m_changed[k])].name);
            marks << QStringLiteral("?");
            params << m_newValues[int(k)];
        }
        // Only the columns that were set are inserted, so the others take their table defaults.
        // With none set, the statement is INSERT ... DEFAULT VALUES.
        sql = names.isEmpty()
                  ? QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES")
                  : QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                        QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    } else {
        // An update needs the hidden row id to find the row.
        if (m_rowIdColumn < 0)
            return fail(adErrIllegalOperation, QStringLiteral("Current Recordset does not support updating."));
        QStringList sets;
        for (size_t k = 0; k < m_changed.size(); ++k) {
            sets << d.QuoteIdentifier(m_columns[size_t(m_changed[k])].name) + QStringLiteral(" = ?");
            params << m_newValues[int(k)];
        }
        // Optimistic: the row must still hold every value we read.
        QStringList where;
        where << d.RowIdExpression() + QStringLiteral(" = ?");
        params << m_raw[m_rowIdColumn];
        // Each table column is compared with the raw value first read, using the null-safe form so
        // NULL matches NULL.
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (int(i) == m_rowIdColumn || !m_columns[i].inTable)
                continue;
            where << d.NullSafeEquals(d.QuoteIdentifier(m_columns[i].name), QStringLiteral("?"));
            params << m_raw[int(i)];
        }
        sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
              QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    }
    // RETURNING reloads the written row, so a new row shows its row id, identity and default
    // values. An empty result means the WHERE found no row.
    sql += QStringLiteral(" RETURNING ") + returningList();
    LentQuery q;
    if (!m_connection->run(q, sql, params, true, false)) {
        m_errorNumber = m_connection->LastErrorNumber();
        m_errorDescription = m_connection->LastErrorDescription();
        return false;
    }
    const bool located = loadReturnedRow(*q.query);
    m_connection->release(q);
    if (!located) {
        return fail(adErrConcurrencyViolation, QStringLiteral("Row cannot be located for updating. Some values may "
                                                              "have been changed since it was last read."));
    }
    // After AddNew the inserted row becomes current, so BOF and EOF are false even if the set was
    // empty.
    m_bof = m_eof = false;
    m_changed.clear();
    m_newValues.clear();
    m_editMode = adEditNone;
    return true;
}

bool Recordset::CancelUpdate()
{
    // Only an added row replaced the current one; an edit left m_raw and m_values untouched, so
    // dropping the pending values is enough.
    if (m_editMode == adEditAdd) {
        m_raw = m_savedRaw;
        m_values = m_savedValues;
        m_bof = m_savedBof;
        m_eof = m_savedEof;
    }
    m_changed.clear();
    m_newValues.clear();
    m_editMode = adEditNone;
    return true;
}

bool Recordset::Delete()
{
    if (!m_open)
        return fail(adErrObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    if (m_table.isEmpty() || m_rowIdColumn < 0)
        return fail(adErrIllegalOperation, QStringLiteral("Current Recordset does not support updating."));
    // A row being added has not been written yet, so it cannot be deleted.
    if (m_eof || m_bof || m_editMode == adEditAdd)
        return fail(adErrNoCurrentRecord, QStringLiteral("Either BOF or EOF is True, or the current record has been "
                                                         "deleted. Requested operation requires a current record."));
    const SqlDialect& d = m_connection->Dialect();
    QStringList where;
    QVariantList params;
    where << d.RowIdExpression() + QStringLiteral(" = ?");
    params << m_raw[m_rowIdColumn];
    // The same optimistic WHERE as Update: the row id plus every table column at the value first
    // read.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (int(i) == m_rowIdColumn || !m_columns[i].inTable)
            continue;
        where << d.NullSafeEquals(d.QuoteIdentifier(m_columns[i].name), QStringLiteral("?"));
        params << m_raw[int(i)];
    }
    const qint64 n = m_connection->Execute(QStringLiteral("DELETE FROM ") + d.QuoteIdentifier(m_table) +
                                               QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")),
                                           params);
    // A negative count means the statement failed; the connection's error is copied in.
    if (n < 0) {
        m_errorNumber = m_connection->LastErrorNumber();
        m_errorDescription = m_connection->LastErrorDescription();
        return false;
    }
    // No affected row means the row changed or vanished since it was read. After a deletion the
    // deleted row's values stay loaded until the next MoveNext.
    if (n == 0)
        return fail(adErrConcurrencyViolation, QStringLiteral("Row cannot be located for updating. Some values may "
                                                              "have been changed since it was last read."));
    m_editMode = adEditNone;
    m_changed.clear();
    m_newValues.clear();
    return true;
}

} // namespace zeze
