#include "SchemaScripts.h"

#include "ovDataCopyDM.h"

void SchemaScripts::RunSchemaScripts() {}

void SchemaScripts::RunScriptFile(const QString& AFileName, const QString& ADelimiter) {
    Q_UNUSED(AFileName);
    Q_UNUSED(ADelimiter);
}
