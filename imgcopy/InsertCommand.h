// A prepared statement without result set (an INSERT) whose named parameters (":NAME",
// each name once) are set one by one and keep their value until set again. A blob
// parameter takes the id of a blob already written (BlobStream.h), so a picture never has
// to pass through memory as a whole.
#pragma once

#include <QString>
#include <QVariant>

#include "db/Statement.h"

class InsertCommand final {
public:
    InsertCommand(db::Connection& connection, db::Transaction& transaction);
    InsertCommand(const InsertCommand&) = delete;
    InsertCommand& operator=(const InsertCommand&) = delete;

    void setSql(const QString& sql);
    bool isPrepared() const { return m_statement.isPrepared(); }
    void prepare();  // every parameter starts as NULL

    // Raises through the connection when the statement has no such parameter.
    int paramIndex(const QString& name);
    void setValue(int index, const QVariant& value);  // an invalid QVariant is NULL
    void setBlobId(int index, ISC_QUAD id);           // raises unless the parameter is a blob
    void execute();

    db::Connection& connection() const { return m_connection; }
    db::Transaction& transaction() const { return m_transaction; }

private:
    db::Connection& m_connection;
    db::Transaction& m_transaction;
    QString m_sql;
    db::Statement m_statement;
};
