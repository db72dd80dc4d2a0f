// The web pages the shipped templates make, published by zezetool from stories
// with hostile text, read by the programs that will read them: tidy (HTML5
// with no errors) and a browser at a phone's width (nothing wider than the
// screen, an audio player beside each audio link).
#include "ToolFixture.h"

#include <QDirIterator>

namespace {

using namespace zeze::test::tool;

// readText returns an empty string when the file cannot be opened, so the checks on the text then
// fail rather than crash.
QString readText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// 240 letters with no break point, far wider than a 360-pixel screen at a readable size. It goes
// into the body, its pre block and the short body.
const QString kLongWord = QString(240, QLatin1Char('W'));

class WebPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // m_db is the "--db <folder>" pair that tool() puts in front of every command.
        m_db = {QStringLiteral("--db"), QDir(m_env.home()).filePath(QStringLiteral("newsroom"))};
        ASSERT_EQ(tool({QStringLiteral("init")}).exitCode, 0);
        // Both RSS texts hold <, & and quotes, which every page must escape.
        for (const char* key : {"TSW.RSSTitle", "TSW.RSSDescription"})
            ASSERT_EQ(tool({QStringLiteral("settings"), QStringLiteral("set"), QLatin1String(key),
                            QStringLiteral("Test FM <News> & \"more\"")})
                          .exitCode,
                      0);
        // Two one-second tones with titles that carry markup, a script, quotes, & and a non-ASCII
        // letter; both carts are attached to the hostile story.
        for (const char* cart : {"9001", "9002"}) {
            const QString wav = QDir(m_env.home()).filePath(QLatin1String(cart) + QStringLiteral(".wav"));
            writeTone(wav, 1.0);
            const ToolRun r = tool(
                {QStringLiteral("cart"), QStringLiteral("import"), wav, QStringLiteral("--cart"), QLatin1String(cart),
                 QStringLiteral("--title"),
                 QStringLiteral("Clip \"%1\" </a><script>alert(1)</script> & caf\u00e9").arg(QLatin1String(cart))});
            EXPECT_RUN_OK(r);
        }
        const QString hostileTitle =
            QStringLiteral("</title><script>alert(1)</script> Caf\u00e9 & \"quotes\" <b>bold\nsecond line");
        // The body mixes unclosed and misnested tags, scripts, event handlers, a javascript: link,
        // a 2000-wide image, text outside the BMP, a bogus entity, bare < and >, an iframe, a
        // style, custom and obsolete elements and svg. The %1 is used twice and filled by
        // kLongWord.
        const QString hostileBody =
            QStringLiteral("<p>unclosed <div><table><td>cell %1</table><li>stray<script>alert(2)</script>"
                           "<img src=x onerror=alert(3) width=2000><a href=\"javascript:alert(4)\">x</a><p><p>"
                           "<h1>heading in p</h1> \u65e5\u672c\u8a9e \U0001F600 &nbsp; &bogus; < > "
                           "<iframe src=//evil></iframe><style>body{display:none}</style><foo bar=1>custom</foo>"
                           "<blink>b</blink><svg width=10><circle r=5 /></svg><pre>%1</pre>")
                .arg(kLongWord);
        m_hostile =
            addStory({QStringLiteral("--title"), hostileTitle, QStringLiteral("--web-title"), hostileTitle,
                      QStringLiteral("--web-subtitle"), QStringLiteral("<i>sub</i> & <u>title"),
                      QStringLiteral("--body"), hostileBody, QStringLiteral("--web-body"), hostileBody,
                      QStringLiteral("--web-body-short"), QStringLiteral("<b>short<i>overlap</b></i> ") + kLongWord,
                      QStringLiteral("--author"), QStringLiteral("O'Neil <ann@example.com>"), QStringLiteral("--cart"),
                      QStringLiteral("9001"), QStringLiteral("--cart"), QStringLiteral("9002")});
        m_plain = addStory({QStringLiteral("--title"), QStringLiteral("Plain story"), QStringLiteral("--body"),
                            QStringLiteral("No audio here.")});
        // addStory returns 0 when story add printed no number, so these checks confirm that both
        // stories were made.
        ASSERT_GT(m_hostile, 0);
        ASSERT_GT(m_plain, 0);
        // The bulletin runs the hostile story, an advert item and the plain story, in that order.
        const ToolRun b =
            tool({QStringLiteral("bulletin"), QStringLiteral("create"), QStringLiteral("--title"),
                  QStringLiteral("Noon <&> \"news\""), QStringLiteral("--item"),
                  QStringLiteral("story:%1").arg(m_hostile), QStringLiteral("--item"), QStringLiteral("advert:30"),
                  QStringLiteral("--item"), QStringLiteral("story:%1").arg(m_plain)});
        EXPECT_RUN_OK(b);
        m_site = QDir(m_env.home()).filePath(QStringLiteral("site"));
        EXPECT_RUN_OK(tool(
            {QStringLiteral("publish"), QStringLiteral("bulletin"), b.out.trimmed(), QStringLiteral("--to"), m_site}));
        EXPECT_RUN_OK(tool({QStringLiteral("publish"), QStringLiteral("story"), QString::number(m_hostile),
                            QStringLiteral("--to"), m_site}));
        // The running order for the newsreader, from the shipped print template.
        ASSERT_EQ(tool({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("TSW.BulletinListTemplate"),
                        QStringLiteral("printbulletin.htm")})
                      .exitCode,
                  0);
        ASSERT_EQ(tool({QStringLiteral("settings"), QStringLiteral("set"),
                        QStringLiteral("TSW.BulletinListDestination"), QStringLiteral("print/order.htm")})
                      .exitCode,
                  0);
        // The bulletin is published again now that the list template is set, which adds
        // print/order.htm as the fifth page.
        EXPECT_RUN_OK(tool(
            {QStringLiteral("publish"), QStringLiteral("bulletin"), b.out.trimmed(), QStringLiteral("--to"), m_site}));
    }

    ToolRun tool(const QStringList& args) const { return m_env.run(m_db + args); }
    // Uses EXPECT rather than ASSERT because this helper returns a value; the callers check the
    // result.
    qint32 addStory(const QStringList& args) const
    {
        const ToolRun r = tool(QStringList{QStringLiteral("story"), QStringLiteral("add")} + args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out.trimmed().toInt();
    }
    // Collects every .htm file under the site, sorted so the order is the same on each run. The
    // probe page ends in .html, so it is never collected.
    QStringList pages() const
    {
        QStringList list;
        for (QDirIterator it(m_site, {QStringLiteral("*.htm")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            list << it.next();
        list.sort();
        return list;
    }

    ToolEnv m_env;
    QStringList m_db;
    QString m_site;
    qint32 m_hostile = 0;
    qint32 m_plain = 0;
};

TEST_F(WebPages, PassTidyWithAnAudioPlayerBesideEachAudioLink)
{
    const QStringList files = pages();
    // The bulletin's index, its two story pages, the story's own page and the running order.
    ASSERT_EQ(files.size(), 5) << files.join(QLatin1Char(' ')).toStdString();
    int players = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // 0: clean, 1: warnings only (the hostile body's own markup), 2: errors.
        const ToolRun tidy = runProgram(QStringLiteral("tidy"), {QStringLiteral("-e"), QStringLiteral("-q"), file});
        EXPECT_GE(tidy.exitCode, 0) << "tidy is missing: run scripts/setup";
        EXPECT_LT(tidy.exitCode, 2) << tidy.err.toStdString();
        EXPECT_FALSE(tidy.err.contains(QStringLiteral("Error:"))) << tidy.err.toStdString();

        const QString html = readText(file);
        EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
        EXPECT_TRUE(html.contains(QStringLiteral("<meta name=\"viewport\" content=\"width=device-width")));
        EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        // The generator's note lands inside head, where a meta element belongs.
        EXPECT_LT(html.indexOf(QStringLiteral("<head>")), html.indexOf(QStringLiteral("RE-GENERATOR")));
        EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
        EXPECT_FALSE(html.contains(QStringLiteral("javascript:"), Qt::CaseInsensitive));

        // Each "Listen" link has a player of the same file beside it, and the file is there.
        static const QRegularExpression link(
            QStringLiteral("<a href=\"([^\"]+)\">Listen:[^\\n]*\\n<audio controls preload=\"none\" src=\"([^\"]+)\">"
                           "</audio>"));
        // The number of ">Listen:" texts is the number of audio links. Below, each one must match
        // the link-plus-player pattern, and the page must hold exactly that many players.
        const int links = int(html.count(QStringLiteral(">Listen:")));
        int matched = 0;
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // The link and its player name the same file, and that file must exist relative to the
            // page's own folder.
            EXPECT_EQ(m.captured(1), m.captured(2));
            EXPECT_TRUE(QFileInfo(QFileInfo(file).dir().filePath(m.captured(2))).isFile())
                << m.captured(2).toStdString();
            ++matched;
        }
        EXPECT_EQ(matched, links);
        EXPECT_EQ(int(html.count(QStringLiteral("<audio "))), links);
        players += matched;
    }
    // Two carts on the bulletin's page of the story and two on its own page.
    EXPECT_EQ(players, 4);
}

TEST_F(WebPages, FitAPhoneScreen)
{
    // Every page in a frame as wide as a phone; each frame's document reports its widths.
    const QStringList files = pages();
    ASSERT_FALSE(files.isEmpty());
    QString frames;
    for (int i = 0; i < files.size(); ++i)
        frames += QStringLiteral("<iframe src=\"%1\" style=\"width:360px;height:640px;border:0\"></iframe>")
                      .arg(QDir(m_site).relativeFilePath(files.at(i)));
    const QString probe = QDir(m_site).filePath(QStringLiteral("probe-phone.html"));
    QFile f(probe);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // When the page loads, the script records one "scrollWidth x innerWidth F fontSize" entry per
    // frame and puts them all into the document title, which --dump-dom then prints.
    f.write(QStringLiteral("<!DOCTYPE html><html><head><title>probe</title></head><body>%1<script>"
                           "window.onload = function () { var r = [];"
                           " for (const e of document.querySelectorAll('iframe')) {"
                           "  const d = e.contentDocument, w = e.contentWindow;"
                           "  r.push(d.documentElement.scrollWidth + 'x' + w.innerWidth + 'F' +"
                           "         parseFloat(w.getComputedStyle(d.body).fontSize)); }"
                           " document.title = 'R ' + r.join(' '); };</script></body></html>")
                .arg(frames)
                .toUtf8());
    f.close();
    // --allow-file-access-from-files lets the script read the frames' documents over file: URLs.
    // The virtual time budget lets onload run before the DOM is dumped. The profile is kept in the
    // test home.
    const ToolRun dom =
        runProgram(QStringLiteral("chromium"),
                   {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                    QStringLiteral("--allow-file-access-from-files"), QStringLiteral("--virtual-time-budget=10000"),
                    QStringLiteral("--user-data-dir=") + QDir(m_env.home()).filePath(QStringLiteral("chromium")),
                    QStringLiteral("--dump-dom"), probe},
                   QByteArray(), 120000);
    ASSERT_EQ(dom.exitCode, 0) << "chromium is missing: run scripts/setup\n" << dom.err.toStdString();
    const QRegularExpressionMatch title = QRegularExpression(QStringLiteral("<title>R ([^<]*)</title>")).match(dom.out);
    ASSERT_TRUE(title.hasMatch()) << dom.out.left(500).toStdString();
    const QStringList results = title.captured(1).split(QLatin1Char(' '));
    // There is one result per page, in the same order as files, because the frames were added in
    // that order.
    ASSERT_EQ(results.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files.at(i).toStdString());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)F([\\d.]+)$")).match(results.at(i));
        ASSERT_TRUE(m.hasMatch()) << results.at(i).toStdString();
        EXPECT_EQ(m.captured(2).toInt(), 360);
        // A scroll width greater than the frame's inner width means something sticks out sideways.
        EXPECT_LE(m.captured(1).toInt(), m.captured(2).toInt()) << "the page is wider than the screen";
        EXPECT_GE(m.captured(3).toDouble(), 14.0) << "the text is too small to read";
    }
}

} // namespace
