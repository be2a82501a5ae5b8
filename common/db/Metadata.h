// The database's own lists of objects, as stored (names upper case unless quoted).
#pragma once

#include <QStringList>

namespace db {

class Connection;

enum class MetadataKind { Procedures, Tables };

// Tables include views; system objects are left out.
QStringList objectNames(Connection& connection, MetadataKind kind);

}  // namespace db
