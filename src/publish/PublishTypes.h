#pragma once
#include <QtGlobal>

namespace zeze {

// Where prepared files go when published.
enum enQDTSWUploadType : qint32 { sotftp = 1, sotfile = 2 };

} // namespace zeze
