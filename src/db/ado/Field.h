#pragma once
// One field of a Recordset's current row (a copy: changing it changes nothing).
#include "core/Export.h"
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace zeze {

class ZEZE_EXPORT Field {
public:
    Field() = default;
    Field(QString name, QVariant value, qint32 type, qint32 definedSize)
        : m_name(std::move(name)), m_value(std::move(value)), m_type(type), m_definedSize(definedSize), m_valid(true)
    {
    }
    // False for a field that the record set does not have.
    bool IsValid() const { return m_valid; }
    QString Name() const { return m_name; }
    // Dates as local QDateTime, adSingle as float, integers as int; NULL as a null QVariant.
    QVariant Value() const { return m_value; }
    bool IsNull() const { return m_value.isNull(); }
    // The AdoDataType nearest to the column's type.
    qint32 Type() const { return m_type; }
    // Characters for text columns (kLongTextDefinedSize for unlimited text), bytes otherwise.
    qint32 DefinedSize() const { return m_definedSize; }

    // Conversions with the defaults VB code expects for NULL (empty text, 0, null date).
    QString Text() const { return m_value.isNull() ? QString() : m_value.toString(); }
    qint32 Int() const { return m_value.isNull() ? 0 : m_value.toInt(); }
    double Double() const { return m_value.isNull() ? 0.0 : m_value.toDouble(); }
    QDateTime Date() const;

private:
    QString m_name;
    QVariant m_value;
    qint32 m_type = 0;
    qint32 m_definedSize = 0;
    bool m_valid = false;
};

} // namespace zeze
