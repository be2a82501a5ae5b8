/*
 * Reads numbered configuration entries through one of two sets of stored procedures, chosen per
 * database. SetDatabase frees earlier prepared calls, stores the connection, probes the database
 * with UseConfigTable and, for the newer set, prepares its four calls once; the binding lives in
 * FDatabase and FUseConfigTable. ReadString then reuses the prepared READ_CONFIG call, while the
 * older set prepares a fresh call on every read through ReadCfgStrValue or ReadCfgIntValue.
 * ReadInteger on the newer set reads the entry as text and parses it.
 */
#include "ovConfig.h"

#include "IniFile.h"
#include "qbFBMetaInfo.h"

namespace {

constexpr qint32 kVersionEntry = 10100;

db::DbError notBound() { return db::DbError(QStringLiteral("Keine Verbindung zur Datenbank")); }

}  // namespace

// The && chain stops at the first failing test, so a database without SYS_CONFIG never runs the
// record query.
bool UseConfigTable(db::Connection& ADatabase) {
    const TFBMetaInfo meta(ADatabase);
    return meta.TableExists(QStringLiteral("SYS_CONFIG")) &&
           meta.RecordExists(QStringLiteral("SYS_CONFIG"), QStringLiteral("CFG_ID"), kVersionEntry) &&
           meta.ProcedureExists(QStringLiteral("READ_CONFIG"));
}

// The caller owns the returned call; it is freed with the pointer.
StoredProcPtr PrepareStoredProc(db::Connection& ADatabase, const QString& AProcName) {
    auto proc = std::make_unique<db::StoredProc>(ADatabase);
    proc->setName(AProcName);
    proc->prepare();
    return proc;
}

// Each read prepares its own call, which is freed on return.
qint32 ReadCfgIntValue(db::Connection& ADatabase, qint32 ACfgId, qint32 ADefault) {
    StoredProcPtr proc = PrepareStoredProc(ADatabase, QStringLiteral("READ_CFGINTVALUE"));
    proc->param(QStringLiteral("ID")) = ACfgId;
    proc->param(QStringLiteral("DEFVAL")) = ADefault;
    proc->execute();
    return proc->output(QStringLiteral("INTVAL")).asInteger();
}

QString ReadCfgStrValue(db::Connection& ADatabase, qint32 ACfgId, const QString& ADefault) {
    StoredProcPtr proc = PrepareStoredProc(ADatabase, QStringLiteral("READ_CFGSTRVALUE"));
    proc->param(QStringLiteral("ID")) = ACfgId;
    proc->param(QStringLiteral("DEFVAL")) = ADefault;
    proc->execute();
    return proc->output(QStringLiteral("STRVAL")).asString();
}

TovConfig::TovConfig()
    : FReadProcName(QStringLiteral("READ_CONFIG")),
      FReadUserProcName(QStringLiteral("READ_USER_CONFIG")),
      FWriteProcName(QStringLiteral("WRITE_CONFIG")),
      FWriteUserProcName(QStringLiteral("WRITE_USER_CONFIG")),
      FCfgIdParam(QStringLiteral("CFG_ID")),
      FDefValueParam(QStringLiteral("DEF_VALUE")),
      FReturnParam(QStringLiteral("RETURN_VALUE")) {}

// With a null connection the function returns right after the resets and FUseConfigTable keeps its
// old value; on a newer binding a later ReadString then raises notBound, since FReadConfigProc is
// empty.
void TovConfig::SetDatabase(db::Connection* ADatabase) {
    FReadConfigProc.reset();
    FReadUserConfigProc.reset();
    FWriteConfigProc.reset();
    FWriteUserConfigProc.reset();
    FDatabase = ADatabase;
    if (!FDatabase) return;
    FUseConfigTable = UseConfigTable(*FDatabase);
    if (!FUseConfigTable) return;
    // If one preparation raises, the calls before it stay prepared, and preparedCallCount shows
    // how many.
    FReadConfigProc = PrepareStoredProc(*FDatabase, FReadProcName);
    FReadUserConfigProc = PrepareStoredProc(*FDatabase, FReadUserProcName);
    FWriteConfigProc = PrepareStoredProc(*FDatabase, FWriteProcName);
    FWriteUserConfigProc = PrepareStoredProc(*FDatabase, FWriteUserProcName);
}

QString TovConfig::ReadString(qint32 ACfgId, const QString& ADefault) {
    QString result = ADefault;
    if (FUseConfigTable) {
        if (!FReadConfigProc) throw notBound();
        FReadConfigProc->param(FCfgIdParam) = ACfgId;
        FReadConfigProc->param(FDefValueParam) = ADefault;
        FReadConfigProc->execute();
        result = FReadConfigProc->output(FReturnParam).asString();
    } else {
        if (!FDatabase) throw notBound();
        result = ReadCfgStrValue(*FDatabase, ACfgId, ADefault);
    }
    return result;
}

// On the newer set the default travels as decimal text, 42 as "42", and the returned text is
// parsed; text that is not a whole number, and any std::exception, give 0.
qint32 TovConfig::ReadInteger(qint32 ACfgId, qint32 ADefault) {
    if (!FUseConfigTable) {
        if (!FDatabase) throw notBound();
        return ReadCfgIntValue(*FDatabase, ACfgId, ADefault);
    }
    try {
        return ParseInteger(ReadString(ACfgId, QString::number(ADefault))).value_or(0);
    } catch (const std::exception&) {
        return 0;
    }
}

// Counts the prepared calls that are set: 4 after a full newer binding, 0 when unbound or on the
// older set.
int TovConfig::preparedCallCount() const {
    return int(bool(FReadConfigProc)) + int(bool(FReadUserConfigProc)) + int(bool(FWriteConfigProc)) +
           int(bool(FWriteUserConfigProc));
}
