#pragma once
// key=value text: pairs separated by blanks, values with blanks in double quotes.
#include "core/Export.h"
#include <QList>
#include <QPair>
#include <QString>

namespace zeze {

class ZEZE_EXPORT KeyValueText {
public:
    void Set(const QString& key, const QString& value);
    QString Value(const QString& key, const QString& def = QString()) const; // key compared without case
    bool Has(const QString& key) const;
    const QList<QPair<QString, QString>>& Pairs() const { return m_pairs; }
    QString ToText() const;
    static KeyValueText Parse(const QString& text);

private:
    QList<QPair<QString, QString>> m_pairs;
};

} // namespace zeze
