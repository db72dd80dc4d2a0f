// publish story/bulletin and export.
#include "Commands.h"
#include "Tool.h"

#include "audio/AudioExportJob.h"
#include "components/playout/cFolderCartStore.h"
#include "core/Job.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "model/cSendTo.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"
#include "publish/PublishJob.h"
#include "publish/PublishNotice.h"
#include "publish/cFilePublisher.h"
#include "publish/cZezeTSW.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace zezetool {

using namespace zeze;

namespace {

// Points the publisher at --to (a folder, or an ftp://, ftps:// or sftp:// address)
// or leaves the stored destination. Returns kExitOk or an exit code.
int chooseDestination(Tool& t, cZezeTSW& tsw, QString& where)
{
    // s is the publisher's own settings object, so everything set below changes what this run's
    // publish uses.
    TSWSettings& s = tsw.Settings();
    // Files for this run, in place of the stored settings.
    const struct {
        const char* option;
        QString* setting;
    } files[] = {
        {"cacert", &s.CACertificateFile}, {"known-hosts", &s.SSHKnownHostsFile}, {"identity", &s.SSHPrivateKeyFile}};
    for (const auto& f : files) {
        const QString given = t.args.Value(QString::fromLatin1(f.option)).trimmed();
        // An option left out keeps the stored file.
        if (given.isEmpty())
            continue;
        const QString file = Tool::Absolute(given);
        // The path is made absolute and must be a readable regular file; a bad one stops the
        // command with a usage error before --to is looked at.
        if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable())
            return t.Usage(QStringLiteral("--%1: cannot read the file '%2'").arg(QString::fromLatin1(f.option), file));
        *f.setting = file;
    }
    // A key logs in to an SFTP server without a password.
    auto keyLogin = [&s](const QString& location) {
        return location.trimmed().startsWith(QLatin1String("sftp://"), Qt::CaseInsensitive) &&
               !s.SSHPrivateKeyFile.isEmpty();
    };
    const QString to = t.args.Value(QStringLiteral("to")).trimmed();
    if (to.isEmpty()) {
        // Without --to the stored destination is used, so it must not be blank.
        if (s.DestinationLocation.trimmed().isEmpty())
            return t.Usage(QStringLiteral("no destination: give --to DIR|URL, or set TSW.DestinationLocation"));
    } else {
        const QString lower = to.toLower();
        if (lower.startsWith(QLatin1String("ftp://")) || lower.startsWith(QLatin1String("ftps://")) ||
            lower.startsWith(QLatin1String("sftp://"))) {
            const QUrl url(to, QUrl::StrictMode);
            if (!url.isValid() || url.host().isEmpty())
                return t.Usage(QStringLiteral("--to: '%1' is not an address (scheme://user@host:port/folder)").arg(to));
            // A password inside the address is refused outright; it comes only from the settings
            // or from the prompt below.
            if (!url.password().isEmpty())
                return t.Usage(QStringLiteral("--to must not hold a password: it is taken from the settings "
                                              "(TSW.Password) or asked for"));
            QString location = url.scheme().toLower() + QStringLiteral("://") + url.host();
            const QString path = url.path();
            if (!path.isEmpty() && path != QLatin1String("/"))
                location += path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
            // An address without a user falls back to the stored username.
            const QString user = url.userName().isEmpty() ? s.Username : url.userName();
            // The stored password belongs to the stored account only.
            const bool storedAccount = user == s.Username && !s.Password.isEmpty();
            s.DestinationType = sotftp;
            s.DestinationLocation = location;
            // url.port(0) yields 0 when the address names no port.
            tsw.setPortnumber(quint16(url.port(0)));
            tsw.setUsername(user);
            // A different account with a key gets an empty password, so the key is used and the
            // stored password never reaches that account.
            if (!storedAccount && keyLogin(to)) {
                tsw.setPassword(QString());
            } else if (!storedAccount) {
                QString password;
                // If the line cannot be read, an empty password is set.
                if (!TerminalUi::ReadLine(QStringLiteral("Password for %1@%2: ").arg(user, url.host()), true, password))
                    password.clear();
                tsw.setPassword(password);
            }
        } else {
            const QString folder = Tool::Absolute(to);
            // mkpath also succeeds when the folder already exists.
            if (!QDir().mkpath(folder))
                return t.Fail(QStringLiteral("cannot make the folder '%1'").arg(folder));
            s.DestinationType = sotfile;
            s.DestinationLocation = folder;
        }
    }
    where = s.DestinationLocation;
    // Prompts only for a stored remote destination that has no stored password and no key login;
    // when the read fails, the settings stay as they were.
    if (s.DestinationType == sotftp && s.Password.isEmpty() && to.isEmpty() && !keyLogin(where)) {
        QString password;
        if (TerminalUi::ReadLine(QStringLiteral("Password for %1@%2: ").arg(s.Username, where), true, password))
            tsw.setPassword(password);
    }
    return kExitOk;
}

} // namespace

