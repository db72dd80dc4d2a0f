// The drag texts: what the story list and the bulletin write reads back the same,
// the playout system's cart texts read, and hostile texts are refused untouched.
#include "controls/common/DragText.h"

#include <gtest/gtest.h>

#include <QMimeData>

using namespace zeze;

namespace {

// Converts QString to std::string so gtest can print both sides of a failed comparison.
std::string s(const QString& t)
{
    return t.toStdString();
}

} // namespace

TEST(DragText, ZezeItemRoundTrips)
{
    ZezeItemDrag story;
    story.Reference = 1234;
    story.ItemType = nitStory;
    // HasLocked decides whether a Locked field is written at all. The advert row below leaves it
    // unset, and its text has no Locked field.
    story.HasLocked = true;
    story.Locked = true;
    story.Extra.Set(QStringLiteral("Title"), QStringLiteral("Council \"meets\" today"));
    // A field with an empty value is still written, as a quoted empty string, and reads back as
    // present.
    story.Extra.Set(QStringLiteral("Empty"), QString());
    const QString text = DragText::Write(story);
    // The story type is written as 41. Quotes inside a quoted value are doubled, and the extra
    // fields follow the fixed ones in the order they were set.
    EXPECT_EQ(s(text),
              "!VXZezeItem Reference=1234 ItemType=41 Locked=1 Title=\"Council \"\"meets\"\" today\" Empty=\"\"");

    ZezeItemDrag back;
    ASSERT_TRUE(DragText::Read(text, back));
    EXPECT_EQ(back.Reference, 1234);
    EXPECT_EQ(back.ItemType, nitStory);
    EXPECT_TRUE(back.HasLocked);
    EXPECT_TRUE(back.Locked);
    // A position the text does not carry reads back as 0.
    EXPECT_EQ(back.BulletinStoryPosition, 0);
    EXPECT_EQ(s(back.Extra.Value(QStringLiteral("Title"))), "Council \"meets\" today");
    EXPECT_TRUE(back.Extra.Has(QStringLiteral("Empty")));
    EXPECT_EQ(DragText::FormatOf(text), DragText::Format::ZezeItem);

    // A bulletin row: an advert placeholder has no stored reference but moves by position.
    ZezeItemDrag row;
    row.ItemType = nitAdvert;
    // The position and base reference appear together in this row. The hostile cases below show
    // that a position without a base reference, or a position of 0, is refused.
    row.BulletinStoryPosition = 3;
    row.RandomBulletinBaseReference = 654321;
    const QString rowText = DragText::Write(row);
    // Reference=0 is written and read back for this advert. The same zero with ItemType 41 is
    // refused further down, so whether zero is allowed depends on the type.
    EXPECT_EQ(s(rowText),
              "!VXZezeItem Reference=0 ItemType=4 BulletinStoryPosition=3 RandomBulletinBaseReference=654321");
    ASSERT_TRUE(DragText::Read(rowText, back));
    EXPECT_EQ(back.Reference, 0);
    EXPECT_EQ(back.ItemType, nitAdvert);
    // back still held HasLocked true from the story read. Seeing false shows that a successful
    // read resets fields the new text leaves out.
    EXPECT_FALSE(back.HasLocked);
    EXPECT_EQ(back.BulletinStoryPosition, 3);
    EXPECT_EQ(back.RandomBulletinBaseReference, 654321);
}

