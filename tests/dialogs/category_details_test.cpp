// The category details window driven by typing and clicking: what it shows for
// a node, its two checks with their exact texts, and what OK, Cancel and a
// cancelled colour dialog leave in the node.
#include "DialogTest.h"

#include "components/directory/clsCategory.h"
#include "db/cZezeDB.h"
#include "dialogs/frmCategoryDetails.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFrame>

using namespace zeze;
using namespace zeze::test;

namespace {

// Builds a fresh category node, number 101, with a fixed description, the given kill hours and
// icon reference, and a back colour of 65280 that the colour test compares against later. Each
// test and each table row calls this, so an edit made through one dialog never shows up in another
// case.
std::shared_ptr<clsCategory> node(qint32 killHours, const QString& icon = QString())
{
    auto n = std::make_shared<clsCategory>();
    n->setItemNumber(101);
    n->setDescription(QStringLiteral("Local Stories 1"));
    n->setKillHours(killHours);
    n->setBackColour(65280);
    n->setIconReference(icon);
    return n;
}

} // namespace

// Kill hours of 0 means the expiry check starts unticked, and the hours field shows a suggested
// 240 while disabled. OK must still store 0 rather than the suggestion, and choosing "(None)" in
// the icon list must store an empty icon reference.
TEST(CategoryDetails, NoExpiryShowsTheSuggestionDisabledAndStoresZero)
{
    Boxes boxes;
    cZezeDB db;
    auto n = node(0, QStringLiteral("Twitter"));
    frmCategoryDetails dialog(db);
    // False picks the normal layout, with expiry and sort options, rather than the destination
    // layout; the visibility checks below depend on this.
    dialog.DisplayCategory(n, false);
    // The window must be shown before checking visibility, because isVisible is false for every
    // child of a hidden window whatever DisplayCategory chose.
    dialog.show();
    EXPECT_EQ(s(dialog.txtName->text()), "Local Stories 1");
    EXPECT_FALSE(dialog.chkKill->isChecked());
    EXPECT_EQ(s(dialog.txtKillHours->text()), "240");
    EXPECT_FALSE(dialog.txtKillHours->isEnabled());
    EXPECT_EQ(s(dialog.comboIcons->currentText()), "Twitter");
    EXPECT_TRUE(dialog.picNormalOptions->isVisible());
    EXPECT_FALSE(dialog.picDestinationOptions->isVisible());

    type(dialog.txtName, QStringLiteral("Court Reports"));
    // "(None)" is the first entry of the icon list.
    dialog.comboIcons->setFocus();
    // Home moves the current entry to the first one without opening the popup, so no modal list is
    // left open.
    QTest::keyClick(dialog.comboIcons, Qt::Key_Home);
    EXPECT_EQ(s(dialog.comboIcons->currentText()), "(None)");
    click(dialog.cmdOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Boxes records every message box, so an empty list proves that OK raised no warning.
    EXPECT_TRUE(boxes.texts.isEmpty()) << s(boxes.texts.join('\n'));
    EXPECT_EQ(n->KillHours(), 0);
    EXPECT_EQ(s(n->Description()), "Court Reports");
    EXPECT_EQ(s(n->IconReference()), "");
    // UserLong holds the sort choice for a normal category; it stays 0 because the sort check was
    // never clicked here.
    EXPECT_EQ(n->UserLong(), 0);
}

// Each row types a name, may tick expiry and type hours, ticks the sort check and presses OK. On
// success the node takes the values; on failure exactly one warning appears and the node stays as
// node() built it.
TEST(CategoryDetails, OkChecksInOrderAndTheNodeChangesOnlyWhenTheyPass)
{
    struct Case {
        QString name;
        bool kill;
        QString hours;
        QString message; // empty: accepted
        qint32 storedHours;
    };
    const QString noName = QStringLiteral("You must enter a name for this Category.");
    const QString noHours =
        QStringLiteral("You must enter the number of hours after which stories in this category should be deleted.");
    // The first row has both an empty name and bad hours but expects only the name warning. The
    // second shows that a name of spaces counts as empty. Rows three and four refuse hours of "0"
    // and empty. In the last row expiry stays off, so no hours are typed and 0 is stored.
    const Case cases[] = {
        {QString(), true, QStringLiteral("0"), noName, 0}, // the name is checked first
        {QStringLiteral("   "), false, QStringLiteral("12"), noName, 0},
        {QStringLiteral("Sport"), true, QStringLiteral("0"), noHours, 0},
        {QStringLiteral("Sport"), true, QString(), noHours, 0},
        {QStringLiteral("Sport"), true, QStringLiteral("48"), QString(), 48},
        {QStringLiteral("Sport"), false, QStringLiteral("48"), QString(), 0},
    };
    for (const Case& c : cases) {
        // Labels the row as name/hours, for example "Sport/48", so a failure names its row.
        SCOPED_TRACE(s(c.name + QLatin1Char('/') + c.hours));
        // Messages, database, node and dialog are new for each row, so nothing recorded in one row
        // leaks into the next.
        Boxes boxes;
        cZezeDB db;
        auto n = node(0);
        frmCategoryDetails dialog(db);
        dialog.DisplayCategory(n, false);
        dialog.show();
        type(dialog.txtName, c.name);
        if (c.kill)
            click(dialog.chkKill);
        // The hours field is enabled only once the expiry check has been clicked on.
        EXPECT_EQ(dialog.txtKillHours->isEnabled(), c.kill);
        if (c.kill)
            type(dialog.txtKillHours, c.hours);
        // Ticking sort-by-title makes UserLong equal csmTitle after a successful OK; after a
        // refused OK it must stay 0.
        click(dialog.chkSortByTitle);
        click(dialog.cmdOK);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.texts.isEmpty()) << s(boxes.texts.join('\n'));
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(n->KillHours(), c.storedHours);
            EXPECT_EQ(n->UserLong(), qint32(csmTitle));
        } else {
            // Exactly one warning box with this text shows that OK reports only the first failing
            // check.
            EXPECT_EQ(boxes.texts, QStringList{c.message});
            EXPECT_EQ(boxes.icons.value(0), QMessageBox::Warning);
            // A refused OK leaves the window open for the user to correct the field.
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(s(n->Description()), "Local Stories 1");
            EXPECT_EQ(n->KillHours(), 0);
            EXPECT_EQ(n->UserLong(), 0);
        }
    }
}

