// ovMigStart as a person meets it, run as real processes on copies of the sample
// installation: a second start in the same folder, Ctrl-C and SIGTERM during the copy, a
// launcher killed outright, a folder name that the alias file has to quote, a progress
// channel that another program holds.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "LauncherTestSupport.h"
#include "MigMessageServer.h"
#include "MigProgress.h"
#include "Platform.h"
#include "ovMigMsg.h"

using launchertest::readFile;
using launchertest::SampleInstallation;

namespace {

const QString kDataStarted = "Orvanto Datenbank: Migration der Orvanto Datenbank gestartet";
const QString kDone = "Die Migration der Orvanto Datenbanken wurde erfolgreich durchgeführt";
const QString kCancelled = "Die Migration der Orvanto Datenbanken wurde vom Benutzer abgebrochen";

// What the launcher's process gets before it starts: the given signals ignored, the others
// with their default action; as a terminal's job, a process group of its own on one processor.
__attribute__((no_sanitize("address", "undefined"))) void prepareChild(unsigned ignoredMask,
                                                                       bool asTerminalJob) {
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, (ignoredMask >> s) & 1u ? SIG_IGN : SIG_DFL);
    if (!asTerminalJob) return;
    ::setpgid(0, 0);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        ::sched_setaffinity(0, sizeof one, &one);
        return;
    }
}

// One ovMigStart process with its own progress socket; its output is collected as it comes.
class Launcher {
public:
    // socketPath "-": none, the launcher finds its own. ignoredAtStart: signals that the
    // launcher inherits as ignored (a script's "cmd &", nohup); every other one it gets with
    // its default action, however the tests themselves were started. asTerminalJob: the
    // launcher leads a process group of its own, as a shell's foreground job does, and runs
    // on one processor only, which its children inherit.
    Launcher(const QString& root, const QStringList& args, const QString& imageDelayMs = "0",
             const QString& socketPath = QString(), QList<int> ignoredAtStart = {},
             const QProcessEnvironment& extra = {}, bool asTerminalJob = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (socketPath != "-")
            env.insert("OV_MIGMSG_SOCKET",
                       socketPath.isEmpty() ? m_socketDir.filePath("launcher.sock") : socketPath);
        else
            env.remove("OV_MIGMSG_SOCKET");
        env.insert("OV_IMGCOPY_DELAY_MS", imageDelayMs);
        env.remove("DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");  // only the window needs it
        for (const QString& key : extra.keys()) {    // an empty value takes the variable away
            if (extra.value(key).isEmpty())
                env.remove(key);
            else
                env.insert(key, extra.value(key));
        }
        m_process.setProcessEnvironment(env);
        unsigned ignoredMask = 0;
        for (const int s : ignoredAtStart) ignoredMask |= 1u << s;
        // The modifier runs in a child that shares the test's memory until it starts the
        // launcher: its work is done by a function the address sanitizer leaves as it is.
        m_process.setChildProcessModifier(
            [ignoredMask, asTerminalJob] { prepareChild(ignoredMask, asTerminalJob); });
        m_process.start(QDir(root).filePath("ovMigStart"), args);
        EXPECT_TRUE(m_process.waitForStarted());
    }
    ~Launcher() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    qint64 pid() const { return m_process.processId(); }
    // Waits until a line of standard output equals line.
    bool waitForLine(const QString& line, int limitMs = 240000) {
        QDeadlineTimer deadline(limitMs);
        while (!out().contains(line)) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return out().contains(line);
            m_process.waitForReadyRead(100);
        }
        return true;
    }
    // The exit code, -1 if it did not end normally within the limit.
    int finish(int limitMs = 300000) {
        if (!m_process.waitForFinished(limitMs)) return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QStringList out() {
        m_out += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_out).split('\n', Qt::SkipEmptyParts);
    }
    QString err() {
        m_err += m_process.readAllStandardError();
        return QString::fromUtf8(m_err);
    }

