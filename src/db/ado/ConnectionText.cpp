/*
 * Parses ADO-style connection texts into a ConnectionText, derives the SQLite file path and
 * PostgreSQL database name from it, and masks passwords for logging. splitPairs is the shared
 * tokenizer: Parse reads its unquoted values, while MaskConnectionText uses only the raw spans it
 * records to overwrite password values in place. Keys are matched after normalKey folds them, so
 * spacing, underscores and case do not matter.
 */
#include "db/ado/ConnectionText.h"

#include <QDir>
#include <QList>
#include <QPair>
#include <QRegularExpression>

namespace zeze {

namespace {

// One key/value pair found by splitPairs; the span lets MaskConnectionText replace the value in
// the original text.
struct Pair {
    QString key;      // trimmed, as written
    QString value;    // unquoted
    // For a quoted value the span starts at the opening quote and runs up to the ';', so quotes
    // and anything after them are covered.
    int valueStart;   // span of the raw value in the text
    int valueLength;
};

// Splits at ";" outside quotes. Quoted values may contain ";" and a doubled quote.
bool splitPairs(const QString& text, QList<Pair>& pairs, QString* error)
{
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const int keyStart = i;
        while (i < n && text[i] != QLatin1Char('=') && text[i] != QLatin1Char(';'))
            ++i;
        const QString key = text.mid(keyStart, i - keyStart).trimmed();
        // Reached at the end of the text or at a ';' with no '='. An empty piece (as in ";;" or a
        // trailing ";") is skipped; a word without '=' is an error.
        if (i >= n || text[i] == QLatin1Char(';')) {
            if (!key.isEmpty()) {
                if (error)
                    *error = QStringLiteral("Missing '=' after '%1' in the connection text").arg(key);
                return false;
            }
            ++i;
            continue;
        }
        ++i; // '='
        // Leading spaces are skipped so that a quote after "Key= " is still seen as opening a
        // quoted value.
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        const int valueStart = i;
        QString value;
        if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\''))) {
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    // A doubled quote inside a quoted value stands for one quote character:
                    // 'it''s' gives it's.
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed) {
                if (error)
                    *error = QStringLiteral("Unclosed quote in the value of '%1' in the connection text").arg(key);
                return false;
            }
            // Text between the closing quote and the next ';' is dropped from the value but stays
            // inside the span.
            while (i < n && text[i] != QLatin1Char(';'))
                ++i;
        } else {
            while (i < n && text[i] != QLatin1Char(';'))
                ++i;
            value = text.mid(valueStart, i - valueStart).trimmed();
        }
        // A piece like "=x" gives a pair with an empty key, which Parse matches to nothing.
        pairs.append(Pair{key, value, valueStart, i - valueStart});
        if (i < n)
            ++i; // ';'
    }
    return true;
}

// Folds "Initial Catalog", "initial_catalog" and "INITIALCATALOG" all to "initialcatalog".
QString normalKey(const QString& key)
{
    QString k = key.toLower();
    k.remove(QLatin1Char(' '));
    k.remove(QLatin1Char('_'));
    return k;
}

bool isPasswordKey(const QString& normal)
{
    return normal == QLatin1String("password") || normal == QLatin1String("pwd");
}

} // namespace

