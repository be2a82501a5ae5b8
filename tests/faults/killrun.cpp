// killrun: kills ovDataCopy and ovImgCopy (SIGKILL) at many points of a run on an
// installation folder and checks, after every kill, that
//   - every line of the killed program's log is whole and ends with CR LF,
//   - the next launcher start (ovMigStart --unattended, or its preparation and both
//     programs when the launcher is not installed) completes a migration whose new
//     databases (ov.db, ov_img.db) hold exactly the content of the first, uninterrupted
//     migration of the series (ov_sec.db is left out: its password verifiers are salted
//     anew by every run),
//   - the old databases' content never changes (digests taken before and after each kill).
//
//   killrun --inst DIR --checksum PATH [--points N] [--seed S] [--emulate-launcher]
//
// Kill points: the k-th progress message of a program (killed while it waits for the
// acknowledgement, as the launcher kills a program that reports an error), the moment a
// program's log reaches L lines, and random delays after the start of both programs.
// N points of each kind and program (default 8), spread evenly over an uninterrupted run.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "EngineLockFolder.h"
#include "MigMessageServer.h"
#include "ovMigMsg.h"

namespace {

const QStringList kPrograms = {QStringLiteral("ovDataCopy"), QStringLiteral("ovImgCopy")};
const QStringList kNewDatabases = {QStringLiteral("ov.db"), QStringLiteral("ov_img.db"),
                                   QStringLiteral("ov_sec.db")};

void say(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

QString logName(const QString& program) {
    return program == QLatin1String("ovDataCopy") ? QStringLiteral("ovData.log")
                                                  : QStringLiteral("ovImage.log");
}

QString programOf(qint32 msgId) {
    return msgId == MIGMSG_DATA_COPY ? kPrograms[0] : msgId == MIGMSG_IMG_COPY ? kPrograms[1] : QString();
}

struct KillPoint {
    enum Kind { Message, LogLines, Delay } kind;
    QString program;  // empty for a delay: both are killed
    int value;
    QString describe() const {
        switch (kind) {
            case Message:
                return QStringLiteral("%1 at message %2").arg(program).arg(value);
            case LogLines:
                return QStringLiteral("%1 at log line %2").arg(program).arg(value);
            case Delay:
                return QStringLiteral("both after %1 ms").arg(value);
        }
        return {};
    }
};

// What one run of both programs showed.
struct RunResult {
    std::map<QString, int> messages;  // per program
    std::map<QString, bool> killed;
    std::map<QString, bool> finishedWell;  // ended on its own after a status-2 message
    qint64 elapsedMs = 0;
};

int countLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return int(f.readAll().count('\n'));
}

// Empty when every line of the log ends with CR LF and the last line is complete.
QString logDefect(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};  // killed before the log was created
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty()) return {};
    if (!bytes.endsWith("\r\n")) return QStringLiteral("the last line is cut off");
    qsizetype from = 0;
    for (int line = 1;; ++line) {
        const qsizetype lf = bytes.indexOf('\n', from);
        if (lf < 0) break;
        if (lf == 0 || bytes[lf - 1] != '\r') return QStringLiteral("line %1 ends without CR").arg(line);
        from = lf + 1;
    }
    if (bytes.contains('\0')) return QStringLiteral("the log holds zero bytes");
    return {};
}

