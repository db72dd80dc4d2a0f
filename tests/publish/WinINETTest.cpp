// The transfer layer: result texts, URL encoding, and single uploads with safe replace.
#include "publish/cWinINET.h"
#include "support/FtpTestServer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zeze;
using namespace zeze::test;

TEST(WinINET, UploadResultTexts)
{
    const char* texts[] = {"Upload Successful",           "No Internet Connection",
                           "Unable to connect to server", "Unable to write destination file",
                           "Unable to read source file",  "The user cancelled the operation"};
    for (qint32 code = 0; code <= 5; ++code)
        EXPECT_EQ(cWinINET::GetUploadResultDescription(code), QString::fromUtf8(texts[code]));
    EXPECT_TRUE(cWinINET::GetUploadResultDescription(6).isEmpty());
}

TEST(WinINET, UrlEncodingKeepsOnlyLettersAndDigits)
{
    EXPECT_EQ(cWinINET::URLEncode(QStringLiteral("aZ09 -_.~/&%")), QStringLiteral("aZ09%20%2D%5F%2E%7E%2F%26%25"));
    EXPECT_EQ(cWinINET::URLEncode2(QStringLiteral("caf\u00e9")), QStringLiteral("caf%C3%A9"));
    EXPECT_EQ(cWinINET::URLEncodeB2(QByteArray("\x00\xff", 2)), QStringLiteral("%00%FF"));
    for (const QString& text :
         {QStringLiteral("News & Weather / 14:00"), QStringLiteral("\u20AC 5 caf\u00e9"), QString()})
        EXPECT_EQ(cWinINET::URLDecode2(cWinINET::URLEncode2(text)), text);
    EXPECT_EQ(cWinINET::URLDecodeB2(QStringLiteral("%41%zz%4")), QByteArray("A%zz%4"));
    EXPECT_EQ(cWinINET::URLDecode2(QStringLiteral("a%2fb")), QStringLiteral("a/b"));
}

TEST(WinINET, DestinationLocations)
{
    struct Case {
        const char* location;
        enTransferProtocol protocol;
        const char* server;
        const char* folder;
    };
    const Case cases[] = {
        {"ftp.example.org", enTransferProtocol::ftp, "ftp.example.org", ""},
        {"ftp.example.org/www/news/", enTransferProtocol::ftp, "ftp.example.org", "www/news"},
        {"ftp://ftp.example.org/www", enTransferProtocol::ftp, "ftp.example.org", "www"},
        {"FTPS://secure.example.org:2121/www", enTransferProtocol::ftps, "secure.example.org:2121", "www"},
        {"sftp://host\\www", enTransferProtocol::sftp, "host", "www"},
    };
    for (const Case& c : cases) {
        const RemoteLocation l = RemoteLocation::Parse(QString::fromUtf8(c.location));
        EXPECT_EQ(l.protocol, c.protocol) << c.location;
        EXPECT_EQ(l.server, QString::fromUtf8(c.server)) << c.location;
        EXPECT_EQ(l.folder, QString::fromUtf8(c.folder)) << c.location;
    }
}

class WinINETServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FtpTestServer::Available()) << "python3-pyftpdlib is missing: run scripts/setup";
        ASSERT_TRUE(server.Start()) << server.Error().toStdString();
        inet.setUsername(server.User());
        inet.setPassword(server.Password());
        inet.setPortnumber(server.Port());
        inet.setTimeoutSeconds(10);
        ASSERT_TRUE(writeFile(local.filePath(QStringLiteral("page.htm")), QByteArray(10000, 'n')));
    }
    QString localFile() const { return local.filePath(QStringLiteral("page.htm")); }

    FtpTestServer server;
    cWinINET inet;
    QTemporaryDir local;
};

TEST_F(WinINETServerTest, SafeReplaceSwapsTheFileAndCleansUp)
{
    ASSERT_TRUE(writeFile(server.RootPath() + QStringLiteral("/www/page.htm"), "old"));
    int progressEvents = 0;
    QObject::connect(&inet, &cWinINET::UploadProgress, [&](qint16 percent, bool&) {
        ++progressEvents;
        EXPECT_LE(percent, 100);
    });
    EXPECT_EQ(inet.UploadFile(localFile(), QStringLiteral("127.0.0.1/www/page.htm"), true, true), urUploadSuccessful);
    EXPECT_EQ(readFile(server.RootPath() + QStringLiteral("/www/page.htm")), QByteArray(10000, 'n'));
    EXPECT_EQ(filesBelow(server.RootPath()), QStringList{QStringLiteral("www/page.htm")});
    EXPECT_EQ(progressEvents, 5); // 2048-byte blocks
    EXPECT_TRUE(inet.GetLastInternetResponse().startsWith(QStringLiteral("2")))
        << inet.GetLastInternetResponse().toStdString();

    QTemporaryDir back;
    ASSERT_TRUE(inet.DownloadFile(QStringLiteral("127.0.0.1/www/page.htm"), back.filePath(QStringLiteral("copy"))));
    EXPECT_EQ(readFile(back.filePath(QStringLiteral("copy"))), QByteArray(10000, 'n'));
}

TEST_F(WinINETServerTest, CancelledUploadRemovesThePartialFile)
{
    QObject::connect(&inet, &cWinINET::UploadProgress, [](qint16 percent, bool& cancel) { cancel = percent >= 40; });
    EXPECT_EQ(inet.UploadFile(localFile(), QStringLiteral("127.0.0.1/www/page.htm"), true, false), urUserCancelled);
    EXPECT_TRUE(filesBelow(server.RootPath()).isEmpty());
}

TEST_F(WinINETServerTest, FailuresGiveTheirCodes)
{
    EXPECT_EQ(inet.UploadFile(local.filePath(QStringLiteral("missing.htm")), QStringLiteral("127.0.0.1/www/x.htm")),
              urUnableToReadSource);
    cWinINET refused;
    refused.setUsername(server.User());
    refused.setPassword(QStringLiteral("wrong"));
    refused.setPortnumber(server.Port());
    EXPECT_EQ(refused.UploadFile(localFile(), QStringLiteral("127.0.0.1/www/x.htm")), urUnableToConnect);
    // libcurl's reason first, then the server's refusal.
    EXPECT_TRUE(refused.GetLastInternetResponse().startsWith(QStringLiteral("Access denied: 530\n530 ")))
        << refused.GetLastInternetResponse().toStdString();
    EXPECT_FALSE(refused.Connect(QStringLiteral("user@127.0.0.1"), enTransferProtocol::ftp, true));
    EXPECT_TRUE(inet.PingComputer(server.Host(), server.Port()));
    EXPECT_FALSE(inet.PingComputer(server.Host(), 1, 2000));
}
