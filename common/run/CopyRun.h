// What ovDataCopy and ovImgCopy share in a run: the log with its system block, the end of
// the run with its report part, the count of the whole run and the phase times, the run's
// status, a rehearsal's folder, problem list and end, and the way both set up their two
// connections and their script runner. A data module owns one and keeps what is its own.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "CheckReport.h"
#include "EndOfRun.h"
#include "PhaseTimes.h"
#include "ProblemList.h"
#include "RehearsalEnd.h"
#include "RehearsalFolder.h"
#include "RunProgress.h"
#include "ScriptRunner.h"
#include "db/BulkLoadWrites.h"
#include "qbLog.h"

class CopyRun final {
public:
    // What tells the programs apart in the parts they share.
    struct Kind {
        qint32 messageId = 0;   // of its progress texts
        qint32 progressId = 0;  // of its count
        QString migrationDB;    // the database its texts name
        QString logName;        // its log in the installation folder
        QString problemFile;    // a rehearsal's problem list
        ReportPart reportPart = ReportPart::Data;
        std::span<const ProgressStep> steps;  // its phases with their shares of the run
    };

    // Creates the log (emptied) with its system information and works out the folders;
    // touches no database. Throws when the log cannot be created. With a rehearsal folder the
    // run is a rehearsal: it writes there only and lists its problems. terminate, the data
    // module's own (it may be set later), is asked for after the final status.
    CopyRun(Kind kind, const QString& appFolder, std::optional<RehearsalFolder> rehearsal,
            const std::function<void()>& terminate);
    CopyRun(const CopyRun&) = delete;
    CopyRun& operator=(const CopyRun&) = delete;

    // A reference, so that code of a data module can keep reading it by a name of its own.
    const quint8& status() const { return m_status; }
    // Sets the status and what it sets going: 1 runs start, 2 and 3 end the run (finish).
    void switchTo(quint8 status, const std::function<void()>& start);
    // Runs step; whatever escapes it goes to failed, as an exception of its own when it is none.
    static void guarded(const std::function<void()>& step,
                        const std::function<void(const std::exception&)>& failed);

    const QString& appFolder() const { return m_appFolder; }  // with "/" at the end
    // The old databases: db/ of the installation, or of the rehearsal's scratch folder.
    const QString& databaseFolder() const { return m_databaseFolder; }
    QString scriptFolder() const { return m_appFolder + QStringLiteral("scripts/"); }
    // Where the log and the report part go: the installation, or the scratch folder.
    const QString& writeFolder() const { return m_writeFolder; }
    const QString& migrationDB() const { return m_kind.migrationDB; }

    TqbLogFile& log() { return *m_log; }
    EndOfRun& end() { return m_end; }
    RunProgress& progress() { return m_progress; }
    db::BulkLoadWrites& bulkLoad() { return m_bulkLoad; }

    const std::optional<RehearsalFolder>& rehearsal() const { return m_rehearsal; }
    ProblemList* problems() { return m_problems.get(); }  // null in a real run
    // The last error a rehearsal met: its end names it when nothing else says why.
    QString& lastError() { return m_lastError; }

    // The program's part of the verification report, with the lines of its check.
    void setReport(std::function<ReportSection()> section);
    // A progress text, with the run's status.
    void send(const QString& text);
    // A phase starts: its time for the benchmark, the count for the launcher.
    void beginPhase(const QString& name);
    // Status 2 or 3 asked for: the end of the run decides the status it tells.
    void finish(quint8 status);
    // The log closed before the connections go.
    void closeLog();

    // The rehearsal copies the old database into its scratch folder; false when it cannot,
    // with the problem listed.
    bool provideOldDatabase(const QString& name);

    // Both as the settings' user, their errors to onError. The old database is only ever read
    // (dialect 1, ISO8859_1); the new one is written in transaction (dialect 3, UTF8).
    static void configure(db::Connection& oldDatabase, db::Connection& newDatabase,
                          db::Transaction& transaction,
                          const std::function<void(const db::DbError&)>& onError);

    struct ScriptHooks {
        std::function<bool()> halted;                   // statements left out while true
        std::function<void(const db::DbError&)> noted;  // every error, once it is logged
        std::function<void()> failed;                   // a real run's error: the script stops
    };
    // Each statement goes into the log before it runs, or is left out once the run no longer
    // goes on; an error goes there with its statement. A rehearsal commits every statement on
    // its own and goes on after an error, which its phase lists.
    void attachScript(ScriptRunner& runner, ScriptHooks hooks);
    // A statement keeps its line breaks in the log, as whole CR LF lines.
    void logStatement(const QString& text);

private:
    PhaseTimes m_phaseTimes;  // for the benchmark only: gone last, so the end of the run counts
    Kind m_kind;
    std::optional<RehearsalFolder> m_rehearsal;
    QString m_appFolder;
    QString m_databaseFolder;
    QString m_writeFolder;
    quint8 m_status = 0;
    std::unique_ptr<TqbLogFile> m_log;
    db::BulkLoadWrites m_bulkLoad;  // forced writes of the new database, off for the load
    EndOfRun m_end;
    RunProgress m_progress;  // the whole run, the copy item by item
    std::unique_ptr<ProblemList> m_problems;
    std::unique_ptr<RehearsalEnd> m_rehearsalEnd;
    QString m_lastError;
};
