#pragma once
// For procedures whose Start line carries more than the name: the caller writes
// the Start line itself; this writes the bare "Finish <name>" (or "Exit <name> -
// reason") on leaving, with the matching indent.
#include "core/Export.h"
#include "core/Log.h"

namespace zeze {

class ZEZE_EXPORT TraceEnd : public LogTrace {
public:
    TraceEnd(QString name, qint32 level) : LogTrace(std::move(name), level, StartWritten{}) {}
};

} // namespace zeze
