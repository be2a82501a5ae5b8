// One SQL statement with named parameters (":NAME"), executed in a transaction.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "db/Field.h"
#include "db/NamedParams.h"
#include "db/Statement.h"

namespace db {

class Command final {
public:
    explicit Command(Connection& connection, Transaction* transaction = nullptr);
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    void setSql(const QString& sql);
    void addSql(const QString& line);
    void clearSql() { setSql(QString()); }
    // Lets go of the prepared statement: the engine holds what it uses in use until then.
    void unprepare() {
        m_statement.reset();
        m_dirty = true;
    }
    const QString& sql() const { return m_sql; }
    // A QByteArray value goes into a blob parameter as it is; a BlobId names a blob already
    // written (BlobStream.h).
    QVariant& param(const QString& name) { return m_params[name]; }
    // Commits after execute when the transaction is the connection's own.
    void setAutoCommit(bool on) { m_autoCommit = on; }
    // Off: ":name" in the text is left to the engine (PSQL variables), no parameters.
    void setParamCheck(bool on) {
        m_paramCheck = on;
        m_dirty = true;
    }

    bool isPrepared() const { return m_statement.isPrepared() && !m_dirty; }
    void prepare();
    void execute();
    // As execute; a statement with a result set (a SELECT of a script) runs to its end, and
    // its rows are dropped.
    void executeDroppingRows();
    // Values a statement returns (RETURNING, EXECUTE PROCEDURE).
    std::optional<Field> findResult(const QString& name) const;

    Transaction& transaction() const;

private:
    Transaction& bound();  // prepared, started, parameters in place

    Connection& m_connection;
    Transaction* m_transaction;
    QString m_sql;
    bool m_dirty = true;
    bool m_autoCommit = false;
    bool m_paramCheck = true;
    ParamValues m_params;
    Statement m_statement;
};

// One statement as tests, tools and benchmarks run it: with named parameters (":NAME") when
// params are given, otherwise the text goes to the engine as it is (":name" of PSQL variables
// in an execute block). In the connection's default transaction, left open for the caller.
void execute(Connection& connection, const QString& sql, const QVariantMap& params = {});
// The same without parameters in a transaction of its own, committed (DDL, test data).
void executeCommitted(Connection& connection, const QString& sql);

}  // namespace db
