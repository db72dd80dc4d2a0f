// Stored passwords on several workstations: two workstations of one database, each
// with its own registry file and key file, in one process.
#include "support/db/ZezeDbTest.h"

#include "db/cZezeDBSettings.h"

#include "core/PasswordCodec.h"
#include "core/UiServices.h"

#include <QDir>

#include <sodium.h>

using namespace zeze;
using namespace zeze::test;

namespace {

// StationKey gives one database two workstations in one process. Workstation A uses whatever
// registry file ZEZE_REGISTRY names once the base SetUp has run. Workstation B gets a registry
// file of its own under the home folder, naming its own key file. The tests switch between them by
// rewriting that environment variable, so the order of asA and asB calls decides whose key encodes
// or decodes.
class StationKey : public ZezeDbTest {
protected:
    void SetUp() override
    {
        ZezeDbTest::SetUp();
        // If the base setup was skipped or failed fatally there is no database to build on, so
        // nothing more is prepared.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Saved before any switch, so asA can always restore A's registry, including in TearDown.
        m_registryA = qEnvironmentVariable("ZEZE_REGISTRY");
        // B's registry and key sit in a "b" subfolder, so B's key file "b/zeze.key" cannot be the
        // "zeze.key" in the home folder that the older-values test reads as A's key.
        m_registryB = m_home.filePath(QStringLiteral("b/registry.ini"));
        // QFile::open does not create missing folders, so the "b" folder is made first or the
        // ASSERT below fails.
        QDir().mkpath(m_home.filePath(QStringLiteral("b")));
        QFile f(m_registryB);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // DebugPath is the same debug folder as A's, so lines B logs in silent mode can be found
        // through debugLogText; PasswordKeyFile points B at its own key.
        f.write((QStringLiteral("[SOFTWARE\\Tarvex]\nDebugPath=") + debugFolder() +
                 QStringLiteral("\nPasswordKeyFile=") + m_home.filePath(QStringLiteral("b/zeze.key")) +
                 QLatin1Char('\n'))
                    .toUtf8());
        f.close();
        // The fixture's own database object is opened as A; every test starts with A active.
        asA();
        ASSERT_EQ(open(), 0);
    }
    void TearDown() override
    {
        // Whatever workstation a test left active, the base teardown runs with A's registry
        // restored.
        asA();
        ZezeDbTest::TearDown();
    }
    // Both switches change the process environment, so they affect every cZezeDB and key call made
    // afterwards, including those made through db.
    void asA() { qputenv("ZEZE_REGISTRY", m_registryA.toUtf8()); }
    void asB() { qputenv("ZEZE_REGISTRY", m_registryB.toUtf8()); }

    // Workstation B's own cZezeDB on the same database.
    std::unique_ptr<cZezeDB> openB(bool silent)
    {
        // B's registry must be active before the object is made and opened, so that B's settings
        // and key file are the ones read.
        asB();
        auto b = std::make_unique<cZezeDB>();
        // In silent mode the report of another key's password goes to the debug log only and not
        // to the scripted UI, as the end of the first test checks.
        b->setSilentMode(silent);
        // EXPECT rather than ASSERT: gtest's fatal assertions can only be used in functions
        // returning void.
        EXPECT_EQ(b->OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit), 0);
        return b;
    }
    QString stored(const QString& key)
    {
        // Returns the raw stored text of one Settings row, so tests compare the encoded form
        // itself, not what a workstation can decode.
        return one(QStringLiteral("SELECT [Value] FROM [Settings] WHERE [Item]=?"), {key});
    }
    static QString otherKeyReport(const QString& key, const QString& id)
    {
        // The exact message expected for an unreadable password; tests compare it whole with what
        // the UI or the debug log received, so the key name and the id must both match.
        return QStringLiteral("The stored password for ") + key +
               QStringLiteral(" was saved with another station key (id ") + id +
               QStringLiteral("); import that key with 'zezetool key import' or enter the password again");
    }
    QStringList shown() const
    {
        // Only the text of each request is kept, in the order the scripted UI received them.
        QStringList texts;
        for (const MessageBoxRequest& m : m_ui.messages)
            texts << m.text;
        return texts;
    }
    // A stores both passwords; returns its key's identity.
    QString storeOnA()
    {
        // A's key is the one that must encode, so A is made active even if a test switched away.
        asA();
        db->Settings()->setEmailPassword(QStringLiteral("mail-A"));
        // The FTP password is set through the field itself, the email one through its setter; both
        // rows are written by the save below.
        db->Settings()->TSW().Password = QStringLiteral("ftp-A");
        // StationKeyId is read after the save, with A still active, so it names the key that
        // encoded both rows.
        EXPECT_TRUE(db->Settings()->WriteSettings(true));
        return StationKeyId();
    }

    QString m_registryA;
    QString m_registryB;
    // m_ui records every message box; declared before m_scope, it is built first and destroyed
    // last, so the scope never outlives it.
    ScriptedUi m_ui;
    ScopedUi m_scope{&m_ui};
};

} // namespace

