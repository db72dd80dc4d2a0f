/*
 * Checks password storage, the key=value text format and named-element text. The password fixture
 * points XDG_CONFIG_HOME and ZEZE_REGISTRY at a temporary folder through ScopedEnv guards, so key
 * files live there. UseKeyFile rewrites the registry to move the test between "workstations".
 * EncodePassword creates the station key on first use and writes values as "zzpw2:" plus a
 * 16-character key id. ReadStoredPassword reports such values as Readable, Empty, Unreadable or
 * OtherKey. Older "zzpw1:" values built here with libsodium's secretbox must keep decoding, and
 * keys can be exported and imported between stations.
 */
#include "core/KeyValueText.h"
#include "core/NamedElements.h"
#include "core/PasswordCodec.h"
#include "core/UiServices.h"

#include "CoreTestEnv.h"

#include <QDir>
#include <QFileInfo>

#include <sodium.h>

#include <gtest/gtest.h>

#include <memory>

using namespace zeze;
using zeze::test::ScopedEnv;
using zeze::test::WriteTextFile;

namespace {

// Members are destroyed in reverse order: the UI scope goes first, then m_env and m_config restore
// the environment, and m_dir removes the folder last. Every test therefore leaves the process
// environment as it found it.
class PasswordCodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the temporary folder nothing below can be placed, so the test stops here.
        ASSERT_TRUE(m_dir.isValid());
        // With the config home under the temporary folder, the per-user fallback key lands in
        // config/zeze/password.key there and never in a real home.
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")));
        // This only names the key path; the file itself is created by the first EncodePassword.
        UseKeyFile(m_dir.filePath(QStringLiteral("keys/password.key")));
    }
    // A registry file of its own per "workstation"; an empty path leaves PasswordKeyFile out.
    void UseKeyFile(const QString& path, const QString& registryFolder = QString())
    {
        m_keyFile = path;
        // An empty folder argument puts the registry in the temporary folder's root. Calling again
        // with the same folder overwrites that file.
        const QString folder = registryFolder.isEmpty() ? m_dir.path() : registryFolder;
        const QString registry = QDir(folder).filePath(QStringLiteral("registry.ini"));
        QDir().mkpath(folder);
        // The file holds the section with a PasswordKeyFile entry. With an empty path it holds
        // only the section header, so the codec has to find the key by location.
        WriteTextFile(registry, path.isEmpty() ? QStringLiteral("[SOFTWARE\\Tarvex]\n")
                                               : QStringLiteral("[SOFTWARE\\Tarvex]\nPasswordKeyFile=") + path +
                                                     QLatin1Char('\n'));
        useRegistry(registry);
    }
    // The previous guard goes first, or its restoring would undo this one.
    void useRegistry(const QString& registry)
    {
        m_env.reset();
        // After the reset the variable holds its value from before the fixture. The new guard
        // records that value and restores it at teardown.
        m_env = std::make_unique<ScopedEnv>("ZEZE_REGISTRY", registry);
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        // A missing file gives an empty array, so before-and-after comparisons of a key work even
        // when no key exists.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QFile::Permissions groupAndOther(const QString& path)
    {
        // Only group and other bits are kept. A group-readable key gives ReadGroup alone, and a
        // key private to its user gives no bits.
        return QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    }
    // A value in the form stored before key ids were recorded: "zzpw1:" + base64(nonce + box).
    static QString oldFormValue(const QString& keyFile, const QString& plain)
    {
        const QByteArray key = bytesOf(keyFile);
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_EQ(key.size(), int(crypto_secretbox_KEYBYTES));
        const QByteArray message = plain.toUtf8();
        // The layout is nonce, then MAC and ciphertext, which crypto_secretbox_easy writes after
        // the nonce. For a 1-byte message that is 24 + 16 + 1 = 41 bytes before base64.
        QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
        auto* out = reinterpret_cast<unsigned char*>(box.data());
        // The random nonce at the front is also passed as the nonce argument below, so the value
        // carries what is needed to open it.
        randombytes_buf(out, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(message.constData()),
                              static_cast<unsigned long long>(message.size()), out,
                              reinterpret_cast<const unsigned char*>(key.constData()));
        return QStringLiteral("zzpw1:") + QString::fromLatin1(box.toBase64());
    }
    QTemporaryDir m_dir;
    QString m_keyFile;
    std::unique_ptr<ScopedEnv> m_config;
    std::unique_ptr<ScopedEnv> m_env;
    ScriptedUi m_ui;
    ScopedUi m_scope{&m_ui};
};

} // namespace

