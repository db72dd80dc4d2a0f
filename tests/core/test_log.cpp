/*
 * Tests the debug log and the helpers that report errors through it. The tests cover which lines
 * each debug mode writes, the per-application, per-day file with CRLF line ends, the indent moved
 * by start, end and reset lines, and how the folder is found, cached and reported. The
 * error-report helpers log every report and show a message unless told to stay silent. LogTest
 * saves the debug mode and clears the log's cached state around each test, so no folder or depth
 * carries over between tests. Written lines are compared after indentedText strips their
 * time-and-figures prefix.
 */
#include "core/Clock.h"
#include "core/Log.h"
#include "core/UiServices.h"

#include "CoreTestEnv.h"
#include "PrintQt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace zeze;
using zeze::test::ReadTextFile;
using zeze::test::ScopedEnv;
using zeze::test::WriteTextFile;

namespace {

// Each test gets its own registry file whose "DebugPath" points into a temporary
// folder, a frozen clock and scripted message boxes.
class LogTest : public ::testing::Test {
protected:
    // The registry file is written before ZEZE_REGISTRY points at it. ResetDebugLogState comes
    // last so that the next log call reads the folder from this file instead of a cached value.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_logDir = m_dir.filePath(QStringLiteral("logs"));
        m_registry = m_dir.filePath(QStringLiteral("registry.ini"));
        SetDebugPath(m_logDir);
        m_env = std::make_unique<ScopedEnv>("ZEZE_REGISTRY", m_registry);
        m_oldMode = DebugMode();
        ResetDebugLogState();
    }
    void TearDown() override
    {
        // Restores the mode saved in SetUp and drops the environment override, then clears the
        // cached state so the next test starts from nothing.
        setDebugMode(m_oldMode);
        m_env.reset();
        ResetDebugLogState();
    }
    void SetDebugPath(const QString& path)
    {
        // Rewrites the whole file, so it holds only this DebugPath value under its one section.
        WriteTextFile(m_registry, QStringLiteral("[SOFTWARE\\Tarvex]\nDebugPath=") + path + QLatin1Char('\n'));
    }
    QString LogText() const { return ReadTextFile(DebugLogFile()); }
    QStringList LogLines() const
    {
        // Every line ends with CRLF, so splitting leaves an empty last piece, which is dropped.
        QStringList lines = LogText().split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QTemporaryDir m_dir;
    QString m_logDir;
    QString m_registry;
    std::unique_ptr<ScopedEnv> m_env;
    qint32 m_oldMode = 0;
    // The clock stays frozen for the fixture's life. Both the time prefix of each line and the day
    // part of the file name come from it.
    ScopedClock m_clock{QDateTime(QDate(2018, 2, 14), QTime(14, 3, 22, 470))};
    ScriptedUi m_ui;
    // Declared after m_ui, so it is destroyed first and the recorder outlives its installation.
    ScopedUi m_scope{&m_ui};
};

// Text of a line after the prefix, with the indent spaces kept.
QString indentedText(const QString& line)
{
    // The prefix is the time to hundredths, then two optional 10-wide figures, then G: and U:
    // fields each 5 wide and a space. Everything after that, indent included, is the text.
    static const QRegularExpression prefix(
        QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d\d(?: [ \d]{10} [ \d]{10})? G:[ \d]{5} U:[ \d]{5} )"));
    const QRegularExpressionMatch m = prefix.match(line);
    // A line without the prefix is marked so the comparison fails visibly instead of matching by
    // accident.
    return m.hasMatch() ? line.mid(m.capturedLength()) : QStringLiteral("<bad prefix> ") + line;
}

} // namespace

