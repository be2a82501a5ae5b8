// --help, --version, unknown options and a missing display, for each of the four built
// programs, run as processes from a folder of their own: a program that only answers its
// command line leaves that folder as it was.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <thread>
#include <tuple>

#include "LauncherTestSupport.h"
#include "Platform.h"

namespace {

// Each name is looked up in binDir() and copied, so all four programs must be built before these
// tests run.
const char* const kPrograms[] = {"ovMigStart", "ovDataCopy", "ovImgCopy", "ovDBUpdate"};

// exitCode stays -1 when the process did not exit normally. No expected code (0, 1 or 2) matches
// that, so a crash fails every exit check.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Gives each run a temporary folder that holds only a copy of the program, so entries() can show
// that a run created nothing. The constructor throws if the copy fails, and QTemporaryDir removes
// the folder with the object.
class ProgramFolder {
public:
    explicit ProgramFolder(const QString& program) : m_program(program) {
        if (!QFile::copy(QDir(binDir()).filePath(program), path()))
            throw std::runtime_error("cannot copy " + program.toStdString());
    }
    QString path() const { return m_dir.filePath(m_program); }
    // NoDotAndDotDot leaves only real entries, so an untouched folder lists exactly the program's
    // own name.
    QStringList entries() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // Without any display, as on a server reached by ssh.
    ProgramRun run(const QStringList& args, const QString& display = QString()) const {
        // Starts from the test's environment and removes every display setting, so only the
        // display argument decides what the program sees.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (!display.isEmpty()) env.insert("DISPLAY", display);
        // The message socket points into a fresh temporary folder where nothing listens. That
        // folder lives until run returns, which is after the process has ended.
        QTemporaryDir socketDir;
        env.insert("OV_MIGMSG_SOCKET", socketDir.filePath("launcher.sock"));
        env.insert("OV_IMGCOPY_DELAY_MS", "0");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(path(), args);
        // -1 waits with no time limit, so a hanging program makes the test hang instead of
        // returning partial output.
        p.waitForFinished(-1);
        ProgramRun r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

private:
    QString m_program;
    QTemporaryDir m_dir;
};

}  // namespace

// Each program keeps one folder for all three runs, so the final entries check covers help,
// version and the unknown option together.
TEST(ProgramCommandLines, HelpVersionAndUnknownOption) {
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        ProgramFolder folder(QString::fromLatin1(program));
        const QString name = QString::fromLatin1(program);

        // Help goes to stdout with exit 0 and leaves stderr empty.
        const ProgramRun help = folder.run({"--help"});
        EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith("Aufruf: " + name)) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("Rückgabewerte:")) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("--version"));
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

        const ProgramRun version = folder.run({"--version"});
        EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
        EXPECT_TRUE(version.out.startsWith(name + " (Orvanto Migration) ")) << version.out.toStdString();
        // The Qt and Firebird client major versions must each begin a line of their own, after a
        // newline.
        EXPECT_TRUE(version.out.contains("\nQt 6.")) << version.out.toStdString();
        EXPECT_TRUE(version.out.contains("\nFirebird-Client 3.")) << version.out.toStdString();

        const ProgramRun unknown = folder.run({"--schnell"});
        // An unknown option exits with 2 and exactly two stderr lines: the quoted option, then how
        // to get help.
        EXPECT_EQ(unknown.exitCode, 2);
        EXPECT_TRUE(unknown.out.isEmpty()) << unknown.out.toStdString();
        EXPECT_EQ(unknown.err, name + ": unbekannte Option \"--schnell\"\nHilfe: " + name + " --help\n");

        // No log, no databases.conf, no store.dat: nothing was started.
        EXPECT_EQ(folder.entries(), QStringList{name});
    }
}

TEST(ProgramCommandLines, CopyProgramsRefuseArguments) {
    for (const char* program : {"ovDataCopy", "ovImgCopy"}) {
        SCOPED_TRACE(program);
        ProgramFolder folder(QString::fromLatin1(program));
        // Even an existing folder path is refused with exit 2, and the folder check shows not even
        // a log was written.
        const ProgramRun r = folder.run({"/tmp"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains("erwartet keine Argumente, erhalten: \"/tmp\"")) << r.err.toStdString();
        EXPECT_EQ(folder.entries(), QStringList{QString::fromLatin1(program)});
    }
}

TEST(ProgramCommandLines, WindowProgramsWithoutDisplay) {
    const struct {
        const char* program;
        QStringList args;
        const char* display;
        const char* hint;
    } cases[] = {
        {"ovMigStart", {}, "", "Ohne Fenster: ovMigStart --unattended"},
        // A local display number without its server's socket.
        {"ovMigStart", {}, ":93", "Ohne Fenster: ovMigStart --unattended"},
        {"ovDBUpdate", {"/tmp/ov.fdb"}, "", "Ohne Fenster: QT_QPA_PLATFORM=offscreen ovDBUpdate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " DISPLAY=" + c.display);
        ProgramFolder folder(QString::fromLatin1(c.program));
        const ProgramRun r = folder.run(c.args, QString::fromLatin1(c.display));
        // Without a usable display a window program exits with 1. Its message starts with the
        // program name and includes a hint for running without a window, and Qt's platform plugin
        // text must not reach stderr. ovDBUpdate gets a database path so that it gets as far as
        // the display check.
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QString::fromLatin1(c.program) +
                                     ": Für das Fenster ist eine grafische Sitzung nötig"))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.hint))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("platform plugin")) << r.err.toStdString();
    }
}

