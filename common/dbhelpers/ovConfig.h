// The application's numbered configuration entries, read through the database's own
// stored procedures. Two generations exist: the newer one (table SYS_CONFIG with
// READ_CONFIG, READ_USER_CONFIG, WRITE_CONFIG, WRITE_USER_CONFIG) and the older one
// (READ_CFGINTVALUE, READ_CFGSTRVALUE). TovConfig finds out which one a database has
// when it is bound to it, and reads an entry as text or as integer.
//
// All calls run in the connection's default transaction.
#pragma once

#include <QString>

#include "db/Connection.h"
#include "qbDBObj.h"

class TovConfig final {
public:
    TovConfig();  // unbound: no connection, no prepared calls, older generation
    TovConfig(const TovConfig&) = delete;
    TovConfig& operator=(const TovConfig&) = delete;

    // Frees the prepared calls of an earlier binding first. With a connection: chooses the
    // generation and, for the newer one, prepares its four procedures (the first one
    // missing raises its error). With none: only unbinds; the generation stays as it was.
    void SetDatabase(db::Connection* ADatabase);

    // Errors reach the caller.
    QString ReadString(qint32 ACfgId, const QString& ADefault);
    // Newer generation: any error, and a value that is not a whole number, give 0 (not
    // ADefault). Older generation: errors reach the caller.
    qint32 ReadInteger(qint32 ACfgId, qint32 ADefault);

    bool usesConfigTable() const { return FUseConfigTable; }
    int preparedCallCount() const;

private:
    // The prepared calls hold statements of FDatabase: free the store before that connection.
    StoredProcPtr FWriteConfigProc;
    StoredProcPtr FWriteUserConfigProc;
    StoredProcPtr FReadConfigProc;
    StoredProcPtr FReadUserConfigProc;
    db::Connection* FDatabase = nullptr;
    bool FUseConfigTable = false;

    const QString FReadProcName;
    const QString FReadUserProcName;
    const QString FWriteProcName;
    const QString FWriteUserProcName;
    const QString FCfgIdParam;
    const QString FDefValueParam;
    const QString FReturnParam;
};

// True when the database has the newer generation: table SYS_CONFIG exists, has the
// column CFG_ID and a row for entry 10100, and procedure READ_CONFIG exists.
bool UseConfigTable(db::Connection& ADatabase);
// A prepared call of AProcName in the connection's default transaction; raises the
// database's error when the procedure does not exist.
StoredProcPtr PrepareStoredProc(db::Connection& ADatabase, const QString& AProcName);
// INTVAL of READ_CFGINTVALUE(ID, DEFVAL) and STRVAL of READ_CFGSTRVALUE(ID, DEFVAL).
qint32 ReadCfgIntValue(db::Connection& ADatabase, qint32 ACfgId, qint32 ADefault);
QString ReadCfgStrValue(db::Connection& ADatabase, qint32 ACfgId, const QString& ADefault);
