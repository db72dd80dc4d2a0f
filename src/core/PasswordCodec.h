#pragma once
// Reversible encoding of stored passwords (libsodium secretbox). The key lives in
// a key file named by the registry value "PasswordKeyFile" of "SOFTWARE\Tarvex"
// (default under the user's config folder) and is generated on first use.
#include <QString>

namespace zeze {

QString EncodePassword(const QString& plain);
// Returns an empty text for text that was not made by EncodePassword with this key.
QString DecodePassword(const QString& encoded);
bool IsEncodedPassword(const QString& text);

} // namespace zeze
