/*
 * Reads the catalog, rows, blobs and generator values through SQL queries, all within one
 * transaction. The constructor starts that transaction and the destructor rolls it back if it is
 * still active. Each scan opens a query, turns every fetched row into the lift's own row form and
 * hands it to the callback before fetching the next. Blob and array values travel as their raw
 * ids, which readBlob turns back into an id to read from.
 */
#include "EngineSource.h"

#include <cstring>

#include "db/BlobStream.h"
#include "db/Query.h"

namespace lift {

namespace {
// Wraps a name as a quoted identifier, doubling any inner quote: a"b becomes "a""b".
QString quoted(const std::string& name) {
    QString q = QString::fromStdString(name);
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}
std::string bytesOf(const QByteArray& b) { return std::string(b.constData(), size_t(b.size())); }
}  // namespace

EngineSource::EngineSource(db::Connection& connection)
    : m_connection(connection), m_transaction(std::make_unique<db::Transaction>(connection)) {
    m_transaction->start();
}

EngineSource::~EngineSource() {
    // Ending by rollback leaves the database as it was; the quiet form is used since a destructor
    // should not throw.
    if (m_transaction->isActive()) m_transaction->rollbackQuietly();
}

HeaderFacts EngineSource::header() {
    db::Query q(m_connection, m_transaction.get());
    q.setSql(
        QStringLiteral("select mon$page_size, mon$sql_dialect, mon$forced_writes, mon$read_only, "
                       "mon$sweep_interval, mon$page_buffers, mon$database_name from mon$database"));
    q.open();
    HeaderFacts h;
    h.pageSize = q.field(0).asInteger();
    h.dialect = q.field(1).asInteger();
    h.forcedWrites = q.field(2).asInteger() != 0;
    h.readOnly = q.field(3).asInteger() != 0;
    h.sweepInterval = q.field(4).asInteger();
    // The monitoring tables give the cache in use, not the header's setting: leave it unset.
    h.fileName = q.field(5).asString().toStdString();
    return h;
}

void EngineSource::scanCatalog(const std::string& relation,
                               const std::function<void(const CatalogRow&)>& row) {
    db::Query q(m_connection, m_transaction.get());
    // The relation name goes in as given, unquoted, so it must be a name the engine accepts bare.
    q.setSql(QStringLiteral("select * from ") + QString::fromStdString(relation));
    q.open();
    while (!q.eof()) {
        CatalogRow r;
        for (int i = 0; i < q.fieldCount(); ++i) {
            const db::Field f = q.field(i);
            const std::string column = f.name().toStdString();
            // A null column becomes an empty cell whatever its type.
            if (f.isNull()) {
                r.set(column, Cell{});
                continue;
            }
            switch (f.column().type) {
                case SQL_SHORT:
                case SQL_LONG:
                case SQL_INT64:
                case SQL_BOOLEAN:
                    r.set(column, Cell::ofInteger(f.asInt64()));
                    break;
                // Text comes as the raw stored bytes, not decoded, since the connection uses
                // character set NONE.
                case SQL_TEXT:
                case SQL_VARYING:
                    r.set(column, Cell::ofText(bytesOf(f.raw())));
                    break;
                // A blob column's contents are read whole into a text cell.
                case SQL_BLOB:
                    r.set(column, Cell::ofText(bytesOf(f.asBytes())));
                    break;
                default:
                    r.set(column, Cell::ofText(f.asString().toStdString()));
                    break;
            }
        }
        row(r);
        q.next();
    }
}

void EngineSource::scanRows(const std::string& relation, const std::vector<StoredField>& fields,
                            const std::function<void(const std::vector<DataValue>&)>& row) {
    // With no stored fields there is nothing to select, and a select list of zero columns is not
    // valid SQL; the callback is then never called.
    if (fields.empty()) return;
    QString sql = QStringLiteral("select ");
    for (size_t i = 0; i < fields.size(); ++i)
        sql += (i ? QStringLiteral(", ") : QString()) + quoted(fields[i].name);
    sql += QStringLiteral(" from ") + quoted(relation);
    db::Query q(m_connection, m_transaction.get());
    q.setSql(sql);
    q.open();
    // One vector is reused for every row and overwritten in place, so the callback must copy any
    // values it keeps past its return.
    std::vector<DataValue> values(fields.size());
    while (!q.eof()) {
        for (size_t i = 0; i < fields.size(); ++i) {
            const db::Field f = q.field(int(i));
            DataValue& v = values[i];
            if (f.isNull()) {
                v.kind = DataValue::Kind::Null;
                v.bytes.clear();
            } else if (f.column().type == SQL_BLOB || f.column().type == SQL_ARRAY) {
                // The id's bytes are kept as they lie in memory; readBlob copies them back into an
                // ISC_QUAD, so both sides rely on the same size and layout.
                const ISC_QUAD id = f.blobId();
                v.kind = DataValue::Kind::Blob;
                v.bytes.assign(reinterpret_cast<const char*>(&id), sizeof id);
            } else {
                v.kind = DataValue::Kind::Raw;
                v.bytes = bytesOf(f.raw());
            }
        }
        row(values);
        q.next();
    }
}

void EngineSource::readBlob(const std::string& id,
                            const std::function<void(std::string_view segment)>& segment, bool& segmented) {
    ISC_QUAD quad;
    std::memcpy(&quad, id.data(), sizeof quad);
    db::BlobReader reader(m_connection, *m_transaction, quad);
    // Each chunk the reader returns, at most 32 KiB, is handed on as one segment, well under the
    // 65535-byte bound DataWriter checks; reading stops when a read yields zero bytes.
    char buffer[32 * 1024];
    while (const unsigned n = reader.read(buffer, sizeof buffer)) segment(std::string_view(buffer, n));
    // This source always reports segmented blobs.
    segmented = true;
}

int64_t EngineSource::generatorValue(const std::string& name) {
    db::Query q(m_connection, m_transaction.get());
    // gen_id with an increment of 0 returns the generator's current value without advancing it.
    q.setSql(QStringLiteral("select gen_id(") + quoted(name) + QStringLiteral(", 0) from rdb$database"));
    q.open();
    return q.field(0).asInt64();
}

}  // namespace lift
