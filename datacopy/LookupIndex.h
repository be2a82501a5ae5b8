// A temporary index for updates that look rows up by a column the scripts have not indexed
// yet: without it, one update per name reads the whole table once per name. It is dropped
// again before the scripts build the table's own keys and indexes. One that cannot be made
// (a name in use, a column missing) leaves the updates as they were: slower, and failing
// with their own error where they fail.
#pragma once

#include <QString>

#include "db/Connection.h"

class LookupIndex final {
public:
    // on: "TABLE (COLUMN)".
    LookupIndex(db::Connection& database, QString name, const QString& on);
    LookupIndex(const LookupIndex&) = delete;
    LookupIndex& operator=(const LookupIndex&) = delete;
    // Drops the index quietly: the way out after an error.
    ~LookupIndex();

    // After the updates: a failure here fails the run like any statement of the phase.
    void drop();

private:
    QString dropSql() const;

    db::Connection& m_database;
    QString m_name;
    bool m_created = false;
};
