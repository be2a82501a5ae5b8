// A forward-only, read-only cursor that fetches one row at a time. Blob columns are
// read only when a field is asked for, so rows of any size pass with flat memory.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "db/Field.h"
#include "db/NamedParams.h"
#include "db/Statement.h"

namespace db {

class Query final {
public:
    // Without a transaction the connection's default transaction is used.
    explicit Query(Connection& connection, Transaction* transaction = nullptr);
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query();

    void setSql(const QString& sql);
    void addSql(const QString& line);
    const QString& sql() const { return m_sql; }
    QVariant& param(const QString& name) { return m_params[name]; }
    // Commits the transaction after close when it is the connection's own.
    void setAutoCommit(bool on) { m_autoCommit = on; }

    void open();
    void close();
    bool isOpen() const { return bool(m_cursor); }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return m_eof && m_fetched == 0; }
    void next();
    int recordCount() const { return m_fetched; }  // rows fetched so far

    int fieldCount() const;
    Field field(int index) const;
    Field fieldByName(const QString& name) const;  // raises when absent
    std::optional<Field> findField(const QString& name) const;
    // Moves forward to the first row (from the current one) whose column equals value.
    bool locate(const QString& column, const QVariant& value, bool caseInsensitive = false);

    // Display format of a column ("#,##0.00"); only kept for whoever shows the values.
    void setDisplayFormat(int index, const QString& format) { m_displayFormats[index] = format; }
    QString displayFormat(int index) const { return m_displayFormats.value(index); }

    Connection& connection() const { return m_connection; }
    Transaction& transaction() const;

private:
    void fetch();

    Connection& m_connection;
    Transaction* m_transaction;
    QString m_sql;
    bool m_dirty = true;
    bool m_autoCommit = false;
    ParamValues m_params;
    Statement m_statement;
    FbRef<Firebird::IResultSet> m_cursor;
    bool m_eof = true;
    int m_fetched = 0;
    QHash<int, QString> m_displayFormats;
};

}  // namespace db
