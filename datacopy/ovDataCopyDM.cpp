#include "ovDataCopyDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <optional>
#include <utility>

#include "CopyEstimate.h"
#include "CopyVerification.h"
#include "MappingTable.h"
#include "MemTableFile.h"
#include "MigProgress.h"
#include "PhaseWeights.h"
#include "RowProblems.h"
#include "SchemaScripts.h"
#include "TableKey.h"
#include "TextConversions.h"
#include "VehicleTypeConversion.h"
#include "db/ReadAhead.h"
#include "qbDBObj.h"
#include "qbStrings.h"

namespace {

constexpr int kCommitEvery = 5000;

}  // namespace

TDataMod::TDataMod(const QString& appFolder, std::optional<RehearsalFolder> rehearsal)
    : m_run({MIGMSG_DATA_COPY, MIGMSG_DATA_PROGRESS, QStringLiteral("Orvanto Datenbank"),
             QStringLiteral("ovData.log"), kProblemFileData, ReportPart::Data, kDataCopySteps},
            appFolder, std::move(rehearsal), onTerminate),
      tblMapping(MappingTable::create()) {
    const QString scripts = m_run.scriptFolder();
    m_files.primKey = scripts + QStringLiteral("ov_primary_keys.sql");
    m_files.index = scripts + QStringLiteral("ov_index.sql");
    m_files.createObj = scripts + QStringLiteral("ov_create_obj.sql");
    m_files.dataUpd = scripts + QStringLiteral("ov_update.sql");
    m_files.additionalUpd = scripts + QStringLiteral("ov_additional_updates.sql");
    m_files.dropObj = scripts + QStringLiteral("ov_drop_obj.sql");
    m_files.generators = scripts + QStringLiteral("ov_generators.txt");
    m_files.exceptions = scripts + QStringLiteral("ov_exceptions.txt");
    m_files.foreignKey = scripts + QStringLiteral("ov_foreign_keys.sql");
    m_files.trigger = scripts + QStringLiteral("ov_trigger.sql");
    m_files.fieldList = scripts + QStringLiteral("ov_fieldnames.txt");

    CopyRun::configure(ovFB15, ovFB30, fbTrans, [this](const db::DbError& e) { ovFB15Error(e); });
    ovFB30.beforeDisconnect = [this] { ovFB30BeforeDisconnect(); };
    m_run.attachScript(m_fbScript,
                       {{},
                        [this](const db::DbError& error) { m_run.end().noteError(error.message()); },
                        [this] { SetStatus(msError); }});

    m_verification = std::make_unique<CopyVerification>(m_run.end(), m_run.writeFolder());
    m_run.setReport([this] {
        ReportSection section = m_verification->section();
        if (m_textConversions) section.lines << m_textConversions->userReportLines();
        return section;
    });
    PhaseContext& context = *this;
    m_schemaScripts = std::make_unique<SchemaScripts>(context);
    m_vehicleTypes = std::make_unique<VehicleTypeConversion>(context);
    m_textConversions = std::make_unique<TextConversions>(context, m_run.writeFolder());
}

TDataMod::~TDataMod() {
    // Normally long done: only a run that never reached its outcome gets here.
    m_run.end().restoreForcedWrites();
    // The connections go first: disconnecting still calls into the phase units.
    SrcTable.close();
    DstTable.close();
    ovFB15.disconnect();
    ovFB30.disconnect();
    m_textConversions.reset();
    m_vehicleTypes.reset();
    m_schemaScripts.reset();
}

void TDataMod::send(const QString& text) { m_run.send(text); }

void TDataMod::announce(const QString& text) {
    beginPhase(text);  // the schema scripts' phases by the texts that start them
    send(text);
    FLogFile->AddHeader(text);
}

void TDataMod::SetStatus(quint8 Value) {
    m_run.switchTo(Value, [this] { StartRun(); });
}

void TDataMod::StartRun() {
    announce(QStringLiteral("Migration der %1 gestartet").arg(m_run.migrationDB()));
    if (LoadMapping()) {
        if (m_run.rehearsal())
            RehearseMigration();
        else
            RunMigration();
    } else {
        if (m_problems)
            m_problems->add(kSectionTableCopy, QStringLiteral("Mappingdatei fehlt oder ist beschädigt"));
        SetStatus(msError);
    }
}

void TDataMod::StartTimerTimer() {
    // Whatever escapes a phase still ends the run with a final status.
    CopyRun::guarded([this] { SetStatus(msStarted); },
                     [this](const std::exception& e) {
                         if (dynamic_cast<const db::DbError*>(&e)) {
                             // already logged and reported by the connection's error handler
                             if (FStatus != msError) SetStatus(msError);
                             return;
                         }
                         m_run.end().logLine(QString::fromUtf8(e.what()));
                         SetStatus(msError);
                     });
}

