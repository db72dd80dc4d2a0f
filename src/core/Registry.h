#pragma once
// Read-only machine settings. The station's "registry" is an INI file whose
// sections are registry key paths, for example:
//   [SOFTWARE\Tarvex]
//   DebugPath=/var/log/zeze
// The file comes from $ZEZE_REGISTRY, else /etc/zeze/registry.ini. Section and
// value names are matched without regard to case, as the registry does.
#include "core/Export.h"
#include <QString>
#include <QVariant>

namespace zeze {

ZEZE_EXPORT QString RegistryPath();
// Returns def when the key or value is missing.
ZEZE_EXPORT QString RegistryValue(const QString& keyPath, const QString& valueName, const QString& def = QString());
ZEZE_EXPORT bool RegistryHasValue(const QString& keyPath, const QString& valueName);

} // namespace zeze