// Shared with the demo: generate (story or bulletin), then publish; prints what went where.
int PublishItem(Tool& t, bool bulletin, qint32 ref, QJsonObject* result)
{
    // The publisher object may be missing; a null one fails the command before anything else is
    // done.
    cZezeTSW* tsw = t.Db().TSW();
    if (!tsw)
        return t.Fail(QStringLiteral("the web publisher is not available"));
    // Installed first, since the generation below reads the templates from the database's folder.
    t.InstallTemplates();
    QString where;
    // A non-zero code from chooseDestination is returned as it is.
    if (const int rc = chooseDestination(t, *tsw, where))
        return rc;
    tsw->Clear();
    QString generated;
    // Kept outside the branch because only a bulletin, never a story, leads to the notice e-mail
    // below.
    std::shared_ptr<cZezeBulletin> b;
    if (bulletin) {
        int rc = 0;
        // On failure the loader sets rc, which becomes the exit code.
        b = t.LoadBulletin(ref, &rc);
        if (!b)
            return rc;
        // Progress is shown while the pages are generated, and it is hidden before the result is
        // checked.
        t.ui.ProgressShow(QStringLiteral("Generating bulletin pages"));
        generated = tsw->GenerateBulletin(b);
    } else {
        int rc = 0;
        auto story = t.LoadStory(ref, &rc);
        if (!story)
            return rc;
        t.ui.ProgressShow(QStringLiteral("Generating the story page"));
        generated = tsw->GenerateIndividualStory(story, tsw->PublishImages());
    }
    t.ui.ProgressHide();
    // An empty generated path means nothing was made; the message names the template folder to
    // check.
    if (generated.isEmpty())
        return t.Fail(QStringLiteral("could not generate the pages (templates in '%1')").arg(tsw->TemplatePath()));
    // The prepared file names are read before the transfer; below, each is joined both to the
    // preparation folder and to the destination for the report.
    const QStringList files = tsw->FilePublisher().PreparedFiles();
    // The transfer runs as a job (on a worker thread); its delegate draws the
    // progress line, and Ctrl-C cancels it cleanly.
    PublishJob job(*tsw);
    new JobUiDelegate(&job);
    const bool ok = job.Exec();
    t.ui.ProgressHide();
    if (!ok) {
        // A cancellation is told apart from a failure; a failure message adds the publisher's last
        // problem, on one line, when there is one.
        if (job.IsCancelled())
            return t.Fail(QStringLiteral("publishing to '%1' was cancelled").arg(where));
        const QString problem = tsw->LastProblem().simplified();
        return t.Fail(QStringLiteral("publishing to '%1' failed").arg(where) +
                      (problem.isEmpty() ? QString() : QStringLiteral(": ") + problem));
    }
    const bool folder = tsw->Settings().DestinationType == sotfile;
    QJsonArray arr;
    QStringList text;
    for (const QString& f : files) {
        const QString target = folder ? QDir(where).filePath(f) : where + QLatin1Char('/') + f;
        QJsonObject o;
        o.insert(QStringLiteral("Prepared"), QDir(tsw->PreparationPath()).filePath(f));
        o.insert(QStringLiteral("Published"), target);
        arr.append(o);
        text << f + QStringLiteral(" -> ") + target;
    }
    QJsonObject o;
    o.insert(QStringLiteral("Destination"), where);
    o.insert(QStringLiteral("Files"), arr);
    if (b) {
        // The notice never fails the publish: a notice not sent is said, once.
        const PublishNoticeResult notice =
            SendPublishNotice(*t.Db().Settings(), *b, QDir(tsw->PreparationPath()).relativeFilePath(generated),
                              int(files.size()), t.args.Value(QStringLiteral("mail-cacert")));
        // The report, if there is one, goes to standard error, so a notice that was not sent still
        // leaves the command succeeding.
        if (!notice.report.isEmpty())
            t.Err(notice.report);
        o.insert(QStringLiteral("Notice"), notice.sent     ? QStringLiteral("sent")
                                           : notice.wanted ? QStringLiteral("not sent")
                                                           : QStringLiteral("not wanted"));
        if (notice.sent)
            text << QStringLiteral("Notice sent to ") + t.Db().Settings()->TSW().PublishNotifyEmailAddress;
    }
    // With result set, as the demo does, the object is handed back and nothing is printed.
    if (result)
        *result = o;
    else
        t.Emit(o, text);
    return kExitOk;
}