private:
    QTemporaryDir m_socketDir;
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// Processes running one of the installation's copy programs, by the path the launcher
// started them with (their command line: the programs keep their memory, /proc/<pid>/exe
// among it, from other processes).
QList<qint64> copyPrograms(const SampleInstallation& inst) {
    QList<qint64> pids;
    const QStringList programs = {inst.path("ovDataCopy"), inst.path("ovImgCopy")};
    QDirIterator it("/proc", {"[0-9]*"}, QDir::Dirs);
    while (it.hasNext()) {
        it.next();
        QFile commandLine(it.filePath() + "/cmdline");
        if (!commandLine.open(QIODevice::ReadOnly)) continue;
        if (programs.contains(QFile::decodeName(commandLine.readAll().split('\0').value(0))))
            pids << it.fileName().toLongLong();
    }
    return pids;
}

bool goneWithin(const SampleInstallation& inst, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    while (!copyPrograms(inst).isEmpty()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

QStringList keptAside(const SampleInstallation& inst) {
    return QDir(inst.path("db")).entryList({"*_20*"}, QDir::Files, QDir::Name);
}

class LauncherProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    }
};

}  // namespace

TEST_F(LauncherProcesses, ASecondLauncherInTheSameFolderEndsBeforeItTouchesAnything) {
    SampleInstallation inst;
    // The image copy waits a few seconds, so the first run is surely still going.
    Launcher first(inst.root(), {"--unattended"}, "5000");
    ASSERT_TRUE(first.waitForLine(kDataStarted)) << first.out().join('\n').toStdString();
    const QByteArray conf = readFile(inst.path("firebird3/databases.conf"));
    const QDateTime confTime = QFileInfo(inst.path("firebird3/databases.conf")).lastModified();

    for (const QStringList& args : {QStringList{"--unattended"}, QStringList{}}) {
        SCOPED_TRACE(args.isEmpty() ? "window" : "unattended");
        Launcher second(inst.root(), args);
        EXPECT_EQ(second.finish(30000), 1);
        EXPECT_NE(second.err().indexOf("läuft bereits eine Migration der Orvanto Datenbanken"), -1)
            << second.err().toStdString();
        EXPECT_TRUE(second.out().isEmpty()) << second.out().join('\n').toStdString();
    }
    EXPECT_EQ(readFile(inst.path("firebird3/databases.conf")), conf);
    EXPECT_EQ(QFileInfo(inst.path("firebird3/databases.conf")).lastModified(), confTime);

    EXPECT_EQ(first.finish(), 0) << first.err().toStdString();
    EXPECT_TRUE(first.out().contains(kDone)) << first.out().join('\n').toStdString();
    EXPECT_TRUE(keptAside(inst).isEmpty()) << keptAside(inst).join(' ').toStdString();
}

TEST_F(LauncherProcesses, CtrlCAndSigtermStopBothCopiesAndTheNextStartCompletes) {
    const struct {
        const char* name;
        int signalNumber;
        int exitCode;
    } cases[] = {{"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleInstallation inst;
        // The image copy waits for ten minutes: only the signal can end this run soon.
        Launcher run(inst.root(), {"--unattended"}, "600000");
        ASSERT_TRUE(run.waitForLine(kDataStarted)) << run.err().toStdString();
        ASSERT_EQ(copyPrograms(inst).size(), 2);
        ::kill(pid_t(run.pid()), c.signalNumber);
        EXPECT_EQ(run.finish(20000), c.exitCode) << run.err().toStdString();
        EXPECT_TRUE(goneWithin(inst, 5000));
        EXPECT_TRUE(run.out().contains(kCancelled)) << run.out().join('\n').toStdString();
        EXPECT_FALSE(run.out().contains(kDone));

        Launcher next(inst.root(), {"--unattended"});
        EXPECT_EQ(next.finish(), 0) << next.err().toStdString();
        EXPECT_TRUE(next.out().contains(kDone));
        EXPECT_TRUE(keptAside(inst).isEmpty()) << keptAside(inst).join(' ').toStdString();
    }
}

// Ctrl-C in a terminal signals the whole foreground job, so the copy programs would get it
// in the same instant as the launcher. Everything on one processor and both copies busy, the
// launcher must still be the one that ends the run, as a cancel, every time.
TEST_F(LauncherProcesses, CtrlCToTheWholeJobEndsAsACancelEveryTime) {
    SampleInstallation inst;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        SCOPED_TRACE(testing::Message() << "attempt " << attempt);
        // A copy program stopped inside the engine may leave the lock folder's shared mutex
        // held, which would hold up every later process of that folder: a folder per run.
        const QTemporaryDir lockFolder;
        QProcessEnvironment env;
        env.insert("FIREBIRD_LOCK", lockFolder.path());
        Launcher run(inst.root(), {"--unattended"}, "0", QString(), {}, env, true);
        ASSERT_TRUE(run.waitForLine(kDataStarted)) << run.err().toStdString();
        ASSERT_EQ(::kill(-pid_t(run.pid()), SIGINT), 0);
        EXPECT_EQ(run.finish(60000), 130) << run.out().join('\n').toStdString() << run.err().toStdString();
        EXPECT_TRUE(run.out().contains(kCancelled)) << run.out().join('\n').toStdString();
        EXPECT_TRUE(run.out().filter("ist ein Fehler aufgetreten").isEmpty())
            << run.out().join('\n').toStdString();
        EXPECT_TRUE(goneWithin(inst, 5000));
    }
}

