// A prepared statement with its parameter and result buffers (internal to the layer).
#pragma once

#include <QString>
#include <QStringList>

#include "db/Connection.h"
#include "db/NamedParams.h"
#include "db/RowBuffer.h"
#include "db/Transaction.h"

namespace db {

class Statement final {
public:
    explicit Statement(Connection& connection) : m_connection(connection) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // sql may carry named parameters; without parseParams the text goes to the engine
    // as it is (PSQL bodies use ":name" for their own variables).
    void prepare(Transaction& transaction, const QString& sql, bool parseParams = true);
    bool isPrepared() const { return bool(m_statement); }
    void reset();

    RowBuffer& input() { return m_input; }
    RowBuffer& output() { return m_output; }
    const RowBuffer& output() const { return m_output; }
    const QStringList& paramNames() const { return m_paramNames; }
    bool hasResultSet() const;

    // Copies the named values into the parameter buffer (missing names are NULL).
    void bind(const ParamValues& values, Transaction& transaction);
    FbRef<Firebird::IResultSet> openCursor(Transaction& transaction);
    // Runs a statement without cursor; a singleton result lands in output().
    void execute(Transaction& transaction);

private:
    Connection& m_connection;
    FbRef<Firebird::IStatement> m_statement;
    unsigned m_type = 0;
    QStringList m_paramNames;
    RowBuffer m_input;
    RowBuffer m_output;
};

}  // namespace db
