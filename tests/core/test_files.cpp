/*
 * Tests the file helpers: temporary-name generation, guarded renaming, fixed-width byte copies of
 * text, and the folder browser's ask-then-create flow. Each test works inside its own
 * QTemporaryDir, so any file made or refused is checked there and removed with the folder. Where a
 * helper talks to the user, a ScriptedUi installed through ScopedUi records each message box and
 * progress step and supplies queued answers. The tests can therefore compare exact texts, icons
 * and buttons without any window appearing.
 */
#include "core/Files.h"
#include "core/UiServices.h"

#include "CoreTestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zeze;
using zeze::test::ReadTextFile;
using zeze::test::ScopedEnv;
using zeze::test::WriteTextFile;

TEST(GetTempFile, EmptyFolderUsesTheUserTempFolderAndLeavesNothing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // TMPDIR is pointed at the temporary folder for this scope, so the default location can be
    // checked and stays empty apart from what the call leaves.
    ScopedEnv env("TMPDIR", tmp.path());
    const QString name = GetTempFile(QString(), QStringLiteral("wav"));
    ASSERT_FALSE(name.isEmpty());
    // The name must sit directly in the folder TMPDIR names. Both sides are compared as absolute
    // paths so that a relative or differently written form of the same folder still matches.
    EXPECT_EQ(QFileInfo(name).absolutePath(), QFileInfo(tmp.path()).absoluteFilePath());
    EXPECT_TRUE(name.endsWith(QStringLiteral(".wav")));
    // Only a name is returned. The file itself must not exist yet, and the folder must stay empty
    // even when hidden files are listed.
    EXPECT_FALSE(QFileInfo::exists(name));
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()); // no .TMP left behind
    // The prefix comes from the application's title.
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QCoreApplication::applicationName().toUpper().left(3)));
}

TEST(GetTempFile, NamesInAGivenFolderDifferAndMissingFolderFails)
{
    QTemporaryDir tmp;
    const QString a = GetTempFile(tmp.path(), QStringLiteral("mp3"));
    // Writing to the first name occupies it, so the second call must choose a different name. The
    // folder then holds exactly one file, which shows the second call made nothing on disk.
    WriteTextFile(a, QStringLiteral("taken"));
    const QString b = GetTempFile(tmp.path(), QStringLiteral("mp3"));
    EXPECT_NE(a, b);
    // A name in a given folder is that folder's path, a '/', then the file name.
    EXPECT_TRUE(b.startsWith(tmp.path() + QLatin1Char('/')));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 1);

    ScriptedUi ui;
    ScopedUi scope(&ui);
    // A folder that does not exist yields an empty string and exactly one Critical message whose
    // text begins with the fixed prefix.
    EXPECT_EQ(GetTempFile(tmp.filePath(QStringLiteral("no/such/folder")), QStringLiteral("wav")), QString());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("Error getting a temporary file name :")));
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
}

TEST(RenameFile, RefusalsChangeNothing)
{
    QTemporaryDir tmp;
    const QString oldName = tmp.filePath(QStringLiteral("old.txt"));
    const QString taken = tmp.filePath(QStringLiteral("taken.txt"));
    WriteTextFile(oldName, QStringLiteral("old"));
    WriteTextFile(taken, QStringLiteral("taken"));
    ScriptedUi ui;
    ScopedUi scope(&ui);

    // There are three refusals, in order: a new name with no folder, an old name with no folder,
    // and a destination that already exists. Each returns false and shows one Exclamation message
    // quoting both names as they were given.
    EXPECT_FALSE(RenameFile(oldName, QStringLiteral("bare.txt")));
    EXPECT_FALSE(RenameFile(QStringLiteral("old.txt"), tmp.filePath(QStringLiteral("new.txt"))));
    EXPECT_FALSE(RenameFile(oldName, taken));
    ASSERT_EQ(ui.messages.size(), 3);
    EXPECT_EQ(ui.messages[0].text,
              QStringLiteral("Could not rename '") + oldName +
                  QStringLiteral("' to 'bare.txt' as there was no folder path information included."));
    EXPECT_EQ(ui.messages[1].text, QStringLiteral("Could not rename 'old.txt' to '") +
                                       tmp.filePath(QStringLiteral("new.txt")) +
                                       QStringLiteral("' as there was no folder path information included."));
    EXPECT_EQ(ui.messages[2].text, QStringLiteral("Could not rename '") + oldName + QStringLiteral("' to '") + taken +
                                       QStringLiteral("' as the destination file already exists.."));
    for (const MessageBoxRequest& r : ui.messages)
        EXPECT_EQ(r.icon, MsgIcon::Exclamation);
    // Refusals leave both files with the content written above and create nothing, not even a
    // relative bare.txt in the working folder. They never open the progress display.
    EXPECT_EQ(ReadTextFile(oldName), QStringLiteral("old"));
    EXPECT_EQ(ReadTextFile(taken), QStringLiteral("taken"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("bare.txt")));
    EXPECT_TRUE(ui.progressLog.isEmpty());
}

