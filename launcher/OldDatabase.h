// The launcher's read-only access to the old main database ov.fdb: opened by its path
// through the embedded engine, SQL dialect 1, character set ISO8859_1.
#pragma once

#include <QString>

#include "db/Connection.h"

// Sets up the connection for the old database at path and connects. Throws db::DbError.
void ConnectOldDatabase(db::Connection& connection, const QString& path);
