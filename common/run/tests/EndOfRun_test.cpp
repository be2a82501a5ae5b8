// The end of a copy program's run, with a real log file, real databases and a receiver of the
// progress messages on a thread of its own (a send waits for the receiver's answer).
#include "EndOfRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>

#include "CheckReport.h"
#include "Installation.h"
#include "MigMessageServer.h"
#include "Platform.h"
#include "Settings.h"
#include "TestDb.h"
#include "TextFile.h"
#include "db/BulkLoadWrites.h"
#include "ovMigMsg.h"
#include "qbLog.h"

namespace {

const QString kSuccess = QStringLiteral("Die Migration der Orvanto Datenbank wurde erfolgreich durchgeführt");
const QString kFailure = QStringLiteral("Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten");

struct Arrival {
    quint8 status;
    QString text;
    QString logTail;                  // the last line the log held when the message arrived
    std::optional<PartEnd> dataPart;  // how the data part of the report read then
};

// The launcher's side: records every message and what the log held at that moment. The
// launcher ends a program at its first status 3, so whatever is not in the log by then is lost.
class Receiver final : public QThread {
public:
    Receiver(const QString& socket, const QString& logPath, const QString& reportFolder = QString())
        : m_socket(socket), m_logPath(logPath), m_reportFolder(reportFolder) {
        std::future<void> ready = m_ready.get_future();
        start();
        ready.wait();
    }
    ~Receiver() override {
        quit();
        wait();
    }
    QList<Arrival> arrivals() {
        const QMutexLocker lock(&m_mutex);
        return m_arrivals;
    }

protected:
    void run() override {
        MigMessageServer server;
        const qint64 self = QCoreApplication::applicationPid();  // the records come from this process
        server.setSenderCheck([self](qint64 pid) { return pid == self; });
        server.listen(m_socket);
        QObject::connect(
            &server, &MigMessageServer::recordReceived, [this](qint32, quint8 status, const QString& text) {
                QFile log(m_logPath);
                QString tail;
                if (log.open(QIODevice::ReadOnly)) {
                    const QList<QByteArray> lines = log.readAll().split('\n');
                    tail = lines.size() >= 2 ? QString::fromLatin1(lines[lines.size() - 2]).trimmed()
                                             : QString();
                }
                std::optional<PartEnd> part;
                if (!m_reportFolder.isEmpty())
                    if (const auto data = ReadReportParts(m_reportFolder)[0]) part = data->end;
                const QMutexLocker lock(&m_mutex);
                m_arrivals << Arrival{status, text, tail, part};
            });
        m_ready.set_value();
        exec();
    }

private:
    QString m_socket;
    QString m_logPath;
    QString m_reportFolder;
    std::promise<void> m_ready;
    QMutex m_mutex;
    QList<Arrival> m_arrivals;
};

QStringList readLog(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty()) lines << QString::fromLatin1(line).trimmed();
    return lines;
}

class EndOfRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureTestApplication();
        Settings::setCurrent(Settings());
        qputenv("OV_MIGMSG_SOCKET", QFile::encodeName(dir.path("launcher.sock")));
    }
    void TearDown() override { qunsetenv("OV_MIGMSG_SOCKET"); }

    testdb::Folder dir;
};

QString helperProgram() {
    return QDir(Platform::executableFolder()).filePath(QStringLiteral("ovcommon_test_helper"));
}

// Latin-1 reading is enough for these texts: the log is Windows-1252.
bool endsWith(const QString& line, const QString& text) {
    return line.endsWith(QString::fromLatin1(text.toLatin1()));
}