TEST(RenameFile, RenamesWithProgressAndReportsFailure)
{
    QTemporaryDir tmp;
    const QString oldName = tmp.filePath(QStringLiteral("old.txt"));
    const QString newName = tmp.filePath(QStringLiteral("new.txt"));
    WriteTextFile(oldName, QStringLiteral("body"));
    ScriptedUi ui;
    ScopedUi scope(&ui);
    EXPECT_TRUE(RenameFile(oldName, newName));
    EXPECT_FALSE(QFileInfo::exists(oldName));
    EXPECT_EQ(ReadTextFile(newName), QStringLiteral("body"));
    // A successful rename opens the progress display with its caption and then closes it, recorded
    // as show then hide, and shows no message.
    EXPECT_EQ(ui.progressLog, QStringList({QStringLiteral("show:Renaming File..."), QStringLiteral("hide")}));
    EXPECT_TRUE(ui.messages.isEmpty());

    // oldName is already gone, so this rename gets past the refusal checks and fails at the move
    // itself. Its message therefore starts with the general problem text instead of a refusal
    // text.
    EXPECT_FALSE(RenameFile(oldName, tmp.filePath(QStringLiteral("other.txt"))));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("There was a problem renaming '")));
}

TEST(TextToBytes, PadsWithZerosAndCutsToTheBuffer)
{
    // The buffer keeps its length. A 3-character text in a 10-byte buffer is followed by 7 zero
    // bytes that replace the 'x' fill.
    QByteArray buffer(10, 'x');
    TextToBytes(buffer, QStringLiteral("abc"));
    EXPECT_EQ(buffer, QByteArray("abc\0\0\0\0\0\0\0", 10));

    QByteArray small(2, 'x');
    // Each character becomes one byte, so e-acute becomes 0xE9. Only the first 2 of the 3
    // characters fit, so the last one is cut.
    TextToBytes(small, QStringLiteral("\u00e9t\u00e9"));
    EXPECT_EQ(small, QByteArray("\xe9t", 2));

    QByteArray wide(1, 'x');
    // A character with no single-byte form, such as the euro sign, becomes '?'.
    TextToBytes(wide, QStringLiteral("\u20ac"));
    EXPECT_EQ(wide, QByteArray("?"));
}

TEST(FolderBrowserBehaviour, AsksBeforeCreatingAMissingFolder)
{
    QTemporaryDir tmp;
    const QString wanted = tmp.filePath(QStringLiteral("new/folder"));
    // The browser starts at the folder it was given. A selection change returns the chosen path
    // unchanged, and an empty selection returns empty.
    FolderBrowserBehaviour browser(tmp.path());
    EXPECT_EQ(browser.Initialised(), tmp.path());
    EXPECT_EQ(browser.SelectionChanged(wanted), wanted);
    EXPECT_EQ(browser.SelectionChanged(QString()), QString());

    ScriptedUi ui;
    ScopedUi scope(&ui);
    // Answers are used in order. No refuses creation, so the first call returns empty and makes
    // nothing. Yes on the second call creates the whole nested path and returns it.
    ui.queuedAnswers = {MsgResult::No, MsgResult::Yes};
    EXPECT_EQ(browser.FolderMissing(wanted), QString());
    EXPECT_FALSE(QFileInfo::exists(wanted));
    EXPECT_EQ(browser.FolderMissing(wanted), wanted);
    EXPECT_TRUE(QFileInfo(wanted).isDir());
    ASSERT_EQ(ui.messages.size(), 2);
    // The question names the missing folder and offers Yes and No buttons.
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("The folder '") + wanted +
                                       QStringLiteral("' cannot be found\n\nDo you want it to be created for you?"));
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNo);
}
