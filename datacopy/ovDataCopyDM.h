// The data migration of the main database: every phase runs on the main thread,
// reports through progress messages and the log ovData.log, and ends with a final
// status (2 success, 3 error).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "CopyRun.h"
#include "CopyVerification.h"
#include "LeftOutRows.h"
#include "MemTable.h"
#include "PhaseContext.h"
#include "RehearsalFolder.h"
#include "ScriptRunner.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "ovMigMsg.h"
#include "qbDBObj.h"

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

    quint8 Status() const { return m_run.status(); }
    void SetStatus(quint8 Value);

    // The start timer's handler: the whole run happens inside this call.
    void StartTimerTimer();

    // Asked for after the final status; the program ends its event loop.
    std::function<void()> onTerminate;
    // The end of the run (final status, closing line); later checks hook in here.
    EndOfRun& endOfRun() { return m_run.end(); }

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
    ProblemList* problems() override { return m_problems; }
    const LeftOutRows* leftOutRows() const override { return m_problems ? &m_leftOut : nullptr; }

    void beginPhase(const QString& name) { m_run.beginPhase(name); }
    // Status 1: the mapping, then the run or the rehearsal.
    void StartRun();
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
    void ovFB30BeforeDisconnect();

    CopyRun m_run;  // the log, the status, the end of the run, the count, the rehearsal
    // The names the table copy knows the run's parts by.
    TqbLogFile* const FLogFile = &m_run.log();
    const quint8& FStatus = m_run.status();
    RunProgress& m_progress = m_run.progress();
    ProblemList* const m_problems = m_run.problems();  // a rehearsal's; null in a real run
    LeftOutRows m_leftOut;                             // the rows a rehearsal's table copy left out

    ScriptFiles m_files;  // the F...ScriptFile paths of the scripts folder

    db::Connection ovFB15;  // old database, read only
    db::Connection ovFB30;  // new database
    db::Transaction fbTrans{ovFB30, db::Isolation::TableStability};
    ScriptRunner m_fbScript{ovFB30, &fbTrans};
    MemTable tblMapping;
    db::Query SrcTable{ovFB15};
    db::Table DstTable{ovFB30, &fbTrans};

    std::unique_ptr<CopyVerification> m_verification;  // the table copy checked against the new tables
    // The later phases live in units of their own.
    std::unique_ptr<SchemaScripts> m_schemaScripts;
    std::unique_ptr<VehicleTypeConversion> m_vehicleTypes;
    std::unique_ptr<TextConversions> m_textConversions;

    bool m_phaseFailed = false;  // a rehearsal's phase gave up; the next one starts all the same
};
