/*
 * Builds queries and stored-procedure calls on a connected connection, reads and advances
 * generators, tests objects for existence and copies records by field map. Every creating function
 * first checks the connection through connected and gives null instead of raising. Generator reads
 * share one helper that checks the name and formats it into a gen_id select. A record copy runs in
 * three steps: ResolveFieldMap once per table pair, then ReadRecord and WriteRecord per row; the
 * plain CopyRecord calls them in that order.
 */
#include "qbDBObj.h"

#include <QLocale>

#include "db/Metadata.h"
#include "qbStrings.h"

namespace {

// A null pointer and a closed connection count the same.
bool connected(db::Connection* c) { return c && c->isConnected(); }

// Step 1 advances the generator and step 0 only reads it. The name goes into the SQL text, so
// ORDERS with step 1 gives select gen_id(ORDERS,1) from rdb$database; this is why the name is
// tested first.
qint32 generatorValue(db::Connection* connection, const QString& name, int step) {
    if (!IsPlainIdentifier(name))
        connection->raise(db::DbError(QStringLiteral("Ungültiger Generatorname: %1").arg(name)));
    // gen_id counts on in a read-only transaction too: an old database must not change.
    if (step != 0 && connection && connection->readOnly())
        connection->raise(db::DbError(
            QStringLiteral("Der Generator %1 einer nur gelesenen Datenbank wird nicht weitergezählt")
                .arg(name)));
    QueryPtr q =
        OpenQuery(connection, QStringLiteral("select gen_id(%1,%2) from rdb$database").arg(name).arg(step));
    if (!q) connection->raise(db::DbError(QStringLiteral("Keine Verbindung zur Datenbank")));
    // A read with no row gives 0; the QueryPtr still frees its query on return.
    if (step == 0 && q->isEmpty()) return 0;
    const qint32 value = q->field(0).asInteger();
    FreeQuery(q);
    return value;
}

}  // namespace

// With AOpen false the query only holds its SQL; unlike OpenQuery it sets no auto-commit.
QueryPtr CreateReadOnlyQuery(db::Connection* AConnection, const QString& ASQL, bool AOpen) {
    if (!connected(AConnection)) return nullptr;
    auto q = std::make_unique<db::Query>(*AConnection);
    q->setSql(ASQL);
    if (AOpen) q->open();
    return q;
}

QueryPtr OpenReadOnlyQuery(db::Connection* AConnection, const QString& ASQL) {
    return CreateReadOnlyQuery(AConnection, ASQL, true);
}

QueryPtr OpenQuery(db::Connection* AConnection, const QString& ASQL) {
    if (!connected(AConnection)) return nullptr;
    auto q = std::make_unique<db::Query>(*AConnection);
    q->setAutoCommit(true);
    q->setSql(ASQL);
    q->open();
    return q;
}

// The formats are set after open, because SetFloatDisplayFormat leaves a closed query alone.
QueryPtr OpenFormattedQuery(db::Connection* AConnection, const QString& ASQL) {
    if (!connected(AConnection)) return nullptr;
    auto q = std::make_unique<db::Query>(*AConnection);
    q->setSql(ASQL);
    q->open();
    SetFloatDisplayFormat(q.get());
    return q;
}

void SetFloatDisplayFormat(db::Query* AQuery) {
    if (!AQuery || !AQuery->isOpen()) return;
    for (int i = 0; i < AQuery->fieldCount(); ++i)
        if (AQuery->field(i).kind() == db::FieldKind::Float)
            AQuery->setDisplayFormat(i, QStringLiteral("#,##0.00"));
}

// Taken by reference so the caller's pointer ends up null; the query is closed before it is freed.
void FreeQuery(QueryPtr& AQuery) {
    if (!AQuery) return;
    AQuery->close();
    AQuery.reset();
}

// Each call reads the whole list of procedure names.
bool ProcedureExists(db::Connection* AConnection, const QString& AName) {
    if (!connected(AConnection)) return false;
    return db::objectNames(*AConnection, db::MetadataKind::Procedures).contains(AName, Qt::CaseInsensitive);
}

bool TableExists(db::Connection* AConnection, const QString& AName) {
    if (!connected(AConnection)) return false;
    return db::objectNames(*AConnection, db::MetadataKind::Tables).contains(AName, Qt::CaseSensitive);
}

