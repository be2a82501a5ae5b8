/*
 * Builds throw-away installation folders inside a temporary directory and runs the installed
 * programs in them. The constructor lays out db/, scripts folders and firebird3/ with the engine's
 * character-set files copied from the system's Firebird 3.0 install. prepareNewDatabases then
 * copies the empty new databases into db/ and writes databases.conf; demo fills the folder from
 * the sample build instead. run points every program at a progress-message socket in the folder
 * and can collect what it sends while an event loop waits. runMeasured goes through the
 * ovpeak_memory helper, and logFileLines decodes a log while checking its CR LF endings.
 */
#include "Installation.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <vector>

#include "AnsiCodec.h"
#include "MappingTable.h"
#include "MemTableFile.h"
#include "MigMessageServer.h"
#include "MigProgress.h"
#include "Platform.h"
#include "SampleBuild.h"

namespace {

const char* kFirebirdFiles[] = {"intl/libfbintl.so", "intl/fbintl.conf", "firebird.msg"};
const QString kDebianFirebird = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0/");

}  // namespace

// QCoreApplication needs argc and argv to stay valid for as long as it lives, hence the statics.
// The early return keeps a second call, or a test that made its own application, from creating
// another one.
void ensureTestApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Without OV_BIN_DIR the folder is "bin" under the current working directory.
QString binDir() {
    const QString dir = qEnvironmentVariable("OV_BIN_DIR");
    return dir.isEmpty() ? QDir::current().filePath("bin") : dir;
}

QString sourceDir() {
    const QString dir = qEnvironmentVariable("OV_SOURCE_DIR");
    return dir.isEmpty() ? QDir::current().filePath("..") : dir;
}

Installation::Installation() : Installation(true) {}

// m_root is the "inst" subfolder of the temporary directory. With createLayout false nothing is
// created, so demo can have the sample installation copied there.
Installation::Installation(bool createLayout) {
    // OV_KEEP_TEST_DIRS=1 keeps the folders for a look after a failed test.
    m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("OV_KEEP_TEST_DIRS"));
    m_root = m_dir.filePath("inst");
    if (!createLayout) return;
    QDir root(m_dir.path());
    for (const char* sub : {"inst/db/empty", "inst/firebird3/intl", "inst/scripts", "inst/Scripts"})
        root.mkpath(sub);
    for (const char* file : kFirebirdFiles)
        QFile::copy(kDebianFirebird + file, path(QStringLiteral("firebird3/") + file));
    prepareNewDatabases();
}

// The constructor taking createLayout is private, so std::make_unique cannot reach it and the
// object is built with new.
std::unique_ptr<Installation> Installation::demo(const QStringList& builderArgs) {
    std::unique_ptr<Installation> inst(new Installation(false));
    copySampleInstallation(inst->root(), builderArgs);
    inst->prepareNewDatabases();
    return inst;
}

// Each database with a db/empty copy replaces its db/ file; the old one is removed first because
// QFile::copy does not overwrite. A database with no empty copy is skipped and keeps whatever db/
// holds.
void Installation::prepareNewDatabases() const {
    for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"}) {
        const QString source = path(QStringLiteral("db/empty/") + name);
        if (!QFile::exists(source)) continue;
        QFile::remove(path(QStringLiteral("db/") + name));
        QFile::copy(source, path(QStringLiteral("db/") + name));
    }
    // Without a security database of its own the installation uses the engine's default one.
    const bool ownSecurity = QFile::exists(path("db/empty/ov_sec.db"));
    QString conf;
    // With root /t/inst and an own security database, the text reads
    // "ov_sec=/t/inst/db/ov_sec.db", a blank line, then "ov=/t/inst/db/ov.db" followed by a block
    // naming ov_sec as its SecurityDatabase, and the same for ov_img.
    for (const char* alias : {"ov_sec", "ov", "ov_img"}) {
        conf += QStringLiteral("%1=%2/db/%1.db\n").arg(alias, root());
        if (ownSecurity && QLatin1String(alias) != QLatin1String("ov_sec"))
            conf += QStringLiteral("{\n  SecurityDatabase=ov_sec\n}\n");
        conf += u'\n';
    }
    writeFile("firebird3/databases.conf", conf.toUtf8());
}