bool TDataMod::LoadMapping() {
    const QString path = m_run.appFolder() + QStringLiteral("mapping.dat");
    if (!QFileInfo::exists(path)) {
        FLogFile->AddLine(QStringLiteral("Mappingdatei konnte nicht geöffnet werden"));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        FLogFile->AddLine(QStringLiteral("Mappingdatei konnte nicht geöffnet werden"));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // A file cut short or damaged would copy fewer tables and still end as a success; one
    // of another layout is refused before its records cost memory.
    QString problem;
    try {
        problem =
            file.error() != QFileDevice::NoError ? file.errorString() : MappingTable::fileProblem(bytes);
    } catch (const MemTableFormatError& e) {
        problem = QString::fromUtf8(e.what());
    }
    if (!problem.isEmpty()) {
        FLogFile->AddLine(QStringLiteral("Mappingdatei ist unvollständig oder beschädigt"));
        FLogFile->AddLine(
            QStringLiteral("Die Mappingdatei %1 kann nicht verwendet werden: %2").arg(path, problem));
        return false;
    }
    tblMapping.close();
    tblMapping.open();
    MappingTable::load(bytes, tblMapping);
    // Table names go into SQL text: nothing but a plain identifier may stand there.
    for (tblMapping.first(); !tblMapping.eof(); tblMapping.next()) {
        for (const QString& column : {MappingTable::SrcTableName, MappingTable::DstTableName}) {
            const QString name = tblMapping.value(column).toString();
            if (IsPlainIdentifier(name)) continue;
            FLogFile->AddLine(QStringLiteral("Mappingdatei ist unvollständig oder beschädigt"));
            FLogFile->AddLine(
                QStringLiteral("Ungültiger Tabellenname in der Mappingdatei: \"%1\"").arg(name));
            tblMapping.close();
            return false;
        }
    }
    tblMapping.first();
    return true;
}

void TDataMod::RunMigration() {
    beginPhase(QStringLiteral("Connect"));
    ConnectOldDatabase();
    if (FStatus == msStarted) ConnectNewDatabase();
    if (FStatus != msStarted) return;
    CopyTables();
    const auto phase = [this](const char* name, void (TDataMod::*step)()) {
        if (FStatus != msStarted) return;
        beginPhase(QString::fromLatin1(name));
        (this->*step)();
    };
    phase("CopyUserDefinedTypes", &TDataMod::CopyUserDefinedTypes);
    phase("UpdatePromoManufacturers", &TDataMod::UpdatePromoManufacturers);
    phase("UpdateModelGroupNames", &TDataMod::UpdateModelGroupNames);
    phase("CreateUsageLists", &TDataMod::CreateUsageLists);
    if (FStatus == msStarted) RunSchemaScripts();  // its phases start with its announcements
    phase("AdjustReportTemplates", &TDataMod::AdjustReportTemplates);
    phase("AdjustListingTitles", &TDataMod::AdjustListingTitles);
    phase("CreateUsers", &TDataMod::CreateUsers);
    if (FStatus == msStarted && QFileInfo::exists(m_files.additionalUpd)) {
        announce(QStringLiteral("Zusätzliche Datenupdates werden durchgeführt"));
        RunScriptFile(m_files.additionalUpd, QStringLiteral(";"));
    }
    if (FStatus == msStarted) SetStatus(msFinished);
}

void TDataMod::fail() {
    if (m_run.rehearsal())
        m_phaseFailed = true;
    else
        SetStatus(msError);
}

void TDataMod::RehearseMigration() {
    // Without its databases nothing can be rehearsed: the one run that ends with status 3.
    const auto connect = [this](void (TDataMod::*step)(), const QString& what) {
        if (FStatus != msStarted) return;
        m_run.lastError().clear();
        (this->*step)();
        if (FStatus == msStarted && m_run.lastError().isEmpty()) return;
        m_problems->add(kSectionDatabases, QStringLiteral("%1: %2").arg(what, m_run.lastError()));
        if (FStatus == msStarted) SetStatus(msError);
    };
    m_problems->startPhase(QStringLiteral("Verbindungsaufbau"));
    beginPhase(QStringLiteral("Connect"));
    if (!RehearsalDatabasesInside(false)) return;
    if (!m_run.provideOldDatabase(QStringLiteral("ov.fdb"))) {
        SetStatus(msError);
        return;
    }
    connect(&TDataMod::ConnectOldDatabase, QStringLiteral("Die alte Datenbank %1 kann nicht geöffnet werden")
                                               .arg(m_run.databaseFolder() + QStringLiteral("ov.fdb")));
    connect(&TDataMod::ConnectNewDatabase, QStringLiteral("Die neue Datenbank kann nicht geöffnet werden"));
    if (FStatus == msStarted) RehearsalDatabasesInside(true);
    if (FStatus != msStarted) return;

    Rehearse(QStringLiteral("Tabellenkopie"), kSectionTableCopy, [this] { CopyTables(); });
    Rehearse(QStringLiteral("Benutzerdefinierte Fahrzeugtypen"), kSectionConversions,
             [this] { CopyUserDefinedTypes(); });
    Rehearse(QStringLiteral("Aktionshersteller"), kSectionConversions,
             [this] { UpdatePromoManufacturers(); });
    Rehearse(QStringLiteral("Modellgruppen"), kSectionConversions, [this] { UpdateModelGroupNames(); });
    Rehearse(QStringLiteral("Fahrzeugverwendungslisten"), kSectionConversions,
             [this] { CreateUsageLists(); });
    Rehearse(QStringLiteral("Schema-Skripte"), kSectionScripts, [this] { RunSchemaScripts(); });
    Rehearse(QStringLiteral("Druckvorlagen"), kSectionConversions, [this] { AdjustReportTemplates(); });
    Rehearse(QStringLiteral("Anzeigentitel"), kSectionConversions, [this] { AdjustListingTitles(); });
    Rehearse(QStringLiteral("Benutzer"), kSectionConversions, [this] { CreateUsers(); });
    if (QFileInfo::exists(m_files.additionalUpd))
        Rehearse(QStringLiteral("Zusätzliche Datenupdates"), kSectionScripts, [this] {
            announce(QStringLiteral("Zusätzliche Datenupdates werden durchgeführt"));
            RunScriptFile(m_files.additionalUpd, QStringLiteral(";"));
        });
    if (FStatus == msStarted) SetStatus(msFinished);
}

void TDataMod::Rehearse(const QString& phase, const QString& section, const std::function<void()>& step) {
    if (FStatus != msStarted) return;
    m_problems->startPhase(phase);
    m_problems->reach(section);
    m_phaseFailed = false;
    m_run.lastError().clear();
    try {
        step();
    } catch (const std::exception& e) {
        m_run.lastError() = QString::fromUtf8(e.what());
        m_phaseFailed = true;
    }
    if (m_phaseFailed) {
        fbTrans.rollbackQuietly();
        m_problems->add(section, QStringLiteral("%1 abgebrochen: %2").arg(phase, m_run.lastError()));
    }
    m_phaseFailed = false;
}

// The aliases must lead into the scratch folder, or the rehearsal would write into the
// installation's databases (users into its security database): then it stops before it
// opens one (and looks once more at the database it opened).
bool TDataMod::RehearsalDatabasesInside(bool connected) {
    const QString outside = m_run.rehearsal()->databasesOutside(connected ? &ovFB30 : nullptr, &fbTrans);
    if (outside.isEmpty()) return true;
    m_problems->add(kSectionDatabases, outside);
    if (connected) ovFB30.disconnect();
    SetStatus(msError);
    return false;
}

void TDataMod::ConnectOldDatabase() {
    try {
        ovFB15.disconnect();
        ovFB15.setDatabase(m_run.databaseFolder() + QStringLiteral("ov.fdb"));
        ovFB15.connect();
    } catch (const db::DbError&) {
        // ovFB15Error has logged the message and reported the error
    } catch (const std::exception& e) {
        FLogFile->AddLine(QString::fromUtf8(e.what()));
        SetStatus(msError);
    }
}

void TDataMod::ConnectNewDatabase() {
    try {
        ovFB30.disconnect();
        ovFB30.setRole(QStringLiteral("RDB$ADMIN"));
        ovFB30.setDatabase(QStringLiteral("ov"));
        ovFB30.connect();
        // Synchronous writes cost most of the bulk load's time; a failed run's database is
        // replaced by the next start anyway, and the setting comes back before the final status.
        m_run.bulkLoad().begin(ovFB30);
    } catch (const db::DbError&) {
    } catch (const std::exception& e) {
        FLogFile->AddLine(QString::fromUtf8(e.what()));
        SetStatus(msError);
    }
}

void TDataMod::Reconnect(db::Connection& AConnection) {
    AConnection.disconnect();
    AConnection.connect();
}

void TDataMod::ovFB15Error(const db::DbError& error) {
    // Never throws: the database error goes on to the phase whatever the log does.
    m_run.end().logLine(error.message());
    if (m_run.rehearsal()) {
        // The rehearsal decides where it handles the error; the run goes on.
        try {
            m_run.lastError() = error.message();
        } catch (...) {
        }
        return;
    }
    SetStatus(msError);
}

void TDataMod::ovFB30BeforeDisconnect() {
    if (m_textConversions) m_textConversions->closeReports();  // gone already while the module is destroyed
}

void TDataMod::CopyTables() {
    QStringList fieldList;
    beginPhase(QStringLiteral("CopyTables"));
    m_progress.countItems(CountRowsToCopy(ovFB15, tblMapping));
    m_verification->plan(PlannedCopies());
    tblMapping.first();
    while (!tblMapping.eof() && FStatus == msStarted) {
        fieldList = MappingTable::splitLines(tblMapping.value(MappingTable::FieldMappings).toString());
        const QString source = tblMapping.value(MappingTable::SrcTableName).toString();
        const QString label = tblMapping.value(MappingTable::ProgressLabel).toString();
        SrcTable.close();
        SrcTable.setSql(QStringLiteral("select * from %1").arg(source));
        if (m_problems) {
            try {
                SrcTable.open();
            } catch (const std::exception& e) {
                m_problems->add(kSectionTableCopy, QStringLiteral("Tabelle %1 kann nicht gelesen werden: %2")
                                                       .arg(source, QString::fromUtf8(e.what())));
                SrcTable.close();
                tblMapping.next();
                continue;
            }
        } else {
            SrcTable.open();  // an error here is reported by the connection's handler and ends the phase
        }
        try {
            // An error of the copy is the table's: the catch below tells it, once and in order.
            const db::HeldErrorHandler heldOld(ovFB15);
            const db::HeldErrorHandler heldNew(ovFB30);
            DstTable.setTableName(tblMapping.value(MappingTable::DstTableName).toString());
            DstTable.open();
            send(QStringLiteral("Tabelle %1 wird kopiert...").arg(label));
            fbTrans.ensureStarted();
            // The map lines name the same columns for every row: resolve them once.
            const std::vector<FieldPair> fieldMap = ResolveFieldMap(SrcTable, DstTable, fieldList);
            m_verification->begin(DstTable, fieldMap);
            const int counter = CopyRows(fieldMap, source);
            const QString counted = QStringLiteral("%1 Datensätze in Tabelle %2 geschrieben");
            FLogFile->AddLine(counted.arg(counter).arg(source));
            send(counted.arg(counter).arg(label));
            if (fbTrans.isActive()) fbTrans.commit();
            m_verification->verify(source, ovFB30);
            DstTable.close();
            SrcTable.close();
        } catch (const std::exception& e) {
            FLogFile->AddLine(QStringLiteral("Fehler beim Kopieren der Daten von Tabelle %1").arg(source));
            FLogFile->AddLine(QString::fromUtf8(e.what()));
            fbTrans.rollbackQuietly();
            if (m_problems) {
                m_problems->add(kSectionTableCopy, QStringLiteral("Kopie der Tabelle %1 abgebrochen: %2")
                                                       .arg(source, QString::fromUtf8(e.what())));
            } else {
                m_verification->failed(source);
                SetStatus(msError);
            }
            SrcTable.close();
            DstTable.close();
        }
        tblMapping.next();
    }
    tblMapping.first();
    beginPhase(QStringLiteral("CopyTables: rest of the check"));
    m_verification->finish();
}

std::vector<PlannedCopy> TDataMod::PlannedCopies() {
    std::vector<PlannedCopy> copies;
    for (tblMapping.first(); !tblMapping.eof(); tblMapping.next()) {
        PlannedCopy copy{tblMapping.value(MappingTable::SrcTableName).toString(),
                         tblMapping.value(MappingTable::DstTableName).toString(),
                         {}};
        for (const QString& line :
             MappingTable::splitLines(tblMapping.value(MappingTable::FieldMappings).toString()))
            copy.destColumns << GetToken(line, u'=', 1);
        copies.push_back(std::move(copy));
    }
    tblMapping.first();
    return copies;
}

namespace {

// One source row on its way from the reading thread to the writer. An error of the reader
// travels in the row where it happened: while reading the row's values, or while moving on
// to the next row (fetchFailed).
struct SourceRow {
    std::vector<QVariant> values;
    std::exception_ptr error;
    bool fetchFailed = false;
    std::vector<QVariant> key;  // a rehearsal's: the old row's key, to list a row left out
};

size_t bytesOf(const std::vector<QVariant>& values) {
    size_t bytes = sizeof(SourceRow);
    for (const QVariant& v : values) {
        bytes += sizeof(QVariant);
        if (v.typeId() == QMetaType::QString)
            bytes += size_t(static_cast<const QString*>(v.constData())->size()) * 2;
        if (v.typeId() == QMetaType::QByteArray)
            bytes += size_t(static_cast<const QByteArray*>(v.constData())->size());
    }
    return bytes;
}

constexpr size_t kReadAheadBytes = 4 * 1024 * 1024;

}  // namespace

// The rows of the open SrcTable into DstTable: the old database's attachment fetches and
// converts on a thread of its own while this one inserts, so both engines work at once.
// Everything the user sees (counts, commits, errors and their order) is as if one thread
// read a row and then wrote it: the writer meets a reading error at the row where it arose.
int TDataMod::CopyRows(const std::vector<FieldPair>& fieldMap, const QString& source) {
    // A rehearsal leaves out a row that cannot be written and lists it by the old table's key
    // (its first column when it has none).
    std::optional<RowProblems> rowProblems;
    std::vector<int> keyColumns;
    if (m_problems) {
        QStringList keyNames = PrimaryKeyColumns(ovFB15, &SrcTable.transaction(), source.toUpper());
        if (keyNames.isEmpty() && SrcTable.fieldCount() > 0) keyNames << SrcTable.field(0).name();
        for (const QString& name : keyNames)
            if (const auto field = SrcTable.findField(name)) keyColumns.push_back(field->index());
        QStringList sourceNames;
        for (const FieldPair& pair : fieldMap) sourceNames << SrcTable.field(pair.source).name();
        rowProblems.emplace(*m_problems, source, keyNames, sourceNames, &m_leftOut);
    }
    db::ReadAhead<SourceRow> reader(ovFB15, kReadAheadBytes, [&](db::ReadAhead<SourceRow>& queue) {
        while (!SrcTable.eof()) {
            SourceRow row;
            try {
                for (const int k : keyColumns) row.key.push_back(SrcTable.field(k).value());
                ReadRecord(SrcTable, DstTable, fieldMap, row.values);
            } catch (...) {
                queue.push({{}, std::current_exception(), false, {}}, 0);
                return;
            }
            const size_t bytes = bytesOf(row.values);
            if (!queue.push(std::move(row), bytes)) return;
            try {
                SrcTable.next();
            } catch (...) {
                queue.push({{}, std::current_exception(), true, {}}, 0);
                return;
            }
        }
    });
    auto next = [&] {  // the reader's SrcTable.next()
        std::optional<SourceRow> row = reader.pop();
        if (row && row->fetchFailed) reader.rethrow(row->error);
        return row;
    };

    int counter = 0;
    std::optional<SourceRow> row = next();
    while (row && FStatus == msStarted) {
        ++counter;
        if (row->error) reader.rethrow(row->error);
        if (!rowProblems) {
            WriteRecord(DstTable, fieldMap, row->values);
            m_verification->written(DstTable);
        } else if (rowProblems->write(DstTable, fieldMap, row->values, row->key)) {
            m_verification->written(DstTable);
        }
        m_progress.advance();
        row = next();
        if (counter % kCommitEvery == 0 && fbTrans.isActive()) {
            // A retained transaction keeps some bytes for every blob it wrote, so
            // memory would grow with the table; the source cursor lives on the old
            // database's connection and the prepared insert on the attachment, so a
            // plain commit and a new start lose nothing.
            fbTrans.commit();
            fbTrans.start();
        }
    }
    return counter;
}

// The later phases, each in its own unit.
void TDataMod::CopyUserDefinedTypes() { m_vehicleTypes->CopyUserDefinedTypes(); }
void TDataMod::UpdatePromoManufacturers() { m_vehicleTypes->UpdatePromoManufacturers(); }
void TDataMod::UpdateModelGroupNames() { m_vehicleTypes->UpdateModelGroupNames(); }
void TDataMod::CreateUsageLists() { m_vehicleTypes->CreateUsageLists(); }
void TDataMod::RunSchemaScripts() { m_schemaScripts->RunSchemaScripts(); }
void TDataMod::RunScriptFile(const QString& AFileName, const QString& ADelimiter) {
    m_schemaScripts->RunScriptFile(AFileName, ADelimiter);
}
void TDataMod::AdjustReportTemplates() { m_textConversions->AdjustReportTemplates(); }
void TDataMod::AdjustListingTitles() { m_textConversions->AdjustListingTitles(); }
void TDataMod::CreateUsers() { m_textConversions->CreateUsers(); }
