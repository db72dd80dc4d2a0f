// zeze-edit's story editor field by field, in the real program under Xvfb on
// both backends: every text, field, date and the lock typed with characters
// that break careless quoting, stored exactly and shown again exactly; the
// live read time and total duration; attachments added, moved and removed
// (the database's order), and a picture added through the images strip and
// edited there.
#include "EditAppFixture.h"

#include <QProcess>
#include <QThread>

namespace zeze::test::tool {
namespace {

// Story-editor tests run the program with a script, then read back what it printed as "SHOW name:
// value", "ROW: ", "BOX: " and "HIGHLIGHT " lines; these helpers rebuild the text the times label
// should show, pick out one control's shown values, and fetch a cart's duration.
class EditStory : public EditApp {
protected:
    // The times label as the editor writes it.
    static QString times(double read, double audio)
    {
        // Rounds to the nearest whole second before splitting, pads only the seconds, and leaves
        // the minutes unpadded: 89.5 s gives int(90.0) = 90, shown as "1:30"; 5.4 s gives 5, shown
        // as "0:05".
        auto mmss = [](double seconds) {
            const int s = int(seconds + 0.5);
            return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
        };
        // Total is formatted from the unrounded sum, so it can differ from adding the two rounded
        // parts: read 10.4 and audio 10.4 show "0:10" each, but the total of 20.8 shows "0:21".
        return QStringLiteral("Read %1   Audio %2   Total %3").arg(mmss(read), mmss(audio), mmss(read + audio));
    }
    // Keeps every value shown for the control, in the order it was shown, so several readings of
    // one label can be compared as a sequence; the list is empty if the control was never shown.
    static QStringList shown(const QString& out, const QString& name)
    {
        QStringList found;
        const QString prefix = QStringLiteral("SHOW %1: ").arg(name);
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(prefix))
                found << line.mid(prefix.size());
        return found;
    }
    // Scans the JSON array from "cart list" for the entry whose HDReference matches and returns
    // that entry's Duration; the first match wins.
    double cartSeconds(const QString& cart)
    {
        for (const QJsonValue& v : json({QStringLiteral("cart"), QStringLiteral("list")}).array())
            if (v.toObject().value(QStringLiteral("HDReference")).toString() == cart)
                return v.toObject().value(QStringLiteral("Duration")).toDouble();
        // -1 when no cart matches, which the ASSERT_GT(..., 1.0) checks in the test turn into a
        // failure rather than a wrong sum.
        return -1;
    }
};

// The editor's HTML of typed paragraphs, as stored (a double quote in text needs no escaping and is kept plain).
QString paragraphs(const QStringList& typed)
{
    // Wraps each typed paragraph in <p>, escaping the rest: `a & "b"` becomes `<p>a &amp;
    // "b"</p>`. Text already typed as "&amp;" is escaped again, to "&amp;amp;", because the editor
    // stores it as literal text.
    QString html;
    for (const QString& p : typed)
        html += QStringLiteral("<p>") + p.toHtmlEscaped().replace(QStringLiteral("&quot;"), QStringLiteral("\"")) +
                QStringLiteral("</p>");
    return html;
}

// Every text, date, list choice and the lock are typed through the editor, checked in the database
// through zezetool, and then checked again in a second run that reopens the story.
TEST_P(EditStory, EveryFieldIsStoredAndShownAgainExactly)
{
    // The category name carries an ampersand, angle brackets and a non-ASCII letter, so the combo
    // box entry and its stored number are both tested against quoting.
    ASSERT_EQ(tool({QStringLiteral("category"), QStringLiteral("set"), QStringLiteral("story"), QStringLiteral("150"),
                    QStringLiteral("--name"), QStringLiteral("Coast & <Sea> caf\u00e9")})
                  .exitCode,
              0);
    // Priority 9 is given a name with double quotes; the stored value checked later is the number
    // 9, not the name.
    ASSERT_EQ(tool({QStringLiteral("category"), QStringLiteral("set"), QStringLiteral("priorities"),
                    QStringLiteral("9"), QStringLiteral("--name"), QStringLiteral("Flash \"now\"")})
                  .exitCode,
              0);
    // Highlight words in any case, one beyond ASCII (the station's highlight font: bold, red).
    ASSERT_EQ(tool({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Stories.HighlightWords"),
                    QStringLiteral("winds|\u03b5\u03bb\u03bb\u03ac\u03b4\u03b1")})
                  .exitCode,
              0);
    // Quotes, markup, ampersands and letters beyond ASCII in every text; one line far
    // longer than a screen.
    QString longLine;
    // Appends numbered segments until the line holds at least 2500 characters; each segment mixes
    // markup, quotes and accented letters.
    for (int i = 0; longLine.size() < 2500; ++i)
        longLine += QStringLiteral("Line <%1> & \"quoted\" \u00fcn\u00efc\u00f6d\u00e9 '%1'; ").arg(i);
    // Trimming removes the space left after the last "; " separator, so the typed line ends with
    // ';'.
    longLine = longLine.trimmed();
    // One row per text control. Each row is used three times: to type the text, to expect it on
    // reopening, and to build the value expected in the database under key.
    struct Field {
        const char* widget; // the editor's control
        const char* tab;    // the text tab it is on, if any
        const char* key;    // zezetool's name for it
        QStringList typed;  // paragraphs, or lines of a plain text
        bool rich;          // stored as the editor's HTML
    };
    // Widget and tab names are Latin-1 literals, read with fromLatin1. Only the typed texts carry
    // non-ASCII letters.
    const QList<Field> fields = {
        {"edtTitle",
         nullptr,
         "Title",
         {QStringLiteral("Gale warning: \"Force 9\" & <gusts> at \u0141\u00f3d\u017a caf\u00e9 \u2013 \u6771\u4eac "
                         "'desk'")},
         false},
        {"edtAuthor", nullptr, "Author", {QStringLiteral("Zo\u00eb O'Brien & <Desk>")}, false},
        {"edtOutCue", nullptr, "OutCue", {QStringLiteral("...back to \"you\" & <studio>")}, false},
        {"txtBody",
         nullptr,
         "Body",
         {QStringLiteral("Winds of 90 km/h & <more>; \"stay in\" \u2013 \u0395\u03bb\u03bb\u03ac\u03b4\u03b1"),
          longLine},
         true},
        {"txtBodyShort", "Short text", "BodyShort", {QStringLiteral("Short: gusts > 90 & \"rain\" 'later'")}, true},
        {"edtWebTitle", "Web", "WebTitle", {QStringLiteral("Web: <i>Gale</i> & \"storm\" caf\u00e9")}, false},
        {"edtWebSubTitle", "Web", "WebSubTitle", {QStringLiteral("Sub <title> & 'more'")}, false},
        {"txtWebBody",
         "Web",
         "WebBody",
         {QStringLiteral("Web body <script>alert(1)</script> & done"), QStringLiteral("Second &amp; paragraph")},
         true},
        {"txtWebBodyShort", "Web", "WebBodyShort", {QStringLiteral("Short web & <b>bold?</b>")}, true},
        {"txtDAB",
         "DAB text",
         "DABBody",
         {QStringLiteral("DAB: \"Gale\" & <9>"), QStringLiteral("Zweite \u00df")},
         false},
        {"txtNotes",
         "Notes",
         "Notes",
         {QStringLiteral("Call back & ask for <Jo>; \"urgent\" \u2013 na\u00efve")},
         true},
    };
    // Each date is typed and compared in the same ISO text, so the stored StartDate, EndDate and
    // KillDate must come back exactly as typed.
    const QList<std::pair<const char*, QString>> dates = {{"dtpStart", QStringLiteral("2026-03-01T06:00:00")},
                                                          {"dtpEnd", QStringLiteral("2026-03-02T18:30:00")},
                                                          {"dtpKill", QStringLiteral("2031-01-01T00:00:00")}};
    // The title is the first field's only paragraph; storyTitled and openStoryLines find the story
    // by it.
    const QString title = fields.first().typed.first();
    const QString category = QStringLiteral("Coast & <Sea> caf\u00e9");
    const QString priority = QStringLiteral("Flash \"now\"");

    // Typed, with the times label read before any text, after the texts and after a cart.
    QString script = QStringLiteral("wait cmdNewStory\nclick cmdNewStory\nwait edtTitle\nshow lblTimes\n");
    // Built alongside the typing script, then replayed after reopening, so each expect follows the
    // same tab switch as its type.
    QString check; // the second run: each control shows what was stored
    for (const Field& f : fields) {
        const QString w = QString::fromLatin1(f.widget);
        // A null tab means the control is on the main form, so no tab switch is written for it.
        const QString tab = f.tab ? QStringLiteral("tab tabTexts %1\n").arg(QString::fromLatin1(f.tab)) : QString();
        // Paragraphs are joined with the two characters backslash and n, the script's way of
        // writing a line break inside one command, because a real newline ends the command.
        const QString text = f.typed.join(QStringLiteral("\\n"));
        script += tab;
        if (w == QLatin1String("edtAuthor")) // the editor fills in the user
            script += QStringLiteral("key edtAuthor Ctrl+A\n");
        // The same text goes into the type command and the expect command, so whatever the editor
        // alters on the way to storage shows up as a mismatch on reopening.
        script += QStringLiteral("type %1 %2\n").arg(w, text);
        check += tab + QStringLiteral("expect %1 %2\n").arg(w, text);
    }
    // Three words are checked. Winds matches the lowercase highlight word "winds". The Greek word
    // is the non-ASCII highlight word. km/h is not a highlight word and serves as the plain case.
    const QString highlights = QStringLiteral("highlight txtBody Winds\nhighlight txtBody km/h\n"
                                              "highlight txtBody \u0395\u03bb\u03bb\u03ac\u03b4\u03b1\n");
    // Back on the Air text tab before the highlight checks. The second lblTimes reading is taken
    // here, once every text is typed but before any cart.
    script += QStringLiteral("tab tabTexts Air text\n") + highlights + QStringLiteral("show lblTimes\n");
    for (const auto& [w, when] : dates) {
        script += QStringLiteral("date %1 %2\n").arg(QString::fromLatin1(w), when);
        check += QStringLiteral("expect %1 %2\n").arg(QString::fromLatin1(w), when);
    }
    // The cart list goes 9001 typed, then 9002 dropped, giving 9001 and 9002. Moving 9002 up gives
    // 9002 and 9001, which "rows" prints. Removing 9001 leaves 9002. The times label is read after
    // the drop and after the removal.
    script += QStringLiteral("choose cboCategory %1\nchoose cboPriority %2\n"
                             // A cart typed, one dropped from the cart browser; reordered, the first removed.
                             "type edtCart 9001\\n\ndrop lvwCarts 9002 lstCarts\nshow lblTimes\n"
                             "select lstCarts 9002\nclick cmdCartUp\nrows lstCarts\n"
                             "select lstCarts 9001\nclick cmdRemoveCart\nshow lblTimes\n"
                             "key chkLocked Space\nclick cmdSaveStory\necho SAVED\nquit\n")
                  .arg(category, priority);
    // On reopening, the times label is shown once, so it must already include the remaining cart.
    check += QStringLiteral("expect cboCategory %1\nexpect cboPriority %2\nexpect chkLocked on\nshow lblTimes\n")
                 .arg(category, priority) +
             QStringLiteral("tab tabTexts Air text\n") + highlights;

    auto p = start(script);
    QString out;
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    // SAVED is echoed only after the save click returns, so its absence means the script stopped
    // earlier.
    ASSERT_TRUE(out.contains(QStringLiteral("SAVED"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("BOX:"))) << out.toStdString();

    // storyTitled returns an empty object when no story has this title, which the next line
    // reports.
    const QJsonObject s = storyTitled(title);
    ASSERT_FALSE(s.isEmpty()) << "the story is not in the database";
    for (const Field& f : fields) {
        // Rich fields are expected as paragraph HTML, and plain fields as their lines joined by
        // real newlines.
        QString expected = f.rich ? paragraphs(f.typed) : f.typed.join(QLatin1Char('\n'));
        // The air text's highlight words are marked as it is saved.
        if (QLatin1String(f.key) == QLatin1String("Body"))
            for (const QString& w : {QStringLiteral("Winds"), QStringLiteral("\u0395\u03bb\u03bb\u03ac\u03b4\u03b1")})
                expected.replace(w, QStringLiteral("<span class=\"highlight\">%1</span>").arg(w));
        // Compared as std::string so gtest prints both texts in full; the key names the field on
        // failure.
        EXPECT_EQ(s.value(QLatin1String(f.key)).toString().toStdString(), expected.toStdString()) << f.key;
    }
    EXPECT_EQ(s.value(QStringLiteral("StartDate")).toString(), dates[0].second);
    EXPECT_EQ(s.value(QStringLiteral("EndDate")).toString(), dates[1].second);
    EXPECT_EQ(s.value(QStringLiteral("KillDate")).toString(), dates[2].second);
    EXPECT_EQ(s.value(QStringLiteral("Category")).toInt(), 150);
    EXPECT_EQ(s.value(QStringLiteral("Priority")).toInt(), 9);
    EXPECT_TRUE(s.value(QStringLiteral("Locked")).toBool());
    // Only 9002 is left after removing 9001.
    EXPECT_EQ(s.value(QStringLiteral("HDItems")).toArray(), QJsonArray({QStringLiteral("9002")}));
    // The single "rows lstCarts" printed two rows, taken after the move and before the removal, so
    // 9002 must come first.
    const QStringList rows = out.split(QLatin1Char('\n')).filter(QStringLiteral("ROW: "));
    ASSERT_EQ(rows.size(), 2) << out.toStdString();
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("ROW: 9002 | "))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("ROW: 9001 | "))) << rows[1].toStdString();
    EXPECT_EQ(s.value(QStringLiteral("CorruptedReason")).toString(), QString());

    // The highlight words in the highlight font as typed, the other words plain.
    const QStringList highlighted = {QStringLiteral("HIGHLIGHT Winds: bold #ff0000"),
                                     QStringLiteral("HIGHLIGHT km/h: plain"),
                                     QStringLiteral("HIGHLIGHT \u0395\u03bb\u03bb\u03ac\u03b4\u03b1: bold #ff0000")};
    // Exact list and order: a bold red font for each highlight word and "plain" for km/h, in the
    // order the highlight commands ran.
    EXPECT_EQ(out.split(QLatin1Char('\n')).filter(QStringLiteral("HIGHLIGHT ")), highlighted) << out.toStdString();
    // The times followed the typing: nothing, then the texts' read time, then both carts, then the one left.
    const double read = s.value(QStringLiteral("ReadDuration")).toDouble();
    // Durations come from the database rather than being fixed in the test; the > 1.0 checks also
    // reject the -1 that cartSeconds gives for a missing cart.
    const double first = cartSeconds(QStringLiteral("9001"));
    const double audio = cartSeconds(QStringLiteral("9002"));
    ASSERT_GT(read, 1.0);
    ASSERT_GT(first, 1.0);
    ASSERT_GT(audio, 1.0);
    // Four readings: all zero before typing, then read time only, then both carts, then 9002 alone
    // after 9001 is removed.
    EXPECT_EQ(shown(out, QStringLiteral("lblTimes")),
              QStringList({times(0, 0), times(read, 0), times(read, first + audio), times(read, audio)}))
        << out.toStdString();

    // Opened again, every control shows what was typed.
    auto again = start((openStoryLines() + QStringLiteral("%2"
                                                          "quit\n"))
                           .arg(title, check));
    // out is overwritten with the second run's output, so the checks below see only the reopened
    // editor.
    ASSERT_EQ(finish(*again, &out), 0) << out.toStdString();
    // A single reading on opening must already hold the stored read time and the remaining cart.
    EXPECT_EQ(shown(out, QStringLiteral("lblTimes")), QStringList{times(read, audio)}) << out.toStdString();
    EXPECT_EQ(out.split(QLatin1Char('\n')).filter(QStringLiteral("HIGHLIGHT ")), highlighted) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("BOX:"))) << out.toStdString();
}

