/*
 * Reads machine settings from the INI-style registry file by scanning the file from the top on
 * every call; nothing is cached, so each RegistryValue or RegistryHasValue call reopens the file
 * that RegistryPath names at that moment, and edits to the file show up on the next call.
 */
#include "core/Registry.h"

#include <QFile>
#include <QTextStream>

namespace zeze {

QString RegistryPath()
{
    const QString env = qEnvironmentVariable("ZEZE_REGISTRY");
    return env.isEmpty() ? QStringLiteral("/etc/zeze/registry.ini") : env;
}

namespace {
// Small parser rather than QSettings: QSettings treats "\" in section names as a
// group separator and would not match registry key paths literally.
bool lookup(const QString& keyPath, const QString& valueName, QString* out)
{
    QFile f(RegistryPath());
    // A missing or unreadable file counts as a missing value, so callers get their default.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    // Slashes become backslashes on both sides, so "SOFTWARE/Tarvex" matches the section
    // "[SOFTWARE\Tarvex]".
    const QString wantKey = QString(keyPath).replace(QLatin1Char('/'), QLatin1Char('\\')).trimmed();
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString section = line.mid(1, line.size() - 2).replace(QLatin1Char('/'), QLatin1Char('\\')).trimmed();
            // Every header resets inSection, so only values under the matching section are read.
            inSection = section.compare(wantKey, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(valueName, Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // One pair of surrounding quotes is removed: Path="/a b" gives /a b, while a lone quote is
        // kept.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        *out = value;
        // The first matching line wins; later duplicates are never read.
        return true;
    }
    return false;
}
} // namespace

QString RegistryValue(const QString& keyPath, const QString& valueName, const QString& def)
{
    QString v;
    return lookup(keyPath, valueName, &v) ? v : def;
}

// True even when the value is empty text, which RegistryValue cannot tell apart from a default of
// "".
bool RegistryHasValue(const QString& keyPath, const QString& valueName)
{
    QString v;
    return lookup(keyPath, valueName, &v);
}

} // namespace zeze
