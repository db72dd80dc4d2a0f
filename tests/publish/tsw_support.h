/*
 * Builds the fixture for the publisher tests. Each test gets a fresh temporary home holding a
 * template folder and a preparation folder, with the three test templates copied in from the
 * source tree. The fixture also installs a scripted UI and a clock frozen at 14 February 2018,
 * 10:03:26. It provides stories and a bulletin built in memory, so pages, names and dates come out
 * the same on every run and can be compared with golden files.
 */
#pragma once
// Shared set-up of the web publisher tests: a template and preparation folder of
// the test's own, the test templates, a frozen clock and scripted message boxes.
#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "core/Clock.h"
#include "core/UiServices.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"
#include "publish/cZezeTSW.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeze::test {

// The frozen "now", installed by the fixture's ScopedClock. It expands @Y@M@D to 20180214.
inline const QDateTime kTswNow(QDate(2018, 2, 14), QTime(10, 3, 26));

inline QString TswDataPath(const QString& name)
{
    // ZEZE_SOURCE_DIR is fixed at compile time, so golden files are read from the source tree, not
    // the build folder.
    return QStringLiteral(ZEZE_SOURCE_DIR "/tests/publish/data/tsw/") + name;
}

inline QByteArray ReadBytes(const QString& name)
{
    QFile f(name);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteBytes(const QString& name, const QByteArray& bytes)
{
    // Creates the parent folders first. A failed mkpath shows up as the open failing.
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    // A short write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline std::shared_ptr<clsHDItem> Cart(const QString& number, const QString& title, float seconds)
{
    auto item = std::make_shared<clsHDItem>(number);
    item->setTitle(title);
    item->setDuration(seconds);
    return item;
}

// Story 123 of the golden story page.
inline std::shared_ptr<cZezeStory> HarbourStory(const QString& attachmentPath)
{
    // Reference 123 gives story123. The title's CRLF checks how line breaks are written. The
    // attachments mix a picture, a document and a capitalised ".GIF". The carts are 12 and 65
    // seconds long.
    auto s = std::make_shared<cZezeStory>();
    s->setWordsPerMinute(60);
    s->setReference(123);
    s->setTitle(QStringLiteral("Harbour bridge\r\nreopens"));
    s->setWebTitle(QStringLiteral("Bridge open"));
    s->setWebSubTitle(QStringLiteral("Queues ease"));
    s->setAuthor(QStringLiteral("Sam Reporter"));
    s->setCreated(QDateTime(QDate(2018, 2, 14), QTime(9, 30)));
    s->setBody(QStringLiteral("<p>Traffic is\nmoving again.</p>"));
    s->setAttachmentPath(attachmentPath);
    s->AddAttachment(QStringLiteral("harbour.jpg"));
    s->AddAttachment(QStringLiteral("notes.doc"));
    s->AddAttachment(QStringLiteral("crowd.GIF"));
    s->HDItems()->Add(Cart(QStringLiteral("0100"), QStringLiteral("Mayor clip"), 12));
    s->HDItems()->Add(Cart(QStringLiteral("0101"), QStringLiteral("Reaction"), 65));
    return s;
}

// The short web body equals the body, and the last-modified time of 08:15 is what the feed's dates
// come from.
inline std::shared_ptr<cZezeStory> SimpleStory(qint32 reference, const QString& title, const QString& body)
{
    auto s = std::make_shared<cZezeStory>();
    s->setReference(reference);
    s->setTitle(title);
    s->setWebTitle(title);
    s->setBody(body);
    s->setWebBodyShort(body);
    s->setLastModified(QDateTime(QDate(2018, 2, 14), QTime(8, 15)));
    return s;
}

// Three stories with an advert break after the first.
inline std::shared_ptr<cZezeBulletin> MorningBulletin()
{
    // Positions run 1 to 4, with the advert at 2, so the story pages are numbered 1, 3 and 4.
    auto b = std::make_shared<cZezeBulletin>();
    b->setTitle(QStringLiteral("Morning News"));
    b->AppendItem(SimpleStory(201, QStringLiteral("Bridge\nreopens"), QStringLiteral("<p>First body</p>")));
    b->AppendItem(std::make_shared<cZezeAdvert>());
    b->AppendItem(SimpleStory(202, QStringLiteral("Fire at the docks"), QStringLiteral("<p>Second body</p>")));
    b->AppendItem(SimpleStory(203, QStringLiteral("Council votes"), QStringLiteral("<p>Third body</p>")));
    b->setUsedCount(2);
    b->setUsedHistory(QStringLiteral("14/02/2018 07:00\r\n13/02/2018 07:00\r\n"));
    return b;
}

class TswTest : public ::testing::Test {
protected:
    // Each test copies the three templates into its own template folder, so renaming or linking
    // there leaves the source tree untouched.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        templates = home.filePath(QStringLiteral("HTMLDocs"));
        preparation = home.filePath(QStringLiteral("HTMLPreparation"));
        for (const char* name : {"storytemplate.htm", "bulletintemplate.htm", "printbulletin.htm"}) {
            const QString n = QString::fromLatin1(name);
            ASSERT_TRUE(WriteBytes(QDir(templates).filePath(n), ReadBytes(TswDataPath(n)))) << name;
        }
        tsw = std::make_unique<cZezeTSW>();
        tsw->Settings().TemplatePath = templates;
        tsw->Settings().PreparationPath = preparation;
        // With audio off, only pages and requested pictures are prepared.
        tsw->setPublishAudio(false);
    }

    // Reads a name relative to the preparation folder. A missing file reads as empty.
    QByteArray prepared(const QString& name) const { return ReadBytes(QDir(preparation).filePath(name)); }

    // Removed with everything under it when the fixture is destroyed.
    QTemporaryDir home;
    QString templates;
    QString preparation;
    ScriptedUi ui;
    ScopedUi scopedUi{&ui};
    // tsw is declared last, so it is destroyed first, while the scripted UI and frozen clock are
    // still installed.
    ScopedClock clock{kTswNow};
    std::unique_ptr<cZezeTSW> tsw;
};

} // namespace zeze::test
