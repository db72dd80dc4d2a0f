#pragma once
// Named elements: an XML-like "<Name>value</Name>" list, built and parsed.
#include "core/Export.h"
#include <QString>

namespace zeze {

// Appends one element (value escaped) to text.
ZEZE_EXPORT QString BuildNamedElement(const QString& name, const QString& value);
// Value of the first element with that name (empty when missing).
ZEZE_EXPORT QString ParseNamedElement(const QString& text, const QString& name);

} // namespace zeze
