#pragma once
// Reversible encoding of stored passwords (libsodium secretbox) with one key for
// the whole station: every workstation of a news database must read the passwords
// that another one stored, so they all use the same key file.
//
// The key file is, in this order:
//   - the registry value "PasswordKeyFile" of "SOFTWARE\Tarvex" (machine-wide);
//   - "password.key" beside the registry file (/etc/zeze/password.key) when that
//     folder exists; made there on first use with mode 0640 and the folder's group,
//     so the station's group can read it;
//   - a per-user file (<config folder>/zeze/password.key, mode 0600), only for a
//     single-user install without a station folder.
//
// A stored value is "zzpw2:" + key id + ":" + base64(nonce + box). The key id is a
// keyed hash of a fixed text, not the key, so a value made with another station
// key is told apart from a damaged one. Values of the older form "zzpw1:" +
// base64(nonce + box) carry no id; they still decode with the key that made them.
#include "core/Export.h"
#include <QString>

namespace zeze {

enum class StoredPasswordState {
    Empty,      // nothing stored
    Readable,   // decoded with a key of this workstation
    OtherKey,   // made with a station key this workstation does not have
    Unreadable, // damaged, not an encoded password, or the key file cannot be read
};

struct ZEZE_EXPORT StoredPassword {
    QString stored; // the text as the Settings table holds it
    StoredPasswordState state = StoredPasswordState::Empty;
    QString text;          // the password, when Readable
    QString keyId;         // the id the value carries ("" for the older form)
    QString reason;        // why it is Unreadable
    bool upToDate = false; // Readable, in the current form, with the station key itself

    bool CannotBeRead() const
    {
        return state == StoredPasswordState::OtherKey || state == StoredPasswordState::Unreadable;
    }
};

// Encodes with the station key, making the key when there is none yet. Returns
// an empty text for an empty password, or (after reporting why) when no key can
// be had.
ZEZE_EXPORT QString EncodePassword(const QString& plain);
// The password, or an empty text when it cannot be read.
ZEZE_EXPORT QString DecodePassword(const QString& encoded);
// Reads a stored value. Never makes a key and never shows anything.
ZEZE_EXPORT StoredPassword ReadStoredPassword(const QString& stored);
ZEZE_EXPORT bool IsEncodedPassword(const QString& text);

// What a user is told about a stored password that cannot be read, naming the
// setting (for example "Email.Password").
ZEZE_EXPORT QString StoredPasswordReport(const QString& settingName, const StoredPassword& password);

// The station key file in use (see above).
ZEZE_EXPORT QString StationKeyFile();
// The identity of the station key ("" when there is none or it cannot be read;
// *error then says why).
ZEZE_EXPORT QString StationKeyId(QString* error = nullptr);
// The identity of the key held in a file ("" when the file is not exactly one key).
ZEZE_EXPORT QString KeyFileId(const QString& file, QString* error = nullptr);
// Writes the station key to file (which must not exist yet), mode 0600; makes the
// key first when there is none.
ZEZE_EXPORT bool ExportStationKey(const QString& file, QString* error);
// Makes the key in file the station key. The file must hold exactly one key. The
// key file is replaced atomically; a different key it held is kept beside it as
// "<key file>.<its id>", so passwords stored with it stay readable here. On
// failure the current key stays in place.
ZEZE_EXPORT bool ImportStationKey(const QString& file, QString* previousId, QString* keptAs, QString* error);

} // namespace zeze