TEST_F(PasswordCodecTest, RoundTripNeverStoresThePasswordAndNamesItsKey)
{
    // No key exists yet, but StationKeyFile already names the configured path; the encode below
    // creates it.
    EXPECT_FALSE(QFileInfo::exists(m_keyFile));
    EXPECT_EQ(StationKeyFile(), m_keyFile);
    const QString secret = QStringLiteral("s3cret p\u00e4ss");
    const QString stored = EncodePassword(secret);
    ASSERT_FALSE(stored.isEmpty());
    // Both the whole secret and its ASCII part are checked, so no readable fragment appears in the
    // stored value.
    EXPECT_FALSE(stored.contains(secret));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(IsEncodedPassword(stored));
    EXPECT_EQ(DecodePassword(stored), secret);
    // A fresh nonce each time: the same password is stored differently.
    EXPECT_NE(EncodePassword(secret), stored);

    // The value names the key that made it: a keyed hash, not the key.
    const QString id = StationKeyId();
    // The id has 16 characters, decodes as hex and does not occur in the key's hex, so the value
    // identifies its key without holding it.
    ASSERT_EQ(id.size(), 16);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("zzpw2:") + id + QLatin1Char(':'))) << stored.toStdString();
    EXPECT_FALSE(QByteArray::fromHex(id.toLatin1()).isEmpty());
    EXPECT_FALSE(bytesOf(m_keyFile).toHex().contains(id.toLatin1()));
    const StoredPassword read = ReadStoredPassword(stored);
    EXPECT_EQ(read.state, StoredPasswordState::Readable);
    EXPECT_EQ(read.keyId, id);
    EXPECT_TRUE(read.upToDate);

    // The station key was made on first use: one key, for the station's group, nobody else.
    EXPECT_EQ(bytesOf(m_keyFile).size(), 32);
    // Readable by the group and by no one else.
    EXPECT_EQ(groupAndOther(m_keyFile), QFile::ReadGroup);
    // An empty password is stored as empty and reads back as Empty rather than Unreadable.
    EXPECT_EQ(EncodePassword(QString()), QString());
    EXPECT_EQ(ReadStoredPassword(QString()).state, StoredPasswordState::Empty);
    EXPECT_TRUE(m_ui.messages.isEmpty());
    // Key creation leaves nothing beside the key, such as a temporary file.
    EXPECT_TRUE(QDir(QFileInfo(m_keyFile).absolutePath()).entryList(QDir::Files) == QStringList{"password.key"});
}

