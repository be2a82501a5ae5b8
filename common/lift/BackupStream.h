// The whole database as one backup stream: header, catalog, every relation's indexes and rows,
// the rest of the catalog, end. What goes in is only what the source gives.
#pragma once

#include <functional>
#include <string>

#include "LiftSource.h"
#include "StreamWriter.h"

namespace lift {

struct StreamProgress {
    std::function<void(const std::string& relation)> relationStarted;
    std::function<void()> rowWritten;
};

class BackupStream {
public:
    explicit BackupStream(LiftSource& source) : m_source(source) {}

    // date: the backup's time as text (informative for the restore).
    void write(StreamWriter& out, const std::string& date, const StreamProgress& progress = {});

private:
    LiftSource& m_source;
};

}  // namespace lift
