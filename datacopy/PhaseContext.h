// What a phase of the data migration works with, and nothing more: the old and the new
// database, the transaction on the new one, the script runner, the log, the script files
// and the run's status. The data module provides it for a real run; the phase tests
// provide one over two small test databases.
#pragma once

#include <QString>

#include "ScriptRunner.h"
#include "db/Connection.h"
#include "db/Transaction.h"
#include "qbLog.h"

class LeftOutRows;
class ProblemList;

class PhaseContext {
public:
    // The files of the scripts folder the phases read.
    struct ScriptFiles {
        QString createObj, dropObj, dataUpd, additionalUpd, index, primKey, foreignKey, trigger, generators,
            exceptions, fieldList;
    };

    virtual db::Connection& oldDatabase() = 0;  // read only
    virtual db::Connection& newDatabase() = 0;
    virtual db::Transaction& newTransaction() = 0;
    // Runs on the new database in its transaction; logs each statement and stops the run
    // at the first error.
    virtual ScriptRunner& fbScript() = 0;
    virtual TqbLogFile& log() = 0;
    virtual const ScriptFiles& scriptFiles() const = 0;

    virtual void send(const QString& text) = 0;      // progress message
    virtual void announce(const QString& text) = 0;  // progress message and log header
    virtual void reconnect(db::Connection& connection) = 0;
    virtual void fail() = 0;  // the run ends with an error; no later phase starts
    virtual bool running() const = 0;
    // A rehearsal's problem list; null in a real run. A phase that gets one lists what would
    // stop a real run and goes on with the next item.
    virtual ProblemList* problems() { return nullptr; }
    // A rehearsal's rows left out by the table copy; null in a real run.
    virtual const LeftOutRows* leftOutRows() const { return nullptr; }

protected:
    ~PhaseContext() = default;
};
