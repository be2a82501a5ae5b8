/*
 * Sums select count(*) over every source table named in the mapping's source-table column, and
 * returns 0 when the mapping has no such column.
 */
#include "CopyEstimate.h"

#include "MappingTable.h"
#include "db/Query.h"
#include "qbDBObj.h"

qint64 CountRowsToCopy(db::Connection& oldDatabase, const MemTable& mapping) {
    const qsizetype sourceColumn = mapping.fieldIndex(MappingTable::SrcTableName);
    if (sourceColumn < 0) return 0;
    // A failed count is no error of the run: the connection's handler would end it.
    const db::HeldErrorHandler quiet(oldDatabase);
    qint64 rows = 0;
    for (const MemRow& row : mapping.rows()) {
        const QString source = row.value(sourceColumn).toString();
        // The name goes unquoted into the SQL text, so only plain identifiers are counted.
        if (!IsPlainIdentifier(source)) continue;
        try {
            db::Query count(oldDatabase);
            count.setSql(QStringLiteral("select count(*) from %1").arg(source));
            count.open();
            // An exception leaves rows unchanged, so that table adds nothing to the sum.
            if (!count.eof()) rows += count.field(0).asInt64();
            count.close();
        } catch (const std::exception&) {
        }
    }
    return rows;
}