TEST_F(EndOfRunTest, OutcomesAndWhatDecidesThem) {
    struct Case {
        const char* name;
        quint8 asked;
        std::function<void(EndOfRun&)> prepare;
        quint8 sent;
        const char* lineBefore;  // the log line just before the closing line, "" for none to check
    };
    int checks = 0;
    const Case cases[] = {
        {"success", msFinished, [](EndOfRun&) {}, msFinished, ""},
        {"error", msError, [](EndOfRun&) {}, msError, ""},
        {"a failure recorded during the run", msFinished,
         [](EndOfRun& e) { e.fail(QStringLiteral("Benutzer MM fehlt")); }, msError, "Benutzer MM fehlt"},
        {"a final check that throws", msFinished,
         [](EndOfRun& e) { e.addFinalCheck([] { throw std::runtime_error("Zeilenzahl weicht ab"); }); },
         msError, "Zeilenzahl weicht ab"},
        {"a final check that records a failure", msFinished,
         [](EndOfRun& e) { e.addFinalCheck([&e] { e.fail(QStringLiteral("Summe weicht ab")); }); }, msError,
         "Summe weicht ab"},
        {"a final check that passes", msFinished,
         [&checks](EndOfRun& e) { e.addFinalCheck([&checks] { ++checks; }); }, msFinished, ""},
        {"no final checks on the way to an error", msError,
         [&checks](EndOfRun& e) { e.addFinalCheck([&checks] { checks += 100; }); }, msError, ""},
        // an error handler that reports while a check runs (the connection's handler sets status 3)
        {"an error reported from inside the end", msFinished,
         [](EndOfRun& e) {
             e.addFinalCheck([&e] {
                 e.logLine(QStringLiteral("Datenbankfehler"));
                 EXPECT_EQ(e.finish(msError), msError);
             });
         },
         msError, "Datenbankfehler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString logPath = dir.path(QString::fromLatin1(c.name) + ".log");
        Receiver receiver(dir.path("launcher.sock"), logPath);
        TqbLogFile log(logPath);
        EndOfRun end(MIGMSG_DATA_COPY, QStringLiteral("Orvanto Datenbank"));
        end.setLog(&log);
        int terminations = 0;
        end.onTerminate = [&] { ++terminations; };
        c.prepare(end);
        EXPECT_EQ(end.finish(c.asked), c.sent);
        EXPECT_TRUE(end.finished());
        EXPECT_EQ(terminations, 1);

        const QString closing = c.sent == msFinished ? kSuccess : kFailure;
        const QList<Arrival> arrivals = receiver.arrivals();
        ASSERT_EQ(arrivals.size(), 1);
        EXPECT_EQ(arrivals[0].status, c.sent);
        EXPECT_EQ(arrivals[0].text, closing);
        // the closing line was in the log before the message left
        EXPECT_TRUE(endsWith(arrivals[0].logTail, closing)) << arrivals[0].logTail.toStdString();
        const QStringList lines = readLog(logPath);
        ASSERT_GE(lines.size(), 1);
        EXPECT_TRUE(endsWith(lines.last(), closing));
        if (*c.lineBefore) {
            ASSERT_GE(lines.size(), 2);
            EXPECT_TRUE(lines[lines.size() - 2].endsWith(QString::fromUtf8(c.lineBefore)))
                << lines[lines.size() - 2].toStdString();
        }
    }
    EXPECT_EQ(checks, 1);
}

// A second status 3 repeats the closing line and the message; the receiver accepts both.
TEST_F(EndOfRunTest, SecondErrorRepeatsTheEnd) {
    const QString logPath = dir.path("ovData.log");
    Receiver receiver(dir.path("launcher.sock"), logPath);
    TqbLogFile log(logPath);
    EndOfRun end(MIGMSG_IMG_COPY, QStringLiteral("Orvanto Bilderdatenbank"));
    end.setLog(&log);
    EXPECT_EQ(end.finish(msError), msError);
    EXPECT_EQ(end.finish(msError), msError);
    const QList<Arrival> arrivals = receiver.arrivals();
    ASSERT_EQ(arrivals.size(), 2);
    for (const Arrival& a : arrivals) {
        EXPECT_EQ(a.status, msError);
        EXPECT_EQ(a.text,
                  QStringLiteral("Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten"));
    }
    EXPECT_EQ(readLog(logPath).filter("Bilderdatenbank ist ein Fehler aufgetreten").size(), 2);
}

// A full disk under the log: the run cannot be a success, the final status still goes out,
// and the user learns why from the progress list, the only record left.
TEST_F(EndOfRunTest, LogThatCannotBeWritten) {
    if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    for (const quint8 asked : {msFinished, msError}) {
        SCOPED_TRACE(int(asked));
        Receiver receiver(dir.path("launcher.sock"), QString());  // /dev/full reads endless zeros
        TqbLogFile log(QStringLiteral("/dev/full"));
        EndOfRun end(MIGMSG_DATA_COPY, QStringLiteral("Orvanto Datenbank"));
        end.setLog(&log);
        end.logLine(QStringLiteral("Tabelle LAGER kopiert"));  // never throws
        EXPECT_TRUE(log.writeFailed());
        int terminations = 0;
        end.onTerminate = [&] { ++terminations; };
        EXPECT_EQ(end.finish(asked), msError);
        EXPECT_EQ(terminations, 1);
        const QList<Arrival> arrivals = receiver.arrivals();
        ASSERT_EQ(arrivals.size(), 2);
        EXPECT_EQ(arrivals[0].status, msStarted);  // the failure text stays the first status 3
        EXPECT_TRUE(arrivals[0].text.contains("/dev/full")) << arrivals[0].text.toStdString();
        EXPECT_EQ(arrivals[1].status, msError);
        EXPECT_EQ(arrivals[1].text, kFailure);
    }
}

// Forced writes of the new database come back before the outcome is told; when they cannot,
// the run has failed: the database would run without synchronous writes.
TEST_F(EndOfRunTest, ForcedWritesComeBackOrTheRunFails) {
    for (const bool restorable : {true, false}) {
        SCOPED_TRACE(restorable ? "restored" : "cannot be restored");
        const QString path = testdb::createNew(dir.path(restorable ? "new1.fdb" : "new2.fdb"));
        auto connection = testdb::connectNew(path);
        ASSERT_TRUE(db::BulkLoadWrites::forcedWrites(*connection));
        int handlerCalls = 0;
        connection->onError = [&](const db::DbError&) { ++handlerCalls; };
        db::BulkLoadWrites bulk;
        bulk.begin(*connection);
        ASSERT_FALSE(db::BulkLoadWrites::forcedWrites(*connection));
        // The switch attaches by the path once more: a file that is gone cannot be switched back.
        if (!restorable) {
            ASSERT_TRUE(QFile::rename(path, path + ".weg"));
        }

        const QString logPath = dir.path(restorable ? "ok.log" : "fw.log");
        Receiver receiver(dir.path("launcher.sock"), logPath);
        TqbLogFile log(logPath);
        EndOfRun end(MIGMSG_IMG_COPY, QStringLiteral("Orvanto Bilderdatenbank"));
        end.setLog(&log);
        end.setBulkLoad(&bulk);
        const quint8 sent = end.finish(msFinished);
        EXPECT_EQ(handlerCalls, 0);  // the end reports this itself, not through the phase handler
        const QStringList lines = readLog(logPath);
        if (restorable) {
            EXPECT_EQ(sent, msFinished);
            EXPECT_TRUE(db::BulkLoadWrites::forcedWrites(*connection));
            EXPECT_EQ(lines.size(), 1);
        } else {
            EXPECT_EQ(sent, msError);
            ASSERT_GE(lines.size(), 2);  // the engine's message may span lines
            EXPECT_TRUE(lines[0].contains(
                "Forced Writes der neuen Datenbank konnten nicht wieder eingeschaltet werden"))
                << lines[0].toStdString();
            EXPECT_TRUE(endsWith(
                lines.last(),
                QStringLiteral("Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten")));
            QFile::rename(path + ".weg", path);
        }
        const QList<Arrival> arrivals = receiver.arrivals();
        ASSERT_EQ(arrivals.size(), 1);
        EXPECT_EQ(arrivals[0].status, sent);
    }
}

// The report's part is written once more with the outcome, before the closing line and the
// final status: a part counts only once its program got there.
TEST_F(EndOfRunTest, TheReportPartCarriesTheOutcome) {
    const struct {
        const char* name;
        quint8 asked;
        std::function<void(EndOfRun&, TqbLogFile&)> prepare;
        PartEnd end;
        QString failure;
    } cases[] = {
        {"success", msFinished, [](EndOfRun&, TqbLogFile&) {}, PartEnd::Succeeded, ""},
        {"a difference found", msFinished,
         [](EndOfRun& e, TqbLogFile&) { e.failCheck("Prüfung der Tabelle LAGER: Zeilenzahl verschieden"); },
         PartEnd::Deviations, ""},
        {"a difference and a failure", msFinished,
         [](EndOfRun& e, TqbLogFile&) {
             e.failCheck("Prüfung der Tabelle LAGER: Zeilenzahl verschieden");
             e.fail("Benutzer MM fehlt");
         },
         PartEnd::Failed, "Benutzer MM fehlt"},
        {"an error told by the log", msError,
         [](EndOfRun& e, TqbLogFile& log) {
             log.AddLine("Fehler beim Kopieren der Daten von Tabelle LAGER");
             log.AddLine("connection shutdown");
         },
         PartEnd::Failed, "connection shutdown"},
        {"an error noted before the statement was logged", msError,
         [](EndOfRun& e, TqbLogFile& log) {
             e.noteError("Table unknown KUNDE");
             log.AddLine("create index ix on kunde (name)");
         },
         PartEnd::Failed, "Table unknown KUNDE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.path(QString::fromLatin1(c.name)) + '/';
        ASSERT_TRUE(QDir().mkpath(folder));
        Receiver receiver(dir.path("launcher.sock"), folder + "ovData.log", folder);
        TqbLogFile log(folder + "ovData.log");
        EndOfRun end(MIGMSG_DATA_COPY, QStringLiteral("Orvanto Datenbank"));
        end.setLog(&log);
        end.setReport(folder, ReportPart::Data, [] {
            return ReportSection{
                {"Tabelle LAGER: alt 1 Zeilen, neu 1 Zeilen, gleich"}, 0, true, PartEnd::Running, {}};
        });
        c.prepare(end, log);
        end.finish(c.asked);
        const QList<Arrival> arrivals = receiver.arrivals();
        ASSERT_EQ(arrivals.size(), 1);
        EXPECT_EQ(arrivals[0].dataPart, c.end);  // in place when the status left
        const std::optional<ReportSection> part = ReadReportParts(folder)[0];
        ASSERT_TRUE(part.has_value());
        EXPECT_EQ(part->end, c.end);
        EXPECT_EQ(part->failure, c.failure);
        EXPECT_EQ(part->lines, QStringList{"Tabelle LAGER: alt 1 Zeilen, neu 1 Zeilen, gleich"});
    }
}

// A part that cannot be written leaves the run without its proof: it fails.
TEST_F(EndOfRunTest, APartThatCannotBeWrittenFailsTheRun) {
    const QString folder = dir.path("gone") + '/';  // never created
    Receiver receiver(dir.path("launcher.sock"), dir.path("gone.log"));
    TqbLogFile log(dir.path("gone.log"));
    EndOfRun end(MIGMSG_DATA_COPY, QStringLiteral("Orvanto Datenbank"));
    end.setLog(&log);
    end.setReport(folder, ReportPart::Data, [] { return ReportSection{{}, 0, true, PartEnd::Running, {}}; });
    EXPECT_EQ(end.finish(msFinished), msError);
    // The success line goes first (a report may never say more than the log); the failure
    // below it is the log's last word.
    const QStringList lines = readLog(dir.path("gone.log"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(endsWith(lines[0], kSuccess));
    EXPECT_TRUE(lines[1].contains("Pruefbericht-Daten.teil")) << lines[1].toStdString();
    EXPECT_TRUE(endsWith(lines[2], kFailure));
}

TEST_F(EndOfRunTest, WithoutALogTheReasonGoesOutFirst) {
    Receiver receiver(dir.path("launcher.sock"), QString());
    EndOfRun::reportWithoutLog(MIGMSG_DATA_COPY, QStringLiteral("Orvanto Datenbank"),
                               QStringLiteral("Die Datei \"ovData.log\" kann nicht erstellt werden."));
    const QList<Arrival> arrivals = receiver.arrivals();
    ASSERT_EQ(arrivals.size(), 2);
    EXPECT_EQ(arrivals[0].text, "Die Datei \"ovData.log\" kann nicht erstellt werden.");
    EXPECT_EQ(arrivals[1].text, kFailure);
    for (const Arrival& a : arrivals) EXPECT_EQ(a.status, msError);
}

}  // namespace

// The end of a run killed at each of its steps, in a second process as the launcher kills a
// program: whatever the moment, a report that says complete has a log whose last line is the
// success line. The image copy's part says complete throughout, so the data copy's decides.
TEST_F(EndOfRunTest, AKillAtAnyStepNeverLeavesACompleteReportWithoutTheSuccessLine) {
    enum class Step { BeforeTheEnd, WhileTheReportIsBuilt, AtTheFinalMessage, AfterTheEnd };
    const struct {
        const char* name;
        quint8 outcome;
        Step step;
        bool complete;      // the report's last line afterwards
        QString logEnding;  // the end of the log's last line afterwards
    } cases[] = {
        {"success, killed before the end", msFinished, Step::BeforeTheEnd, false, "Tabelle LAGER geprüft"},
        {"success, killed while the report is built", msFinished, Step::WhileTheReportIsBuilt, true,
         kSuccess},
        {"success, killed at the final message", msFinished, Step::AtTheFinalMessage, true, kSuccess},
        {"success, not killed", msFinished, Step::AfterTheEnd, true, kSuccess},
        {"failure, killed before the end", msError, Step::BeforeTheEnd, false, "Tabelle LAGER geprüft"},
        {"failure, killed while the report is built", msError, Step::WhileTheReportIsBuilt, false,
         "Tabelle LAGER geprüft"},
        {"failure, killed at the final message", msError, Step::AtTheFinalMessage, false, kFailure},
        {"failure, not killed", msError, Step::AfterTheEnd, false, kFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.path(QString::fromLatin1(c.name)) + '/';
        ASSERT_TRUE(QDir().mkpath(folder));
        const ReportSection images{{"Bilder: alt 3, neu 3, gleich"}, 0.1, true, PartEnd::Succeeded, {}};
        WriteReportPart(folder, ReportPart::Images, images);
        // A listener that takes the final message and never answers it: the program waits there.
        const QString socket = folder + "launcher.sock";
        const Platform::UniqueFd listener = Platform::listenLocalSocket(socket);
        QLockFile reportLock(folder + "Pruefbericht.lock");

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OV_MIGMSG_SOCKET", socket);
        program.setProcessEnvironment(env);
        program.start(helperProgram(), {"end", folder.chopped(1), QString::number(c.outcome)});
        ASSERT_TRUE(program.waitForReadyRead(30000));
        ASSERT_EQ(program.readLine().trimmed(), "ready");
        if (c.step == Step::WhileTheReportIsBuilt) ASSERT_TRUE(reportLock.lock());
        if (c.step != Step::BeforeTheEnd) {
            program.write("\n");
            ASSERT_TRUE(program.waitForBytesWritten(30000));
        }

        QDeadlineTimer deadline(30000);
        auto acceptMessage = [&] {
            Platform::Accepted accepted;
            while (!accepted.fd.valid() && !deadline.hasExpired()) {
                accepted = Platform::acceptLocalConnection(listener.get());
                if (!accepted.fd.valid()) QThread::msleep(10);
            }
            return std::move(accepted.fd);
        };
        if (c.step == Step::WhileTheReportIsBuilt) {
            // The part with the outcome is in place; the program waits for the lock to build the report.
            while (ReadReportParts(folder)[0].value_or(ReportSection{}).end == PartEnd::Running &&
                   !deadline.hasExpired())
                QThread::msleep(10);
        }
        if (c.step == Step::AtTheFinalMessage) {
            const Platform::UniqueFd message =
                acceptMessage();  // connected: the program waits for the answer
            ASSERT_TRUE(message.valid());
            program.kill();
        }
        if (c.step == Step::AfterTheEnd) {
            acceptMessage();  // closed unanswered: the send gives up at once and the program ends
            ASSERT_TRUE(program.waitForFinished(30000));
            EXPECT_TRUE(program.readAll().contains("ended"));
        }
        program.kill();
        program.waitForFinished();
        if (reportLock.isLocked()) reportLock.unlock();

        // The report built anew, as the image copy does when it ends after the data copy.
        WriteReportPart(folder, ReportPart::Images, images);
        const QStringList report = ReadTextLines(folder + kReportFileName);
        ASSERT_FALSE(report.isEmpty());
        const QStringList log = readLog(folder + "ovData.log");
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(report.last() == kReportComplete, c.complete) << report.join('\n').toStdString();
        EXPECT_TRUE(endsWith(log.last(), c.logEnding)) << log.join('\n').toStdString();
        if (report.last() == kReportComplete) EXPECT_TRUE(endsWith(log.last(), kSuccess));
    }
}
