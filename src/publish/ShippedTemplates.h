#pragma once
// The HTML templates that ship with the project. A new database has an empty
// template folder; the hosts that publish (zezetool, zeze-edit) copy these
// into it so that a first publish works, and never overwrite a station's own.
#include "core/Export.h"
#include <QString>
#include <QStringList>

namespace zeze {

// The folder holding the shipped templates ("" when none is found): $ZEZE_TEMPLATES,
// then the installed share folder beside the program, then the source tree's.
ZEZE_EXPORT QString ShippedTemplatesFolder();

// Copies each shipped template missing from templateFolder into it. Returns the names copied.
ZEZE_EXPORT QStringList InstallShippedTemplates(const QString& templateFolder);

} // namespace zeze