// Variables of the suite left in the shell do not reach the copy programs of a real run: a
// scratch folder named there does not turn the migration into a rehearsal.
TEST_F(LauncherProcesses, TheShellsSuiteVariablesDoNotChangeARealRun) {
    SampleInstallation inst;
    QTemporaryDir scratch;
    QProcessEnvironment env;
    env.insert("OV_REHEARSAL_DIR", scratch.path());
    Launcher run(inst.root(), {"--unattended"}, "0", QString(), {}, env);
    EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
    EXPECT_TRUE(run.out().contains(kDone)) << run.out().join('\n').toStdString();
    EXPECT_TRUE(QDir(scratch.path()).isEmpty());
    EXPECT_GT(QFileInfo(inst.path("ovData.log")).size(), 0);
    EXPECT_TRUE(readFile(inst.path("Pruefbericht.txt")).contains("Alle Daten wurden vollst"));
}

// Without a private runtime folder the launcher listens in a private folder of the temporary
// folder. One killed outright leaves it behind; the next start removes it, and a normal end
// removes its own.
TEST_F(LauncherProcesses, AKilledLaunchersSocketFolderGoesAtTheNextStart) {
    SampleInstallation inst;
    QTemporaryDir temp;
    const QTemporaryDir lockFolder;  // the killed run's copies may leave the engine's mutex held
    QProcessEnvironment env;
    env.insert("TMPDIR", temp.path());
    env.insert("XDG_RUNTIME_DIR", "");
    env.insert("FIREBIRD_LOCK", lockFolder.path());
    const auto folders = [&] {
        return QDir(temp.path()).entryList({"ovmig-*"}, QDir::AllEntries | QDir::System);
    };
    {
        Launcher killed(inst.root(), {"--unattended"}, "600000", "-", {}, env);
        ASSERT_TRUE(killed.waitForLine(kDataStarted)) << killed.err().toStdString();
        ::kill(pid_t(killed.pid()), SIGKILL);
        killed.finish(20000);
        EXPECT_TRUE(goneWithin(inst, 5000));
    }
    const QStringList left = folders();
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    Launcher next(inst.root(), {"--unattended"}, "0", "-", {}, env);
    EXPECT_EQ(next.finish(), 0) << next.err().toStdString();
    EXPECT_TRUE(next.out().contains(kDone));
    EXPECT_TRUE(folders().isEmpty()) << folders().join(' ').toStdString();
}

