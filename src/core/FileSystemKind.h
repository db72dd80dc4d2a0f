#pragma once
// Which kind of file system a path lives on. SQLite's WAL journal keeps its
// shared index in memory mapped by every process on one host, so an embedded
// database on a network file system (NFS, SMB/CIFS, FUSE file systems such as
// sshfs) opened from several workstations can be corrupted.
#include "core/Export.h"
#include <QString>

#include <functional>

namespace zeze {

struct ZEZE_EXPORT FileSystemKind {
    bool known = false;   // false when the path (or its nearest existing folder) could not be examined
    bool network = false; // a network or FUSE file system
    QString name;         // "ext4", "nfs", "cifs", "fuse", ... or the type number in hex
};

// The file system of path, or of its nearest existing parent folder.
ZEZE_EXPORT FileSystemKind FileSystemOf(const QString& path);

// Test support: the statfs type number reported for every path (nullptr restores
// the real look-up).
using FileSystemTypeSource = std::function<long(const QString& path)>;
ZEZE_EXPORT void SetFileSystemTypeSource(FileSystemTypeSource source);

} // namespace zeze
