/*
 * Lists the non-system procedures, or for any other kind the relations, by running a one-column
 * query on the connection's default transaction and collecting each trimmed name in fetch order.
 */
#include "db/Metadata.h"

#include "db/Query.h"

namespace db {

QStringList objectNames(Connection& connection, MetadataKind kind) {
    Query q(connection);
    q.setSql(kind == MetadataKind::Procedures
                 ? QStringLiteral("select trim(rdb$procedure_name) from rdb$procedures "
                                  "where coalesce(rdb$system_flag, 0) = 0")
                 : QStringLiteral("select trim(rdb$relation_name) from rdb$relations "
                                  "where coalesce(rdb$system_flag, 0) = 0"));
    QStringList names;
    for (q.open(); !q.eof(); q.next()) names << q.field(0).asString();
    return names;
}

}  // namespace db
