// zezetool on a terminal: the built binary runs on a pseudo-terminal, as a
// person at a keyboard runs it, and the test types and reads what they would.
#include "ToolFixture.h"

#include "support/FtpTestServer.h"

#include <QElapsedTimer>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace zeze::test::tool;

// A program on the slave side of a pseudo-terminal (stdin, stdout and stderr;
// or stdout to a file when asked), driven through the master side.
class Terminal {
public:
    // The destructor kills a child that is still running with SIGKILL and then reaps it, so a test
    // that fails early leaves no stray tool or zombie behind. Finish sets m_pid to -1 once it has
    // reaped the child, so a program that has already ended is never signalled here.
    ~Terminal()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }

    // Every byte array and pointer vector the child needs is built before the fork, because after
    // forkpty the child may only make async-signal-safe calls. Start returns false only when
    // forkpty itself fails. A failed chdir, open or exec in the child shows up later as exit code
    // 126 or 127 from Finish.
    bool Start(const ToolEnv& env, const QStringList& args, const QString& stdoutFile = QString())
    {
        // argv[0] is also the file passed to execve, which does not search PATH, so toolPath()
        // must name the binary by a usable path.
        QList<QByteArray> argv{QFile::encodeName(toolPath())};
        for (const QString& a : args)
            argv << a.toUtf8();
        QList<QByteArray> envp;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The registry and config folder point into the test's home, so the tool never reads or
        // writes the user's own files. ZEZE_DB is removed so that only the --db argument picks the
        // database.
        e.insert(QStringLiteral("ZEZE_REGISTRY"), QDir(env.home()).filePath(QStringLiteral("registry.ini")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(env.home()).filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
        e.remove(QStringLiteral("ZEZE_DB"));
        for (const QString& k : e.keys())
            envp << (k + QLatin1Char('=') + e.value(k)).toUtf8();
        // cargv and cenv point into the QByteArrays in argv and envp, which must stay alive and
        // unchanged until execve. They do, because all of them are locals of this method. Both
        // lists end with nullptr, as execve requires.
        std::vector<char*> cargv, cenv;
        for (QByteArray& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (QByteArray& v : envp)
            cenv.push_back(v.data());
        cenv.push_back(nullptr);
        const QByteArray home = QFile::encodeName(env.home());
        const QByteArray out = QFile::encodeName(stdoutFile);

        // A fixed window of 24 rows by 100 columns, so the program sees the same terminal size on
        // every machine.
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 100;
        // forkpty makes the slave the child's controlling terminal and its stdin, stdout and
        // stderr. The parent gets the master descriptor in m_master; the child gets a pid of 0.
        m_pid = ::forkpty(&m_master, nullptr, nullptr, &size);
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            // The child: only async-signal-safe calls from here on.
            if (::chdir(home.constData()) != 0)
                ::_exit(126);
            // An empty stdoutFile leaves stdout on the terminal. Otherwise the file is created or
            // truncated with mode 0600 and replaces fd 1, while stdin and stderr stay on the
            // slave.
            if (!out.isEmpty()) {
                const int fd = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0 || ::dup2(fd, 1) < 0)
                    ::_exit(126);
                ::close(fd);
            }
            ::execve(cargv[0], cargv.data(), cenv.data());
            ::_exit(127);
        }
        return true;
    }

    // Reads until text has appeared count times in the output (true) or the time is up.
    bool WaitFor(const QByteArray& text, int count = 1, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        // count() counts occurrences of text. For example, WaitFor("[YES/no] ", 2) returns only
        // once the prompt has arrived a second time.
        while (m_output.count(text) < count) {
            // readSome gets only the time that is left, so no single poll runs past the overall
            // deadline. When it returns false (time up, or EIO after the program has ended), the
            // answer is checked once more on what was gathered.
            if (timer.elapsed() > timeoutMs || !readSome(int(timeoutMs - timer.elapsed())))
                return m_output.count(text) >= count;
        }
        return true;
    }
    void Type(const QByteArray& keys)
    {
        // The bytes go into the master as if they were typed at a keyboard; "\r" is what the Enter
        // key sends. A short write fails the test but does not stop it.
        EXPECT_EQ(::write(m_master, keys.constData(), size_t(keys.size())), keys.size());
    }
    // Waits for the program to end: its exit code, or -(signal number).
    int Finish(int timeoutMs = 120000)
    {
        QElapsedTimer timer;
        timer.start();
        // The loop runs while output keeps arriving or the deadline has not passed. Each pass
        // drains the master for up to 200 ms, so a program that writes a lot is not held up by a
        // full pseudo-terminal buffer while the test waits.
        while (readSome(200) || timer.elapsed() < timeoutMs) {
            int status = 0;
            // With WNOHANG, waitpid returns 0 at once while the child still runs.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // Output written just before the child exited is still queued in the master, so it
                // is read out here until EIO.
                while (readSome(100)) {
                }
                m_pid = -1;
                // A program killed by Ctrl-C gives -SIGINT; a normal exit gives 0 to 255.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
        }
        // -1000 is neither an exit code nor a negated signal number, so it marks a timeout. The
        // child is left for the destructor to kill.
        return -1000;
    }
    // The terminal's line settings, as the program left them.
    termios Settings() const
    {
        termios t{};
        ::tcgetattr(m_master, &t);
        return t;
    }
    const QByteArray& Output() const { return m_output; }

private:
    // Waits up to timeoutMs for data, then appends at most 4096 bytes to m_output. qMax keeps a
    // negative remainder from reaching poll, where a negative timeout would mean waiting forever.
    bool readSome(int timeoutMs)
    {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, qMax(0, timeoutMs)) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return false; // EIO once the program has gone
        m_output.append(buffer, n);
        return true;
    }

    pid_t m_pid = -1;
    int m_master = -1;
    QByteArray m_output;
};

