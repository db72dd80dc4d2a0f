// zeze-edit's item commands as a journalist gives them, in the real program
// under Xvfb on both backends: deleting with the database's own questions,
// copying, printing to a PDF (read back with pdftotext), editing an audio
// item, and jumping to and playing a cart. Results read back with zezetool.
#include "EditAppFixture.h"

namespace zeze::test::tool {
namespace {

// Fixture for the item-command tests. Before each test it leaves one cart, kCart, imported from a
// generated tone with an audio item that refers to it, and it checks that the story and audio
// category roots exist.
class EditItems : public EditApp {
protected:
    // The base SetUp runs first because every later step calls the tool against the environment it
    // prepares. A skipped or fatally failed base means that environment is not there, so the cart
    // steps are left out.
    void SetUp() override
    {
        EditApp::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A cart of the newsroom's own range with a title that breaks careless quoting.
        const QString wav = QDir(m_env.home()).filePath(QStringLiteral("bells.wav"));
        writeTone(wav, 2);
        // The cart is imported under the title kAudioTitle. A nonzero exit fails the setup and
        // shows the tool's stderr.
        ToolRun r = tool({QStringLiteral("cart"), QStringLiteral("import"), wav, QStringLiteral("--cart"), kCart,
                          QStringLiteral("--title"), kAudioTitle});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        if (audioRef() <= 0) {
            r = tool({QStringLiteral("audio"), QStringLiteral("add"), QStringLiteral("--cart"), kCart});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        ASSERT_GT(audioRef(), 0);
        // Where the tree shows each kind of item (a station may rename the roots).
        const QJsonArray story = json({QStringLiteral("categories"), QStringLiteral("story")}).array();
        const QJsonArray audio = json({QStringLiteral("categories"), QStringLiteral("audio")}).array();
        ASSERT_FALSE(story.isEmpty());
        ASSERT_FALSE(audio.isEmpty());
    }

    // Returns the Reference of the first item that the CART: search finds, since the loop returns
    // on its first pass. Returns 0 when the search is empty, which the delete test relies on after
    // the cart's story is gone.
    qint32 audioRef()
    {
        for (const QJsonValue& v : json({QStringLiteral("audio"), QStringLiteral("list"), QStringLiteral("--search"),
                                         QStringLiteral("CART:") + kCart})
                                       .array())
            return v.toObject().value(QStringLiteral("Reference")).toInt();
        return 0;
    }
    // Scans the whole cart list for an exact string match on HDReference. For "9050", only a cart
    // whose HDReference is exactly "9050" matches. No match gives an empty object, which
    // cartExists reads as absent.
    QJsonObject cartOf(const QString& cart)
    {
        for (const QJsonValue& v : json({QStringLiteral("cart"), QStringLiteral("list")}).array())
            if (v.toObject().value(QStringLiteral("HDReference")).toString() == cart)
                return v.toObject();
        return QJsonObject();
    }
    bool cartExists(const QString& cart) { return !cartOf(cart).isEmpty(); }
    // Keeps, in order, the text after the five-character "BOX: " prefix of each output line. For
    // example, "BOX: Are you sure..." yields "Are you sure...". The order lets the tests index the
    // dialogs in the order the script answered them.
    static QStringList boxes(const QString& out)
    {
        QStringList found;
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("BOX: ")))
                found << line.mid(5);
        return found;
    }