// Shared with the demo.
int ExportAudio(Tool& t, qint32 ref, const QString& description, QString* written)
{
    int rc = 0;
    auto audio = t.LoadAudio(ref, &rc);
    if (!audio)
        return rc;
    // The send-to location is found by its description text and must take audio items.
    auto location = t.Db().GetSendToLocationByDescription(description);
    if (!location)
        return t.Fail(QStringLiteral("there is no send-to location '%1'").arg(description));
    if (location->ItemType() != nitAudio)
        return t.Fail(
            QStringLiteral("'%1' takes %2 items, not audio").arg(description, location->ItemTypeDescription()));
    // The conversion runs on a worker thread; Ctrl-C cancels it and keeps any previous export.
    AudioExportJob job(*audio, *location, t.Carts());
    // Working files go where the database keeps its own, not to the system's
    // temporary folder, which may be small.
    job.setWorkingFolder(QDir(t.Location()).filePath(QStringLiteral("Temp")));
    job.setSilentMode(true); // the failure is reported below, once
    new JobUiDelegate(&job);
    // On failure nothing is stored through written; on success it receives the job's destination
    // file, so the pointer must not be null.
    if (!job.Exec())
        return t.Fail(job.IsCancelled() ? QStringLiteral("the export was cancelled")
                                        : QStringLiteral("the export failed: ") + job.ErrorText());
    *written = job.Destination();
    return kExitOk;
}

namespace {

int runPublish(Tool& t, bool bulletin)
{
    qint32 ref = 0;
    // The reference is checked before the database is opened, so a bad one costs no open.
    if (!t.ReferenceWord(0, ref))
        return t.BadReference();
    if (const int rc = t.Open())
        return rc;
    return PublishItem(t, bulletin, ref, nullptr);
}

int runExport(Tool& t)
{
    qint64 ref = 0;
    // The upper bound is the largest qint32, so the narrowing cast below keeps the value.
    if (!Tool::ParseInt(t.words.value(0), 1, 2147483647, ref))
        return t.Usage(QStringLiteral("export takes an audio item's reference"));
    if (!t.args.Has(QStringLiteral("sendto")))
        return t.Usage(QStringLiteral("export needs --sendto DESCRIPTION"));
    if (const int rc = t.Open())
        return rc;
    QString written;
    if (const int rc = ExportAudio(t, qint32(ref), t.args.Value(QStringLiteral("sendto")), &written))
        return rc;
    QJsonObject o;
    o.insert(QStringLiteral("Reference"), ref);
    o.insert(QStringLiteral("File"), written);
    // The plain output is only the path of the written file.
    t.Emit(o, {written});
    return kExitOk;
}

// The shared tail of the help text for both publish story and publish bulletin.
const char* kPublishHelp = "  --to DEST   a folder, or ftp://user@host:port/folder (also ftps://, sftp://);\n"
                           "              default: the stored TSW.DestinationLocation. The password comes\n"
                           "              from the settings (TSW.Password, for the stored user) or is read\n"
                           "              from the terminal or standard input; never put it in DEST.\n"
                           "  --cacert FILE  PEM file of the CAs trusted for ftps:// (a station's own CA)\n"
                           "              in place of the system's; default: TSW.CACertificateFile.\n"
                           "  --known-hosts FILE  known-hosts file the sftp:// server's host key must be in;\n"
                           "              default: TSW.SSHKnownHostsFile, else ~/.ssh/known_hosts.\n"
                           "  --identity FILE  private key for sftp:// (FILE.pub beside it); default:\n"
                           "              TSW.SSHPrivateKeyFile. Without one the password is used.\n"
                           "Templates come from the database's HTMLDocs folder; the project's own are\n"
                           "copied there when it has none.";

int runMailTest(Tool& t)
{
    if (const int rc = t.Open())
        return rc;
    // The table entry below requires exactly one word, so value(0) is the address.
    const QString address = t.words.value(0);
    QString error;
    if (!SendTestMail(*t.Db().Settings(), address, t.args.Value(QStringLiteral("mail-cacert")), &error))
        return t.Fail(QStringLiteral("the test message to '%1' was not sent: %2").arg(address, error));
    QJsonObject o;
    o.insert(QStringLiteral("Sent"), address);
    // The reported server is the stored EmailServer setting.
    o.insert(QStringLiteral("Server"), t.Db().Settings()->EmailServer());
    t.Emit(o, {QStringLiteral("Test message sent to %1 through %2").arg(address, t.Db().Settings()->EmailServer())});
    return kExitOk;
}

} // namespace

