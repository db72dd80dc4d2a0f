// A visitor's browser on a published page: headless Chromium loads the story page
// of a story whose fields carry script that would change the document's title,
// and the document it ends with is read back.
#include "publish/PublishChecks.h"
#include "publish/tsw_support.h"
#include "support/TestFiles.h"

#include <algorithm>

using namespace zeze;
using namespace zeze::test;

namespace {

std::shared_ptr<cZezeStory> hostileStory()
{
    auto s = std::make_shared<cZezeStory>();
    s->setReference(77);
    s->setTitle(QStringLiteral("Harbour <b>news</b>"));
    s->setWebTitle(QStringLiteral("</title><script>document.title='pwned-title'</script>"
                                  "<img src=x onerror=\"document.title='pwned-webtitle'\">Harbour news"));
    s->setWebSubTitle(QStringLiteral("<svg onload=\"document.title='pwned-svg'\"></svg>"
                                     "<details open ontoggle=\"document.title='pwned-toggle'\">Sub</details>"));
    s->setAuthor(QStringLiteral("<img src=x onerror=\"document.title='pwned-author'\">Sam"));
    s->setWebBody(
        QStringLiteral("<p>Body text</p><script>document.title='pwned-body'</script>"
                       "<iframe src=\"javascript:parent.document.title='pwned-iframe'\"></iframe>"
                       "<meta http-equiv=\"refresh\" content=\"0;url=javascript:document.title='pwned-meta'\">"
                       "<body onload=\"document.title='pwned-onload'\">"
                       "<a href=\"javascript:document.title='pwned-link'\" id=l>link</a>"
                       "<img src=x onerror=\"document.getElementById('l').click()\">"));
    return s;
}

QString titleOf(const QString& dom)
{
    const qsizetype from = dom.indexOf(QLatin1String("<title>"));
    const qsizetype to = dom.indexOf(QLatin1String("</title>"));
    return from >= 0 && to > from ? dom.mid(from + 7, to - from - 7) : QString();
}

} // namespace

TEST_F(TswTest, ScriptInAStoryDoesNotRunInTheVisitorsBrowser)
{
    // The station's shipped story template.
    const QByteArray shipped = ReadBytes(QStringLiteral(ZEZE_SOURCE_DIR "/share/templates/storytemplate.htm"));
    ASSERT_FALSE(shipped.isEmpty());
    ASSERT_TRUE(WriteBytes(QDir(templates).filePath(QStringLiteral("storytemplate.htm")), shipped));
    const auto story = hostileStory();

    // The same payload pasted into the template as it stands does run (the title
    // changes, or the javascript: link replaces the document): the browser runs
    // what the test feeds it.
    QString raw = QString::fromLatin1(shipped);
    raw.replace(QLatin1String("<TSW_STORY_WEBTITLE>"), story->WebTitle());
    raw.replace(QLatin1String("<TSW_STORY_WEBSUBTITLE>"), story->WebSubTitle());
    raw.replace(QLatin1String("<TSW_STORY_AUTHOR>"), story->Author());
    raw.replace(QLatin1String("<TSW_STORY_WEBBODY>"), story->WebBody());
    const QString rawFile = home.filePath(QStringLiteral("raw.htm"));
    ASSERT_TRUE(WriteBytes(rawFile, raw.toUtf8()));
    QString error;
    const QString rawDom = ChromiumDom(rawFile, &error);
    ASSERT_FALSE(rawDom.isEmpty()) << error.toStdString();
    EXPECT_TRUE(rawDom.contains(QLatin1String("pwned-"))) << rawDom.toStdString();

    // Published: the title is the web title's text and no payload ran.
    const QString name = tsw->GenerateIndividualStory(story, false);
    ASSERT_EQ(name, QStringLiteral("zeze/story77.htm"));
    const QString page = QDir(preparation).filePath(name);
    const QString dom = ChromiumDom(page, &error);
    ASSERT_FALSE(dom.isEmpty()) << error.toStdString();
    EXPECT_EQ(titleOf(dom), QStringLiteral("Harbour news"));
    EXPECT_EQ(RunnableInPage(dom.toUtf8()), QStringList());
    // What the visitor reads is all there.
    // What the visitor reads is all there; the author's text is shown as written.
    for (const char* text : {"Harbour news</h1>", "Sub", "Body text", "link",
                             "&lt;img src=x onerror=\"document.title='pwned-author'\"&gt;Sam"})
        EXPECT_TRUE(dom.contains(QLatin1String(text))) << text << "\n" << dom.toStdString();
}

// Pages are pure ASCII: a template that declares UTF-8 and one that declares
// Latin-1 both show Latin-1 letters and everything beyond them as written.
TEST_F(TswTest, EveryCharacterShowsAsWrittenUnderTheDeclaredCharset)
{
    auto story = std::make_shared<cZezeStory>();
    story->setReference(78);
    const QString text = QStringLiteral("Caf\u00e9 \u00fc\u00df \u00a3 \u20ac \u0391\u03b8\u03ae\u03bd\u03b1 "
                                        "\u0645\u0631\u062d\u0628\u0627 \U0001F600");
    story->setWebTitle(text);
    story->setWebBody(QStringLiteral("<p>") + text + QStringLiteral("</p>"));
    for (const char* charset : {"utf-8", "iso-8859-1"}) {
        SCOPED_TRACE(charset);
        const QByteArray page = QByteArrayLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"") + charset +
                                QByteArrayLiteral("\"><title><TSW_STORY_WEBTITLE></title></head>\n"
                                                  "<body><div id=\"b\"><TSW_STORY_WEBBODY></div></body></html>\n");
        ASSERT_TRUE(WriteBytes(QDir(templates).filePath(QStringLiteral("storytemplate.htm")), page));
        const QString name = tsw->GenerateIndividualStory(story, false);
        ASSERT_FALSE(name.isEmpty());
        const QByteArray bytes = prepared(name);
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; }));
        QString error;
        const QString dom = ChromiumDom(QDir(preparation).filePath(name), &error);
        ASSERT_FALSE(dom.isEmpty()) << error.toStdString();
        EXPECT_EQ(titleOf(dom), text);
        EXPECT_TRUE(dom.contains(QStringLiteral("<div id=\"b\"><p>") + text + QStringLiteral("</p></div>")))
            << dom.toStdString();
    }
}
