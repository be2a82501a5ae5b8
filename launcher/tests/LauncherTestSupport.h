// Shared pieces of the launcher's tests: installation folders (a small one with stand-in
// files, and the full sample installation built from demo/ with the real programs),
// a message-box presenter that answers from a script, and waiting for events.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <ostream>

#include "Installation.h"
#include "MessageBox.h"
#include "Platform.h"
#include "SampleBuild.h"
#include "TestDb.h"
#include "TextChecks.h"
#include "db/Command.h"
#include "db/Transaction.h"

namespace launchertest {

inline void ensureWidgetsApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_launcher";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

// Processes events until ready() holds; false if it still does not after a generous time
// (the limit only keeps a broken test from hanging, it measures nothing).
inline bool waitFor(const std::function<bool()>& ready, int limitMs = 240000) {
    QDeadlineTimer deadline(limitMs);
    while (!ready()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

inline void writeFile(const QString& path, const QByteArray& content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(content);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An X display on 127.0.0.1 whose TCP port this test holds bound without listening: a
// server that is gone. Listening on socket makes a server of it. name is empty if no port
// of the displays tried was free.
struct LoopbackDisplay {
    Platform::UniqueFd socket;
    QString name;
};

inline LoopbackDisplay boundLoopbackDisplay() {
    LoopbackDisplay display;
    for (int n = 60; n < 200 && display.name.isEmpty(); ++n) {
        Platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(6000 + n));
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            display.socket = std::move(fd);
            display.name = QStringLiteral("127.0.0.1:%1").arg(n);
        }
    }
    return display;
}

// Answers message boxes from a queue (then with the default button) and keeps every request.
class ScriptedMessageBoxes final : public MessageBoxPresenter {
public:
    ScriptedMessageBoxes() : m_scope(*this) {}
    MessageButton present(const MessageRequest& request) override {
        requests.append(request);
        if (!answers.isEmpty()) return answers.takeFirst();
        return DefaultAnswer(request);
    }
    QList<MessageRequest> requests;
    QList<MessageButton> answers;

private:
    ScopedMessageBoxPresenter m_scope;
};

// A folder with every file the start-up check asks for: stand-in programs and scripts,
// empty new databases as plain bytes, and a real old main database whose structure
// version is set by the test.
class SmallInstallation {
public:
    SmallInstallation() {
        QDir root(m_dir.path());
        root.mkpath("db/empty");
        root.mkpath("firebird3");
        root.mkpath("scripts");
        for (const char* name :
             {"ov_create_obj.sql", "ov_drop_obj.sql", "ov_update.sql", "ov_foreign_keys.sql",
              "ov_img_keys.sql", "ov_index.sql", "ov_primary_keys.sql", "ov_trigger.sql", "ov_exceptions.txt",
              "ov_generators.txt", "ov_fieldnames.txt"})
            writeFile(path(QString("scripts/") + name), "");
        writeFile(path("mapping.dat"), "Ver");
        for (const char* name : {"ovDataCopy", "ovImgCopy"})
            writeFile(path(name), "#!/bin/sh\nexit 0\n", true);
        for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"})
            writeFile(path(QString("db/empty/") + name), QByteArray("empty ") + name);
        writeFile(path("db/ov_img.fdb"), "old images");
    }

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // Old main database with the newer configuration table (entry as text), the older one
    // (entry as integer), or both; a null QVariant leaves the entry out.
    enum class Generation { Newer, Older };
    void createOldMain(Generation generation, const QVariant& version) const {
        auto c = testdb::connectOld(testdb::createOld(path("db/ov.fdb")));
        testdb::exec(
            *c, "create table SYS_CFG (CFG_ID integer not null, INT_VALUE integer, STR_VALUE varchar(255))");
        // The other generation holds a stale value that must never be read.
        testdb::exec(*c, "insert into SYS_CFG values (10100, 250, null)");
        if (generation == Generation::Newer) {
            testdb::exec(*c, "create table SYS_CONFIG (CFG_ID integer not null, CFG_VALUE varchar(255))");
            if (!version.isNull())
                db::execute(*c, "insert into SYS_CONFIG values (10100, :V)", {{"V", version.toString()}});
        } else {
            testdb::exec(*c, "delete from SYS_CFG");
            if (!version.isNull())
                db::execute(*c, "insert into SYS_CFG values (10100, :V, null)", {{"V", version}});
        }
        c->defaultTransaction().commit();
    }

private:
    QTemporaryDir m_dir;
};

// ovMigStart of the folder root run to its end without a display, with a progress socket of
// its own; imgDelay is the image copy's start delay.
struct ProgramRun {
    int exitCode = -1;
    QStringList out;
    QString err;
};

inline QProcessEnvironment unattendedEnvironment(const QTemporaryDir& socketDir,
                                                 const QString& imgDelay = "0") {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OV_MIGMSG_SOCKET", socketDir.filePath("launcher.sock"));
    env.insert("OV_IMGCOPY_DELAY_MS", imgDelay);
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");  // needs no display at all
    return env;
}

// Waits for p to end and takes what it printed.
inline ProgramRun finishedRun(QProcess& p) {
    p.waitForFinished(-1);
    ProgramRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// change, when given, adjusts the environment further.
inline ProgramRun runUnattended(const QString& root, const QStringList& args, const QString& imgDelay = "0",
                                const std::function<void(QProcessEnvironment&)>& change = {}) {
    QTemporaryDir socketDir;
    QProcess p;
    QProcessEnvironment env = unattendedEnvironment(socketDir, imgDelay);
    if (change) change(env);
    p.setProcessEnvironment(env);
    p.start(QDir(root).filePath("ovMigStart"), args);
    return finishedRun(p);
}

// A copy of the sample installation of demo/ (SampleBuild.h) for every test, as it comes
// from the builder: the launcher prepares the new databases itself.
class SampleInstallation {
public:
    explicit SampleInstallation(const QStringList& installOptions = {},
                                const QString& subfolder = QString()) {
        m_root = subfolder.isEmpty() ? m_dir.path() : m_dir.filePath(subfolder);
        copySampleInstallation(m_root, installOptions);
    }

    QString root() const { return m_root; }
    QString path(const QString& relative) const { return QDir(m_root).filePath(relative); }

    // Puts a program of the build into the installation (replacing a stand-in).
    void installProgram(const QString& name) const {
        QFile::remove(path(name));
        if (!QFile::copy(QDir(binDir()).filePath(name), path(name)))
            throw std::runtime_error("cannot copy " + name.toStdString());
    }

    static bool available(const QString& program) {
        return QFileInfo(QDir(binDir()).filePath(program)).isExecutable();
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
};

}  // namespace launchertest
