// Questions about the structure of a Firebird database, answered from its system
// tables on every call (nothing is cached): does a table (or view) or a stored
// procedure of a name exist, which columns or parameters does it have, does a table
// hold a row whose integer column has a value.
//
// Object names are compared exactly as stored (unquoted identifiers are stored in upper
// case, so a lower-case name is not found); member names without regard to case. Names
// travel as query parameters. Only RecordExists has to put a table and a column name
// into the SQL text: it does so only after both were found in the system tables, and
// only when they are plain identifiers; any other name raises a database error.
//
// Every query runs in the connection's default transaction. Database errors reach the
// caller (after the connection's onError); nothing is caught here.
#pragma once

#include <QString>
#include <QStringList>

#include "db/Connection.h"

enum class TFBObjectKind { okTable, okProcedure };

class TFBMetaInfo final {
public:
    explicit TFBMetaInfo(db::Connection& ADatabase) : FDatabase(ADatabase) {}

    bool TableExists(const QString& AName) const { return ObjectExists(AName, TFBObjectKind::okTable); }
    bool ProcedureExists(const QString& AName) const {
        return ObjectExists(AName, TFBObjectKind::okProcedure);
    }
    bool ObjectExists(const QString& AName, TFBObjectKind AKind) const;

    // Column names of a table or parameter names of a procedure, in the order the
    // system table returns them, without the padding blanks; empty for an unknown name.
    QStringList GetMemberNames(const QString& AName, TFBObjectKind AKind) const;
    bool MemberExists(const QString& AName, const QString& AMember, TFBObjectKind AKind) const;
    bool FieldExists(const QString& ATable, const QString& AField) const {
        return MemberExists(ATable, AField, TFBObjectKind::okTable);
    }

    // False without a count query unless the table exists and has the column.
    bool RecordExists(const QString& ATable, const QString& AField, qint32 AValue) const;

private:
    db::Connection& FDatabase;
};