// Before each test, a new database is made with init. m_db holds the "--db <folder>" pair that is
// put in front of every command.
class TerminalTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = {QStringLiteral("--db"), QDir(m_env.home()).filePath(QStringLiteral("newsroom"))};
        ASSERT_EQ(m_env.run(m_db + QStringList{QStringLiteral("init")}).exitCode, 0);
    }
    ToolEnv m_env;
    QStringList m_db;
};

TEST_F(TerminalTool, PasswordIsNotEchoedAndIsStoredForUse)
{
    zeze::test::FtpTestServer ftp;
    ASSERT_TRUE(ftp.Start()) << ftp.Error().toStdString();
    const QByteArray password = ftp.Password().toUtf8();
    // The user name is stored without a terminal, so the only question the program asks below is
    // the password.
    ASSERT_EQ(m_env
                  .run(m_db + QStringList{QStringLiteral("settings"), QStringLiteral("set"),
                                          QStringLiteral("TSW.Username"), ftp.User()})
                  .exitCode,
              0);
    {
        Terminal t;
        ASSERT_TRUE(t.Start(m_env, m_db + QStringList{QStringLiteral("settings"), QStringLiteral("set"),
                                                      QStringLiteral("TSW.Password")}));
        ASSERT_TRUE(t.WaitFor("Password for TSW.Password: ")) << t.Output().toStdString();
        // Typed at once, as a quick typist would.
        t.Type(password + "\r");
        EXPECT_EQ(t.Finish(), 0) << t.Output().toStdString();
        // The password must not appear in anything the terminal showed, whether echoed back or
        // printed.
        EXPECT_FALSE(t.Output().contains(password)) << t.Output().toStdString();
        EXPECT_TRUE(t.Output().contains("TSW.Password = (set)")) << t.Output().toStdString();
        EXPECT_TRUE(t.Settings().c_lflag & ECHO) << "echo is back on";
    }
    // Not in the clear in the database file.
    QFile file(QDir(m_db.at(1)).filePath(QStringLiteral("News.zezedb")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(password));
    // It works: publishing logs in with it, with no question asked (no terminal here).
    const ToolRun story = m_env.run(m_db + QStringList{QStringLiteral("story"), QStringLiteral("add"),
                                                       QStringLiteral("--title"), QStringLiteral("Upload")});
    ASSERT_EQ(story.exitCode, 0) << story.err.toStdString();
    // The URL names the user but carries no password, so the upload can only log in with the
    // password stored above. Success is checked by the story page appearing under the FTP server's
    // root.
    const ToolRun published =
        m_env.run(m_db + QStringList{QStringLiteral("publish"), QStringLiteral("story"), story.out.trimmed(),
                                     QStringLiteral("--to"),
                                     QStringLiteral("ftp://%1@127.0.0.1:%2/site").arg(ftp.User()).arg(ftp.Port())});
    EXPECT_EQ(published.exitCode, 0) << published.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(
        QDir(ftp.RootPath()).filePath(QStringLiteral("site/zeze/story%1.htm").arg(story.out.trimmed()))));
}

TEST_F(TerminalTool, CtrlCAtThePasswordPromptGivesTheTerminalBack)
{
    Terminal t;
    ASSERT_TRUE(t.Start(m_env, m_db + QStringList{QStringLiteral("settings"), QStringLiteral("set"),
                                                  QStringLiteral("Email.Password")}));
    ASSERT_TRUE(t.WaitFor("Password for Email.Password: ")) << t.Output().toStdString();
    EXPECT_FALSE(t.Settings().c_lflag & ECHO) << "echo is off while the password is typed";
    t.Type("half");
    // This sends whatever byte the terminal's interrupt character is set to, instead of assuming
    // one. The line discipline then raises SIGINT.
    t.Type(QByteArray(1, char(t.Settings().c_cc[VINTR])));
    // The program must end by the signal itself, not with an exit code.
    EXPECT_EQ(t.Finish(), -SIGINT);
    EXPECT_TRUE(t.Settings().c_lflag & ECHO) << "the shell is left with echo off";
}