    const QString kCart = QStringLiteral("9050");
    // The title goes into the driver script through arg() and into expected messages verbatim. A
    // dialog, list or JSON value that escaped or cut it would then fail an exact comparison.
    const QString kAudioTitle = QStringLiteral("Bells <& 'chimes'>");
};

// Each delete path meets its own dialog: an audio item whose cart a story still uses, a spare
// cart, a locked story, a declined and then accepted delete, an open story with an unsaved draft,
// a locked bulletin and a plain bulletin.
TEST_P(EditItems, DeleteAsksAndTheDatabaseHasTheLastWord)
{
    const QString title = QStringLiteral("Harbour \"fire\" & <smoke>");
    const qint32 story = addStory({QStringLiteral("--title"), title, QStringLiteral("--body"),
                                   QStringLiteral("Crews are at the harbour."), QStringLiteral("--cart"), kCart});
    const qint32 locked = addStory({QStringLiteral("--title"), QStringLiteral("Locked story"), QStringLiteral("--body"),
                                    QStringLiteral("Hands off.")});
    ASSERT_GT(story, 0);
    ASSERT_EQ(tool({QStringLiteral("story"), QStringLiteral("lock"), QString::number(locked)}).exitCode, 0);
    const qint32 open = addStory({QStringLiteral("--title"), QStringLiteral("Open story"), QStringLiteral("--body"),
                                  QStringLiteral("Being edited.")});
    // The lambda uses EXPECT_EQ rather than ASSERT_EQ because gtest asserts only work in functions
    // returning void. This lambda returns the reference parsed from stdout, and unparsable output
    // gives 0.
    const auto bulletin = [&](const QString& name) {
        const ToolRun r = tool({QStringLiteral("bulletin"), QStringLiteral("create"), QStringLiteral("--title"), name,
                                QStringLiteral("--item"), QStringLiteral("story:%1").arg(locked)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out.trimmed().toInt();
    };
    const qint32 oldBulletin = bulletin(QStringLiteral("Old bulletin"));
    const qint32 lockedBulletin = bulletin(QStringLiteral("Locked bulletin"));
    // Only the first bulletin's reference is asserted here. The locked one is checked indirectly
    // through the lock command's exit code.
    ASSERT_GT(oldBulletin, 0);
    ASSERT_EQ(tool({QStringLiteral("bulletin"), QStringLiteral("lock"), QString::number(lockedBulletin)}).exitCode, 0);
    // A cart no story uses.
    const QString spare = QStringLiteral("9051");
    const QString wav = QDir(m_env.home()).filePath(QStringLiteral("spare.wav"));
    writeTone(wav, 1);
    ASSERT_EQ(tool({QStringLiteral("cart"), QStringLiteral("import"), wav, QStringLiteral("--cart"), spare,
                    QStringLiteral("--title"), QStringLiteral("Spare tone")})
                  .exitCode,
              0);

    // The script answers nine boxes in order: Yes and OK for the audio item in use, Yes for the
    // spare, OK for the locked story, No then Yes for the titled story, Yes for the open story, OK
    // for the locked bulletin, and Yes for the old bulletin. %1 is kAudioTitle and %2 is the story
    // title.
    auto p = start(QStringLiteral("wait cmdNewStory\n"
                                  "select treeCategories Audio Categories\n"
                                  "waitlist %1\n"
                                  // The story still uses the cart: the database says no.
                                  "rowmenu grdItems %1\n"
                                  "menu Delete\n"
                                  "box Yes\n"
                                  "box OK\n"
                                  "rowmenu grdItems Spare tone\n"
                                  "menu Delete\n"
                                  "box Yes\n"
                                  "select treeCategories Story Categories\n"
                                  "waitlist Locked story\n"
                                  "rowmenu grdItems Locked story\n"
                                  "menu Delete\n"
                                  "box OK\n"
                                  "rowmenu grdItems %2\n"
                                  "menu Delete\n"
                                  "box No\n"
                                  "rowmenu grdItems %2\n"
                                  "menu Delete\n"
                                  "box Yes\n"
                                  // Open with changes not saved: the question says so,
                                  // and the editor and its draft go with the story.
                                  "rowmenu grdItems Open story\n"
                                  "menu Open\n"
                                  "wait edtTitle\n"
                                  "key edtTitle End\n"
                                  "type edtTitle  changed\n"
                                  "waitdraft Open story changed\n"
                                  "select grdItems Open story\n"
                                  "key grdItems Delete\n"
                                  "box Yes\n"
                                  "select treeCategories Bulletin Categories\n"
                                  "waitlist Old bulletin\n"
                                  "rowmenu grdItems Locked bulletin\n"
                                  "menu Delete\n"
                                  "box OK\n"
                                  "rowmenu grdItems Old bulletin\n"
                                  "menu Delete\n"
                                  "box Yes\n"
                                  "sleep 300\n"
                                  "echo DONE\n"
                                  "quit\n")
                       .arg(kAudioTitle, title));
    QString out;
    // finish returns the app's exit code and collects its output. Only that output carries the BOX
    // and SHOW lines checked below.
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    // DONE is echoed only after every step, so its absence means the script stopped early even
    // with exit code 0.
    ASSERT_TRUE(out.contains(QStringLiteral("DONE"))) << out.toStdString();
    const QStringList asked = boxes(out);
    // The exact count is checked first so that a missing or extra dialog fails here. Otherwise it
    // would only shift the indexed comparisons below.
    ASSERT_EQ(asked.size(), 9) << out.toStdString();
    EXPECT_EQ(asked[0], QStringLiteral("Are you sure you want to delete the audio item '%1'?  Cart %2 will be deleted "
                                       "from the playout system too.")
                            .arg(kAudioTitle, kCart));
    EXPECT_EQ(asked[1], QStringLiteral("Cart %1 cannot be deleted as it is still in use by 1 story,").arg(kCart));
    EXPECT_EQ(asked[2], QStringLiteral("Are you sure you want to delete the audio item 'Spare tone'?  Cart 9051 will "
                                       "be deleted from the playout system too."));
    EXPECT_EQ(asked[3], QStringLiteral("The story 'Locked story' is locked. Unlock it before deleting it."));
    EXPECT_EQ(asked[4], QStringLiteral("Are you sure you want to delete the story '%1'?  Cart %2 will be deleted from "
                                       "the playout system too, unless another story uses it.")
                            .arg(title, kCart));
    // The No answer kept the story, so the second attempt asks the same question word for word.
    EXPECT_EQ(asked[5], asked[4]);
    EXPECT_EQ(asked[6], QStringLiteral("Are you sure you want to delete the story 'Open story'?  The story is open "
                                       "with changes that are not saved; they will be lost."));
    EXPECT_EQ(asked[7], QStringLiteral("The bulletin 'Locked bulletin' is locked. Unlock it before deleting it."));
    EXPECT_EQ(asked[8], QStringLiteral("Are you sure you want to delete the bulletin 'Old bulletin'?"));
    // Deleting the open story must also remove its saved draft. Any draft file left over is listed
    // in the failure message.
    EXPECT_TRUE(draftFiles().isEmpty()) << draftFiles().join(QLatin1Char(' ')).toStdString();

    // A zero exit from show means the reference still resolves. A deleted story makes the tool
    // exit nonzero.
    const auto storyThere = [&](qint32 ref) {
        return tool({QStringLiteral("--json"), QStringLiteral("story"), QStringLiteral("show"), QString::number(ref)})
                   .exitCode == 0;
    };
    EXPECT_FALSE(storyThere(story));
    EXPECT_TRUE(storyThere(locked));
    EXPECT_FALSE(storyThere(open));
    const auto bulletinThere = [&](qint32 ref) {
        return tool(
                   {QStringLiteral("--json"), QStringLiteral("bulletin"), QStringLiteral("show"), QString::number(ref)})
                   .exitCode == 0;
    };
    EXPECT_FALSE(bulletinThere(oldBulletin));
    EXPECT_TRUE(bulletinThere(lockedBulletin));
    // The story's own cart went with it, as the database does for the newsroom's range.
    EXPECT_EQ(audioRef(), 0);
    EXPECT_FALSE(cartExists(kCart));
    EXPECT_FALSE(cartExists(spare));
    // Cart 9001, which this test never touches, must survive. That shows the deletes removed only
    // their own carts.
    EXPECT_TRUE(cartExists(QStringLiteral("9001")));
}

// One session copies a locked story, prints it through the Item menu and through the row menu's
// print dialog, and jumps to and plays its cart. It then retitles the audio item and copies it
// into a new cart.
TEST_P(EditItems, CopiesPrintsEditsAudioAndPlaysACart)
{
    const QString title = QStringLiteral("Print \"me\" & <you>");
    const QString para1 = QStringLiteral("The first paragraph: 'quoted' & <bracketed>.");
    const QString para2 = QStringLiteral("The second one.");
    const QString attachment = QDir(m_env.home()).filePath(QStringLiteral("notes.txt"));
    {
        QFile f(attachment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("background notes\n");
    }
    const qint32 story = addStory({QStringLiteral("--title"), title, QStringLiteral("--body"),
                                   QStringLiteral("<p>") + para1.toHtmlEscaped() + QStringLiteral("</p><p>") +
                                       para2.toHtmlEscaped() + QStringLiteral("</p>"),
                                   QStringLiteral("--cart"), kCart, QStringLiteral("--outcue"),
                                   QStringLiteral("...and that's the news.")});
    ASSERT_GT(story, 0);
    ASSERT_EQ(tool({QStringLiteral("story"), QStringLiteral("attach"), QString::number(story), attachment}).exitCode,
              0);
    ASSERT_EQ(tool({QStringLiteral("story"), QStringLiteral("lock"), QString::number(story)}).exitCode, 0);
    const QString pdf = QDir(m_env.home()).filePath(QStringLiteral("printed story.pdf"));
    const QString newAudioTitle = QStringLiteral("Church bells & \"chimes\"");

    // %1 is the story title, %2 the PDF path, which contains a space, %3 kCart, %4 the old audio
    // title and %5 the new one. The doubled backslash leaves a literal \n in the script text,
    // separate from the newline that ends each command.
    auto p = start(QStringLiteral("wait cmdNewStory\n"
                                  "waitlist %1\n"
                                  "rowmenu grdItems %1\n"
                                  "menu Copy\n"
                                  "wait edtTitle\n"
                                  "expect edtTitle %1\n"
                                  "select grdItems %1\n"
                                  "menu Item/Print to PDF...\n"
                                  "wait fileNameEdit\n"
                                  "type fileNameEdit %2\\n\n"
                                  "waitfile %2\n"
                                  // The row menu's Print: the print dialog, here with no
                                  // printer but its own PDF file.
                                  "rowmenu grdItems %1\n"
                                  "menu Print\n"
                                  "wait filename\n"
                                  "key filename Ctrl+A\n"
                                  "type filename %2.dialog.pdf\\n\n"
                                  "waitfile %2.dialog.pdf\n"
                                  "rowmenu grdItems %1\n"
                                  "menu Jump to Cart %3\n"
                                  "waittext lvwCarts %3\n"
                                  "rowmenu grdItems %1\n"
                                  "menu Play Cart %3\n"
                                  "waittext lblPlayer cart %3\n"
                                  "show lblPlayer\n"
                                  "click cmdStopCart\n"
                                  "waittext lblPlayer Stopped cart %3\n"
                                  "select treeCategories Audio Categories\n"
                                  "waitlist %4\n"
                                  "rowmenu grdItems %4\n"
                                  "menu Edit\n"
                                  "wait edtAudioTitle\n"
                                  "key edtAudioTitle Ctrl+A\n"
                                  "type edtAudioTitle %5\n"
                                  "click cmdAudioSave\n"
                                  "waitlist %5\n"
                                  // A copy of the audio item: its audio in a free cart of its own.
                                  "select grdItems %5\n"
                                  "menu Item/Copy\n"
                                  "waitstatus copied to cart\n"
                                  "quit\n")
                       .arg(title, pdf, kCart, kAudioTitle, newAudioTitle));
    QString out;
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();

    // The copy: a new story with the same texts, cart and attachment, unlocked.
    QList<qint32> copies;
    // Every story with the original's title is gathered. Removing the original then leaves exactly
    // the copies, and exactly one is expected.
    for (const QJsonValue& v : json({QStringLiteral("story"), QStringLiteral("list"), QStringLiteral("--all")}).array())
        if (v.toObject().value(QStringLiteral("Title")).toString() == title)
            copies << v.toObject().value(QStringLiteral("Reference")).toInt();
    copies.removeAll(story);
    ASSERT_EQ(copies.size(), 1) << out.toStdString();
    const QJsonObject original =
        json({QStringLiteral("story"), QStringLiteral("show"), QString::number(story)}).object();
    const QJsonObject copy =
        json({QStringLiteral("story"), QStringLiteral("show"), QString::number(copies.first())}).object();
    // These fields must match exactly, including the cart references in HDItems. The GUID must
    // differ, so the copy is a new record and not an alias.
    for (const char* key : {"Title", "Body", "OutCue", "HDItems", "Category", "Priority", "Destinations"})
        EXPECT_EQ(copy.value(QLatin1String(key)), original.value(QLatin1String(key))) << key;
    EXPECT_NE(copy.value(QStringLiteral("GUID")), original.value(QStringLiteral("GUID")));
    EXPECT_TRUE(original.value(QStringLiteral("Locked")).toBool());
    EXPECT_FALSE(copy.value(QStringLiteral("Locked")).toBool());
    EXPECT_EQ(copy.value(QStringLiteral("Attachments")), original.value(QStringLiteral("Attachments")));
    EXPECT_FALSE(copy.value(QStringLiteral("Attachments")).toArray().isEmpty());
    // The copy's attachment is its own file, named by the copy's reference. A copy with reference
    // 42 would have StoryFiles/42-notes.txt with the same bytes.
    QFile copied(QDir(m_db.value(1)).filePath(QStringLiteral("StoryFiles/%1-notes.txt").arg(copies.first())));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly)) << copied.fileName().toStdString();
    EXPECT_EQ(copied.readAll(), QByteArray("background notes\n"));

    // The PDF says what the story says, as typed.
    QProcess text;
    // -layout keeps each label and its value on one line, and "-" sends the text to stdout for
    // reading below.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // The 30000 ms wait fails the test when pdftotext is absent or hangs, so no empty text is ever
    // checked.
    ASSERT_TRUE(text.waitForFinished(30000)) << "pdftotext (poppler-utils) is needed";
    // NFKC: the PDF's ligatures ("fi") as letters.
    const QString printed = QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // Besides the texts typed in, the printout must carry the Read:, Total: and Created: labels.
    // It must also carry the cart line, which is kCart, a space and the cart's title.
    for (const QString& expected :
         {title, para1, para2, QStringLiteral("Read:"), QStringLiteral("Total:"), QStringLiteral("Created:"),
          QStringLiteral("...and that's the news."), kCart + QLatin1Char(' ') + kAudioTitle})
        EXPECT_TRUE(printed.contains(expected)) << expected.toStdString() << "\n" << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("&lt;"))) << printed.toStdString();

