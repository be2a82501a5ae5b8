// ovMigStart as a person meets it, run as real processes on copies of the sample
// installation: a second start in the same folder, Ctrl-C and SIGTERM during the copy, a
// launcher killed outright, a folder name that the alias file has to quote, a progress
// channel that another program holds.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "LauncherTestSupport.h"
#include "MigMessageServer.h"

using launchertest::readFile;
using launchertest::SampleInstallation;

namespace {

const QString kDataStarted = "Orvanto Datenbank: Migration der Orvanto Datenbank gestartet";
const QString kDone = "Die Migration der Orvanto Datenbanken wurde erfolgreich durchgeführt";
const QString kCancelled = "Die Migration der Orvanto Datenbanken wurde vom Benutzer abgebrochen";

// One ovMigStart process with its own progress socket; its output is collected as it comes.
class Launcher {
public:
    Launcher(const QString& root, const QStringList& args, const QString& imageDelayMs = "0",
             const QString& socketPath = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OV_MIGMSG_SOCKET",
                   socketPath.isEmpty() ? m_socketDir.filePath("launcher.sock") : socketPath);
        env.insert("OV_IMGCOPY_DELAY_MS", imageDelayMs);
        env.remove("DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");  // only the window needs it
        m_process.setProcessEnvironment(env);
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

// Processes running one of the installation's copy programs.
QList<qint64> copyPrograms(const SampleInstallation& inst) {
    QList<qint64> pids;
    const QStringList programs = {inst.path("ovDataCopy"), inst.path("ovImgCopy")};
    QDirIterator it("/proc", {"[0-9]*"}, QDir::Dirs);
    while (it.hasNext()) {
        it.next();
        if (programs.contains(QFile::symLinkTarget(it.filePath() + "/exe")))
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
    } cases[] = {{"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}};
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
