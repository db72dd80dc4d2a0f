#pragma once
// The playout system's own categories (not the news database's audio categories).
#include "core/Export.h"
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace zeze {

class ZEZE_EXPORT clsPlayoutCategories {
public:
    clsPlayoutCategories() = default;
    explicit clsPlayoutCategories(QStringList names) : m_names(std::move(names)) {}

    qint32 Count() const { return static_cast<qint32>(m_names.size()); }
    // 1-based; empty text out of range.
    QString Item(qint32 Index) const;
    // Case-insensitive; 1-based position, or 0 when there is no such category.
    qint32 Find(const QString& Name) const;
    bool Exists(const QString& Name) const { return Find(Name) > 0; }
    // Adds a name not yet present; returns its position.
    qint32 Add(const QString& Name);
    QStringList Names() const { return m_names; }

private:
    QStringList m_names;
};

// The category the newsroom's own cuts belong to.
inline constexpr const char* kZezePlayoutCategory = "Zeze";

} // namespace zeze
