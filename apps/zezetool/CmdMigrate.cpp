// migrate --to-server TEXT --name NAME: moves an embedded newsroom onto a
// PostgreSQL server. Every table of the schema is copied with its keys, the
// server's numbering continues past them, and the row counts are compared.
#include "Commands.h"
#include "Tool.h"

#include "core/Job.h"
#include "db/DatabaseCopyJob.h"
#include "db/ado/Connection.h"
#include "db/ado/ConnectionText.h"
#include "db/ado/DatabaseAdmin.h"
#include "db/cZezeDB.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <unistd.h>

namespace zezetool {

using namespace zeze;

namespace {

// Checks the arguments first, then opens the embedded source through Tool::Open, then creates and
// opens the server database, and only then runs the copy job, whose per-table counts become the
// output. Every failure returns at once through Usage or Fail.
int runMigrate(Tool& t)
{
    // The tool must be on its embedded database here, since the database of --db is the source of
    // the copy.
    if (t.IsServer())
        return t.Usage(QStringLiteral("migrate copies the embedded database of --db; name the server with --to-server, "
                                      "not --server"));
    QString server = t.args.Value(QStringLiteral("to-server")).trimmed();
    const QString name = t.args.Value(QStringLiteral("name")).trimmed();
    // Values are trimmed, so an option given as only spaces counts as missing.
    if (server.isEmpty() || name.isEmpty())
        return t.Usage(QStringLiteral("migrate needs --to-server TEXT and --name NAME (the database on the server)"));
    // A bare host (or socket folder) is a PostgreSQL server with libpq's defaults.
    if (!server.contains(QLatin1Char('=')))
        server = QStringLiteral("Provider=PostgreSQL;Host=") + server;
    // The catalog is appended to the server text: a bare host H with --name news gives
    // 'Provider=PostgreSQL;Host=H;Initial Catalog=news'.
    const QString targetText = server + QStringLiteral(";Initial Catalog=") + name;
    ConnectionText parsed;
    QString error;
    if (!ConnectionText::Parse(targetText, parsed, &error))
        return t.Usage(QStringLiteral("the connection text is not understood: ") + error);
    // A text holding '=' passes through unchanged and may name another provider; only PostgreSQL
    // is accepted.
    if (parsed.backend != Backend::PostgreSQL)
        return t.Usage(QStringLiteral("--to-server takes a PostgreSQL connection text (Provider=PostgreSQL;Host=...)"));
    // The masked server text, not the one given, is used in every message and in the printed
    // result.
    const QString masked = MaskConnectionText(server);

    ConnectionText source;
    // The tool's own connection text is parsed only to find the embedded file's path, for the
    // existence check and the report.
    ConnectionText::Parse(t.DBConnectWithCatalog(), source);
    if (!QFileInfo::exists(source.FilePath()))
        return t.Fail(QStringLiteral("there is no embedded database '%1'").arg(source.FilePath()));
    // Opened as every command opens it: checked, and brought up to this version.
    if (const int rc = t.Open(); rc != kExitOk)
        return rc;
    // A null connection ends the command before anything is created on the server.
    const auto from = t.Db().ADOConnection();
    if (!from)
        return t.Fail(QStringLiteral("the embedded database is not open"));

    // The server database is created before it is opened; the help text says this happens when it
    // is missing.
    if (!CreateDatabase(targetText, &error))
        return t.Fail(QStringLiteral("cannot create the database '%1' on '%2': %3").arg(name, masked, error));
    Connection to;
    if (!to.Open(targetText))
        return t.Fail(
            QStringLiteral("cannot open the database '%1' on '%2': %3").arg(name, masked, to.LastErrorDescription()));

    // The third argument carries --overwrite; without it a target that already holds rows is
    // refused, which is reported below through TargetNotEmpty.
    DatabaseCopyJob job(*from, to, t.args.Has(QStringLiteral("overwrite")));
    new JobUiDelegate(&job);
    // Without a terminal the progress line is not drawn: one line per table instead.
    const bool lines = isatty(2) != 1;
    // The job is the context object, so the connection ends with the job; lines is captured by
    // reference and outlives it.
    QObject::connect(&job, &DatabaseCopyJob::TableCopied, &job, [&](const QString& table, qint64 rows) {
        if (lines)
            Tool::WriteTo(stderr, QStringLiteral("Copied %1: %2 rows\n").arg(table).arg(rows));
    });
    // Exec returns only when the copy has finished, failed or been cancelled.
    const bool ok = job.Exec();
    // The progress line is hidden before any result or error is written.
    t.ui.ProgressHide();
    if (!ok) {
        // A non-empty target is tested before cancellation, so that its message can suggest
        // --overwrite.
        if (job.TargetNotEmpty())
            return t.Fail(QStringLiteral("the database '%1' on '%2' already holds a newsroom; nothing was copied. "
                                         "Add --overwrite to replace its contents. %3")
                              .arg(name, masked, job.ErrorText()));
        if (job.IsCancelled())
            return t.Fail(
                QStringLiteral("migrating to '%1' was cancelled; the server database holds no copy").arg(name));
        return t.Fail(QStringLiteral("migrating to '%1' failed, the server database holds no copy: %2")
                          .arg(name, job.ErrorText()));
    }

    QJsonArray tables;
    QStringList text;
    // Each table gives one JSON entry with both counts and one text line with the server's count.
    for (const DatabaseCopyJob::TableCount& c : job.Tables()) {
        QJsonObject o;
        o.insert(QStringLiteral("Table"), c.table);
        o.insert(QStringLiteral("SourceRows"), c.sourceRows);
        o.insert(QStringLiteral("ServerRows"), c.targetRows);
        tables.append(o);
        text << QStringLiteral("%1: %2 rows").arg(c.table).arg(c.targetRows);
    }
    text << QStringLiteral("Copied %1 rows from '%2' to the database '%3' on '%4'; the row counts agree.")
                .arg(job.RowsCopied())
                .arg(source.FilePath(), name, masked);
    // Tells the user which options now reach the copy: the masked server text, the name, and the
    // same --db folder.
    text << QStringLiteral("From now on use: --server \"%1\" --name %2 --db %3").arg(masked, name, t.Location());
    QJsonObject o;
    o.insert(QStringLiteral("Source"), source.FilePath());
    o.insert(QStringLiteral("Server"), masked);
    o.insert(QStringLiteral("Name"), name);
    o.insert(QStringLiteral("Rows"), job.RowsCopied());
    o.insert(QStringLiteral("Tables"), tables);
    t.Emit(o, text);
    return kExitOk;
}

} // namespace

void AddMigrateCommand(QList<Command>& c)
{
    // No positional words are taken (both counts are zero); --to-server takes a value and
    // --overwrite is a flag.
    c.append({{QStringLiteral("migrate")},
              QStringLiteral("--to-server TEXT --name NAME [--overwrite]"),
              QStringLiteral("Copies the embedded database of --db into the PostgreSQL database NAME on the\n"
                             "server TEXT (a connection text or a host), creating it when missing. Every\n"
                             "table is copied with its keys, so items keep their references; new items on\n"
                             "the server are numbered after the copied ones. The row counts of both sides\n"
                             "are compared before the copy is committed; a failed copy leaves no rows.\n"
                             "Other programs cannot save to the embedded database while it is copied.\n"
                             "  --overwrite   replace what the server database already holds (otherwise a\n"
                             "                database with any rows is refused)\n"
                             "Afterwards give every workstation --server TEXT --name NAME, with --db still\n"
                             "naming the shared working folder."),
              {QStringLiteral("to-server")},
              {QStringLiteral("overwrite")},
              0,
              0,
              runMigrate});
}

} // namespace zezetool
