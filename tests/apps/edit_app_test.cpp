// zeze-edit run as a journalist runs it: the real program on a real X server
// (Xvfb, started here), driven from inside by its ZEZE_EDIT_SCRIPT hook with
// real key and mouse events, on both backends. What it stores is read back
// with zezetool.
#include "EditAppFixture.h"

#include <QTextStream>
#include <algorithm>

#include <csignal>

namespace zeze::test::tool {
namespace {

// Typed as a journalist would, with the characters that break careless quoting.
const QString kTitle = QStringLiteral("Council's \"yes\" to bus lane <b>& more");
const QString kPara1 = QStringLiteral("The council voted 7-2 for the new bus lane.");
const QString kPara2 = QStringLiteral("Work starts in May; 'quotes' & <tags> stay as typed.");
const QString kOutCue = QStringLiteral("...for Zeze News.");

TEST_P(EditApp, CreatesAStoryWithCartsAndADestination)
{
    auto p = start(QStringLiteral("wait cmdNewStory\n"
                                  "click cmdNewStory\n"
                                  "wait edtTitle\n"
                                  "type edtTitle %1\n"
                                  "type txtBody %2\\n%3\n"
                                  "type edtOutCue %4\n"
                                  "type edtCart 9001\\n\n"
                                  "type edtCart 9002\\n\n"
                                  "check lstDestinations %5\n"
                                  "click cmdSaveStory\n"
                                  "waitlist %1\n"
                                  "echo SAVED\n"
                                  "quit\n")
                       .arg(kTitle, kPara1, kPara2, kOutCue, m_destination));
    QString out;
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("SAVED"))) << out.toStdString();
    // No question was needed: the story was complete.
    EXPECT_FALSE(out.contains(QStringLiteral("BOX:"))) << out.toStdString();

    const QJsonObject s = storyTitled(kTitle);
    ASSERT_FALSE(s.isEmpty()) << "the story is not in the database";
    EXPECT_EQ(s.value(QStringLiteral("Title")).toString(), kTitle);
    EXPECT_EQ(s.value(QStringLiteral("Body")).toString(), QStringLiteral("<p>") + kPara1.toHtmlEscaped() +
                                                              QStringLiteral("</p><p>") + kPara2.toHtmlEscaped() +
                                                              QStringLiteral("</p>"));
    EXPECT_EQ(s.value(QStringLiteral("OutCue")).toString(), kOutCue);
    EXPECT_EQ(s.value(QStringLiteral("Author")).toString(), QStringLiteral("journalist"));
    EXPECT_EQ(s.value(QStringLiteral("HDItems")).toArray(),
              QJsonArray({QStringLiteral("9001"), QStringLiteral("9002")}));
    QList<int> stored;
    for (const QJsonValue& d : s.value(QStringLiteral("Destinations")).toArray())
        stored << d.toObject().value(QStringLiteral("DestinationItemNumber")).toInt();
    QList<int> expected = m_defaults;
    expected << m_destinationNumber;
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(s.value(QStringLiteral("CorruptedReason")).toString(), QString());
    EXPECT_TRUE(draftFiles().isEmpty()) << draftFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_P(EditApp, DraftOfAKilledProcessIsRestoredExactly)
{
    const QString title = QStringLiteral("Unsaved \"draft\" & <title>");
    const QString body = QStringLiteral("Every word typed before the crash: it's still here & <safe>.");
    auto p = start(QStringLiteral("wait cmdNewStory\n"
                                  "click cmdNewStory\n"
                                  "wait edtTitle\n"
                                  "type edtTitle %1\n"
                                  "type txtBody %2\n"
                                  "waitdraft it's still here\n"
                                  "echo DRAFT\n")
                       .arg(title, body));
    QString out;
    ASSERT_TRUE(waitForLine(*p, QStringLiteral("DRAFT"), &out)) << out.toStdString();
    // A few seconds after the change; the body's last word must be in it.
    p->kill(); // SIGKILL: no chance to clean up
    p->waitForFinished(10000);
    ASSERT_EQ(p->exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(draftFiles().size(), 1);

    // Restart: the draft is offered, restored word for word, then saved.
    auto again = start(QStringLiteral("box Yes\n"
                                      "wait edtTitle\n"
                                      "expect edtTitle %1\n"
                                      "expect txtBody %2\n"
                                      "click cmdSaveStory\n"
                                      "waitlist %1\n"
                                      "quit\n")
                           .arg(title, body));
    ASSERT_EQ(finish(*again, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("BOX: Zeze Edit did not close properly. The story '") + title))
        << out.toStdString();
    const QJsonObject s = storyTitled(title);
    ASSERT_FALSE(s.isEmpty());
    EXPECT_EQ(s.value(QStringLiteral("Body")).toString(),
              QStringLiteral("<p>") + body.toHtmlEscaped() + QStringLiteral("</p>"));
    EXPECT_TRUE(draftFiles().isEmpty()) << draftFiles().join(QLatin1Char(' ')).toStdString();

    // Closing with unsaved changes asks; No drops them and their draft.
    auto third = start(QStringLiteral("wait cmdNewStory\n"
                                      "click cmdNewStory\n"
                                      "wait edtTitle\n"
                                      "type edtTitle Not wanted\n"
                                      "waitdraft Not wanted\n"
                                      "quit\n"
                                      "box No\n"));
    ASSERT_EQ(finish(*third, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("BOX: The story 'Not wanted' has changes that are not saved.")))
        << out.toStdString();
    EXPECT_TRUE(storyTitled(QStringLiteral("Not wanted")).isEmpty());
    EXPECT_TRUE(draftFiles().isEmpty()) << draftFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_P(EditApp, OffersSettingsChangedOnAnotherWorkstation)
{
    auto p = start(QStringLiteral("wait cmdNewStory\n"
                                  "sleep 1500\n"
                                  "echo READY\n"
                                  "box Yes\n"
                                  "echo RELOADED\n"
                                  "quit\n"));
    QString out;
    ASSERT_TRUE(waitForLine(*p, QStringLiteral("READY"), &out)) << out.toStdString();
    // Another workstation changes the highlight words.
    const ToolRun r = tool({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Stories.HighlightWords"),
                            QStringLiteral("council|bus")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("BOX: The news database settings were changed on another workstation.")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("RELOADED"))) << out.toStdString();
}

ZEZE_INSTANTIATE_BACKEND_TEST(EditApp);

} // namespace
} // namespace zeze::test::tool
