// The version of the Firebird client library the process has loaded.
#pragma once

#include <QString>

namespace db {

// "major.minor" as the client library reports it.
QString clientVersion();

}  // namespace db
