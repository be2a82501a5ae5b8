#include "db/ClientVersion.h"

#include "db/FbApi.h"

namespace db {

QString clientVersion() {
    const unsigned version = util()->getClientVersion();  // major * 256 + minor
    return QStringLiteral("%1.%2").arg(version >> 8).arg(version & 0xff);
}

}  // namespace db