// Archiving an audio item asks whether its cart moves to the archive range.
TEST_F(TerminalTool, AQuestionTakesYesOrNo)
{
    // Each case gives the keys typed at the prompt, how often the question is expected, and
    // whether the cart number should change.
    const struct {
        const char* name;
        QByteArray keys; // typed after each prompt
        int prompts;     // how many times the question is put
        bool moved;
    } cases[] = {
        {"n", "n\r", 1, false},
        {"y", "y\r", 1, true},
        {"YES", "YES\r", 1, true},
        {"other input asks again", "maybe\r", 2, false},
        {"end of input is no", "\x04", 1, false},
        {"Enter takes the default", "\r", 1, true},
    };
    // Each case imports a new cart, numbered 9001, 9002 and so on, because the database carries
    // over from one case to the next.
    int cart = 9001;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = QDir(m_env.home()).filePath(QStringLiteral("tone.wav"));
        writeTone(wav, 0.3);
        const QString number = QString::number(cart++);
        const ToolRun imported =
            m_env.run(m_db + QStringList{QStringLiteral("--json"), QStringLiteral("cart"), QStringLiteral("import"),
                                         wav, QStringLiteral("--cart"), number});
        ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
        const ToolRun list =
            m_env.run(m_db + QStringList{QStringLiteral("--json"), QStringLiteral("audio"), QStringLiteral("list"),
                                         QStringLiteral("--search"), QStringLiteral("CART:") + number});
        ASSERT_EQ(list.json().array().size(), 1) << list.out.toStdString();
        const QString ref = QString::number(list.json().array().at(0)[QStringLiteral("Reference")].toInt());

        Terminal t;
        ASSERT_TRUE(t.Start(
            m_env, m_db + QStringList{QStringLiteral("audio"), QStringLiteral("move"), ref, QStringLiteral("900")}));
        // The target cart number is not known here, so only this prefix of the question is
        // counted.
        const QByteArray question = "Do you want Cart " + number.toUtf8() + " to be moved to Cart ";
        ASSERT_TRUE(t.WaitFor("[YES/no] ")) << t.Output().toStdString();
        t.Type(c.keys);
        // After input that is not an answer, the test waits for the question to be put a second
        // time and answers n so that the program ends.
        if (c.prompts == 2) {
            ASSERT_TRUE(t.WaitFor("[YES/no] ", 2)) << t.Output().toStdString();
            t.Type("n\r");
        }
        EXPECT_EQ(t.Finish(), 0) << t.Output().toStdString();
        EXPECT_EQ(t.Output().count(question), c.prompts) << t.Output().toStdString();
        const ToolRun shown = m_env.run(
            m_db + QStringList{QStringLiteral("--json"), QStringLiteral("audio"), QStringLiteral("show"), ref});
        const QString nowCart = shown.json()[QStringLiteral("HDReference")].toString();
        // A moved cart is checked only for having left its old number, not for the number it now
        // has.
        if (c.moved)
            EXPECT_NE(nowCart, number) << shown.out.toStdString();
        else
            EXPECT_EQ(nowCart, number) << shown.out.toStdString();
    }
}

TEST_F(TerminalTool, ProgressIsDrawnOnATerminalOnly)
{
    const QByteArray caption = "Making the sample newsroom";
    // On a terminal: drawn and redrawn in place on standard error.
    {
        Terminal t;
        ASSERT_TRUE(t.Start(m_env, {QStringLiteral("demo"), QStringLiteral("on-terminal")}));
        EXPECT_EQ(t.Finish(), 0) << t.Output().toStdString();
        // A carriage return in front of the caption shows the line being redrawn in place.
        EXPECT_TRUE(t.Output().contains("\r" + caption + " - Stories")) << t.Output().toStdString();
        EXPECT_TRUE(t.Output().contains("Sample newsroom made in"));
    }
    // Standard output to a file, standard error still the terminal: drawn there, the file clean.
    {
        const QString out = QDir(m_env.home()).filePath(QStringLiteral("out.txt"));
        Terminal t;
        // Only stdout goes to the file; stderr stays on the terminal, which is where progress is
        // expected to be drawn.
        ASSERT_TRUE(t.Start(m_env, {QStringLiteral("demo"), QStringLiteral("to-file")}, out));
        EXPECT_EQ(t.Finish(), 0) << t.Output().toStdString();
        EXPECT_TRUE(t.Output().contains(caption)) << t.Output().toStdString();
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        EXPECT_TRUE(written.contains("Sample newsroom made in"));
        EXPECT_FALSE(written.contains(caption));
        EXPECT_FALSE(written.contains('\r'));
    }
    // Through pipes: no progress at all.
    const ToolRun piped = m_env.run({QStringLiteral("demo"), QStringLiteral("piped")});
    EXPECT_EQ(piped.exitCode, 0) << piped.err.toStdString();
    EXPECT_FALSE(piped.err.contains(QString::fromLatin1(caption))) << piped.err.toStdString();
    EXPECT_FALSE(piped.err.contains(QLatin1Char('\r')));
    EXPECT_FALSE(piped.out.contains(QLatin1Char('\r')));
}

} // namespace