TEST_P(StationKey, AnotherKeysPasswordIsReportedAndNeverDeleted)
{
    // The returned id is the one B is expected to quote in its reports.
    const QString idA = storeOnA();
    const QString mailRow = stored(QStringLiteral("Email.Password"));
    const QString ftpRow = stored(QStringLiteral("TSW.Password"));
    // The current form carries the key's identity right after "zzpw2:", which is how another
    // workstation can name the key it lacks.
    ASSERT_TRUE(mailRow.startsWith(QStringLiteral("zzpw2:") + idA)) << mailRow.toStdString();

    // B cannot read them and is told which and what to do, once per open.
    auto b = openB(false);
    // Exactly two reports, email first and then TSW, both naming A's key; the order is part of
    // what is checked.
    EXPECT_EQ(shown(), (QStringList{otherKeyReport(QStringLiteral("Email.Password"), idA),
                                    otherKeyReport(QStringLiteral("TSW.Password"), idA)}));
    // An unreadable password reads as empty, but its state is OtherKey, which tells it apart from
    // a password never set.
    EXPECT_TRUE(b->Settings()->EmailPassword().isEmpty());
    EXPECT_EQ(b->Settings()->EmailPasswordStored().state, StoredPasswordState::OtherKey);
    EXPECT_EQ(b->Settings()->TSW().PasswordStored.state, StoredPasswordState::OtherKey);
    // Reading the settings again on the same open adds no message: the count stays at the two of
    // the open.
    ASSERT_TRUE(b->ReadDatabaseSettings());
    EXPECT_EQ(m_ui.messages.size(), 2);

    // B changes another setting and saves everything, as the settings dialog does.
    b->Settings()->setReadWordsPerMinute(180);
    // B saves everything with its passwords read as empty; the rows must stay byte for byte as A
    // wrote them, not be cleared or re-encoded.
    ASSERT_TRUE(b->Settings()->WriteSettings(true));
    EXPECT_EQ(stored(QStringLiteral("Email.Password")), mailRow);
    EXPECT_EQ(stored(QStringLiteral("TSW.Password")), ftpRow);
    EXPECT_EQ(stored(QStringLiteral("Stories.ReadWordsPerMinute")), QStringLiteral("180"));
    // The second, non-forced save is checked the same way.
    ASSERT_TRUE(b->Settings()->WriteSettings(false)); // and again: still nothing lost
    EXPECT_EQ(stored(QStringLiteral("Email.Password")), mailRow);

    // A reads its passwords back unchanged.
    asA();
    ASSERT_TRUE(db->ReadDatabaseSettings());
    EXPECT_EQ(db->Settings()->EmailPassword(), QStringLiteral("mail-A"));
    EXPECT_EQ(db->Settings()->TSW().Password, QStringLiteral("ftp-A"));
    EXPECT_EQ(db->Settings()->ReadWordsPerMinute(), 180);

    // A new open reports again; a silent one only logs.
    asB();
    // Opening the same object again reports both passwords again: two more messages, four in all.
    ASSERT_EQ(b->OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit), 0);
    EXPECT_EQ(m_ui.messages.size(), 4);
    b->CloseZezeDatabase();
    // The debug level is raised only around the silent open so its report reaches the debug log,
    // then set back to 0.
    setDebugMode(5);
    auto quiet = openB(true);
    setDebugMode(0);
    // The silent open added no message box, yet the TSW report is in the log.
    EXPECT_EQ(m_ui.messages.size(), 4);
    EXPECT_TRUE(debugLogText().contains(otherKeyReport(QStringLiteral("TSW.Password"), idA)));
}

TEST_P(StationKey, NewPasswordSetOnAnotherKeyIsReportedNotReadAsEmpty)
{
    const QString idA = storeOnA();
    // Opened silently so none of the reports of this open reach m_ui, which later holds only A's
    // report.
    auto b = openB(true);
    // B's key is made by its first encode; only a non-empty result is checked, and only after it
    // does StationKeyId give B's identity.
    ASSERT_FALSE(EncodePassword(QStringLiteral("makes B's key")).isEmpty());
    const QString idB = StationKeyId();
    // The two keys must differ, or the reports below would prove nothing.
    ASSERT_NE(idA, idB);
    b->Settings()->setEmailPassword(QStringLiteral("mail-B"));
    ASSERT_TRUE(b->Settings()->WriteSettings(true));
    const QString mailRow = stored(QStringLiteral("Email.Password"));
    // The new email row carries B's identity.
    EXPECT_TRUE(mailRow.startsWith(QStringLiteral("zzpw2:") + idB));
    // The password B could not read and did not change stays A's.
    EXPECT_TRUE(stored(QStringLiteral("TSW.Password")).startsWith(QStringLiteral("zzpw2:") + idA));

    // A's object is made non-silent so the report raised while it reads the settings reaches the
    // UI.
    asA();
    db->setSilentMode(false);
    ASSERT_TRUE(db->ReadDatabaseSettings());
    // Only the email row is B's; TSW is still A's and decodes, so one report with B's id.
    EXPECT_EQ(shown(), QStringList{otherKeyReport(QStringLiteral("Email.Password"), idB)});
    EXPECT_TRUE(db->Settings()->EmailPassword().isEmpty()); // not A's old one, not a silent empty one
    EXPECT_EQ(db->Settings()->EmailPasswordStored().state, StoredPasswordState::OtherKey);
    // The stored state keeps the id of the key that wrote the row, here B's.
    EXPECT_EQ(db->Settings()->EmailPasswordStored().keyId, idB);
    EXPECT_EQ(db->Settings()->TSW().Password, QStringLiteral("ftp-A"));
    // A's own save must leave B's row as it is, so B's new password is not lost.
    ASSERT_TRUE(db->Settings()->WriteSettings(true));
    EXPECT_EQ(stored(QStringLiteral("Email.Password")), mailRow);
}