// Three files and a picture are attached, reordered and one removed in the editor; the order is
// then checked in the database and again on reopening.
TEST_P(EditStory, AttachmentsAreAddedMovedAndRemovedInTheDatabasesOrder)
{
    const QString title = QStringLiteral("Harbour plans & \"files\"");
    const qint32 story = addStory(
        {QStringLiteral("--title"), title, QStringLiteral("--body"), QStringLiteral("The harbour board met.")});
    ASSERT_GT(story, 0);
    const QDir home(m_env.home());
    // The names carry an apostrophe, an ampersand, parentheses, spaces and an accented letter,
    // because each passes through the file dialog and into the stored file's name.
    const QStringList names = {QStringLiteral("Mayor's plan & caf\u00e9.txt"), QStringLiteral("budget (2026).csv"),
                               QStringLiteral("minutes.txt")};
    for (const QString& n : names) {
        QFile f(home.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each file's content is its own name plus a newline, so none of them is empty.
        f.write(n.toUtf8() + "\n");
    }
    const QString picture = QStringLiteral("harbour view.jpg");
    // The station's picture size is set to 320x240; the ffprobe check below expects the stored
    // picture at this size, not at the 64x48 of its source.
    for (const auto& [key, value] : {std::pair{"Stories.ImageWidth", "320"}, {"Stories.ImageHeight", "240"}})
        ASSERT_EQ(tool({QStringLiteral("settings"), QStringLiteral("set"), QLatin1String(key), QLatin1String(value)})
                      .exitCode,
                  0);
    QProcess ffmpeg;
    // ffmpeg writes a single 64x48 frame of one colour to a .jpg in the home folder.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=0x145aa0:s=64x48"),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), home.filePath(picture)});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();

    // Waits until the images strip reports zero images, so the later "Images (1)" wait can only be
    // met by the picture added here.
    QString script = (openStoryLines() + QStringLiteral("waittext lblCaption Images (0)\n")).arg(title);
    // Each file goes through the file dialog: its path is typed into fileNameEdit and confirmed
    // with Enter.
    for (const QString& n : names)
        script += QStringLiteral("click cmdAddAttachment\nwait fileNameEdit\ntype fileNameEdit %1\\n\n")
                      .arg(home.filePath(n));
    // The picture through the images strip's own Add, and edited there: saved at the station's picture size.
    script +=
        QStringLiteral("click cmdAdd\nwait fileNameEdit\ntype fileNameEdit %1\\n\nwaittext lblCaption Images (1)\n"
                       "picturemenu 1\nmenu Edit\nwait sliderZoom\nkey sliderZoom Return\n")
            .arg(home.filePath(picture));
    // plan, budget, minutes, picture -> budget, plan, minutes, picture -> budget, plan, picture, minutes;
    // the plan removed: budget, picture, minutes.
    script += QStringLiteral("rows lstAttachments\n"
                             "select lstAttachments %1\nclick cmdAttachmentUp\n"
                             "select lstAttachments %2\nclick cmdAttachmentDown\n"
                             "rows lstAttachments\n"
                             "select lstAttachments %3\nclick cmdRemoveAttachment\nbox Yes\n"
                             "rows lstAttachments\n"
                             "quit\n")
                  .arg(names[1], names[2], names[0]);
    // The three "rows" commands print 4 + 4 + 3 = 11 rows: the order after adding, after the two
    // moves, and after the removal. The picture counts as one of the attachments.
    auto p = start(script);
    QString out;
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    EXPECT_EQ(out.split(QLatin1Char('\n')).filter(QStringLiteral("ROW: ")),
              QStringList({QStringLiteral("ROW: ") + names[0], QStringLiteral("ROW: ") + names[1],
                           QStringLiteral("ROW: ") + names[2], QStringLiteral("ROW: ") + picture,
                           QStringLiteral("ROW: ") + names[1], QStringLiteral("ROW: ") + names[0],
                           QStringLiteral("ROW: ") + picture, QStringLiteral("ROW: ") + names[2],
                           QStringLiteral("ROW: ") + names[1], QStringLiteral("ROW: ") + picture,
                           QStringLiteral("ROW: ") + names[2]}))
        << out.toStdString();
    // The only question asked is the removal confirmation; the picture editor and the moves ask
    // nothing.
    const QStringList boxes = out.split(QLatin1Char('\n')).filter(QStringLiteral("BOX: "));
    ASSERT_EQ(boxes.size(), 1) << out.toStdString();
    EXPECT_EQ(boxes.first(), QStringLiteral("BOX: Remove the attachment '%1' from the story?").arg(names[0]));

    // The database's order, as another workstation reads it; the files beside the database.
    const QJsonObject s = json({QStringLiteral("story"), QStringLiteral("show"), QString::number(story)}).object();
    // The order read back through zezetool matches the editor's last listing, with the picture
    // among the files.
    EXPECT_EQ(s.value(QStringLiteral("Attachments")).toArray(), QJsonArray({names[1], picture, names[2]}));
    // Stored copies sit in StoryFiles in the database folder, each named "<story>-<original
    // name>".
    const QDir files(QDir(m_db.value(1)).filePath(QStringLiteral("StoryFiles")));
    // Removing the attachment also removed its stored copy.
    EXPECT_FALSE(files.exists(QStringLiteral("%1-%2").arg(story).arg(names[0])));
    // The picture as the editor saved it, read by ffprobe.
    const QString stored = files.filePath(QStringLiteral("%1-%2").arg(story).arg(picture));
    ASSERT_TRUE(QFileInfo::exists(stored)) << files.entryList().join(QLatin1Char(' ')).toStdString();
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                                            QStringLiteral("json"), QStringLiteral("-show_streams"), stored});
    // Only completion is checked. A probe that fails gives no streams, so the width and height
    // read as 0 and the checks below fail.
    ASSERT_TRUE(probe.waitForFinished(30000));
    // The first stream of ffprobe's JSON output is the picture's only stream.
    const QJsonObject stream = QJsonDocument::fromJson(probe.readAllStandardOutput())
                                   .object()
                                   .value(QStringLiteral("streams"))
                                   .toArray()
                                   .first()
                                   .toObject();
    EXPECT_EQ(stream.value(QStringLiteral("width")).toInt(), 320);
    EXPECT_EQ(stream.value(QStringLiteral("height")).toInt(), 240);
    // Opened again: the picture in the strip, the files in the list, in that order.
    auto again = start((openStoryLines() + QStringLiteral("waittext lblCaption Images (1)\n"
                                                          "rows lstAttachments\n"
                                                          "quit\n"))
                           .arg(title));
    // Reopened, the strip must show one image and the list the stored order, without any moves.
    ASSERT_EQ(finish(*again, &out), 0) << out.toStdString();
    EXPECT_EQ(out.split(QLatin1Char('\n')).filter(QStringLiteral("ROW: ")),
              QStringList({QStringLiteral("ROW: ") + names[1], QStringLiteral("ROW: ") + picture,
                           QStringLiteral("ROW: ") + names[2]}))
        << out.toStdString();
}

