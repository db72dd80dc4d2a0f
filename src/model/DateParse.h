#pragma once
// Reads a date typed or stored as text, as the "...String" date properties accept it.
#include "core/Export.h"
#include <QDateTime>
#include <QString>

namespace zeze {

// True and the local date when the text is a date (with or without a time, or a
// time alone on the zero day); false for anything else.
ZEZE_EXPORT bool ParseDateText(const QString& text, QDateTime* result);

} // namespace zeze