// A crash must leave no core file with DbPassword and the customer's data. SIGQUIT ends a
// process with a core file by default; with the limit on core files lifted, a program that
// may dump leaves one (the stand-in proves it on this system), the launcher and the copy
// programs none.
TEST_F(LauncherProcesses, NoProgramOfARunLeavesACoreFile) {
    struct CoreLimit {
        rlimit before = {};
        CoreLimit() {
            ::getrlimit(RLIMIT_CORE, &before);
            rlimit unlimited = before;
            unlimited.rlim_cur = unlimited.rlim_max;
            ::setrlimit(RLIMIT_CORE, &unlimited);
        }
        ~CoreLimit() { ::setrlimit(RLIMIT_CORE, &before); }
    } limit;
    QTemporaryDir cores;
    const auto coreFiles = [&] { return QDir(cores.path()).entryList({"core*"}, QDir::Files); };
    {
        QProcess standIn;
        standIn.setWorkingDirectory(cores.path());
        standIn.start("/bin/sleep", {"30"});
        ASSERT_TRUE(standIn.waitForStarted());
        ::kill(pid_t(standIn.processId()), SIGQUIT);
        standIn.waitForFinished();
    }
    if (coreFiles().isEmpty()) GTEST_SKIP() << "this system writes no core files into the working folder";
    for (const QString& file : coreFiles()) QFile::remove(cores.filePath(file));

    SampleInstallation inst;
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cores.path()));  // the launcher and its children work there
    {
        // Copy programs ended inside the engine may leave the lock folder's mutex held.
        const QTemporaryDir lockFolder;
        QProcessEnvironment env;
        env.insert("FIREBIRD_LOCK", lockFolder.path());
        Launcher run(inst.root(), {"--unattended"}, "600000", QString(), {}, env);
        QDir::setCurrent(here);
        ASSERT_TRUE(run.waitForLine(kDataStarted)) << run.err().toStdString();
        const QList<qint64> copies = copyPrograms(inst);
        ASSERT_EQ(copies.size(), 2);
        for (const qint64 pid : copies) ::kill(pid_t(pid), SIGQUIT);
        ::kill(pid_t(run.pid()), SIGQUIT);
        run.finish(20000);
        EXPECT_TRUE(goneWithin(inst, 5000));
    }
    QDir::setCurrent(here);
    EXPECT_TRUE(coreFiles().isEmpty()) << coreFiles().join(' ').toStdString();
}

TEST_F(LauncherProcesses, SigtermOnTheWindowEndsIt) {
    SampleInstallation inst;
    QFile::remove(inst.path("firebird3/databases.conf"));
    Launcher window(inst.root(), {});
    // The window writes the alias file as it is created; the start-up check follows.
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(inst.path("firebird3/databases.conf")) && !deadline.hasExpired())
        QThread::msleep(20);
    QThread::msleep(2000);
    ::kill(pid_t(window.pid()), SIGTERM);
    EXPECT_EQ(window.finish(20000), 143) << window.err().toStdString();
}

// A launcher that is killed outright takes its copy programs with it; the run it leaves
// is replaced by the next start, and a completed run is kept aside by the start after it.
TEST_F(LauncherProcesses, AKilledRunIsReplacedACompletedOneKeptAside) {
    SampleInstallation inst;
    {
        Launcher killed(inst.root(), {"--unattended"}, "600000");
        ASSERT_TRUE(killed.waitForLine(kDataStarted)) << killed.err().toStdString();
        ASSERT_EQ(copyPrograms(inst).size(), 2);
        ::kill(pid_t(killed.pid()), SIGKILL);
        killed.finish(20000);
        EXPECT_TRUE(goneWithin(inst, 5000)) << "a copy program outlived its launcher";
    }
    {
        Launcher completes(inst.root(), {"--unattended"});
        EXPECT_EQ(completes.finish(), 0) << completes.err().toStdString();
        EXPECT_TRUE(completes.out().contains(kDone));
        EXPECT_TRUE(completes.out().filter("gesichert").isEmpty())
            << completes.out().join('\n').toStdString();
        EXPECT_TRUE(keptAside(inst).isEmpty()) << keptAside(inst).join(' ').toStdString();
    }
    Launcher after(inst.root(), {"--unattended"});
    EXPECT_EQ(after.finish(), 0) << after.err().toStdString();
    EXPECT_EQ(after.out().filter("enthält bereits Daten und wurde als").size(), 3)
        << after.out().join('\n').toStdString();
    const QStringList kept = keptAside(inst);
    ASSERT_EQ(kept.size(), 3) << kept.join(' ').toStdString();
    EXPECT_TRUE(kept[0].startsWith("ov_20"));
    EXPECT_TRUE(kept[1].startsWith("ov_img_20"));
    EXPECT_TRUE(kept[2].startsWith("ov_sec_20"));
}