class Driver {
public:
    Driver(QString inst, QString checksum, bool emulateLauncher)
        : m_inst(std::move(inst)), m_checksum(std::move(checksum)) {
        m_useLauncher = !emulateLauncher && QFile::exists(path(QStringLiteral("ovMigStart")));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("OV_MIGMSG_SOCKET"), path(QStringLiteral("killrun.sock")));
        m_env.insert(QStringLiteral("OV_IMGCOPY_DELAY_MS"), QStringLiteral("0"));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("FIREBIRD"), path(QStringLiteral("firebird3")));
    }

    bool usesLauncher() const { return m_useLauncher; }
    QString path(const QString& relative) const { return m_inst + u'/' + relative; }

    // The launcher's preparation: fresh empty new databases and the aliases of
    // firebird3/databases.conf, the security database ov_sec serving the other two.
    void prepareNewDatabases() const {
        for (const QString& name : kNewDatabases) {
            QFile::remove(path(QStringLiteral("db/") + name));
            if (!QFile::copy(path(QStringLiteral("db/empty/") + name), path(QStringLiteral("db/") + name)))
                throw std::runtime_error(("cannot copy the empty database " + name).toStdString());
        }
        QString conf;
        for (const char* alias : {"ov_sec", "ov", "ov_img"}) {
            conf += QStringLiteral("%1=%2/db/%1.db\n").arg(QLatin1String(alias), m_inst);
            if (QLatin1String(alias) != QLatin1String("ov_sec"))
                conf += QStringLiteral("{\n  SecurityDatabase=ov_sec\n}\n");
            conf += u'\n';
        }
        QFile file(path(QStringLiteral("firebird3/databases.conf")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(conf.toUtf8()) < 0)
            throw std::runtime_error("cannot write databases.conf");
    }

    // Both programs at once, as the launcher starts them; applies the kill point if any.
    RunResult runBoth(const std::optional<KillPoint>& point) {
        RunResult result;
        MigMessageServer server;
        std::map<QString, std::unique_ptr<QProcess>> processes;
        // As the launcher: only the two programs started here may send.
        server.setSenderCheck([&](qint64 pid) {
            for (const auto& [name, p] : processes)
                if (p && p->processId() == pid) return true;
            return false;
        });
        server.listen(path(QStringLiteral("killrun.sock")));
        QEventLoop loop;
        int running = 0;
        auto kill = [&](const QString& program) {
            QProcess* p = processes[program].get();
            if (p->state() == QProcess::NotRunning) return;
            p->kill();
            result.killed[program] = true;
        };
        std::map<QString, bool> finalSuccess;
        QObject::connect(&server, &MigMessageServer::recordReceived,
                         [&](qint32 id, quint8 status, const QString&) {
                             const QString program = programOf(id);
                             if (program.isEmpty()) return;
                             const int n = ++result.messages[program];
                             if (status == msFinished) finalSuccess[program] = true;
                             if (point && point->kind == KillPoint::Message && point->program == program &&
                                 n == point->value)
                                 kill(program);  // it waits inside its send until this handler returns
                         });
        QElapsedTimer clock;
        clock.start();
        for (const QString& program : kPrograms) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(m_env);
            p->setWorkingDirectory(m_inst);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->setStandardOutputFile(QProcess::nullDevice());
            QObject::connect(p.get(), &QProcess::finished, [&] {
                if (--running == 0) loop.quit();
            });
            p->start(path(program), {});
            if (!p->waitForStarted()) throw std::runtime_error(("cannot start " + program).toStdString());
            ++running;
            processes[program] = std::move(p);
        }
        QTimer poll;
        if (point && point->kind == KillPoint::LogLines) {
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (countLines(path(logName(point->program))) >= point->value) {
                    kill(point->program);
                    poll.stop();
                }
            });
            poll.start(1);
        }
        if (point && point->kind == KillPoint::Delay)  // tied to the loop: gone with this run
            QTimer::singleShot(point->value, &loop, [&] {
                for (const QString& program : kPrograms) kill(program);
            });
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        if (running > 0) loop.exec();
        for (auto& [program, p] : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
                throw std::runtime_error((program + " did not end within 10 minutes").toStdString());
            }
            result.finishedWell[program] = !result.killed[program] &&
                                           p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 &&
                                           finalSuccess[program];
        }
        result.elapsedMs = clock.elapsed();
        return result;
    }

    // The next launcher start: preparation and a complete run. Empty when it succeeded.
    QString recover() {
        if (!m_useLauncher) {
            prepareNewDatabases();
            const RunResult r = runBoth(std::nullopt);
            for (const QString& program : kPrograms)
                if (!r.finishedWell.at(program)) return program + QStringLiteral(" did not report success");
            return {};
        }
        QProcess launcher;
        launcher.setProcessEnvironment(m_env);
        launcher.setWorkingDirectory(m_inst);
        launcher.setProcessChannelMode(QProcess::MergedChannels);
        launcher.start(path(QStringLiteral("ovMigStart")), {QStringLiteral("--unattended")});
        if (!launcher.waitForFinished(600000)) {
            launcher.kill();
            launcher.waitForFinished();
            return QStringLiteral("the launcher did not end within 10 minutes");
        }
        const QByteArray out = launcher.readAll();
        if (launcher.exitStatus() != QProcess::NormalExit || launcher.exitCode() != 0)
            return QStringLiteral("the launcher ended with %1:\n%2")
                .arg(launcher.exitCode())
                .arg(QString::fromUtf8(out));
        removeKeptDatabases();
        return {};
    }

    // The launcher moves a new database that holds rows aside before it puts an empty
    // one in place; those copies are of no further use here.
    void removeKeptDatabases() const {
        QDir dbDir(path(QStringLiteral("db")));
        for (const QString& name : dbDir.entryList({QStringLiteral("ov*_20*.db")}, QDir::Files))
            dbDir.remove(name);
    }

    QByteArray digest(const QString& database, bool old) const {
        QProcess p;
        p.setProcessEnvironment(m_env);
        QStringList args;
        if (old)
            args << QStringLiteral("--dialect") << QStringLiteral("1") << QStringLiteral("--charset")
                 << QStringLiteral("ISO8859_1");
        p.start(m_checksum, args << path(QStringLiteral("db/") + database));
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error(("dbchecksum failed on " + database + ": ").toStdString() +
                                     p.readAllStandardError().toStdString());
        return p.readAllStandardOutput();
    }

    std::map<QString, QByteArray> digests(const QStringList& databases, bool old) const {
        std::map<QString, QByteArray> out;
        for (const QString& d : databases) out[d] = digest(d, old);
        return out;
    }

