#include "core/KeyValueText.h"
#include "core/NamedElements.h"
#include "core/PasswordCodec.h"
#include "core/UiServices.h"

#include "CoreTestEnv.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace zeze;
using zeze::test::ScopedEnv;
using zeze::test::WriteTextFile;

namespace {

class PasswordCodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        UseKeyFile(m_dir.filePath(QStringLiteral("keys/password.key")));
    }
    void UseKeyFile(const QString& path)
    {
        m_keyFile = path;
        const QString registry = m_dir.filePath(QStringLiteral("registry.ini"));
        WriteTextFile(registry, QStringLiteral("[SOFTWARE\\Tarvex]\nPasswordKeyFile=") + path + QLatin1Char('\n'));
        m_env = std::make_unique<ScopedEnv>("ZEZE_REGISTRY", registry);
    }
    QTemporaryDir m_dir;
    QString m_keyFile;
    std::unique_ptr<ScopedEnv> m_env;
    ScriptedUi m_ui;
    ScopedUi m_scope{&m_ui};
};

} // namespace

TEST_F(PasswordCodecTest, RoundTripNeverStoresThePassword)
{
    EXPECT_FALSE(QFileInfo::exists(m_keyFile));
    const QString secret = QStringLiteral("s3cret p\u00e4ss");
    const QString stored = EncodePassword(secret);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(secret));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(IsEncodedPassword(stored));
    EXPECT_EQ(DecodePassword(stored), secret);
    // A fresh nonce each time: the same password is stored differently.
    EXPECT_NE(EncodePassword(secret), stored);

    // The key was made on first use, readable by its owner only.
    const QFileInfo key(m_keyFile);
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(key.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_EQ(EncodePassword(QString()), QString());
    EXPECT_TRUE(m_ui.messages.isEmpty());
}

TEST_F(PasswordCodecTest, GarbageAndOtherKeysDecodeToNothing)
{
    const QString stored = EncodePassword(QStringLiteral("hunter2"));
    QString tampered = stored;
    tampered[tampered.size() - 3] =
        tampered[tampered.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    const QString prefix = stored.left(stored.indexOf(QLatin1Char(':')) + 1);
    for (const QString& bad : {QString(), QStringLiteral("hunter2"), prefix, prefix + QStringLiteral("!!!!"),
                               prefix + QStringLiteral("AAAA"), tampered, stored.mid(1)})
        EXPECT_EQ(DecodePassword(bad), QString()) << bad.toStdString();
    EXPECT_FALSE(IsEncodedPassword(QStringLiteral("hunter2")));

    // Another station's key cannot read this one's passwords.
    UseKeyFile(m_dir.filePath(QStringLiteral("other.key")));
    EXPECT_EQ(DecodePassword(stored), QString());
    EXPECT_FALSE(QFileInfo::exists(m_keyFile)); // decoding never makes a key
    EXPECT_EQ(DecodePassword(EncodePassword(QStringLiteral("x"))), QStringLiteral("x"));
}

TEST_F(PasswordCodecTest, DamagedKeyFileIsNeverReplaced)
{
    QDir().mkpath(QFileInfo(m_keyFile).absolutePath());
    WriteTextFile(m_keyFile, QStringLiteral("short"));
    EXPECT_EQ(EncodePassword(QStringLiteral("pw")), QString());
    QFile f(m_keyFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("short"));
    // The administrator is told, rather than a password being lost quietly.
    ASSERT_EQ(m_ui.messages.size(), 1);
    EXPECT_TRUE(
        m_ui.messages[0].text.startsWith(QStringLiteral("There was a problem reading the password key file '")));
}

TEST(KeyValueText, WritesAndReadsBackUnchanged)
{
    const QList<QPair<QString, QString>> pairs = {
        {QStringLiteral("Type"), QStringLiteral("41")},
        {QStringLiteral("Title"), QStringLiteral("Two words")},
        {QStringLiteral("Empty"), QString()},
        {QStringLiteral("Quote"), QStringLiteral("say \"hi\"")},
        {QStringLiteral("Bare\"Quote"), QStringLiteral("a\"b")},
        {QStringLiteral("Eq"), QStringLiteral("a=b")},
        {QStringLiteral("Lines"), QStringLiteral("one\r\ntwo\tthree")},
        {QStringLiteral("Unicode"), QStringLiteral("caf\u00e9 \u20ac")},
    };
    KeyValueText kv;
    for (const auto& p : pairs)
        kv.Set(p.first, p.second);
    const QString text = kv.ToText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Type=41 Title=\"Two words\" Empty=\"\"")));
    const KeyValueText back = KeyValueText::Parse(text);
    EXPECT_EQ(back.Pairs(), pairs);
    EXPECT_EQ(back.ToText(), text);
}

TEST(KeyValueText, ParsesDragTextsAndLooksUpWithoutCase)
{
    const KeyValueText kv =
        KeyValueText::Parse(QStringLiteral("!VXZezeItem  Type=41 Reference=12\tTitle=\"Fire at the docks\" "));
    EXPECT_TRUE(kv.Has(QStringLiteral("!VXZezeItem")));
    EXPECT_EQ(kv.Value(QStringLiteral("type")), QStringLiteral("41"));
    EXPECT_EQ(kv.Value(QStringLiteral("TITLE")), QStringLiteral("Fire at the docks"));
    EXPECT_EQ(kv.Value(QStringLiteral("Missing"), QStringLiteral("def")), QStringLiteral("def"));
    KeyValueText set;
    set.Set(QStringLiteral("A"), QStringLiteral("1"));
    set.Set(QStringLiteral("a"), QStringLiteral("2"));
    EXPECT_EQ(set.ToText(), QStringLiteral("A=2"));
    // An unterminated quote takes the rest of the text rather than failing.
    EXPECT_EQ(KeyValueText::Parse(QStringLiteral("T=\"open end")).Value(QStringLiteral("T")),
              QStringLiteral("open end"));
}

TEST(NamedElements, BuildAndParse)
{
    const QString value = QStringLiteral("Fish & <Chips> \"x\"");
    const QString text = BuildNamedElement(QStringLiteral("Title"), value) +
                         BuildNamedElement(QStringLiteral("Cart"), QStringLiteral("12345")) +
                         BuildNamedElement(QStringLiteral("Empty"), QString());
    EXPECT_TRUE(text.startsWith(QStringLiteral("<Title>Fish &amp; &lt;Chips&gt; \"x\"</Title>")));
    EXPECT_EQ(ParseNamedElement(text, QStringLiteral("Title")), value);
    EXPECT_EQ(ParseNamedElement(text, QStringLiteral("cart")), QStringLiteral("12345"));
    EXPECT_EQ(ParseNamedElement(text, QStringLiteral("Empty")), QString());
    EXPECT_EQ(ParseNamedElement(text, QStringLiteral("Missing")), QString());
    EXPECT_EQ(ParseNamedElement(QStringLiteral("<A>&#233;&#x20AC;&unknown;</A>"), QStringLiteral("A")),
              QStringLiteral("\u00e9\u20ac&unknown;"));
    EXPECT_EQ(ParseNamedElement(QStringLiteral("<A>no end"), QStringLiteral("A")), QString());
}