TEST_P(StationKey, ImportedKeyReadsTheOtherWorkstationsPasswords)
{
    // A's id is not needed; the test only needs A's key and rows to exist.
    storeOnA();
    const QString exported = m_home.filePath(QStringLiteral("station.key"));
    QString error;
    // Exported while A is active, so the file holds A's key.
    ASSERT_TRUE(ExportStationKey(exported, &error)) << error.toStdString();

    asB();
    QString previous, kept;
    // The import replaces B's key with A's; previous and kept are filled by the call but not
    // checked here.
    ASSERT_TRUE(ImportStationKey(exported, &previous, &kept, &error)) << error.toStdString();
    auto b = openB(false);
    // No messages at all: with A's key B decodes every stored password.
    EXPECT_TRUE(m_ui.messages.isEmpty()) << shown().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(b->Settings()->EmailPassword(), QStringLiteral("mail-A"));
    EXPECT_EQ(b->Settings()->TSW().Password, QStringLiteral("ftp-A"));

    // Now one key: what B stores, A reads.
    b->Settings()->TSW().Password = QStringLiteral("ftp-B");
    // B encodes with the imported key, so A decodes what B stored.
    ASSERT_TRUE(b->Settings()->WriteSettings(true));
    asA();
    ASSERT_TRUE(db->ReadDatabaseSettings());
    EXPECT_EQ(db->Settings()->TSW().Password, QStringLiteral("ftp-B"));
}

TEST_P(StationKey, OlderValuesDecodeAndAreSavedAgainWithTheKeyIdentity)
{
    // Storing on A also creates A's key file in the home folder.
    const QString idA = storeOnA();
    // A value of the form stored before key ids were recorded, made with A's key.
    QFile keyFile(m_home.filePath(QStringLiteral("zeze.key")));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray key = keyFile.readAll();
    // The file must hold exactly one secretbox key, or it cannot be used below.
    ASSERT_EQ(key.size(), int(crypto_secretbox_KEYBYTES));
    const QByteArray message("older-pw");
    // Layout nonce, then MAC, then ciphertext: crypto_secretbox_easy writes MAC bytes plus the
    // message length after the nonce, which this size leaves room for.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    // A random nonce in the first bytes; the same bytes are passed to the encryption as its nonce.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(message.data()),
                          static_cast<unsigned long long>(message.size()), out,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    // Written straight into the row with the older "zzpw1:" prefix and the box in Base64; no key
    // identity is stored with it.
    db->Settings()->setDatabaseSetting(QStringLiteral("Email.Password"), QString(),
                                       QStringLiteral("zzpw1:") + QString::fromLatin1(box.toBase64()));
    const QString ftpRow = stored(QStringLiteral("TSW.Password"));

    // A decodes the older form with its own key.
    ASSERT_TRUE(db->ReadDatabaseSettings());
    EXPECT_EQ(db->Settings()->EmailPassword(), QStringLiteral("older-pw"));
    // Even a non-forced save rewrites that row in the current form with A's identity.
    ASSERT_TRUE(db->Settings()->WriteSettings(false));
    EXPECT_TRUE(stored(QStringLiteral("Email.Password")).startsWith(QStringLiteral("zzpw2:") + idA));
    // A value already in the current form is stored again as it was.
    EXPECT_EQ(stored(QStringLiteral("TSW.Password")), ftpRow);
    ASSERT_TRUE(db->ReadDatabaseSettings());
    EXPECT_EQ(db->Settings()->EmailPassword(), QStringLiteral("older-pw"));

    // On a workstation with another key the older value is another key's too.
    db->Settings()->setDatabaseSetting(QStringLiteral("Email.Password"), QString(),
                                       QStringLiteral("zzpw1:") + QString::fromLatin1(box.toBase64()));
    auto b = openB(false);
    // With no identity in the row, B reports the id as "unknown".
    EXPECT_TRUE(shown().contains(otherKeyReport(QStringLiteral("Email.Password"), QStringLiteral("unknown"))))
        << shown().join(QLatin1Char('\n')).toStdString();
}

// The fixture's tests run once for each backend the macro instantiates.
ZEZE_INSTANTIATE_BACKEND_TEST(StationKey);