// Open hands the stored copy to the desktop's handler for its type, through
// xdg-open as on a workstation without a desktop session: the handler here is a
// script of the test's own, named in the program's own XDG folders.
TEST_P(EditStory, OpenGivesTheStoredAttachmentToTheDesktopsHandler)
{
    // Open hands the stored copy to a handler script, and Open on a missing copy reports the loss.
    const QString title = QStringLiteral("Council notes");
    const qint32 story = addStory({QStringLiteral("--title"), title});
    ASSERT_GT(story, 0);
    const QDir home(m_env.home());
    // The double quote is why the file is attached through zezetool rather than the editor's file
    // dialog.
    const QString name = QStringLiteral("Council \"draft\" & mayor's notes.txt");
    {
        QFile f(home.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("The council met.\n");
    }
    // Attached at another workstation: the file dialog reads '"' as a list of names.
    const ToolRun attached =
        tool({QStringLiteral("story"), QStringLiteral("attach"), QString::number(story), home.filePath(name)});
    ASSERT_EQ(attached.exitCode, 0) << attached.err.toStdString();
    // The handler writes into this file the arguments it was given, one per line.
    const QString got = home.filePath(QStringLiteral("handler-got.txt"));
    const QString handler = home.filePath(QStringLiteral("handler.sh"));
    {
        QFile f(handler);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The handler writes to a .part file and renames it, so the file only appears once
        // complete and the polling below never reads it half written.
        f.write(
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(got).toUtf8());
        // Without the owner's execute bit, the desktop entry's Exec could not run the script.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // The desktop entry goes under dataHome()'s applications folder, and mimeapps.list under the
    // home's config folder.
    ASSERT_TRUE(QDir().mkpath(QDir(dataHome()).filePath(QStringLiteral("applications"))));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config"))));
    {
        QFile f(QDir(dataHome()).filePath(QStringLiteral("applications/zeze-probe.desktop")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // %f passes one local file path, so the handler should receive exactly the stored copy's
        // path.
        f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Probe\nExec=%1 %f\nMimeType=text/plain;\n")
                    .arg(handler)
                    .toUtf8());
    }
    {
        QFile f(home.filePath(QStringLiteral("config/mimeapps.list")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Default Applications]\ntext/plain=zeze-probe.desktop\n");
    }

    // The attachment is selected by its displayed name, which is the original file name, not the
    // stored one.
    auto p = start((openStoryLines() + QStringLiteral("select lstAttachments %2\n"
                                                      "click cmdOpenAttachment\n"
                                                      "quit\n"))
                       .arg(title, name));
    QString out;
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    // The handler runs detached from the program, so it may finish after it.
    for (int i = 0; i < 300 && !QFileInfo::exists(got); ++i)
        QThread::msleep(100);
    // The loop above waits up to 300 × 100 ms = 30 s for the handler; if the file never appears,
    // the open fails and the program's output is printed.
    QFile f(got);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << out.toStdString();
    // The path the handler should have been given: the stored copy, not the original file in the
    // home folder.
    const QString stored = QDir(QDir(m_db.value(1)).filePath(QStringLiteral("StoryFiles")))
                               .filePath(QStringLiteral("%1-%2").arg(story).arg(name));
    EXPECT_TRUE(QFileInfo::exists(stored));
    // Exactly one argument, followed by the handler's newline.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), stored + QLatin1Char('\n')) << out.toStdString();

    // The stored copy gone (another workstation, a clean-up): Open says so.
    ASSERT_TRUE(QFile::remove(stored));
    // The second run answers the missing-file message with OK so the script can go on to quit.
    auto again = start((openStoryLines() + QStringLiteral("select lstAttachments %2\n"
                                                          "click cmdOpenAttachment\n"
                                                          "box OK\n"
                                                          "quit\n"))
                           .arg(title, name));
    ASSERT_EQ(finish(*again, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("BOX: The attached file '") + stored +
                             QStringLiteral("' is missing from the attachments folder.")))
        << out.toStdString();
}

// The station's save warnings, all in one question (No keeps the story unsaved), and a
// publish to a folder that cannot be made says what failed.
TEST_P(EditStory, SaveWarnsAsTheStationAsksAndAFailedPublishSaysWhy)
{
    // A regular file named blocker takes the place where the site's parent folder would go, so the
    // site folder beneath it can never be created.
    const QString blocker = QDir(m_env.home()).filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a file where the site's folder should be\n");
    }
    const QString site = QDir(blocker).filePath(QStringLiteral("site"));
    // Both web-title warnings are turned on, and publishing is set to go to a folder under the
    // blocker.
    const QList<QStringList> settings = {
        {QStringLiteral("Stories.WarnNoWebTitle"), QStringLiteral("on")},
        {QStringLiteral("Stories.WarnNoWebSubTitle"), QStringLiteral("on")},
        {QStringLiteral("TSW.DestinationType"), QStringLiteral("2")}, // a folder
        {QStringLiteral("TSW.DestinationLocation"), site},
    };
    for (const QStringList& kv : settings)
        ASSERT_EQ(tool(QStringList{QStringLiteral("settings"), QStringLiteral("set")} + kv).exitCode, 0);
    const QString title = QStringLiteral("Quiet story & <no text>");
    // Save twice: No the first time, leaving the story unsaved, then Yes after adding a body. Then
    // publish and acknowledge the error with OK. The pause and the bare waitstatus give the status
    // line time to settle before quitting.
    auto p = start(QStringLiteral("wait cmdNewStory\n"
                                  "waittext lblDatabase :\n"
                                  "click cmdNewStory\n"
                                  "wait edtTitle\n"
                                  "type edtTitle %1\n"
                                  "type edtCart 9001\\n\n"
                                  "click cmdSaveStory\n"
                                  "box No\n"
                                  "show lblState\n"
                                  "type txtBody Now with a body.\n"
                                  "click cmdSaveStory\n"
                                  "box Yes\n"
                                  "waitlist %1\n"
                                  "menu File/Publish Story\n"
                                  "box OK\n"
                                  "sleep 300\n"
                                  "waitstatus\n"
                                  "quit\n")
                       .arg(title));
    QString out;
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("SHOW lblState: Not saved"))) << out.toStdString();
    const QStringList boxes = out.split(QLatin1Char('\n')).filter(QStringLiteral("BOX: "));
    // Three boxes: a warning at each save, and the publish error.
    ASSERT_EQ(boxes.size(), 3) << out.toStdString();
    // The cart typed without an out-cue gives "audio but no out-cue". The first save also lacks
    // air text.
    EXPECT_EQ(boxes[0], QStringLiteral("BOX: This story has no air text, no web title, no web subtitle, audio but no "
                                       "out-cue.  Save it anyway?"));
    // Once a body is added, the second warning drops "no air text" and keeps the rest.
    EXPECT_EQ(boxes[1], QStringLiteral("BOX: This story has no web title, no web subtitle, audio but no out-cue.  Save "
                                       "it anyway?"));
    // The file, the place and the reason; and no word of success after it.
    EXPECT_TRUE(boxes[2].startsWith(QStringLiteral("BOX: There was a problem publishing '")) &&
                boxes[2].contains(QStringLiteral("Unable to create the folder '%1'").arg(site)))
        << boxes[2].toStdString();
    // A single status line, which must not claim success.
    const QStringList status = out.split(QLatin1Char('\n')).filter(QStringLiteral("STATUS: "));
    ASSERT_EQ(status.size(), 1) << out.toStdString();
    EXPECT_FALSE(status.first().contains(QStringLiteral("published."))) << status.first().toStdString();
    // Counts every story with this title, so a save made by the No answer would show up as a
    // second one.
    QList<qint32> saved;
    for (const QJsonValue& v : json({QStringLiteral("story"), QStringLiteral("list"), QStringLiteral("--all")}).array())
        if (v.toObject().value(QStringLiteral("Title")).toString() == title)
            saved << v.toObject().value(QStringLiteral("Reference")).toInt();
    ASSERT_EQ(saved.size(), 1) << "the answer No saved nothing; Yes saved once";
    // The body typed before the second save is the one stored, as a paragraph.
    EXPECT_EQ(storyTitled(title).value(QStringLiteral("Body")).toString(), QStringLiteral("<p>Now with a body.</p>"));
    // The failed publish created no site folder.
    EXPECT_FALSE(QFileInfo(site).exists());
}

// The TEST_P tests above run only through this instantiation.
ZEZE_INSTANTIATE_BACKEND_TEST(EditStory);

} // namespace
} // namespace zeze::test::tool