bool ConnectionText::Parse(const QString& text, ConnectionText& result, QString* error)
{
    QList<Pair> pairs;
    if (!splitPairs(text, pairs, error))
        return false;
    // Filled in a local copy and assigned to result only on success, so result is unchanged after
    // any failure.
    ConnectionText r;
    QString provider;
    QString dataSource;
    bool hostGiven = false;
    // Later pairs overwrite earlier ones, so in "Data Source=a;Data Source=b" the value b is used.
    for (const Pair& p : pairs) {
        const QString k = normalKey(p.key);
        if (k == QLatin1String("provider"))
            provider = p.value;
        else if (k == QLatin1String("datasource"))
            dataSource = p.value;
        else if (k == QLatin1String("host") || k == QLatin1String("server")) {
            r.host = p.value;
            hostGiven = true;
        } else if (k == QLatin1String("port")) {
            bool ok = false;
            r.port = p.value.toInt(&ok);
            // 0 passes and keeps libpq's default port; "abc", -1 or 70000 are refused.
            if (!ok || r.port < 0 || r.port > 65535) {
                if (error)
                    *error = QStringLiteral("Port '%1' in the connection text is not a port number").arg(p.value);
                return false;
            }
        } else if (k == QLatin1String("userid") || k == QLatin1String("uid") || k == QLatin1String("user") ||
                   k == QLatin1String("username"))
            r.user = p.value;
        else if (isPasswordKey(k))
            r.password = p.value;
        else if (k == QLatin1String("initialcatalog") || k == QLatin1String("database"))
            r.catalog = p.value;
        else if (k == QLatin1String("busytimeout"))
            r.busyTimeoutMs = qMax(0, p.value.toInt());
        else if (k == QLatin1String("connecttimeout") || k == QLatin1String("timeout"))
            r.connectTimeoutSeconds = qMax(0, p.value.toInt());
        else if (k == QLatin1String("sslmode"))
            r.sslMode = p.value;
        // Other keys (Persist Security Info, Integrated Security, ...) are ADO habits: ignored.
    }
    // Provider is compared trimmed and lower-cased, so " SQLite " selects SQLite.
    const QString prov = provider.trimmed().toLower();
    if (prov == QLatin1String("sqlite") || prov == QLatin1String("sqlite3") || prov == QLatin1String("qsqlite")) {
        r.backend = Backend::SQLite;
        r.folder = dataSource;
    } else if (prov == QLatin1String("postgresql") || prov == QLatin1String("postgres") ||
               prov == QLatin1String("pgsql") || prov == QLatin1String("qpsql")) {
        r.backend = Backend::PostgreSQL;
        // Host or Server wins over Data Source whatever their order: "Data Source=a;Host=b"
        // connects to b.
        if (!hostGiven)
            r.host = dataSource;
    } else {
        if (error)
            *error = provider.isEmpty() ? QStringLiteral("The connection text names no Provider")
                                        : QStringLiteral("Provider '%1' is not supported (use SQLite or PostgreSQL)")
                                              .arg(provider);
        return false;
    }
    result = r;
    return true;
}

QString ConnectionText::FilePath() const
{
    if (folder.isEmpty() || catalog.isEmpty())
        return QString();
    QString name = catalog;
    const QString ext = QLatin1Char('.') + QLatin1String(kSqliteExtension);
    // "Station" becomes "Station.zezedb"; "Station.ZEZEDB" is kept as written.
    if (!name.endsWith(ext, Qt::CaseInsensitive))
        name += ext;
    // A relative folder is resolved against the current directory, and cleanPath removes "." and
    // ".." parts.
    return QDir::cleanPath(QDir(folder).absoluteFilePath(name));
}

QString ConnectionText::ServerDatabaseName() const
{
    return catalog.toLower();
}

ConnectionText ConnectionText::WithCatalog(const QString& name) const
{
    ConnectionText c = *this;
    c.catalog = name;
    return c;
}

QString MaskConnectionText(const QString& text)
{
    QList<Pair> pairs;
    if (!splitPairs(text, pairs, nullptr)) {
        // Unparseable: hide everything after the first password key.
        const int at = text.indexOf(QRegularExpression(QStringLiteral("(password|pwd)\\s*="),
                                                       QRegularExpression::CaseInsensitiveOption));
        return at < 0 ? text : text.left(at) + QStringLiteral("****");
    }
    QString out = text;
    // Walking from the last pair backwards keeps the earlier spans' offsets valid while each value
    // is replaced by a text of a different length.
    for (int i = pairs.size() - 1; i >= 0; --i) {
        if (isPasswordKey(normalKey(pairs[i].key)))
            out.replace(pairs[i].valueStart, pairs[i].valueLength, QStringLiteral("****"));
    }
    return out;
}

} // namespace zeze
