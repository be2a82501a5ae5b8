// The data migration of the main database: every phase runs on the main thread,
// reports through progress messages and the log ovData.log, and ends with a final
// status (2 success, 3 error).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "CopyVerification.h"
#include "EndOfRun.h"
#include "MemTable.h"
#include "PhaseContext.h"
#include "PhaseTimes.h"
#include "ProblemList.h"
#include "RehearsalEnd.h"
#include "RehearsalFolder.h"
#include "RunProgress.h"
#include "ScriptRunner.h"
#include "db/BulkLoadWrites.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "ovMigMsg.h"
#include "qbDBObj.h"
#include "qbLog.h"

class SchemaScripts;
class VehicleTypeConversion;
class TextConversions;

class TDataMod final : private PhaseContext {
public:
    // Creates the log (emptied) and works out every path; touches no database. With a
    // rehearsal folder the run is a rehearsal: it writes there only, lists every problem and
    // goes on after it.
    explicit TDataMod(const QString& appFolder, std::optional<RehearsalFolder> rehearsal = std::nullopt);
    TDataMod(const TDataMod&) = delete;
    TDataMod& operator=(const TDataMod&) = delete;
    ~TDataMod();

    quint8 Status() const { return FStatus; }
    void SetStatus(quint8 Value);

    // The start timer's handler: the whole run happens inside this call.
    void StartTimerTimer();

    // Asked for after the final status; the program ends its event loop.
    std::function<void()> onTerminate;
    // The end of the run (final status, closing line); later checks hook in here.
    EndOfRun& endOfRun() { return m_end; }

private:
    // What the phase units see of the run.
    db::Connection& oldDatabase() override { return ovFB15; }
    db::Connection& newDatabase() override { return ovFB30; }
    db::Transaction& newTransaction() override { return fbTrans; }
    ScriptRunner& fbScript() override { return m_fbScript; }
    TqbLogFile& log() override { return *FLogFile; }
    const ScriptFiles& scriptFiles() const override { return m_files; }
    void send(const QString& text) override;
    void announce(const QString& text) override;
    void reconnect(db::Connection& AConnection) override { Reconnect(AConnection); }
    void fail() override;
    bool running() const override { return FStatus == msStarted && !m_phaseFailed; }
    ProblemList* problems() override { return m_problems.get(); }

    // A phase of the run starts: its time for the benchmark, the count for the launcher.
    void beginPhase(const QString& name);
    bool LoadMapping();
    void RunMigration();
    // The rehearsal's run: every phase, each one's time, whatever the one before found.
    void RehearseMigration();
    void Rehearse(const QString& phase, const QString& section, const std::function<void()>& step);
    bool RehearsalDatabasesInside(bool connected);
    void ConnectOldDatabase();
    void ConnectNewDatabase();
    void Reconnect(db::Connection& AConnection);
    void CopyTables();
    int CopyRows(const std::vector<FieldPair>& fieldMap, const QString& source);
    // Every copy of the mapping, for the check of tables fed by several old ones.
    std::vector<PlannedCopy> PlannedCopies();
    void CopyUserDefinedTypes();
    void UpdatePromoManufacturers();
    void UpdateModelGroupNames();
    void CreateUsageLists();
    void RunSchemaScripts();
    void AdjustReportTemplates();
    void AdjustListingTitles();
    void CreateUsers();
    void RunScriptFile(const QString& AFileName, const QString& ADelimiter);

    void ovFB15Error(const db::DbError& error);
    void fbScriptBeforeExecute(const QString& statement, bool& omit);
    void fbScriptError(const db::DbError& error, const QString& statement, ScriptRunner::ErrorAction& action);
    void logStatement(const QString& text);
    void ovFB30BeforeDisconnect();

    PhaseTimes m_phaseTimes;  // for the benchmark only: gone last, so the end of the run counts
    std::unique_ptr<TqbLogFile> FLogFile;
    QString FAppFolder;
    QString FMigrationDB;
    ScriptFiles m_files;  // the F...ScriptFile paths of the scripts folder
    QString FScriptFolder;
    QString FDatabaseFolder;
    quint8 FStatus = 0;

    db::Connection ovFB15;  // old database, read only
    db::Connection ovFB30;  // new database
    db::Transaction fbTrans{ovFB30, db::Isolation::TableStability};
    ScriptRunner m_fbScript{ovFB30, &fbTrans};
    MemTable tblMapping;
    db::Query SrcTable{ovFB15};
    db::Table DstTable{ovFB30, &fbTrans};
    db::BulkLoadWrites m_bulkLoad;  // forced writes of the new database, off for the load
    EndOfRun m_end;
    RunProgress m_progress;  // the whole run, the rows of the copy by the row

    std::unique_ptr<CopyVerification> m_verification;  // the table copy checked against the new tables
    // The later phases live in units of their own.
    std::unique_ptr<SchemaScripts> m_schemaScripts;
    std::unique_ptr<VehicleTypeConversion> m_vehicleTypes;
    std::unique_ptr<TextConversions> m_textConversions;

    // The rehearsal (nothing of it in a real run).
    std::optional<RehearsalFolder> m_rehearsal;
    std::unique_ptr<ProblemList> m_problems;
    bool m_phaseFailed = false;  // a phase gave up; the next one starts all the same
    QString m_lastError;         // the last database error, for a phase that gave up on it
    std::unique_ptr<RehearsalEnd> m_rehearsalEnd;
};
