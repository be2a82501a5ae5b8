// The work of the table copy, counted before it starts so that the launcher can show a
// percentage: the rows of every source table the mapping names. A count reads a table's
// records but none of its blobs and writes nothing, a small part of what the copy costs.
#pragma once

#include <QtGlobal>

#include "MemTable.h"
#include "db/Connection.h"

// Sum of the rows of the mapping's source tables in the old database. A table that
// cannot be counted (missing, or a name that is no plain identifier) counts as empty
// here; the copy itself reports it. Calls no error handler of the connection and leaves
// the mapping's position where it was.
qint64 CountRowsToCopy(db::Connection& oldDatabase, const MemTable& mapping);
