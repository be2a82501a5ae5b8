/*
 * Compares the rows a copy inserted with the table as read back, through two ContentDigests over
 * the same columns. The constructor fixes the checked column indexes and their SQL names.
 * addWritten() hashes, in that column order, the values the last post() sent. verify() selects the
 * same columns in the same order and hashes each field, so both digests hold rows laid out alike.
 * The time spent in both is summed for seconds().
 */
#include "db/TableCheck.h"

#include <QElapsedTimer>

#include "db/Query.h"
#include "db/Transaction.h"

namespace db {

namespace {

std::vector<Column> columnsOf(const Table& table, const std::vector<int>& indexes) {
    std::vector<Column> columns;
    for (int i : indexes) columns.push_back(table.column(i));
    return columns;
}

}  // namespace

QString TableCheckResult::verdict() const {
    // The coarsest difference is named first: a differing row count hides any content difference.
    if (!difference.any()) return QStringLiteral("gleich");
    if (difference.rowCount) return QStringLiteral("Zeilenzahl verschieden");
    if (!difference.columns.isEmpty())
        return QStringLiteral("Inhalt verschieden in %1 %2")
            .arg(difference.columns.size() == 1 ? QStringLiteral("Spalte") : QStringLiteral("Spalten"),
                 difference.columns.join(QStringLiteral(", ")));
    // Any difference other than the row count or named columns.
    return QStringLiteral("Zeilen verschieden zusammengesetzt");
}

TableCheck::TableCheck(const Table& table, std::vector<int> columns)
    : m_table(table.tableName()),
      m_columns(std::move(columns)),
      m_info(columnsOf(table, m_columns)),
      m_written(m_info) {
    for (int i : m_columns) m_columnSql << table.columnSql(i);
}

void TableCheck::addWritten(const Table& table) {
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < m_columns.size(); ++i) m_written.addHash(int(i), table.postedHash(m_columns[i]));
    m_written.endRow();
    m_nanoseconds += timer.nsecsElapsed();
}

TableCheckResult TableCheck::verify(Connection& connection) {
    QElapsedTimer timer;
    timer.start();
    ContentDigest found(m_info);
    {
        // A snapshot transaction of its own sees only committed rows, which is why verify() must
        // come after the last commit.
        Transaction transaction(connection, Isolation::Snapshot);
        Query read(connection, &transaction);
        read.setSql(QStringLiteral("select %1 from %2")
                        .arg(m_columnSql.isEmpty() ? QStringLiteral("1") : m_columnSql.join(u','), m_table));
        read.open();
        for (; !read.eof(); read.next()) {
            for (int i = 0; i < m_written.columnCount(); ++i) found.addHash(i, read.field(i).contentHash());
            found.endRow();
        }
        // The cursor is closed while its transaction still exists; leaving the block then ends the
        // transaction.
        read.close();
    }  // the transaction only read: rolled back
    TableCheckResult result{m_table, m_written.rows(), found.rows(), Compare(m_written, found)};
    m_nanoseconds += timer.nsecsElapsed();
    return result;
}

}  // namespace db
