// ovOldDb --lift: one old file lifted into a new Firebird 3 database, with a progress line per
// table and a closing line on err.
#pragma once

#include <QString>
#include <ostream>

namespace OldDbLift {

// Returns the exit code: 0, or 1 after a German message on err (the new file is gone then).
int run(const QString& oldFile, const QString& newFile, const QString& codePage, std::ostream& err);

}  // namespace OldDbLift
