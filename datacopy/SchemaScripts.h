// The script phases of the data migration: generators, grants, keys, indexes, data
// adjustments, foreign keys and triggers, each from its file in the scripts folder.
// The script runner belongs to the run: the later phases (users) fill it themselves, and
// the terminator of the last script file stays in effect for them.
#pragma once

#include <QString>

class PhaseContext;

class SchemaScripts final {
public:
    explicit SchemaScripts(PhaseContext& context);
    SchemaScripts(const SchemaScripts&) = delete;
    SchemaScripts& operator=(const SchemaScripts&) = delete;

    void RunSchemaScripts();
    void RunScriptFile(const QString& AFileName, const QString& ADelimiter);
    void SetGenerators();
    void GrantExceptions();

private:
    // Executes what the runner holds in fbTrans and commits; a failure rolls back,
    // is logged and fails the run.
    void executeAndCommit();
    void fail(const QString& message);
    bool missing(const QString& path);
    // A rehearsal's words on a foreign key that failed: its rows without a parent.
    QString orphansOf(const QString& statement);

    PhaseContext& m_ctx;
};
