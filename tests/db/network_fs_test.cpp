// An embedded database on a network file system is refused on opening; the
// file-system type is injected, so no real NFS mount is needed.
#include "support/db/ZezeDbTest.h"

#include "core/FileSystemKind.h"

#include <QFileInfo>

using namespace zeze;
using namespace zeze::test;

namespace {

class NetworkFileSystem : public ZezeDbTest {
protected:
    void TearDown() override
    {
        SetFileSystemTypeSource(nullptr);
        ZezeDbTest::TearDown();
    }
    static void pretend(long type)
    {
        SetFileSystemTypeSource([type](const QString&) { return type; });
    }
};

} // namespace

TEST_P(NetworkFileSystem, EmbeddedDatabaseOnANetworkShareIsRefused)
{
    const bool embedded = backend() == Backend::SQLite;
    const struct {
        const char* name;
        long type;
        bool network;
    } cases[] = {
        {"nfs", 0x6969, true},        {"cifs", long(0xFF534D42), true}, {"smb2", long(0xFE534D42), true},
        {"fuse", 0x65735546, true},   {"ext4", 0xEF53, false},          {"xfs", 0x58465342, false},
        {"tmpfs", 0x01021994, false},
    };
    setDebugMode(5);
    for (const auto& c : cases) {
        pretend(c.type);
        const FileSystemKind fs = FileSystemOf(DBLocation());
        EXPECT_EQ(fs.network, c.network) << c.name;
        EXPECT_EQ(fs.name, QString::fromLatin1(c.name));
        const qint32 rc = open();
        // Only the embedded database cares: a server's files are the server's business.
        EXPECT_EQ(rc == 0, !(embedded && c.network)) << c.name << " rc " << rc;
        db->CloseZezeDatabase();
    }
    if (embedded) {
        const QString log = debugLogText();
        EXPECT_TRUE(log.contains(QStringLiteral("It is on a network file system (nfs)"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("docs/deploying.md")));
    }

    // The registry switch opens it anyway, and says so in the log.
    writeRegistry(QStringLiteral("AllowEmbeddedDatabaseOnNetwork=1"));
    setDebugMode(5);
    pretend(0x6969);
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(debugLogText().contains(QStringLiteral("opened because AllowEmbeddedDatabaseOnNetwork is set")),
              embedded);
    setDebugMode(0);
}

TEST(FileSystemOf, LooksAtTheNearestFolderThatExists)
{
    QTemporaryDir dir;
    const FileSystemKind kind = FileSystemOf(dir.filePath(QStringLiteral("not/yet/News.zezedb")));
    EXPECT_TRUE(kind.known);
    EXPECT_FALSE(kind.name.isEmpty());
}

ZEZE_INSTANTIATE_BACKEND_TEST(NetworkFileSystem);