// Unlike PrepareStoredProc, a missing procedure gives null here rather than an error, because a
// name test runs before preparing.
StoredProcPtr CreateStoredProc(db::Connection* AConnection, const QString& AName) {
    if (!connected(AConnection) || !ProcedureExists(AConnection, AName)) return nullptr;
    auto p = std::make_unique<db::StoredProc>(*AConnection);
    p->setName(AName);
    p->setAutoCommit(true);
    p->prepare();
    return p;
}

qint32 NextGeneratorValue(db::Connection* AConnection, const QString& AName) {
    return generatorValue(AConnection, AName, 1);
}

qint32 GetGeneratorValue(db::Connection* AConnection, const QString& AName) {
    return generatorValue(AConnection, AName, 0);
}

// At most 63 characters, all ASCII: GEN_1$ passes, while 1GEN, an empty name, Ä or a 64-character
// name fail.
bool IsPlainIdentifier(const QString& AName) {
    if (AName.isEmpty() || AName.size() > 63 || !(AName[0].isLetter() && AName[0].unicode() < 128))
        return false;
    for (const QChar c : AName)
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_' || c == u'$'))) return false;
    return true;
}

// Keeps map order; a line whose source field or destination column is not found adds no pair. For
// example KD_NR=KUNDE gives the index of KD_NR in the query and of KUNDE in the table.
std::vector<FieldPair> ResolveFieldMap(const db::Query& ASource, const db::Table& ADest,
                                       const QStringList& AFieldMap) {
    std::vector<FieldPair> pairs;
    for (const QString& line : AFieldMap) {
        const auto source = ASource.findField(GetToken(line, u'=', 0));
        const int dest = ADest.indexOf(GetToken(line, u'=', 1));
        if (source && dest >= 0) pairs.push_back({source->index(), dest});
    }
    return pairs;
}

void CopyRecord(db::Query* ASource, db::Table* ADest, const QStringList& AFieldMap) {
    if (!ASource || !ADest) return;
    // Both are opened first, because the map is resolved against their columns; each call resolves
    // the map anew.
    if (!ASource->isOpen()) ASource->open();
    if (!ADest->isOpen()) ADest->open();
    CopyRecord(ASource, ADest, ResolveFieldMap(*ASource, *ADest, AFieldMap));
}

void CopyRecord(db::Query* ASource, db::Table* ADest, const std::vector<FieldPair>& AFieldMap) {
    if (!ASource || !ADest) return;
    std::vector<QVariant> values;
    // All values are read before the new row is appended.
    ReadRecord(*ASource, *ADest, AFieldMap, values);
    WriteRecord(*ADest, AFieldMap, values);
}

void ReadRecord(const db::Query& ASource, const db::Table& ADest, const std::vector<FieldPair>& AFieldMap,
                std::vector<QVariant>& AValues) {
    // AValues may be reused across rows; it ends with one entry per pair, each one overwritten.
    AValues.resize(AFieldMap.size());
    for (size_t i = 0; i < AFieldMap.size(); ++i) {
        const db::Field source = ASource.field(AFieldMap[i].source);
        // The form follows the destination column, not the source: bytes for Blob, text for
        // WideString, and the source value as it is otherwise.
        switch (ADest.column(AFieldMap[i].dest).kind) {
            case db::FieldKind::Blob:
                AValues[i] = source.isNull() ? QVariant() : QVariant(source.asBytes());
                break;
            case db::FieldKind::WideString:
                AValues[i] = source.isNull() ? QVariant() : QVariant(source.asString());
                break;
            case db::FieldKind::WideMemo:
                // no null test here: a null source becomes an empty text
                AValues[i] = QVariant(source.isNull() ? QStringLiteral("") : source.asString());
                break;
            default:
                AValues[i] = source.value();
                break;
        }
    }
}

void WriteRecord(db::Table& ADest, const std::vector<FieldPair>& AFieldMap,
                 const std::vector<QVariant>& AValues) {
    // AValues needs at least one entry per pair, as ReadRecord leaves it; post stores the row.
    ADest.append();
    for (size_t i = 0; i < AFieldMap.size(); ++i) ADest.setValue(AFieldMap[i].dest, AValues[i]);
    ADest.post();
}
