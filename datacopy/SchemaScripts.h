// The script phases of the data migration: generators, grants, keys, indexes, data
// adjustments, foreign keys and triggers, each from its file in the scripts folder.
// The script runner fbScript is shared with the later phases (users), which fill it
// themselves; the terminator of the last script file stays in effect for them.
#pragma once

#include <QString>

#include "ScriptRunner.h"

class TDataMod;

class SchemaScripts final {
public:
    explicit SchemaScripts(TDataMod& dataMod);
    SchemaScripts(const SchemaScripts&) = delete;
    SchemaScripts& operator=(const SchemaScripts&) = delete;

    void RunSchemaScripts();
    void RunScriptFile(const QString& AFileName, const QString& ADelimiter);
    void SetGenerators();
    void GrantExceptions();

    // Runs on ovFB30 in fbTrans; its events log each statement and stop at the first error.
    ScriptRunner& fbScript() { return m_fbScript; }

private:
    void fbScriptBeforeExecute(const QString& statement, bool& omit);
    void fbScriptError(const db::DbError& error, const QString& statement, ScriptRunner::ErrorAction& action);

    // Executes what the runner holds in fbTrans and commits; a failure rolls back,
    // is logged and fails the run.
    void executeAndCommit();
    void fail(const QString& message);
    void logText(const QString& text);
    bool missing(const QString& path);

    TDataMod& m_dm;
    ScriptRunner m_fbScript;
};
