// The suite's version and the build it came from, fixed when the build is configured.
#pragma once

namespace BuildInfo {

extern const char* const kVersion;  // the suite's version, "1.0.0"
extern const char* const kBuild;    // the commit the build was configured from, or "unbekannt"

}  // namespace BuildInfo
