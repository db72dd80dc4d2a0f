/*
 * Reports the kind of file system that holds a path. FileSystemOf walks up to the nearest existing
 * ancestor and gets its type number, either from statfs or from a hook installed by
 * SetFileSystemTypeSource. It looks that number up in kKnown to get a name and whether the file
 * system is networked. Numbers not in the table are named in hex, and a failed statfs leaves the
 * result not known.
 */
#include "core/FileSystemKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/vfs.h>

namespace zeze {

namespace {

// Empty until SetFileSystemTypeSource installs a hook; once set, FileSystemOf calls the hook
// instead of statfs.
FileSystemTypeSource& typeSource()
{
    static FileSystemTypeSource source;
    return source;
}

// Magic numbers from linux/magic.h (and the kernel's network file systems).
struct Known {
    unsigned long magic;
    const char* name;
    bool network;
};
// Searched in order and the first match wins; several numbers can share one name, as with afs.
constexpr Known kKnown[] = {
    {0x6969, "nfs", true},           {0x517B, "smb", true},        {0xFF534D42, "cifs", true},
    {0xFE534D42, "smb2", true},      {0x65735546, "fuse", true},   {0x01021997, "9p", true},
    {0x00C36400, "ceph", true},      {0x73757245, "coda", true},   {0x5346414F, "afs", true},
    {0x6B414653, "afs", true},       {0x564C, "ncp", true},        {0x0BD00BD0, "lustre", true},
    {0x01161970, "gfs2", true},      {0x7461636F, "ocfs2", true},  {0xEF53, "ext4", false},
    {0x58465342, "xfs", false},      {0x9123683E, "btrfs", false}, {0x01021994, "tmpfs", false},
    {0x794C7630, "overlay", false},  {0xF2F52010, "f2fs", false},  {0x2FC12FC1, "zfs", false},
    {0x4D44, "vfat", false},         {0x5346544E, "ntfs", false},  {0x3153464A, "jfs", false},
    {0x52654973, "reiserfs", false}, {0x9FA0, "proc", false},      {0x62656572, "sysfs", false},
};

// Sets *ok to false and returns 0 when statfs fails.
long realType(const QString& path, bool* ok)
{
    struct statfs st {};
    *ok = ::statfs(QFile::encodeName(path).constData(), &st) == 0;
    return *ok ? static_cast<long>(st.f_type) : 0;
}

} // namespace

FileSystemKind FileSystemOf(const QString& path)
{
    FileSystemKind kind;
    // The database file may not exist yet: its folder, or the nearest one that does.
    QString probe = QFileInfo(path).absoluteFilePath();
    // For example, /data/new/db.sqlite where only /data exists is probed as /data. The loop also
    // stops at the root, whose parent is itself.
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe)
            break;
        probe = parent;
    }
    bool ok = true;
    // A value from the hook always counts as success, because ok stays true.
    const long type = typeSource() ? typeSource()(probe) : realType(probe, &ok);
    if (!ok)
        return kind;
    kind.known = true;
    // Only the low 32 bits are compared, so a type that comes back sign-extended into a negative
    // long still matches its entry.
    const unsigned long magic = static_cast<unsigned long>(type) & 0xFFFFFFFFUL;
    for (const Known& k : kKnown) {
        if (k.magic == magic) {
            kind.network = k.network;
            kind.name = QString::fromLatin1(k.name);
            return kind;
        }
    }
    // An unlisted number such as 0x1234 is named "0x1234" and counted as not networked.
    kind.name = QStringLiteral("0x") + QString::number(magic, 16);
    return kind;
}

void SetFileSystemTypeSource(FileSystemTypeSource source)
{
    typeSource() = std::move(source);
}

} // namespace zeze