TEST_F(LogTest, DebugModeDecidesWhichLevelsAreWritten)
{
    // Mode 0 writes nothing and -1 writes all three levels. Mode 5 writes levels up to 5, and mode
    // 10 writes all three and adds the two memory figures. Level -1 is the default and is written
    // by every mode except 0.
    const struct {
        qint32 mode;
        bool writesDefault, writes5, writes10, memoryFigures;
    } cases[] = {
        {0, false, false, false, false},
        {-1, true, true, true, false},
        {5, true, true, false, false},
        {10, true, true, true, true},
    };
    // 14:03:22.470 shows as 14:03:22.47, with two decimals.
    static const QRegularExpression withMemory(
        QStringLiteral(R"(^14:03:22\.47 [ \d]{10} [ \d]{10} G:[ \d]{5} U:[ \d]{5} level)"));
    static const QRegularExpression noMemory(QStringLiteral(R"(^14:03:22\.47 G:[ \d]{5} U:[ \d]{5} level)"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case starts from an empty file, so only its own lines are read.
        QFile::remove(DebugLogFile());
        setDebugMode(c.mode);
        WriteDebugLog(QStringLiteral("level default"), -1);
        WriteDebugLog(QStringLiteral("level 5"), 5);
        WriteDebugLog(QStringLiteral("level 10"), 10);
        const QStringList lines = LogLines();
        QStringList written;
        for (const QString& line : lines) {
            written << indentedText(line);
            EXPECT_TRUE((c.memoryFigures ? withMemory : noMemory).match(line).hasMatch()) << line.toStdString();
        }
        QStringList expected;
        if (c.writesDefault)
            expected << QStringLiteral("level default");
        if (c.writes5)
            expected << QStringLiteral("level 5");
        if (c.writes10)
            expected << QStringLiteral("level 10");
        EXPECT_EQ(written, expected);
    }
    // No mode may show a message box while writing.
    EXPECT_TRUE(m_ui.messages.isEmpty());
}

TEST_F(LogTest, FileIsPerApplicationAndDayAndLinesEndWithCrLf)
{
    setDebugMode(5);
    WriteDebugLog(QStringLiteral("one"), 5);
    WriteDebugLog(QStringLiteral("two"), 5);
    const QString file = DebugLogFile();
    EXPECT_EQ(QFileInfo(file).fileName(),
              QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".20180214.log"));
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(m_logDir).absoluteFilePath());
    const QString text = LogText();
    // Two lines give exactly two CRLF pairs, with the newest line last.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral(" one\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" two\r\n")));

    // The next day goes to the next file.
    Clock::Advance(24LL * 3600 * 1000);
    // 24 × 3600 × 1000 ms is one day, so the digits step to the next day.
    EXPECT_TRUE(DebugLogFile().endsWith(QStringLiteral(".20180215.log")));
}

TEST_F(LogTest, IndentFollowsStartFinishExitAndResetNeverBelowZero)
{
    setDebugMode(10);
    WriteDebugLog(QStringLiteral("Exit cA:Early - nothing to do"), 5, liEnd); // at depth 0 stays 0
    EXPECT_EQ(DebugLogDepth(), 0);
    // Start raises the depth after its line is written, so its own line sits at the outer indent.
    // End lowers the depth before writing, so the closing line lines up with its start. Each depth
    // step adds four spaces.
    WriteDebugLog(QStringLiteral("Start cA:Outer"), 5, liStart);
    WriteDebugLog(QStringLiteral("inside outer"), 10);
    WriteDebugLog(QStringLiteral("Start cA:Inner"), 10, liStart);
    WriteDebugLog(QStringLiteral("inside inner"), 10);
    EXPECT_EQ(DebugLogDepth(), 2);
    WriteDebugLog(QStringLiteral("Exit cA:Inner - No Story Object supplied"), 10, liEnd);
    WriteDebugLog(QStringLiteral("Finish cA:Outer"), 5, liEnd);
    // A second Finish at depth 0 leaves the depth at 0 instead of going below it.
    WriteDebugLog(QStringLiteral("Finish cA:Outer"), 5, liEnd);
    EXPECT_EQ(DebugLogDepth(), 0);
    WriteDebugLog(QStringLiteral("Start cA:Unmatched"), 5, liStart);
    WriteDebugLog(QStringLiteral("Start cA:Unmatched2"), 5, liStart);
    // Reset drops the depth to 0 before its own line is written, so neither it nor later lines
    // keep the indent of the two unmatched starts.
    WriteDebugLog(QStringLiteral("reset"), 5, liReset);
    WriteDebugLog(QStringLiteral("after reset"), 5);
    // Any other mode leaves the depth alone.
    WriteDebugLog(QStringLiteral("Start cA:Again"), 5, liStart);
    WriteDebugLog(QStringLiteral("odd mode"), 5, 7);
    // Only the one Start after the reset counts, giving depth 1.
    EXPECT_EQ(DebugLogDepth(), 1);

    QStringList texts;
    for (const QString& line : LogLines())
        texts << indentedText(line);
    const QStringList expected = {
        QStringLiteral("Exit cA:Early - nothing to do"),
        QStringLiteral("Start cA:Outer"),
        QStringLiteral("    inside outer"),
        QStringLiteral("    Start cA:Inner"),
        QStringLiteral("        inside inner"),
        QStringLiteral("    Exit cA:Inner - No Story Object supplied"),
        QStringLiteral("Finish cA:Outer"),
        QStringLiteral("Finish cA:Outer"),
        QStringLiteral("Start cA:Unmatched"),
        QStringLiteral("    Start cA:Unmatched2"),
        QStringLiteral("reset"),
        QStringLiteral("after reset"),
        QStringLiteral("Start cA:Again"),
        QStringLiteral("    odd mode"),
    };
    EXPECT_EQ(texts, expected);
}