// The new databases hold the customer's data, users with their password hashes among
// them: they get their template's read and write bits for user and group, less what the
// umask forbids. The lock file is the owner's alone (whoever can open it can lock it, and
// block every start), and so are the logs and the reports, which hold customer values,
// whatever the umask.
TEST_F(LauncherProcesses, WhoMayUseTheFilesOfARunUnderEveryUmask) {
    for (const mode_t mask : {022, 077}) {
        SCOPED_TRACE(mask);
        SampleInstallation inst;
        const mode_t before = ::umask(mask);  // the launcher inherits it
        Launcher rehearsal(inst.root(), {"--unattended", "--rehearsal"});
        const int rehearsalEnd = rehearsal.finish();
        Launcher run(inst.root(), {"--unattended"});
        const int runEnd = run.finish();
        ::umask(before);
        ASSERT_EQ(rehearsalEnd, 0) << rehearsal.err().toStdString();
        ASSERT_EQ(runEnd, 0) << run.err().toStdString();
        const auto database = [&](const char* name) {
            return Platform::filePermissions(inst.path(QString("db/empty/") + name)) & 0660 & ~int(mask);
        };
        const struct {
            const char* file;
            int want;
        } cases[] = {
            {"db/ov.db", database("ov.db")},
            {"db/ov_img.db", database("ov_img.db")},
            {"db/ov_sec.db", database("ov_sec.db")},
            {"ovMigStart.lock", 0600},
            {"ovData.log", 0600},
            {"ovImage.log", 0600},
            {"Pruefbericht.txt", 0600},
            {"Probelauf.txt", 0600},
            {"firebird3/databases.conf", 0666 & ~int(mask)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            EXPECT_EQ(Platform::filePermissions(inst.path(c.file)), c.want);
        }
    }
}

// A setting lets the installation's group read the logs and reports.
TEST_F(LauncherProcesses, TheGroupMayReadLogsAndReportsWhenTheSettingsSaySo) {
    SampleInstallation inst;
    launchertest::writeFile(inst.path("ovmig.ini"), "GroupMayRead=1\n");
    const mode_t before = ::umask(077);
    Launcher run(inst.root(), {"--unattended"});
    const int end = run.finish();
    ::umask(before);
    ASSERT_EQ(end, 0) << run.err().toStdString();
    for (const char* file : {"ovData.log", "ovImage.log", "Pruefbericht.txt"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Platform::filePermissions(inst.path(file)), 0640);
    }
}

TEST_F(LauncherProcesses, AFolderWithCommentAndBraceCharactersMigratesCompletely) {
    SampleInstallation inst({}, "Kunde #12 {Filiale}");
    Launcher run(inst.root(), {"--unattended", "--images", "12"});
    EXPECT_EQ(run.finish(), 0) << run.out().join('\n').toStdString() << run.err().toStdString();
    EXPECT_TRUE(run.out().contains(kDone));
    const QByteArray conf = readFile(inst.path("firebird3/databases.conf"));
    EXPECT_NE(conf.indexOf("\r\nov=\"" + QFile::encodeName(inst.path("db/ov.db")) + "\"\r\n"), -1)
        << conf.toStdString();
}

TEST_F(LauncherProcesses, AProgressChannelInUseIsLeftAloneAndNoMigrationStarts) {
    SampleInstallation inst;
    launchertest::ensureWidgetsApplication();
    QTemporaryDir socketDir;
    const QString path = socketDir.filePath("belegt.sock");
    MigMessageServer other;
    other.listen(path);
    Launcher run(inst.root(), {"--unattended"}, "0", path);
    EXPECT_EQ(run.finish(30000), 1);
    EXPECT_NE(run.err().indexOf("Ein anderes Programm empfängt dort bereits"), -1) << run.err().toStdString();
    EXPECT_TRUE(run.out().contains("Migration kann nicht gestartet werden"));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(inst.path("ovData.log")));
}