private:
    QString m_inst;
    QString m_checksum;
    bool m_useLauncher = false;
    QProcessEnvironment m_env;
};

// Lines that differ between two digests, for the report.
QString difference(const QByteArray& want, const QByteArray& got) {
    const QList<QByteArray> a = want.split('\n'), b = got.split('\n');
    QStringList out;
    for (const QByteArray& line : a)
        if (!b.contains(line)) out << QStringLiteral("  - ") + QString::fromUtf8(line);
    for (const QByteArray& line : b)
        if (!a.contains(line)) out << QStringLiteral("  + ") + QString::fromUtf8(line);
    return out.join(u'\n');
}

QList<int> spread(int count, int last) {
    QList<int> values;
    if (last < 1) return values;
    for (int i = 1; i <= count; ++i) {
        const int v = qMax(1, int(qint64(last) * i / count));
        if (!values.contains(v)) values << v;
    }
    return values;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QString inst, checksum;
    int points = 8;
    quint32 seed = 1;
    bool emulate = false;
    bool usage = false;
    QStringList args = app.arguments().mid(1);
    while (!args.isEmpty() && !usage) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--inst") && !args.isEmpty())
            inst = QDir(args.takeFirst()).absolutePath();
        else if (a == QLatin1String("--checksum") && !args.isEmpty())
            checksum = QDir(args.takeFirst()).absolutePath();
        else if (a == QLatin1String("--points") && !args.isEmpty())
            points = args.takeFirst().toInt();
        else if (a == QLatin1String("--seed") && !args.isEmpty())
            seed = args.takeFirst().toUInt();
        else if (a == QLatin1String("--emulate-launcher"))
            emulate = true;
        else
            usage = true;
    }
    if (usage || inst.isEmpty() || checksum.isEmpty() || points < 1) {
        std::fprintf(
            stderr,
            "usage: killrun --inst DIR --checksum PATH [--points N] [--seed S] [--emulate-launcher]\n");
        return 2;
    }
    try {
        // The programs it starts share one engine lock folder, as those of the launcher do.
        const EngineLockFolder engineLock;
        Driver driver(inst, checksum, emulate);
        const QStringList oldDatabases = {QStringLiteral("ov.fdb"), QStringLiteral("ov_img.fdb")};
        const QStringList newDatabases = {QStringLiteral("ov.db"), QStringLiteral("ov_img.db")};
        say(QStringLiteral("recovery by: %1")
                .arg(driver.usesLauncher() ? "ovMigStart --unattended" : "emulated launcher"));

        const auto oldBefore = driver.digests(oldDatabases, true);
        // The content every recovery must reach: a complete migration the way recoveries run
        // it. The launcher writes store.dat, which every later run of ovImgCopy reads too.
        if (const QString r = driver.recover(); !r.isEmpty())
            throw std::runtime_error(("first migration: " + r).toStdString());
        const auto reference = driver.digests(newDatabases, false);
        // An uninterrupted run of both programs: the same content, and the scale of the points.
        driver.prepareNewDatabases();
        const RunResult full = driver.runBoth(std::nullopt);
        for (const QString& program : kPrograms)
            if (!full.finishedWell.at(program))
                throw std::runtime_error(("uninterrupted run of " + program + " failed").toStdString());
        if (driver.digests(newDatabases, false) != reference)
            throw std::runtime_error("the programs alone migrate other content than the launcher run");
        std::map<QString, int> logLines;
        for (const QString& program : kPrograms)
            logLines[program] = countLines(driver.path(logName(program)));
        say(QStringLiteral("uninterrupted run: %1 ms; messages %2/%3; log lines %4/%5")
                .arg(full.elapsedMs)
                .arg(full.messages.at(kPrograms[0]))
                .arg(full.messages.at(kPrograms[1]))
                .arg(logLines[kPrograms[0]])
                .arg(logLines[kPrograms[1]]));

        QList<KillPoint> plan;
        QRandomGenerator random(seed);
        for (const QString& program : kPrograms) {
            for (int k : spread(points, full.messages.at(program)))
                plan << KillPoint{KillPoint::Message, program, k};
            for (int l : spread(points, logLines[program]))
                plan << KillPoint{KillPoint::LogLines, program, l};
        }
        for (int i = 0; i < points * 2; ++i)
            plan << KillPoint{KillPoint::Delay, QString(),
                              int(random.bounded(qMax<qint64>(full.elapsedMs, 1)))};

        int survived = 0, killedPoints = 0;
        QStringList failures;
        for (const KillPoint& point : plan) {
            driver.prepareNewDatabases();
            const RunResult run = driver.runBoth(point);
            QStringList problems;
            bool anyKilled = false;
            for (const QString& program : kPrograms) {
                if (!run.killed.count(program)) continue;
                anyKilled = true;
                const QString defect = logDefect(driver.path(logName(program)));
                if (!defect.isEmpty()) problems << program + QStringLiteral(" log: ") + defect;
            }
            if (anyKilled) ++killedPoints;
            if (const QString r = driver.recover(); !r.isEmpty())
                problems << QStringLiteral("recovery: ") + r;
            for (const QString& d : newDatabases) {
                const QByteArray got = driver.digest(d, false);
                if (got != reference.at(d))
                    problems << QStringLiteral("%1 differs from the uninterrupted migration:\n%2")
                                    .arg(d, difference(reference.at(d), got));
            }
            for (const QString& d : oldDatabases) {
                const QByteArray got = driver.digest(d, true);
                if (got != oldBefore.at(d))
                    problems
                        << QStringLiteral("old %1 changed:\n%2").arg(d, difference(oldBefore.at(d), got));
            }
            const QString state =
                anyKilled ? QStringLiteral("killed") : QStringLiteral("ended before the point");
            if (problems.isEmpty()) {
                ++survived;
                say(QStringLiteral("ok    %1 (%2)").arg(point.describe(), state));
            } else {
                failures << point.describe();
                say(QStringLiteral("FAIL  %1 (%2)\n  %3")
                        .arg(point.describe(), state, problems.join(QStringLiteral("\n  "))));
            }
        }
        const auto oldAfter = driver.digests(oldDatabases, true);
        for (const QString& d : oldDatabases)
            say(QStringLiteral("old %1: %2 before and after the series")
                    .arg(d, oldAfter.at(d) == oldBefore.at(d) ? "identical" : "DIFFERENT"));
        for (const QString& d : oldDatabases)
            for (const QByteArray& line : oldBefore.at(d).split('\n'))
                if (!line.isEmpty()) say(QStringLiteral("  %1 %2").arg(d, QString::fromUtf8(line)));
        say(QStringLiteral("kill points: %1 planned, %2 hit a running program, %3 survived, %4 failed")
                .arg(plan.size())
                .arg(killedPoints)
                .arg(survived)
                .arg(failures.size()));
        return failures.isEmpty() && oldAfter == oldBefore ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "killrun: %s\n", e.what());
        return 1;
    }
}