TEST_F(LogTest, FilteredLinesDoNotMoveTheIndent)
{
    setDebugMode(5);
    // At mode 5 this level-10 line is not written, and its liStart does not change the depth
    // either.
    WriteDebugLog(QStringLiteral("Start cA:Private"), 10, liStart);
    EXPECT_EQ(DebugLogDepth(), 0);
    {
        // LogTrace writes a Start line on creation. Exit writes the exit line with the reason
        // after ' - '. Leaving the block writes no further line, as the two expected lines show,
        // and the depth is back at 0 afterwards.
        LogTrace trace(QStringLiteral("cZezeDB:SaveStory"));
        EXPECT_EQ(DebugLogDepth(), 1);
        trace.Exit(QStringLiteral("No Story Object supplied"));
    }
    EXPECT_EQ(DebugLogDepth(), 0);
    QStringList texts;
    for (const QString& line : LogLines())
        texts << indentedText(line);
    EXPECT_EQ(texts, QStringList({QStringLiteral("Start cZezeDB:SaveStory"),
                                  QStringLiteral("Exit cZezeDB:SaveStory - No Story Object supplied")}));
}

TEST_F(LogTest, DebugPathWithOrWithoutSeparatorGivesSameFolderAndIsReadOnce)
{
    // With and without a trailing '/', the folder comes back with the separator.
    // ResetDebugLogState between the two reads makes each one read the file afresh.
    const QString withSep = m_logDir + QLatin1Char('/');
    SetDebugPath(withSep);
    ResetDebugLogState();
    const QString a = DebugLogFolder();
    SetDebugPath(m_logDir);
    ResetDebugLogState();
    const QString b = DebugLogFolder();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, withSep);

    setDebugMode(5);
    WriteDebugLog(QStringLiteral("here"), 5);
    EXPECT_TRUE(QFileInfo::exists(withSep + QFileInfo(DebugLogFile()).fileName()));

    // Once read, a later change of the value is not seen in this process.
    SetDebugPath(m_dir.filePath(QStringLiteral("elsewhere")));
    EXPECT_EQ(DebugLogFolder(), withSep);
}

TEST_F(LogTest, DefaultFolderIsRecomputedWhenNoDebugPath)
{
    // With no DebugPath in the section, the folder defaults under XDG_STATE_HOME and ends in
    // DebugFiles/. That default is not cached: changing the variable changes the folder without a
    // reset.
    WriteTextFile(m_registry, QStringLiteral("[SOFTWARE\\Tarvex]\n"));
    ResetDebugLogState();
    {
        ScopedEnv state("XDG_STATE_HOME", m_dir.filePath(QStringLiteral("state1")));
        EXPECT_TRUE(DebugLogFolder().startsWith(m_dir.filePath(QStringLiteral("state1"))));
        EXPECT_TRUE(DebugLogFolder().endsWith(QStringLiteral("/DebugFiles/")));
    }
    {
        ScopedEnv state("XDG_STATE_HOME", m_dir.filePath(QStringLiteral("state2")));
        EXPECT_TRUE(DebugLogFolder().startsWith(m_dir.filePath(QStringLiteral("state2"))));
        setDebugMode(5);
        WriteDebugLog(QStringLiteral("default"), 5);
        // The line lands in the file of the default folder that is current at that moment.
        EXPECT_TRUE(LogText().endsWith(QStringLiteral(" default\r\n")));
    }
}

