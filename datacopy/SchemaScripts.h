// The script phases of the data migration: generators, grants, keys, indexes, data
// adjustments, foreign keys and triggers, each from its file in the scripts folder.
#pragma once

#include <QString>

class TDataMod;

class SchemaScripts final {
public:
    explicit SchemaScripts(TDataMod& dataMod) : m_dm(dataMod) {}
    void RunSchemaScripts();
    void RunScriptFile(const QString& AFileName, const QString& ADelimiter);

private:
    TDataMod& m_dm;
};