// The inner scope changes the colour twice, then cancels and destroys the dialog before the node
// is checked for changes. A second dialog then accepts a colour and presses OK.
TEST(CategoryDetails, ColourDialogSetsTheColourAndCancellingItOrTheWindowChangesNothing)
{
    Boxes boxes;
    cZezeDB db;
    // 72 hours, so the expiry check starts ticked with 72 in the field.
    auto n = node(72);
    {
        frmCategoryDetails dialog(db);
        dialog.DisplayCategory(n, false);
        dialog.show();
        EXPECT_TRUE(dialog.chkKill->isChecked());
        EXPECT_EQ(s(dialog.txtKillHours->text()), "72");
        // whenShown is queued before the click because the click blocks inside the colour dialog's
        // exec; the timer fires inside that loop. Escape rejects the choice, so the window's
        // colour must stay 65280.
        whenShown<QColorDialog>([](QColorDialog* d) {
            d->setCurrentColor(QColor(0x12, 0x34, 0x56));
            QTest::keyClick(d, Qt::Key_Escape);
        });
        click(dialog.cmdColour);
        EXPECT_EQ(dialog.BackColour(), 65280);
        whenShown<QColorDialog>([](QColorDialog* d) {
            d->setCurrentColor(QColor(0x12, 0x34, 0x56));
            QTest::keyClick(d, Qt::Key_Return);
        });
        click(dialog.cmdColour);
        // Worked: QColor(0x12,0x34,0x56) has red 0x12, green 0x34 and blue 0x56; packing blue,
        // green, red from the high byte down gives 0x563412.
        EXPECT_EQ(dialog.BackColour(), 0x563412); // stored as 0x00BBGGRR
        // The swatch shows the choice through its Window palette role.
        EXPECT_EQ(dialog.picColour->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
        // Cancel after accepting a colour: the node must keep its first colour and its hours.
        click(dialog.cmdCancel);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(n->BackColour(), 65280);
    EXPECT_EQ(n->KillHours(), 72);

    // Second pass: the same colour is accepted and OK writes it to the node, while the untouched
    // hours stay 72.
    frmCategoryDetails dialog(db);
    dialog.DisplayCategory(n, false);
    dialog.show();
    whenShown<QColorDialog>([](QColorDialog* d) {
        d->setCurrentColor(QColor(0x12, 0x34, 0x56));
        QTest::keyClick(d, Qt::Key_Return);
    });
    click(dialog.cmdColour);
    click(dialog.cmdOK);
    EXPECT_EQ(n->BackColour(), 0x563412);
    EXPECT_EQ(n->KillHours(), 72);
}

// True swaps in the destination panel. Ticking its default flag stores 1 in UserLong, and kill
// hours stay 0 because that panel has no expiry field.
TEST(CategoryDetails, DestinationsHaveTheDefaultFlagInsteadOfExpiryAndSortOrder)
{
    Boxes boxes;
    cZezeDB db;
    auto n = node(0);
    n->setDescription(QStringLiteral("Website"));
    frmCategoryDetails dialog(db);
    dialog.DisplayCategory(n, true);
    dialog.show();
    EXPECT_FALSE(dialog.picNormalOptions->isVisible());
    EXPECT_TRUE(dialog.picDestinationOptions->isVisible());
    EXPECT_FALSE(dialog.chkDestinationDefault->isChecked());
    click(dialog.chkDestinationDefault);
    click(dialog.cmdOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(n->UserLong(), 1);
    EXPECT_EQ(n->KillHours(), 0);
}
