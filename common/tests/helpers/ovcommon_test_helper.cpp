// Second process for the tests of the log file and the progress messages.
//
//   ovcommon_test_helper send <msgId> <status> <text> [<msgId> <status> <text> ...]
//       sends each message in turn and prints "sent" after each send has returned;
//       OV_TEST_ACK_LIMIT_MS, when set, is the wait for each acknowledgement.
//   ovcommon_test_helper log <file> <text>
//       opens the log, writes <text> as a stamped line, prints "ready" and then waits on
//       standard input until it ends, so that the test can kill it while the log is open.
//   ovcommon_test_helper hold-db <file>
//       opens the database (dialect 3, UTF8), prints "ready" and keeps it open until standard
//       input ends: a program that still uses the database.
//   ovcommon_test_helper end <folder> <status>
//       the end of a data copy's run in <folder>: its log ovData.log with a line, its part of
//       the report as a running program leaves it; prints "ready", waits for a line on
//       standard input, then ends the run with <status> (2 or 3) and prints "ended", so that
//       the test can kill it at any step of the end.
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "CheckReport.h"
#include "EndOfRun.h"
#include "Platform.h"
#include "db/Connection.h"
#include "ovMigMsg.h"
#include "qbLog.h"

namespace {

void report(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int sendMessages(int count, char** args) {
    if (count == 0 || count % 3 != 0) return 2;
    // A test of the acknowledgement's time limit shortens it; the sending steps are the same.
    const int ackLimitMs = qEnvironmentVariableIntValue("OV_TEST_ACK_LIMIT_MS");
    for (int i = 0; i < count; i += 3) {
        const QString text = QString::fromUtf8(args[i + 2]);
        const qint32 msgId = qint32(std::strtol(args[i], nullptr, 10));
        const quint8 status = quint8(std::strtoul(args[i + 1], nullptr, 10));
        if (ackLimitMs > 0)
            SendMigRecord(Platform::childSocketPath(), EncodeMigMessage(text, msgId, status), ackLimitMs);
        else
            SendMigMessage(text, msgId, status);
        report("sent");
    }
    return 0;
}

int holdLog(const char* fileName, const char* text) {
    TqbLogFile log(QString::fromUtf8(fileName));
    log.AddLine(QString::fromUtf8(text));
    report("ready");
    while (std::getchar() != EOF) {
    }
    return 0;
}

int holdDatabase(const char* fileName) {
    db::Connection connection;
    connection.setDatabase(QString::fromUtf8(fileName));
    connection.setDialect(3);
    connection.setCharset(QStringLiteral("UTF8"));
    connection.connect();
    report("ready");
    while (std::getchar() != EOF) {
    }
    return 0;
}

int endRun(const char* folderName, const char* statusText) {
    const QString folder = QString::fromUtf8(folderName) + u'/';
    TqbLogFile log(folder + QStringLiteral("ovData.log"));
    log.AddLine(QStringLiteral("Tabelle LAGER geprüft"));
    const ReportSection section{{QStringLiteral("Tabelle LAGER: alt 1 Zeilen, neu 1 Zeilen, gleich")},
                                0.1,
                                true,
                                PartEnd::Running,
                                {}};
    WriteReportPart(folder, ReportPart::Data, section);
    EndOfRun end(MIGMSG_DATA_COPY, QStringLiteral("Orvanto Datenbank"));
    end.setLog(&log);
    end.setReport(folder, ReportPart::Data, [section] { return section; });
    report("ready");
    if (std::getchar() == EOF) return 1;
    end.finish(quint8(std::strtoul(statusText, nullptr, 10)));
    report("ended");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 2 && std::strcmp(argv[1], "send") == 0) return sendMessages(argc - 2, argv + 2);
        if (argc == 4 && std::strcmp(argv[1], "log") == 0) return holdLog(argv[2], argv[3]);
        if (argc == 3 && std::strcmp(argv[1], "hold-db") == 0) return holdDatabase(argv[2]);
        if (argc == 4 && std::strcmp(argv[1], "end") == 0) return endRun(argv[2], argv[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(
        stderr,
        "usage: ovcommon_test_helper send <id> <status> <text>... | log <file> <text> | hold-db <file> | "
        "end <folder> <status>\n");
    return 2;
}
