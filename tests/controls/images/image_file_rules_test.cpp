// What the image controls accept and write, before any picture is decoded.
#include "controls/images/ImageFileRules.h"

#include "controls/images/StreamQt.h"
#include "core/PrintQt.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zeze;

namespace {

// The format names passed as the installed readers. png is among them but is still refused as
// NotListed, so the editor's own list is narrower than what can be read.
const QList<QByteArray> QtReads = {"bmp", "cur", "gif", "ico", "jpeg", "jpg", "png", "ppm", "xpm"};

TEST(ImageFileRules, TheEditorOpensTheListedExtensionsInAnyCase)
{
    const struct {
        const char* path;
        EditorFileVerdict verdict;
    } cases[] = {
        {"/p/a.jpg", EditorFileVerdict::Accepted},
        {"/p/A.JPG", EditorFileVerdict::Accepted},
        {"/p/b.Jpeg", EditorFileVerdict::Accepted},
        {"/p/c.bmp", EditorFileVerdict::Accepted},
        {"/p/d.GIF", EditorFileVerdict::Accepted},
        {"/p/e.ico", EditorFileVerdict::Accepted},
        {"/p/f.cur", EditorFileVerdict::Accepted},
        {"/p/g.wmf", EditorFileVerdict::NoReader},
        {"/p/h.EMF", EditorFileVerdict::NoReader},
        {"/p/i.png", EditorFileVerdict::NotListed},
        {"/p/j.jpg.txt", EditorFileVerdict::NotListed},
        {"/p/noextension", EditorFileVerdict::NotListed},
        {"", EditorFileVerdict::NotListed},
    };
    // why is filled exactly when the file is refused, and left empty when it is accepted.
    for (const auto& c : cases) {
        QString why;
        EXPECT_EQ(CheckEditorImageFile(QString::fromUtf8(c.path), QtReads, &why), c.verdict) << c.path;
        EXPECT_EQ(why.isEmpty(), c.verdict == EditorFileVerdict::Accepted) << c.path;
    }
    QString why;
    // The refusal message quotes the file name without its directory.
    CheckEditorImageFile(QStringLiteral("/p/Chart 1.wmf"), QtReads, &why);
    EXPECT_TRUE(why.contains(QStringLiteral("'Chart 1.wmf'")) && why.contains(QStringLiteral("cannot be opened")))
        << why;
    // Without a reader installed, a listed format is refused too, not pretended.
    EXPECT_EQ(CheckEditorImageFile(QStringLiteral("a.gif"), {"jpeg", "bmp"}), EditorFileVerdict::NoReader);
    // A jpg file is accepted when only the "jpeg" reader is given, so the jpg extension is matched
    // to that reader name.
    EXPECT_EQ(CheckEditorImageFile(QStringLiteral("a.jpg"), {"jpeg"}), EditorFileVerdict::Accepted);
}

TEST(ImageFileRules, SaveWritesTheFormatTheOutputNameSays)
{
    // Only jpg, jpeg, png and bmp names map to a format, in any case. Anything else, including a
    // trailing second extension, gives an empty format and a reason.
    const struct {
        const char* path;
        const char* format;
    } cases[] = {{"out.jpg", "JPEG"}, {"OUT.JPEG", "JPEG"}, {"out.png", "PNG"}, {"Out.Bmp", "BMP"},
                 {"out.gif", ""},     {"out.wmf", ""},      {"out", ""},        {"out.jpg.tmp", ""}};
    for (const auto& c : cases) {
        QString why;
        EXPECT_EQ(SaveFormatForFile(QString::fromUtf8(c.path), &why), QByteArray(c.format)) << c.path;
        // A non-empty expected format means no reason should be given.
        EXPECT_EQ(why.isEmpty(), *c.format != 0) << c.path;
    }
}

TEST(ImageFileRules, PicturesBeyondTheSizeLimitAreRefusedBeforeAllocating)
{
    QString why;
    // 6000 × 4000 is accepted.
    EXPECT_TRUE(ImageSizeAcceptable(6000, 4000)); // a 24 megapixel photo
    EXPECT_TRUE(ImageSizeAcceptable(8192, 8192));
    EXPECT_FALSE(ImageSizeAcceptable(8193, 8192, &why));
    EXPECT_FALSE(ImageSizeAcceptable(100000, 100000, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("100000 x 100000"))) << why;
    // A zero or negative side is refused.
    EXPECT_FALSE(ImageSizeAcceptable(0, 10));
    EXPECT_FALSE(ImageSizeAcceptable(-1, -1));
    // A side of 2^40 is refused even though its height is 1.
    EXPECT_FALSE(ImageSizeAcceptable(qint64(1) << 40, 1)); // no overflow into acceptance
}

TEST(ImageFileRules, AJpegCutShortIsNoticed)
{
    // Each piece is given its length, because the data holds zero bytes and a plain C-string
    // constructor would stop at the first one.
    const QByteArray head("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 13);
    const QByteArray scan("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    const QByteArray data("\x12\x34\xFF\x00\x56\xFF\xD0\x78", 8); // stuffed FF and a restart marker
    const QByteArray end("\xFF\xD9", 2);
    EXPECT_TRUE(JpegLooksComplete(head + scan + data + end));
    // Bytes after the end are allowed.
    EXPECT_TRUE(JpegLooksComplete(head + scan + data + end + QByteArray("trailing camera data")));
    EXPECT_FALSE(JpegLooksComplete(head + scan + data));
    EXPECT_FALSE(JpegLooksComplete(head));
    // An end marker before the scan (an embedded thumbnail's) does not count.
    EXPECT_FALSE(JpegLooksComplete(head + end + scan + data));
    // Data that is not a JPEG is let through. Judging it is left to other checks.
    EXPECT_TRUE(JpegLooksComplete(QByteArray("\x89PNG\r\n\x1a\n", 8))) << "not a JPEG: not this check's business";
}

TEST(ImageFileRules, FilesDroppedFromAFileManagerAreReadFromTheUriList)
{
    // As a file manager writes it: percent-encoded UTF-8, CRLF separated, a comment line.
    QMimeData data;
    // A percent-encoded UTF-8 list with CRLF line ends and a comment line, as a file manager
    // writes it.
    data.setData(QStringLiteral("text/uri-list"), "# dropped\r\n"
                                                  "file:///home/news/My%20Pictures/flood%20%22river%22.jpg\r\n"
                                                  "file:///home/news/caf%C3%A9%20%C3%BCber%20%E6%9D%B1%E4%BA%AC.jpg\r\n"
                                                  "https://example.org/remote.jpg\r\n"
                                                  "file:///tmp/it's%20here.gif\r\n");
    // Only file URLs come back, decoded to local paths in order. The https entry and the comment
    // are skipped.
    EXPECT_EQ(DroppedLocalFiles(&data),
              QStringList({QStringLiteral("/home/news/My Pictures/flood \"river\".jpg"),
                           QString::fromUtf8("/home/news/café über 東京.jpg"), QStringLiteral("/tmp/it's here.gif")}));

    QMimeData text;
    text.setText(QStringLiteral("/etc/passwd"));
    // A path sent as plain text is not treated as a dropped file.
    EXPECT_TRUE(DroppedLocalFiles(&text).isEmpty()) << "plain text is not a file list";
    // A null pointer gives an empty list.
    EXPECT_TRUE(DroppedLocalFiles(nullptr).isEmpty());
}

} // namespace