void AddPublishCommands(QList<Command>& c)
{
    // Each entry lists the words, synopsis, help, value options and flag options, then the minimum
    // and maximum positional words, then the handler.
    c.append({{QStringLiteral("mail"), QStringLiteral("test")},
              QStringLiteral("ADDRESS [--mail-cacert FILE]"),
              QStringLiteral("Sends a test message to ADDRESS with the stored e-mail settings (Email.Server,\n"
                             "Email.ServerLogin, Email.UserName, Email.Password), whether or not\n"
                             "Email.Enabled is on, so an administrator can check them. STARTTLS is used when\n"
                             "the server offers it and required with a login.\n"
                             "  --mail-cacert FILE  PEM file of the CAs trusted for the e-mail server in\n"
                             "              place of the system's."),
              {QStringLiteral("mail-cacert")},
              {},
              1,
              1,
              runMailTest});
    // Story and bulletin share runPublish; only the bulletin accepts --mail-cacert, which its
    // notice uses.
    c.append(
        {{QStringLiteral("publish"), QStringLiteral("story")},
         QStringLiteral("REF [--to DEST] [--cacert FILE] [--known-hosts FILE] [--identity FILE]"),
         QStringLiteral("Generates a story's web page (with its images and audio) and publishes it,\n"
                        "printing what went where.\n") +
             QString::fromLatin1(kPublishHelp),
         {QStringLiteral("to"), QStringLiteral("cacert"), QStringLiteral("known-hosts"), QStringLiteral("identity")},
         {},
         1,
         1,
         [](Tool& t) { return runPublish(t, false); }});
    c.append({{QStringLiteral("publish"), QStringLiteral("bulletin")},
              QStringLiteral("REF [--to DEST] [--cacert FILE] [--known-hosts FILE] [--identity FILE]"),
              QStringLiteral("Generates a bulletin's index page, its story pages and the RSS feed and\n"
                             "publishes them, printing what went where. With Email.Enabled and\n"
                             "TSW.PublishNotifyEmailAddress set, a notice e-mail then goes to that address\n"
                             "through Email.Server (STARTTLS; a login only over it); a notice that cannot\n"
                             "be sent is reported and does not fail the publish.\n"
                             "  --mail-cacert FILE  PEM file of the CAs trusted for the e-mail server in\n"
                             "              place of the system's.\n") +
                  QString::fromLatin1(kPublishHelp),
              {QStringLiteral("to"), QStringLiteral("cacert"), QStringLiteral("known-hosts"),
               QStringLiteral("identity"), QStringLiteral("mail-cacert")},
              {},
              1,
              1,
              [](Tool& t) { return runPublish(t, true); }});
    c.append({{QStringLiteral("export")},
              QStringLiteral("AUDIOREF --sendto DESCRIPTION"),
              QStringLiteral("Exports an audio item to a send-to location (converted, or as a transport zip)\n"
                             "and prints the file written."),
              {QStringLiteral("sendto")},
              {},
              1,
              1,
              runExport});
}

} // namespace zezetool