    QProcess viaDialog;
    // The dialog's PDF is read without -layout and checked only for the title. That proves the
    // print dialog wrote the story to the named file.
    viaDialog.start(QStringLiteral("pdftotext"), {pdf + QStringLiteral(".dialog.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(viaDialog.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(viaDialog.readAllStandardOutput()).contains(title));

    // The player took the cart's file: it plays, or says plainly why not (no sound card under Xvfb).
    static const QRegularExpression player(
        QStringLiteral(
            "^SHOW lblPlayer: (Playing cart 9050 .*|Played cart 9050 .*|Cart 9050 could not be played: .+)$"),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(player.match(out).hasMatch()) << out.toStdString();

    // The audio item's new title, and the cart's with it.
    const QJsonObject a = json({QStringLiteral("audio"), QStringLiteral("show"), QString::number(audioRef())}).object();
    EXPECT_EQ(a.value(QStringLiteral("Title")).toString(), newAudioTitle);
    EXPECT_EQ(cartOf(kCart).value(QStringLiteral("Title")).toString(), newAudioTitle);
    QList<QJsonObject> named;
    for (const QJsonValue& v : json({QStringLiteral("audio"), QStringLiteral("list")}).array())
        if (v.toObject().value(QStringLiteral("Title")).toString() == newAudioTitle)
            named << v.toObject();
    // Two items now carry the new title: the edited original and the copy made from it.
    ASSERT_EQ(named.size(), 2) << out.toStdString();
    QString copyCart;
    // The copy's cart is the one whose CartText is not kCart. An empty result means the copy had
    // no cart of its own.
    for (const QJsonObject& o : named)
        if (o.value(QStringLiteral("CartText")).toString() != kCart)
            copyCart = o.value(QStringLiteral("CartText")).toString();
    ASSERT_FALSE(copyCart.isEmpty());
    // The status line must name the exact cart the copy landed in.
    EXPECT_TRUE(out.contains(QStringLiteral("copied to cart ") + copyCart)) << out.toStdString();
    const QJsonObject copiedCart = cartOf(copyCart);
    EXPECT_EQ(copiedCart.value(QStringLiteral("Title")).toString(), newAudioTitle);
    // The copied cart keeps the duration to within 0.05 but points at a different AudioFile, so
    // its audio is a separate file.
    EXPECT_NEAR(copiedCart.value(QStringLiteral("Duration")).toDouble(),
                cartOf(kCart).value(QStringLiteral("Duration")).toDouble(), 0.05);
    EXPECT_NE(copiedCart.value(QStringLiteral("AudioFile")).toString(),
              cartOf(kCart).value(QStringLiteral("AudioFile")).toString());
}

// Runs both tests once for each database backend.
ZEZE_INSTANTIATE_BACKEND_TEST(EditItems);

} // namespace
} // namespace zeze::test::tool
