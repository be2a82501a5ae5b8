// The version of the Firebird client library the process has loaded.
#pragma once

#include <QString>

namespace db {

// The library's full version, "3.0.11.33637": major and minor, release and build.
QString clientVersion();

// The full version from the library's version text ("LI-V6.3.11.33637 Firebird 3.0": the
// compatibility number in front, release and build after it, the real major and minor at
// the end); empty if the text does not read that way.
QString clientVersionFromText(const QString& text);

}  // namespace db