TEST(DragText, HardDiskItemRoundTripsAndReadsOtherWriters)
{
    HardDiskItemDrag cart;
    // The cart reference is kept as text, so "0100" is not turned into the number 100.
    cart.Reference = QStringLiteral("0100");
    cart.StoryHDItemPosition = 2;
    cart.Extra.Set(QStringLiteral("Title"), QStringLiteral("Mayor's  \"big\" day"));
    const QString text = DragText::Write(cart);
    HardDiskItemDrag back;
    // On failure the written text is printed, so the broken encoding can be seen.
    ASSERT_TRUE(DragText::Read(text, back)) << s(text);
    EXPECT_EQ(s(back.Reference), "0100"); // carts compare as text: leading zeros stay
    EXPECT_EQ(back.StoryHDItemPosition, 2);
    EXPECT_EQ(s(back.Extra.Value(QStringLiteral("Title"))), "Mayor's  \"big\" day");

    // Texts as other writers make them: any key order and case, quotes around
    // numbers, older True/False lock values, a line end from the clipboard.
    struct Case {
        const char* text;
        qint32 reference;
        bool locked;
    };
    // The second text has double spaces, lower-case keys, a quoted number, locked=-1 and a
    // trailing CRLF. The last text carries an unknown key, which is accepted and ignored.
    const Case cases[] = {
        {"!VXZezeItem ItemType=42 Reference=77", 77, false},
        {"!VXZezeItem  reference=\"77\"  itemtype=42 locked=-1\r\n", 77, true},
        {"!VXZezeItem Reference=5 ItemType=41 Locked=True", 5, true},
        {"!VXZezeItem Reference=5 ItemType=41 Locked=0 FutureKey=\"a b\"", 5, false},
    };
    for (const Case& c : cases) {
        ZezeItemDrag item;
        ASSERT_TRUE(DragText::Read(QString::fromUtf8(c.text), item)) << c.text;
        EXPECT_EQ(item.Reference, c.reference) << c.text;
        EXPECT_EQ(item.Locked, c.locked) << c.text;
    }
    // A cart text with only a reference is enough. The position defaults to 0.
    ASSERT_TRUE(DragText::Read(QStringLiteral("!VXHardDiskItem Reference=4001"), back));
    EXPECT_EQ(s(back.Reference), "4001");
    EXPECT_EQ(back.StoryHDItemPosition, 0);
}

TEST(DragText, HostileTextsAreRefusedAndChangeNothing)
{
    // Over a megabyte of padding after otherwise valid fields. It is refused even though every
    // field before the padding is valid.
    const QString huge =
        QStringLiteral("!VXZezeItem Reference=1 ItemType=41 Pad=") + QString(1 << 20, QLatin1Char('x'));
    // Every text here must be refused. Together they cover a missing or misplaced format name, a
    // wrong case, a bad or duplicated Reference, bad number syntax, out-of-range values, a missing
    // ItemType, a bad lock value and inconsistent bulletin fields.
    const QString zezeTexts[] = {
        QString(),
        QStringLiteral("VXZezeItem Reference=1 ItemType=41"), // unknown format name
        QStringLiteral("!VXZezeItemX Reference=1 ItemType=41"),
        QStringLiteral("!vxzezeitem Reference=1 ItemType=41"),
        QStringLiteral("!VXZezeItem=1 Reference=1 ItemType=41"),
        QStringLiteral("!VXHardDiskItem Reference=1"), // the other format
        QStringLiteral("Reference=1 ItemType=41 !VXZezeItem"),
        QStringLiteral("!VXZezeItem ItemType=41"), // missing Reference
        QStringLiteral("!VXZezeItem Reference= ItemType=41"),
        QStringLiteral("!VXZezeItem Reference=12abc ItemType=41"), // not a number
        QStringLiteral("!VXZezeItem Reference=1e3 ItemType=41"),
        QStringLiteral("!VXZezeItem Reference=0x10 ItemType=41"),
        QStringLiteral("!VXZezeItem Reference=\" 5\" ItemType=41"),
        QStringLiteral("!VXZezeItem Reference=-5 ItemType=41"), // absurd numbers
        QStringLiteral("!VXZezeItem Reference=0 ItemType=41"),
        QStringLiteral("!VXZezeItem Reference=2147483648 ItemType=41"),
        QStringLiteral("!VXZezeItem Reference=99999999999999999999999 ItemType=41"),
        QStringLiteral("!VXZezeItem Reference=1 ItemType=44"),
        QStringLiteral("!VXZezeItem Reference=1 ItemType=0"),
        QStringLiteral("!VXZezeItem Reference=1"),
        QStringLiteral("!VXZezeItem Reference=1 ItemType=41 Locked=maybe"),
        QStringLiteral("!VXZezeItem Reference=1 ItemType=41 BulletinStoryPosition=0 RandomBulletinBaseReference=5"),
        QStringLiteral(
            "!VXZezeItem Reference=1 ItemType=41 BulletinStoryPosition=5000000 RandomBulletinBaseReference=5"),
        QStringLiteral("!VXZezeItem Reference=1 ItemType=41 BulletinStoryPosition=2"),
        QStringLiteral("!VXZezeItem Reference=1 ItemType=41 Reference=2"), // which one?
        QStringLiteral("!VXZezeItem Reference=1 ItemType=41 REFERENCE=2"),
        QStringLiteral("!VXZezeItem Reference=1 ItemType=41 !VXZezeItem"),
        huge,
    };
    // Each target starts with Reference 42 and one Extra entry. A refused read must leave both
    // exactly as they were and must fill in why.
    for (const QString& text : zezeTexts) {
        ZezeItemDrag item;
        item.Reference = 42;
        item.Extra.Set(QStringLiteral("Kept"), QStringLiteral("yes"));
        QString why;
        // Only the first 120 characters are printed, so the megabyte case does not flood the log.
        EXPECT_FALSE(DragText::Read(text, item, &why)) << s(text.left(120));
        EXPECT_FALSE(why.isEmpty()) << s(text.left(120));
        EXPECT_EQ(item.Reference, 42) << s(text.left(120));
        EXPECT_EQ(s(item.Extra.Value(QStringLiteral("Kept"))), "yes");
    }
    // Cart texts that must fail: no reference, a non-numeric or zero reference, a reference with
    // shell text, a negative position, an unrecognised reference key, the other format, and a
    // megabyte of padding.
    const QString cartTexts[] = {
        QStringLiteral("!VXHardDiskItem"),
        QStringLiteral("!VXHardDiskItem Reference=abc"),
        QStringLiteral("!VXHardDiskItem Reference=0"),
        QStringLiteral("!VXHardDiskItem Reference=\"1; rm -rf /\""),
        QStringLiteral("!VXHardDiskItem Reference=1 StoryHDItemPosition=-1"),
        QStringLiteral("!VXHardDiskItem HDReference=0100"),
        QStringLiteral("!VXZezeItem Reference=1 ItemType=41"),
        QStringLiteral("!VXHardDiskItem Reference=1 Pad=") + QString(1 << 20, QLatin1Char('y')),
    };
    for (const QString& text : cartTexts) {
        HardDiskItemDrag cart;
        // "keep" is a sentinel that a refused read must not overwrite.
        cart.Reference = QStringLiteral("keep");
        EXPECT_FALSE(DragText::Read(text, cart)) << s(text.left(120));
        EXPECT_EQ(s(cart.Reference), "keep");
    }
}

