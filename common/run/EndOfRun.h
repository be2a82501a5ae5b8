// How a run of a copy program ends, the same in ovDataCopy and ovImgCopy.
//
// The launcher ends a copy program as soon as it reads status 3, while the program still
// waits in that send: so everything that decides or records the outcome happens before
// the message that carries it. finish() does, in this order:
//   1. forced writes of the new database back on (setBulkLoad); failing that, the run failed;
//   2. on the way to success, the final checks (addFinalCheck); one that calls fail() or
//      throws turns the outcome into an error;
//   3. a run with a recorded failure (fail(), failCheck()) or a log that lost a line cannot
//      succeed;
//   4. on the way to success the closing line "Die Migration der %s wurde erfolgreich
//      durchgeführt" in the log (a log that cannot take it fails the run);
//   5. the program's part of the verification report once more, now with the outcome
//      (setReport): a part counts only once its program has reached this point; a part
//      that cannot be written fails the run; then, on failure, the closing line "Bei der
//      Migration der %s ist ein Fehler aufgetreten" in the log. So a report that says the
//      run succeeded always has a log that says so, whenever the program is killed;
//   6. on success the run's count at its total (setProgress), then the progress message with
//      the final status and the same text (when the log could not take it, the log's error
//      goes out first, so the user learns why);
//   7. the termination request (onTerminate).
// Nothing of this throws: a run always ends with a final status.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "CheckReport.h"

namespace db {
class BulkLoadWrites;
}
class RunProgress;
class TqbLogFile;

class EndOfRun final {
public:
    // AMsgId: the program's progress message id; AMigrationDB: the title in the closing texts.
    EndOfRun(qint32 AMsgId, const QString& AMigrationDB);
    EndOfRun(const EndOfRun&) = delete;
    EndOfRun& operator=(const EndOfRun&) = delete;

    void setLog(TqbLogFile* log) { m_log = log; }
    // The forced-writes switch of the bulk load: put back before any outcome is told.
    void setBulkLoad(db::BulkLoadWrites* writes) { m_bulkLoad = writes; }
    // The run's count: it reaches its total only here, on the way to success.
    void setProgress(RunProgress* progress) { m_progress = progress; }
    // Forced writes back on (nothing when they were never switched off); a failure is logged.
    // finish() does it first; a run that never reached its end calls it on the way out.
    bool restoreForcedWrites() noexcept;
    // Runs before the closing line of a run about to succeed, in the order added.
    void addFinalCheck(std::function<void()> check) { m_finalChecks.push_back(std::move(check)); }

    // The program's part of the verification report: section() gives its check's lines, and
    // the end of the run writes it with the outcome. instFolder ends with "/".
    void setReport(const QString& instFolder, ReportPart part, std::function<ReportSection()> section);

    // A reason the run cannot succeed: written to the log at once; the outcome will be 3.
    void fail(const QString& reason) noexcept;
    // The same for a difference a check found: the report then says "Abweichungen" unless the
    // run failed for something else too.
    void failCheck(const QString& reason) noexcept;
    // The line that says why the run failed, when it was logged elsewhere (a statement's
    // error); the first one noted or failed counts.
    void noteError(const QString& line) noexcept;
    bool failed() const { return m_failed; }
    const QStringList& reasons() const { return m_reasons; }

    // A stamped log line that never throws; a log that cannot take it fails the run.
    void logLine(const QString& text) noexcept;

    // Steps 1-7 above for the status asked for (2 or 3). Returns the status sent. May be
    // called again (a second status 3 repeats the closing line and the message); a call
    // from inside a running finish() (an error handler of a check) only marks the failure.
    quint8 finish(quint8 AStatus) noexcept;
    bool finished() const { return m_finished; }

    std::function<void()> onTerminate;
    // A rehearsal's own last word on the outcome, after steps 1-3 and before the closing line:
    // asked is the status the run asked for (2: it reached its end), decided the one steps
    // 1-3 arrived at; returns the status to tell. Must not throw.
    std::function<quint8(quint8 asked, quint8 decided)> decideOutcome;

    QString closingText(quint8 AStatus) const;
    // A rehearsal migrates nothing: its closing texts speak of the rehearsal instead.
    void setRehearsal(bool rehearsal) { m_rehearsal = rehearsal; }

    // A program that cannot create its log: the reason on standard error and as a progress
    // message, then the failure text, both with status 3; no work starts.
    static void reportWithoutLog(qint32 AMsgId, const QString& AMigrationDB, const QString& AReason);

private:
    bool logBroken() const;
    // Step 4; false when the part could not be written.
    bool writeReport(quint8 status, bool requestedError) noexcept;

    qint32 m_msgId;
    QString m_migrationDB;
    TqbLogFile* m_log = nullptr;
    db::BulkLoadWrites* m_bulkLoad = nullptr;
    RunProgress* m_progress = nullptr;
    std::vector<std::function<void()>> m_finalChecks;
    QStringList m_reasons;
    bool m_failed = false;        // set before the reason is kept: keeping it may fail, the failure may not
    bool m_otherFailure = false;  // a failure other than a check's difference
    QString m_firstError;
    QString m_reportFolder;
    ReportPart m_reportPart = ReportPart::Data;
    std::function<ReportSection()> m_reportSection;
    bool m_finishing = false;
    bool m_finished = false;
    bool m_logErrorSent = false;
    bool m_rehearsal = false;
};