TEST_F(LogTest, FolderThatCannotBeMadeIsReportedForEveryLine)
{
    const QString blocker = m_dir.filePath(QStringLiteral("afile"));
    WriteTextFile(blocker, QStringLiteral("x"));
    // A path below a plain file can never be made a folder.
    SetDebugPath(blocker + QStringLiteral("/sub"));
    ResetDebugLogState();
    setDebugMode(5);
    WriteDebugLog(QStringLiteral("first"), 5);
    WriteDebugLog(QStringLiteral("second"), 5);
    // The failure is not remembered. Each written line tries again and shows the same Exclamation
    // message, with the folder given a trailing '/'.
    ASSERT_EQ(m_ui.messages.size(), 2);
    for (const MessageBoxRequest& r : m_ui.messages) {
        EXPECT_EQ(r.text, QStringLiteral("The Debug Files folder could not be created in '") + blocker +
                              QStringLiteral("/sub/'!"));
        EXPECT_EQ(r.icon, MsgIcon::Exclamation);
    }
}

TEST_F(LogTest, ReportErrorAndProblemMessages)
{
    setDebugMode(5);
    const QString what = QStringLiteral("saving the Bulletin");
    // With code 0 the text is the problem phrase alone, and with the silent flag false it is also
    // shown as an OK box titled with the application name.
    EXPECT_EQ(ReportError(what, 0, false), QStringLiteral("There was a problem saving the Bulletin"));
    ASSERT_EQ(m_ui.messages.size(), 1);
    EXPECT_EQ(m_ui.messages[0].text, QStringLiteral("There was a problem saving the Bulletin"));
    EXPECT_EQ(m_ui.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(m_ui.messages[0].buttons, MsgButtons::OK);
    EXPECT_EQ(m_ui.messages[0].title, QCoreApplication::applicationName());

    // A nonzero code adds the description in quotes after two line feeds. The blanks around 'what'
    // are trimmed, and code 53 gives the text File not found.
    EXPECT_EQ(ReportError(QStringLiteral(" opening the file "), 53, true),
              QStringLiteral("There was a problem opening the file and the error's description was reported as : "
                             "\n\n\"File not found\""));
    // A description that is given is trimmed, and the code follows it in parentheses.
    EXPECT_EQ(ReportError(what, 40001, true, QStringLiteral(" Lock held ")),
              QStringLiteral("There was a problem saving the Bulletin and the error's description was reported as : "
                             "\n\n\"Lock held (40001)\""));
    // A description of only blanks counts as none.
    EXPECT_EQ(ReportProblem(what, QStringLiteral("  "), true),
              QStringLiteral("There was a problem saving the Bulletin"));
    EXPECT_EQ(m_ui.messages.size(), 1); // the silent ones showed nothing

    // Every report is logged at level 5, silent or not.
    const QString log = LogText();
    // Only the two reports without a description end with this exact line, and the described
    // report's line ends after its closing quote.
    EXPECT_EQ(log.count(QStringLiteral(" There was a problem saving the Bulletin\r\n")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("\"File not found\"\r\n")));
}

TEST_F(LogTest, SilentReportLogsAndShowsNothing)
{
    setDebugMode(5);
    // The silent flag shows nothing but still returns and logs the full text, description
    // included.
    EXPECT_EQ(
        ReportProblem(QStringLiteral("reading the Stories"), QStringLiteral("Timeout"), true),
        QStringLiteral(
            "There was a problem reading the Stories and the error's description was reported as : \n\n\"Timeout\""));
    EXPECT_TRUE(m_ui.messages.isEmpty());
    EXPECT_TRUE(LogText().contains(QStringLiteral(" There was a problem reading the Stories")));
}

TEST_F(LogTest, AppendTextToFileWritesExactlyWhatItIsGiven)
{
    // An empty path fails. Text is appended exactly as given with no line end added, and a file in
    // a missing folder is not created along with its folders.
    EXPECT_FALSE(AppendTextToFile(QString(), QStringLiteral("x")));
    const QString file = m_dir.filePath(QStringLiteral("activity.20180214.log"));
    EXPECT_TRUE(AppendTextToFile(file, QStringLiteral("14:03:22 - first\r\n")));
    EXPECT_TRUE(AppendTextToFile(file, QStringLiteral("no line end")));
    EXPECT_EQ(ReadTextFile(file), QStringLiteral("14:03:22 - first\r\nno line end"));
    EXPECT_FALSE(AppendTextToFile(m_dir.filePath(QStringLiteral("missing/folder/x.log")), QStringLiteral("x")));
}
