// Appends rows to one table of the database: the columns that were assigned go into the
// parameter buffer of a prepared INSERT, reused for every row with the same set of columns.
// The buffer goes to the engine through a looping store request (StoreRequest) where its
// layout allows, else through the INSERT itself; OV_DSQL_INSERTS=1 always takes the INSERT.
#pragma once

#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <vector>

#include "db/RowBuffer.h"
#include "db/Statement.h"
#include "db/StoreRequest.h"

namespace db {

class Table final {
public:
    explicit Table(Connection& connection, Transaction* transaction = nullptr);
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table();

    void setTableName(const QString& name);
    const QString& tableName() const { return m_name; }
    void open();  // reads the columns; raises when the table does not exist
    void close();
    bool isOpen() const { return m_open; }

    int fieldCount() const { return m_columns.columnCount(); }
    const Column& column(int index) const { return m_columns.column(index); }
    int indexOf(const QString& name) const { return m_columns.indexOf(name); }  // case-insensitive
    QString columnSql(int index) const;  // the column's name as it stands in a statement

    void append();                                    // starts a new row with no column assigned
    void setValue(int index, const QVariant& value);  // an invalid QVariant stores NULL
    void post();                                      // inserts the row
    // A value of the row being built, or after post() of the row inserted last.
    const QVariant& value(int index) const { return m_values.at(size_t(index)); }
    // After post(): the hash of a column's value as the insert sent it to the engine, after
    // its conversion to the column's type (RowBuffer::contentHash); NULL's hash when the row
    // did not assign the column.
    quint64 postedHash(int index) const;

    Transaction& transaction() const;

    // Whether the last row went through the looping request (for the tests).
    bool lastPostLooped() const { return m_lastInsert && m_lastInsert->store.isPrepared(); }

private:
    struct Insert {
        explicit Insert(Connection& connection) : statement(connection), store(connection) {}
        Statement statement;
        StoreRequest store;
    };
    Insert& insertFor(const std::vector<int>& assigned);

    Connection& m_connection;
    Transaction* m_transaction;
    QString m_name;
    QString m_relation;
    bool m_open = false;
    Statement m_describe;
    RowBuffer& m_columns;
    std::vector<QVariant> m_values;
    std::vector<char> m_assigned;
    std::map<std::vector<int>, std::unique_ptr<Insert>> m_inserts;
    // Rows of a copy assign the same columns one after another: the last insert is kept at
    // hand, so a row costs no look-up and no allocation.
    std::vector<int> m_assignedNow;
    std::vector<int> m_lastAssigned;
    Insert* m_lastInsert = nullptr;
};

}  // namespace db