TEST(DragText, MimeDataCarriesThePlainTextAndThePrivateType)
{
    ZezeItemDrag item;
    item.Reference = 9;
    item.ItemType = nitBulletin;
    item.HasLocked = true;
    const QString text = DragText::Write(item);
    QMimeData data;
    // SetMimeData stores the same text twice: as plain text for other programs and the clipboard,
    // and under the private MimeType.
    DragText::SetMimeData(data, text);
    // Other applications and the clipboard see the same text.
    EXPECT_EQ(s(data.text()), s(text));
    EXPECT_TRUE(data.hasFormat(DragText::MimeType));
    EXPECT_EQ(s(DragText::FromMimeData(&data)), s(text));
    // CanDecode looks at which format the text names. A story text does not count as a cart.
    EXPECT_TRUE(DragText::CanDecode(&data, DragText::Format::ZezeItem));
    EXPECT_FALSE(DragText::CanDecode(&data, DragText::Format::HardDiskItem));

    // Plain text alone (a drag from another program) is read too.
    QMimeData plain;
    // Only plain text is set, with no private type. CanDecode still reads it, so drags from other
    // programs work.
    plain.setText(QStringLiteral("!VXHardDiskItem Reference=2002"));
    EXPECT_TRUE(DragText::CanDecode(&plain, DragText::Format::HardDiskItem));

    // A megabyte on the clipboard is not even decoded.
    QMimeData big;
    // The oversized text sits under the private type. FromMimeData gives a null string for it, and
    // CanDecode says no.
    big.setData(DragText::MimeType, QByteArray("!VXZezeItem Reference=1 ItemType=41 X=") + QByteArray(1 << 20, 'z'));
    EXPECT_TRUE(DragText::FromMimeData(&big).isNull());
    EXPECT_FALSE(DragText::CanDecode(&big, DragText::Format::ZezeItem));
    // A null pointer is answered with false.
    EXPECT_FALSE(DragText::CanDecode(nullptr, DragText::Format::ZezeItem));
}