// An X server on 127.0.0.1 of this test: it answers each connection's set-up with the
// refusal a server sends for a missing or wrong cookie. Without serve(), a display number
// that nobody listens on.
class FakeXServer {
public:
    // Binds a loopback socket for a display at construction; the test rejects an empty display
    // name.
    FakeXServer() : m_display(launchertest::boundLoopbackDisplay()) {}
    // shutdown makes the blocked accept() fail, the client is invalid and the thread returns.
    // Without serve() there is no thread, and join is skipped.
    ~FakeXServer() {
        ::shutdown(m_display.socket.get(), SHUT_RDWR);  // ends accept() in the thread
        if (m_thread.joinable()) m_thread.join();
    }
    QString display() const { return m_display.name; }
    void serve() {
        // A failing ASSERT here only leaves serve(), before any thread is started.
        ASSERT_EQ(::listen(m_display.socket.get(), 4), 0);
        const int listener = m_display.socket.get();
        // The thread captures only the descriptor, not this, and answers clients one at a time
        // until accept fails.
        m_thread = std::thread([listener] {
            for (;;) {
                Platform::UniqueFd client(::accept(listener, nullptr, nullptr));
                if (!client.valid()) return;
                char setup[256];
                // The client's set-up bytes are read but not checked; a client that closes first
                // is skipped.
                if (::recv(client.get(), setup, sizeof setup, 0) <= 0) continue;
                const QByteArray reason = "No protocol specified\n";  // 22 bytes, padded to 24
                // Worked size: 8 header bytes, then 22 reason bytes and 2 zero bytes. That is 24
                // bytes, the 6 four-byte units in reply[6], so 32 bytes go out in all. Byte 0 and
                // the other unset header bytes stay zero.
                QByteArray reply(8, '\0');
                reply[1] = char(reason.size());
                reply[2] = 11;  // protocol 11.0
                reply[6] = 6;   // 6 units of 4 bytes follow
                // The send below uses MSG_NOSIGNAL, so writing to a client that already hung up
                // returns an error instead of raising SIGPIPE in the test process.
                reply += reason + QByteArray(2, '\0');
                ::send(client.get(), reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            }
        });
    }

private:
    launchertest::LoopbackDisplay m_display;
    std::thread m_thread;
};

// DISPLAY set, but its server is gone or refuses us: the no-display message instead of
// Qt's abort.
TEST(ProgramCommandLines, WindowProgramsWithADisplayThatCannotBeOpened) {
    // The first pass leaves the socket bound but not listening; the second answers each set-up
    // with a refusal. Both must give exit 1 and the same no-display message.
    for (const bool refusing : {false, true}) {
        FakeXServer server;
        ASSERT_FALSE(server.display().isEmpty());
        if (refusing) server.serve();
        for (const auto& [program, args, hint] :
             {std::tuple{"ovMigStart", QStringList{}, "Ohne Fenster: ovMigStart --unattended"},
              std::tuple{"ovDBUpdate", QStringList{"/tmp/ov.fdb"},
                         "Ohne Fenster: QT_QPA_PLATFORM=offscreen ovDBUpdate"}}) {
            SCOPED_TRACE(std::string(program) + (refusing ? " refused" : " nobody listening"));
            ProgramFolder folder(QString::fromLatin1(program));
            const ProgramRun r = folder.run(args, server.display());
            EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromLatin1(program) +
                                       ": Für das Fenster ist eine grafische Sitzung nötig"))
                << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromLatin1(hint))) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains("platform plugin")) << r.err.toStdString();
        }
    }
}

// Options of the unattended mode given to the window are refused before anything else, also
// before the display is looked at.
TEST(ProgramCommandLines, UnattendedOptionsWithoutUnattended) {
    // --images=all is named as --images. With two refused options only the first, --ignore-space,
    // is named.
    const struct {
        QStringList args;
        const char* option;
    } cases[] = {
        {{"--images", "3"}, "--images"},
        {{"--images=all"}, "--images"},
        {{"--ignore-space"}, "--ignore-space"},
        {{"--ignore-space", "--images", "12"}, "--ignore-space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ProgramFolder folder(QStringLiteral("ovMigStart"));
        // Both runs share one folder, so the entries check after this loop covers both. They must
        // give identical exit codes and text with and without a display.
        for (const QString& display : {QString(), QStringLiteral(":93")}) {
            const ProgramRun r = folder.run(c.args, display);
            EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
            EXPECT_EQ(r.err, QStringLiteral("ovMigStart: die Option %1 gilt nur zusammen mit --unattended\n"
                                            "Hilfe: ovMigStart --help\n")
                                 .arg(QLatin1String(c.option)));
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        }
        EXPECT_EQ(folder.entries(), QStringList{"ovMigStart"});
    }
}

TEST(ProgramCommandLines, CopyProgramsNeedNoDisplay) {
    // Started without arguments they run as always: an empty folder ends in a logged error, exit 0.
    for (const auto& [program, log] :
         {std::pair{"ovDataCopy", "ovData.log"}, std::pair{"ovImgCopy", "ovImage.log"}}) {
        SCOPED_TRACE(program);
        ProgramFolder folder(QString::fromLatin1(program));
        // Unlike the window programs' exit 1, each copy program here exits 0 and writes its own
        // log, ovData.log or ovImage.log, into the folder it was started in.
        const ProgramRun r = folder.run({});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(folder.entries().contains(QString::fromLatin1(log)))
            << folder.entries().join(' ').toStdString();
    }
}
