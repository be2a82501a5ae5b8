// A stored procedure called by name with named input parameters; output
// parameters are readable by name after execute.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "db/Field.h"
#include "db/NamedParams.h"
#include "db/Statement.h"

namespace db {

class StoredProc final {
public:
    explicit StoredProc(Connection& connection, Transaction* transaction = nullptr);
    StoredProc(const StoredProc&) = delete;
    StoredProc& operator=(const StoredProc&) = delete;

    void setName(const QString& name);
    const QString& name() const { return m_name; }
    // Commits after execute when the transaction is the connection's own.
    void setAutoCommit(bool on) { m_autoCommit = on; }

    void prepare();  // raises when the procedure does not exist
    bool isPrepared() const { return m_statement.isPrepared(); }
    const QStringList& inputNames() const { return m_inputs; }
    bool hasParam(const QString& name) const;
    QVariant& param(const QString& name);     // raises when the procedure has no such input
    void clearParams() { m_params.clear(); }  // every input NULL again, for the next call
    void execute();
    Field output(const QString& name) const;  // raises when absent

    Transaction& transaction() const;

private:
    Connection& m_connection;
    Transaction* m_transaction;
    QString m_name;
    bool m_autoCommit = false;
    QStringList m_inputs;
    ParamValues m_params;
    Statement m_statement;
};

}  // namespace db