// How signals that the launcher inherits as ignored are taken: SIGINT ignored (a script's
// "cmd &") is still a cancel, and a second signal right after it cannot end the process by
// its default action; SIGHUP ignored (nohup) stays ignored, the run goes on to its end.
TEST_F(LauncherProcesses, SignalsIgnoredAtStart) {
    {
        SCOPED_TRACE("SIGINT ignored, INT and TERM 10 ms apart");
        SampleInstallation inst;
        Launcher run(inst.root(), {"--unattended"}, "600000", QString(), {SIGINT});
        ASSERT_TRUE(run.waitForLine(kDataStarted)) << run.err().toStdString();
        ::kill(pid_t(run.pid()), SIGINT);
        QThread::msleep(10);
        ::kill(pid_t(run.pid()), SIGTERM);
        EXPECT_EQ(run.finish(20000), 130) << run.err().toStdString();  // -1: ended by a signal
        EXPECT_TRUE(run.out().contains(kCancelled)) << run.out().join('\n').toStdString();
        EXPECT_TRUE(goneWithin(inst, 5000));
    }
    {
        SCOPED_TRACE("SIGHUP ignored");
        SampleInstallation inst;
        Launcher run(inst.root(), {"--unattended"}, "3000", QString(), {SIGHUP});
        ASSERT_TRUE(run.waitForLine(kDataStarted)) << run.err().toStdString();
        ::kill(pid_t(run.pid()), SIGHUP);
        EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
        EXPECT_TRUE(run.out().contains(kDone)) << run.out().join('\n').toStdString();
    }
}

// Records from a process the launcher did not start (a copy program run by hand, another
// installation's) change nothing: a forged error or success is closed unanswered.
TEST_F(LauncherProcesses, RecordsOfAProcessNotStartedByTheLauncherAreIgnored) {
    SampleInstallation inst;
    QTemporaryDir socketDir;
    const QString socket = socketDir.filePath("launcher.sock");
    Launcher run(inst.root(), {"--unattended"}, "3000", socket);
    ASSERT_TRUE(run.waitForLine(kDataStarted)) << run.err().toStdString();
    const struct {
        qint32 id;
        quint8 status;
        const char* text;
    } forged[] = {
        {MIGMSG_DATA_COPY, msError, "Gefälschter Fehler"},
        {MIGMSG_IMG_COPY, msFinished,
         "Die Migration der Orvanto Bilderdatenbank wurde erfolgreich durchgeführt"},
        {MIGMSG_IMG_PROGRESS, msStarted, "1/1"},
    };
    for (const auto& f : forged) {
        SCOPED_TRACE(f.text);
        const Platform::UniqueFd fd = Platform::connectLocalSocket(socket);
        ASSERT_TRUE(fd.valid());
        Platform::sendAll(fd.get(), EncodeMigMessage(QString::fromUtf8(f.text), f.id, f.status));
        EXPECT_FALSE(Platform::receiveByte(fd.get(), 20000));  // closed, never acknowledged
    }
    EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
    EXPECT_TRUE(run.out().contains(kDone)) << run.out().join('\n').toStdString();
    EXPECT_TRUE(run.out().filter("Gefälscht").isEmpty()) << run.out().join('\n').toStdString();
}