TEST_F(PasswordCodecTest, OtherKeysAreToldApartFromDamage)
{
    const QString stored = EncodePassword(QStringLiteral("hunter2"));
    const QString id = StationKeyId();
    QString tampered = stored;
    // Flips one base64 character near the end between 'A' and 'B', so authentication must fail
    // rather than yield altered text.
    tampered[tampered.size() - 3] =
        tampered[tampered.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    // prefix is "zzpw2:<id>:". The bad values are plain text, the prefix alone, non-base64, a
    // too-short payload, the tampered value, a value missing its first character, the id in upper
    // case and a value with no id. Each is Unreadable, never OtherKey.
    const QString prefix = stored.left(stored.lastIndexOf(QLatin1Char(':')) + 1);
    for (const QString& bad :
         {QStringLiteral("hunter2"), prefix, prefix + QStringLiteral("!!!!"), prefix + QStringLiteral("AAAA"), tampered,
          stored.mid(1), QStringLiteral("zzpw2:") + id.toUpper() + stored.mid(prefix.size() - 1),
          QStringLiteral("zzpw2:") + stored.mid(prefix.size())}) {
        const StoredPassword p = ReadStoredPassword(bad);
        EXPECT_EQ(p.state, StoredPasswordState::Unreadable) << bad.toStdString();
        EXPECT_TRUE(p.text.isEmpty());
        EXPECT_EQ(DecodePassword(bad), QString()) << bad.toStdString();
        // The report names the setting and then gives a reason in parentheses.
        EXPECT_TRUE(StoredPasswordReport(QStringLiteral("TSW.Password"), p)
                        .startsWith(QStringLiteral("The stored password for TSW.Password cannot be read (")));
    }
    EXPECT_FALSE(IsEncodedPassword(QStringLiteral("hunter2")));

    // Another workstation's key cannot read it, and says so by the key's identity.
    UseKeyFile(m_dir.filePath(QStringLiteral("other.key")));
    StoredPassword other = ReadStoredPassword(stored);
    EXPECT_EQ(other.state, StoredPasswordState::OtherKey);
    EXPECT_EQ(other.keyId, id);
    EXPECT_TRUE(other.text.isEmpty());
    EXPECT_EQ(StoredPasswordReport(QStringLiteral("Email.Password"), other),
              QStringLiteral("The stored password for Email.Password was saved with another station key (id ") + id +
                  QStringLiteral("); import that key with 'zezetool key import' or enter the password again"));
    EXPECT_FALSE(QFileInfo::exists(m_keyFile)); // reading never makes a key
    // Encoding does create the new key, and its id differs from the first.
    EXPECT_EQ(DecodePassword(EncodePassword(QStringLiteral("x"))), QStringLiteral("x"));
    EXPECT_NE(StationKeyId(), id);
    // An older value made with another key: no id to name.
    other = ReadStoredPassword(oldFormValue(m_dir.filePath(QStringLiteral("keys/password.key")), QStringLiteral("y")));
    EXPECT_EQ(other.state, StoredPasswordState::OtherKey);
    EXPECT_TRUE(StoredPasswordReport(QStringLiteral("Email.Password"), other).contains(QStringLiteral("(id unknown)")));
}

TEST_F(PasswordCodecTest, OlderValuesStillDecodeWithTheirOwnKey)
{
    // Creates the station key so oldFormValue has a key to read.
    ASSERT_FALSE(EncodePassword(QStringLiteral("make the key")).isEmpty());
    const QString old = oldFormValue(m_keyFile, QStringLiteral("older p\u00e4ss"));
    EXPECT_TRUE(IsEncodedPassword(old));
    StoredPassword p = ReadStoredPassword(old);
    EXPECT_EQ(p.state, StoredPasswordState::Readable);
    EXPECT_EQ(p.text, QStringLiteral("older p\u00e4ss"));
    EXPECT_FALSE(p.upToDate); // saved again, it takes the current form
    EXPECT_TRUE(p.keyId.isEmpty());

    // A per-user key from before the station key existed still reads what it made.
    const QString perUser = m_dir.filePath(QStringLiteral("config/zeze/password.key"));
    UseKeyFile(perUser);
    const QString made = EncodePassword(QStringLiteral("from my own key"));
    const QString madeOld = oldFormValue(perUser, QStringLiteral("older, from my own key"));
    UseKeyFile(m_dir.filePath(QStringLiteral("keys/password.key")));
    EXPECT_EQ(DecodePassword(made), QStringLiteral("from my own key"));
    EXPECT_EQ(DecodePassword(madeOld), QStringLiteral("older, from my own key"));
    EXPECT_FALSE(ReadStoredPassword(made).upToDate);
}

TEST_F(PasswordCodecTest, StationKeyIsFoundWhereTheStationKeepsIt)
{
    // No PasswordKeyFile: beside the registry file when the station has that folder...
    const QString station = m_dir.filePath(QStringLiteral("etc/zeze"));
    // Empty key path with the registry in etc/zeze: the key is expected beside the registry file
    // and is made group-readable.
    UseKeyFile(QString(), station);
    EXPECT_EQ(StationKeyFile(), QDir(station).filePath(QStringLiteral("password.key")));
    ASSERT_FALSE(EncodePassword(QStringLiteral("pw")).isEmpty());
    EXPECT_EQ(groupAndOther(StationKeyFile()), QFile::ReadGroup);

    // ...else the user's own, for a single-user install, readable by that user only.
    useRegistry(m_dir.filePath(QStringLiteral("none/registry.ini")));
    EXPECT_EQ(StationKeyFile(), m_dir.filePath(QStringLiteral("config/zeze/password.key")));
    ASSERT_FALSE(EncodePassword(QStringLiteral("pw")).isEmpty());
    EXPECT_EQ(groupAndOther(StationKeyFile()), QFile::Permissions());
}

TEST_F(PasswordCodecTest, ExportedKeyImportedElsewhereReadsThePasswords)
{
    const QString fromA = EncodePassword(QStringLiteral("station secret"));
    const QString idA = StationKeyId();
    const QString exported = m_dir.filePath(QStringLiteral("usb/station.key"));
    QDir().mkpath(m_dir.filePath(QStringLiteral("usb")));
    QString error;
    // The exported copy has A's id and no group or other bits. A second export to the same path
    // fails and leaves the copy unchanged.
    ASSERT_TRUE(ExportStationKey(exported, &error)) << error.toStdString();
    EXPECT_EQ(KeyFileId(exported), idA);
    EXPECT_EQ(groupAndOther(exported), QFile::Permissions());
    EXPECT_FALSE(ExportStationKey(exported, &error)); // never over an existing file
    EXPECT_EQ(KeyFileId(exported), idA);

    // Workstation B made a key of its own before it was told of the station's.
    const QString keyB = m_dir.filePath(QStringLiteral("b/password.key"));
    UseKeyFile(keyB);
    const QString fromB = EncodePassword(QStringLiteral("b's own"));
    const QString idB = StationKeyId();
    EXPECT_EQ(ReadStoredPassword(fromA).state, StoredPasswordState::OtherKey);

    QString previous, kept;
    // Import puts A's key in place and reports B's id as previous. B's key is kept as
    // "<keyfile>.<id>", and values made with it stay readable.
    ASSERT_TRUE(ImportStationKey(exported, &previous, &kept, &error)) << error.toStdString();
    EXPECT_EQ(previous, idB);
    EXPECT_EQ(kept, keyB + QLatin1Char('.') + idB);
    EXPECT_EQ(StationKeyId(), idA);
    EXPECT_EQ(DecodePassword(fromA), QStringLiteral("station secret"));
    EXPECT_TRUE(ReadStoredPassword(fromA).upToDate);
    // What B stored with its old key stays readable, and is saved again with the station's.
    EXPECT_EQ(DecodePassword(fromB), QStringLiteral("b's own"));
    EXPECT_FALSE(ReadStoredPassword(fromB).upToDate);
    EXPECT_TRUE(EncodePassword(QStringLiteral("x")).startsWith(QStringLiteral("zzpw2:") + idA));
    // The imported key keeps group read access, and the folder holds exactly the key and the kept
    // old one.
    EXPECT_EQ(groupAndOther(keyB), QFile::ReadGroup);
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("b"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("password.key"), QStringLiteral("password.key.") + idB}));

    // The same key again changes nothing.
    ASSERT_TRUE(ImportStationKey(exported, &previous, &kept, &error));
    EXPECT_EQ(previous, idA);
    EXPECT_TRUE(kept.isEmpty());
}

