// key id / export / import: the station key that stored passwords are encoded with.
// Every workstation of a news database needs the same key, so these commands
// never open the database.
#include "Commands.h"
#include "Tool.h"

#include "core/PasswordCodec.h"

#include <QFileInfo>
#include <QJsonObject>

namespace zezetool {

using namespace zeze;

namespace {

int runKeyId(Tool& t)
{
    const QString file = StationKeyFile();
    QString error;
    const QString id = StationKeyId(&error);
    // An empty id signals failure; the file's existence separates "no key was ever made or
    // imported" from a key file that exists but could not be read, so only the latter reports the
    // error text from StationKeyId.
    if (id.isEmpty()) {
        if (!QFileInfo::exists(file))
            return t.Fail(QStringLiteral("there is no station key yet ('%1'): import the station's key with "
                                         "'zezetool key import FILE'; storing a password makes a new one")
                              .arg(file));
        return t.Fail(error);
    }
    QJsonObject o;
    o.insert(QStringLiteral("KeyId"), id);
    o.insert(QStringLiteral("KeyFile"), file);
    // Each command emits the same facts twice: as a JSON object and as human-readable lines.
    t.Emit(o, {id + QStringLiteral("  ") + file});
    return kExitOk;
}

int runKeyExport(Tool& t)
{
    // A relative FILE is made absolute first, so the reported ExportedTo path stays meaningful
    // wherever the tool was started.
    const QString target = Tool::Absolute(t.words.value(0));
    QString error;
    if (!ExportStationKey(target, &error))
        return t.Fail(QStringLiteral("could not export the station key: ") + error);
    // The identity is read back from the written file, not from the station key file, so the
    // output shows what was actually exported.
    const QString id = KeyFileId(target);
    QJsonObject o;
    o.insert(QStringLiteral("KeyId"), id);
    o.insert(QStringLiteral("KeyFile"), StationKeyFile());
    o.insert(QStringLiteral("ExportedTo"), target);
    t.Emit(o, {QStringLiteral("Exported station key %1 to '%2'; keep it as safe as a password").arg(id, target)});
    return kExitOk;
}

int runKeyImport(Tool& t)
{
    const QString source = Tool::Absolute(t.words.value(0));
    QString previous, kept, error;
    // Fills previous with the old key's identity and kept with where a replaced key was saved; on
    // failure neither is used and the message promises the current key is unchanged.
    if (!ImportStationKey(source, &previous, &kept, &error))
        return t.Fail(QStringLiteral("could not import the station key (the current key is unchanged): ") + error);
    // The identity is read from the station key file after the import, so it reflects the key now
    // in place.
    const QString id = KeyFileId(StationKeyFile());
    QJsonObject o;
    o.insert(QStringLiteral("KeyId"), id);
    o.insert(QStringLiteral("KeyFile"), StationKeyFile());
    o.insert(QStringLiteral("PreviousKeyId"), previous);
    o.insert(QStringLiteral("PreviousKeyKeptAs"), kept);
    QStringList text;
    // Equal identities mean FILE held the key already in use, so the text says so instead of
    // announcing a change.
    if (previous == id)
        text << QStringLiteral("Station key %1 is already in use ('%2')").arg(id, StationKeyFile());
    else
        text << QStringLiteral("Station key is now %1 ('%2')").arg(id, StationKeyFile());
    // kept is empty when no old key was set aside; when previous is empty the id is left out, e.g.
    // "The previous key was kept as 'x'" instead of "The previous key ABC was kept as 'x'".
    if (!kept.isEmpty())
        text << QStringLiteral("The previous key%1 was kept as '%2'")
                    .arg(previous.isEmpty() ? QString() : QLatin1Char(' ') + previous, kept);
    t.Emit(o, text);
    return kExitOk;
}

} // namespace

void AddKeyCommands(QList<Command>& c)
{
    // Appended to the help of all three commands, so each one explains where the key file lives.
    const QString where =
        QStringLiteral("The station key file is the registry value PasswordKeyFile of [SOFTWARE\\Tarvex], else\n"
                       "password.key beside the registry file (/etc/zeze/password.key) when that folder exists,\n"
                       "else a per-user file for a single-user install.");
    // key id leaves the argument synopsis empty and passes 0 where export and import pass 1.
    c.append({{QStringLiteral("key"), QStringLiteral("id")},
              QString(),
              QStringLiteral("Shows the identity of the station key that stored passwords are encoded with\n"
                             "(a keyed hash, not the key) and its file. Every workstation of a database must\n"
                             "show the same identity.\n") +
                  where,
              {},
              {},
              0,
              0,
              runKeyId});
    c.append({{QStringLiteral("key"), QStringLiteral("export")},
              QStringLiteral("FILE"),
              QStringLiteral("Writes the station key to FILE (which must not exist yet; mode 0600), making the\n"
                             "key first when there is none. Carry it to the other workstations and import it\n"
                             "there; FILE holds a secret, so delete it afterwards.\n") +
                  where,
              {},
              {},
              1,
              1,
              runKeyExport});
    c.append({{QStringLiteral("key"), QStringLiteral("import")},
              QStringLiteral("FILE"),
              QStringLiteral("Makes the key in FILE (as written by 'key export') this workstation's station key.\n"
                             "FILE must hold exactly one key; anything else is refused and the current key\n"
                             "stays. The key file is replaced atomically; a different key it held is kept\n"
                             "beside it, so passwords stored with it can still be read and saved again.\n") +
                  where,
              {},
              {},
              1,
              1,
              runKeyImport});
}

} // namespace zezetool