// The progress socket goes into $XDG_RUNTIME_DIR only when that is this user's folder and
// closed to everybody else; otherwise into a private folder. The copy programs are told
// which (their OV_MIGMSG_SOCKET), and the run completes either way.
TEST_F(LauncherProcesses, RuntimeFolderOnlyWhenOwnAndPrivate) {
    QTemporaryDir scratch;
    const auto folder = [&](const char* name, QFile::Permissions permissions, bool foreign = false) {
        const QString path = scratch.filePath(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, permissions);
        // Somebody else's: we run the tests as root and can hand it over.
        if (foreign && ::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0) return QString();
        return path;
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const struct {
        const char* name;
        QString path;
        bool used;
    } cases[] = {
        {"own, 0700", folder("eigen", owner), true},
        {"own, 0755",
         folder("offen", owner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
         false},
        {"another user's, 0700", folder("fremd", owner, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path.isEmpty()) {
            ADD_FAILURE() << "cannot hand a folder to another user (not root?)";
            continue;
        }
        SampleInstallation inst;
        QProcessEnvironment env;
        env.insert("XDG_RUNTIME_DIR", c.path);
        Launcher run(inst.root(), {"--unattended"}, "3000", "-", {}, env);
        ASSERT_TRUE(run.waitForLine(kDataStarted)) << run.err().toStdString();
        QString socket;
        for (const qint64 pid : copyPrograms(inst)) {
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (!environ.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray& entry : environ.readAll().split('\0'))
                if (entry.startsWith("OV_MIGMSG_SOCKET=")) socket = QFile::decodeName(entry.mid(17));
        }
        ASSERT_FALSE(socket.isEmpty());
        const QString socketFolder = QFileInfo(socket).absolutePath();
        EXPECT_EQ(socketFolder == QFileInfo(c.path).absoluteFilePath(), c.used) << socket.toStdString();
        EXPECT_TRUE(Platform::privateFolderOfThisUser(socketFolder)) << socket.toStdString();
        if (!c.used) EXPECT_TRUE(QDir(c.path).isEmpty());
        EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
        EXPECT_TRUE(run.out().contains(kDone));
    }
}

// SIGINT while the structure update runs: the launcher waits for the updater to end and then
// prints the cancel text and nothing about an error.
TEST_F(LauncherProcesses, SigintDuringTheStructureUpdate) {
    SampleInstallation inst({"--version", "293"});
    QTemporaryDir marks;
    const QString started = marks.filePath("started");
    const QString release = marks.filePath("release");
    const QString ended = marks.filePath("ended");
    // A stand-in updater that waits until the test lets it go, then fails as one hit by the
    // signal would.
    launchertest::writeFile(inst.path("ovDBUpdate"),
                            QStringLiteral("#!/bin/sh\ntouch '%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\n"
                                           "touch '%3'\nexit 1\n")
                                .arg(started, release, ended)
                                .toUtf8(),
                            true);
    Launcher run(inst.root(), {"--unattended"});
    QDeadlineTimer deadline(120000);
    while (!QFileInfo::exists(started) && !deadline.hasExpired()) QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(started)) << run.out().join('\n').toStdString() << run.err().toStdString();
    ::kill(pid_t(run.pid()), SIGINT);
    // It must still be waiting for the updater.
    EXPECT_EQ(run.finish(1000), -1);
    launchertest::writeFile(release, "");
    EXPECT_EQ(run.finish(30000), 130) << run.err().toStdString();
    EXPECT_TRUE(QFileInfo::exists(ended));
    const QStringList out = run.out();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out.last(), kCancelled) << out.join('\n').toStdString();
    EXPECT_TRUE(out.filter("Migration kann nicht gestartet werden").isEmpty())
        << out.join('\n').toStdString();
    EXPECT_TRUE(out.filter("Datenbankupdate ist ein Fehler").isEmpty()) << out.join('\n').toStdString();
    EXPECT_TRUE(run.err().isEmpty()) << run.err().toStdString();
}

// DISPLAY names a server that does not answer: the unattended run's structure update draws its
// window offscreen instead of aborting, writes its log, and the migration completes.
TEST_F(LauncherProcesses, StructureUpdateWithADeadDisplayRunsOffscreen) {
    SampleInstallation inst({"--version", "293"});
    // A port of our own that nobody listens on: the X server of that display is gone.
    const launchertest::LoopbackDisplay dead = launchertest::boundLoopbackDisplay();
    ASSERT_FALSE(dead.name.isEmpty());
    QProcessEnvironment env;
    env.insert("DISPLAY", dead.name);
    env.insert("QT_QPA_PLATFORM", "");
    env.insert("WAYLAND_DISPLAY", "");
    Launcher run(inst.root(), {"--unattended"}, "0", QString(), {}, env);
    EXPECT_EQ(run.finish(), 0) << run.out().join('\n').toStdString() << run.err().toStdString();
    EXPECT_TRUE(run.out().contains("Die Datenbankstruktur der ov.fdb ist aktualisiert."))
        << run.out().join('\n').toStdString();
    EXPECT_TRUE(run.out().contains(kDone));
    EXPECT_TRUE(QFileInfo(inst.path("dbupd.log")).size() > 0);
}