TEST_F(PasswordCodecTest, DamagedKeyFilesAreRefusedOnImport)
{
    ASSERT_FALSE(EncodePassword(QStringLiteral("pw")).isEmpty());
    const QByteArray before = bytesOf(m_keyFile);
    // 32 bytes is the valid length. Each case must be refused with an error and leave the current
    // key byte for byte as before.
    const QByteArray good = QByteArray(32, 'k');
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"short", good.left(31)},
        {"long", good + 'x'},
        {"two keys", good + good},
        {"text", QByteArray("not a key at all\n")},
        {"zeros", QByteArray(32, '\0')},
    };
    for (const auto& c : cases) {
        const QString file = m_dir.filePath(QString::fromLatin1(c.name));
        writeBytes(file, c.bytes);
        QString previous, kept, error;
        EXPECT_FALSE(ImportStationKey(file, &previous, &kept, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(bytesOf(m_keyFile), before) << c.name;
    }
    QString previous, kept, error;
    // A missing source file fails the same way without touching the key.
    EXPECT_FALSE(ImportStationKey(m_dir.filePath(QStringLiteral("missing")), &previous, &kept, &error));
    EXPECT_EQ(bytesOf(m_keyFile), before);
    // Nothing half-written is left beside the key.
    EXPECT_EQ(QDir(QFileInfo(m_keyFile).absolutePath()).entryList(QDir::Files), QStringList{"password.key"});
}

TEST_F(PasswordCodecTest, DamagedKeyFileIsNeverReplacedByUse)
{
    QDir().mkpath(QFileInfo(m_keyFile).absolutePath());
    // The key file exists but holds 5 bytes, so encoding returns empty and does not overwrite the
    // file with a fresh key.
    WriteTextFile(m_keyFile, QStringLiteral("short"));
    EXPECT_EQ(EncodePassword(QStringLiteral("pw")), QString());
    EXPECT_EQ(bytesOf(m_keyFile), QByteArray("short"));
    // The administrator is told, rather than a password being lost quietly.
    ASSERT_EQ(m_ui.messages.size(), 1);
    EXPECT_TRUE(
        m_ui.messages[0].text.startsWith(QStringLiteral("There was a problem reading the password key file '")));
    // A stored value then cannot be read, for a reason that is not another key.
    UseKeyFile(m_dir.filePath(QStringLiteral("good.key")));
    const QString stored = EncodePassword(QStringLiteral("pw"));
    UseKeyFile(m_dir.filePath(QStringLiteral("keys/password.key")));
    const StoredPassword p = ReadStoredPassword(stored);
    EXPECT_EQ(p.state, StoredPasswordState::Unreadable);
    EXPECT_TRUE(p.reason.contains(QStringLiteral("does not hold a valid key"))) << p.reason.toStdString();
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
    // Values without spaces or quotes are written bare and others quoted. An empty value is
    // written as "" so it parses back as present. Insertion order is kept.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Type=41 Title=\"Two words\" Empty=\"\"")));
    const KeyValueText back = KeyValueText::Parse(text);
    // Quotes, '=', CR, LF, tabs and non-ASCII all come back unchanged and in order, and writing
    // again gives identical text.
    EXPECT_EQ(back.Pairs(), pairs);
    EXPECT_EQ(back.ToText(), text);
}

TEST(KeyValueText, ParsesDragTextsAndLooksUpWithoutCase)
{
    // A token without '=' still counts as a key. Runs of spaces and tabs separate pairs, and
    // trailing space is ignored.
    const KeyValueText kv =
        KeyValueText::Parse(QStringLiteral("!VXZezeItem  Type=41 Reference=12\tTitle=\"Fire at the docks\" "));
    EXPECT_TRUE(kv.Has(QStringLiteral("!VXZezeItem")));
    EXPECT_EQ(kv.Value(QStringLiteral("type")), QStringLiteral("41"));
    EXPECT_EQ(kv.Value(QStringLiteral("TITLE")), QStringLiteral("Fire at the docks"));
    EXPECT_EQ(kv.Value(QStringLiteral("Missing"), QStringLiteral("def")), QStringLiteral("def"));
    KeyValueText set;
    set.Set(QStringLiteral("A"), QStringLiteral("1"));
    set.Set(QStringLiteral("a"), QStringLiteral("2"));
    // Setting a key that differs only in case replaces the value but keeps the first spelling.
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
    // &, < and > are escaped; double quotes are left as written.
    EXPECT_TRUE(text.startsWith(QStringLiteral("<Title>Fish &amp; &lt;Chips&gt; \"x\"</Title>")));
    EXPECT_EQ(ParseNamedElement(text, QStringLiteral("Title")), value);
    // Element names match regardless of case.
    EXPECT_EQ(ParseNamedElement(text, QStringLiteral("cart")), QStringLiteral("12345"));
    EXPECT_EQ(ParseNamedElement(text, QStringLiteral("Empty")), QString());
    EXPECT_EQ(ParseNamedElement(text, QStringLiteral("Missing")), QString());
    // Decimal and hex character references are decoded; an unknown named reference stays as
    // written.
    EXPECT_EQ(ParseNamedElement(QStringLiteral("<A>&#233;&#x20AC;&unknown;</A>"), QStringLiteral("A")),
              QStringLiteral("\u00e9\u20ac&unknown;"));
    // An element without its closing tag yields an empty result.
    EXPECT_EQ(ParseNamedElement(QStringLiteral("<A>no end"), QStringLiteral("A")), QString());
}
