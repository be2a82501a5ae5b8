// Checks one table of the new database against the rows copies wrote into it: each copy
// hands over every row it inserted, hashed as the insert sent it (after the conversion to
// the column's type), and verify() reads the table again, on a cursor and a transaction of
// its own, and compares the row counts and the content of the written columns
// (ContentDigest) in the same form.
#pragma once

#include <QString>
#include <vector>

#include "db/ContentDigest.h"
#include "db/Table.h"

namespace db {

struct TableCheckResult {
    QString table;
    qint64 written = 0;  // rows the copy inserted
    qint64 found = 0;    // rows the table holds
    DigestDifference difference;

    bool equal() const { return !difference.any(); }
    // "gleich", or what differs, in German.
    QString verdict() const;
};

class TableCheck final {
public:
    // columns: the indexes of table's columns that the copy assigns, each once.
    TableCheck(const Table& table, std::vector<int> columns);

    // The row table inserted last, with its values as they went to the engine. Rows of
    // several copies into the table may be added, each copy through its own Table.
    void addWritten(const Table& table);
    // After the table's last commit.
    TableCheckResult verify(Connection& connection);

    const QString& table() const { return m_table; }
    // Time spent on the check so far (hashing the written rows, reading back), in seconds.
    double seconds() const { return double(m_nanoseconds) / 1e9; }

private:
    QString m_table;
    std::vector<int> m_columns;
    QStringList m_columnSql;
    std::vector<Column> m_info;
    ContentDigest m_written;
    qint64 m_nanoseconds = 0;
};

}  // namespace db
