// Ready-configured data-access objects on an open connection, generator values,
// existence tests and the record copy by field map. Functions that create an object
// return null when the connection is missing or not connected; none connects by itself.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "db/Connection.h"
#include "db/Query.h"
#include "db/StoredProc.h"
#include "db/Table.h"

using QueryPtr = std::unique_ptr<db::Query>;
using StoredProcPtr = std::unique_ptr<db::StoredProc>;

QueryPtr CreateReadOnlyQuery(db::Connection* AConnection, const QString& ASQL, bool AOpen);
QueryPtr OpenReadOnlyQuery(db::Connection* AConnection, const QString& ASQL);
QueryPtr OpenQuery(db::Connection* AConnection, const QString& ASQL);
QueryPtr OpenFormattedQuery(db::Connection* AConnection, const QString& ASQL);
void SetFloatDisplayFormat(db::Query* AQuery);
void FreeQuery(QueryPtr& AQuery);

bool ProcedureExists(db::Connection* AConnection, const QString& AName);  // any letter case
bool TableExists(db::Connection* AConnection, const QString& AName);      // exact letter case
StoredProcPtr CreateStoredProc(db::Connection* AConnection, const QString& AName);

// The generator name must be a plain identifier; anything else is refused before it
// reaches the SQL text.
qint32 NextGeneratorValue(db::Connection* AConnection, const QString& AName);
qint32 GetGeneratorValue(db::Connection* AConnection, const QString& AName);

// Appends one row to ADest from the current row of ASource; AFieldMap lines are
// "SOURCE=DEST" (names without regard to case); bad lines are skipped silently.
void CopyRecord(db::Query* ASource, db::Table* ADest, const QStringList& AFieldMap);

// The map lines of CopyRecord resolved once against the columns of an open source and
// destination (lines naming no column dropped), for copying many rows of one table.
struct FieldPair {
    int source;
    int dest;
};
std::vector<FieldPair> ResolveFieldMap(const db::Query& ASource, const db::Table& ADest,
                                       const QStringList& AFieldMap);
void CopyRecord(db::Query* ASource, db::Table* ADest, const std::vector<FieldPair>& AFieldMap);

// The two halves of CopyRecord, for reading and writing on different threads: the values
// of the current source row, one per pair and already in the form its destination column
// takes, then the new row from them.
void ReadRecord(const db::Query& ASource, const db::Table& ADest, const std::vector<FieldPair>& AFieldMap,
                std::vector<QVariant>& AValues);
void WriteRecord(db::Table& ADest, const std::vector<FieldPair>& AFieldMap,
                 const std::vector<QVariant>& AValues);

// True for names that can stand unquoted in SQL: a letter, then letters, digits, _ or $.
bool IsPlainIdentifier(const QString& AName);