void Installation::writeFile(const QString& relative, const QByteArray& content) const {
    QFile f(path(relative));
    // Missing parent folders are created first, so relative may name a new subfolder.
    QDir().mkpath(QFileInfo(f).absolutePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file");
    f.write(content);
}

void Installation::writeMapping(const QList<MappingEntry>& entries) const {
    MemTable table = MappingTable::create();
    table.open();
    // The field map's entries become one CR LF separated text.
    for (const auto& e : entries)
        table.append({e.source, e.dest, e.fieldMap.join("\r\n"), false, e.tableId, e.label});
    MemTableFile::saveFile(table, path("mapping.dat"));
}

void Installation::installProgram(const QString& name) const {
    const QString target = path(name);
    // The old copy is removed because QFile::copy does not overwrite an existing file.
    QFile::remove(target);
    if (!QFile::copy(QDir(binDir()).filePath(name), target))
        throw std::runtime_error(("cannot copy program " + name).toStdString());
}

Installation::Run Installation::run(const QString& program, const QStringList& args, bool listen,
                                    int timeoutMs) const {
    ensureTestApplication();
    Run result;
    MigMessageServer server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The socket variable is set even when listen is false, so the program then finds nobody at
    // that path.
    const QString socket = path("launcher.sock");
    env.insert("OV_MIGMSG_SOCKET", socket);
    if (listen) {
        // The programs may run behind a wrapper script: any process of the test may send.
        server.setSenderCheck([](qint64) { return true; });
        server.listen(socket);
        QObject::connect(
            &server, &MigMessageServer::recordReceived, [&](qint32 id, quint8 status, const QString& text) {
                (ProgressProgram(id) ? result.progress : result.messages).append({id, status, text});
                result.received.append({id, status, text});
            });
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root());
    QEventLoop loop;
    // The loop ends at whichever comes first: the process ending, a process error, or the timeout.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(path(program), args);
    // A start that fails at once has already emitted its error before exec, so entering the loop
    // would only wait for the timeout.
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart) loop.exec();
    // Still running here means the timer ended the loop: the process is killed and reaped, and the
    // test gets a non-fatal failure, but the result is still filled in.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end in time";
    }
    result.exitCode = process.exitCode();
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// No listener and no event loop are needed here, so waitForFinished simply blocks.
Installation::MeasuredRun Installation::runMeasured(const QString& program, int timeoutMs) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OV_MIGMSG_SOCKET", path("launcher.sock"));  // nobody listens there
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root());
    // The test's own executable lies beside the measuring helper.
    process.start(Platform::executableFolder() + "/ovpeak_memory", {path(program)});
    MeasuredRun result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end in time";
        return result;
    }
    // The helper prints "EXIT PEAK", for example "0 52428800", which gives exitCode 0 and
    // peakBytes 52428800. Any other shape, or a helper that fails, leaves both at -1.
    const QList<QByteArray> answer = process.readAllStandardOutput().trimmed().split(' ');
    if (process.exitCode() != 0 || answer.size() != 2) {
        ADD_FAILURE() << "cannot measure " << program.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return result;
    }
    result.exitCode = answer[0].toInt();
    result.peakBytes = answer[1].toLongLong();
    return result;
}

QStringList Installation::logLines(const QString& name) const { return logFileLines(path(name)); }

// A missing or unreadable log gives an empty list and no test failure.
QStringList logFileLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    if (!bytes.isEmpty()) EXPECT_TRUE(bytes.endsWith("\r\n")) << "log does not end with CR LF";
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty last piece, which is dropped. Each line
    // is then checked for its CR, stripped of it and decoded.
    QList<QByteArray> raw = bytes.split('\n');
    if (!raw.isEmpty() && raw.last().isEmpty()) raw.removeLast();
    QStringList lines;
    const AnsiCodec codec(QStringLiteral("WINDOWS-1252"));
    for (QByteArray line : raw) {
        EXPECT_TRUE(line.endsWith('\r')) << "line without CR: " << line.toStdString();
        if (line.endsWith('\r')) line.chop(1);
        lines << codec.decode(line);
    }
    return lines;
}
