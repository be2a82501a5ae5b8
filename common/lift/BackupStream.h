// The whole database as one backup stream: header, catalog, every relation's indexes and rows,
// the rest of the catalog, end. What goes in is only what the source gives.
#pragma once

#include <functional>
#include <string>

#include "LiftSource.h"
#include "StreamWriter.h"

namespace lift {

class TextRepair;

struct StreamProgress {
    std::function<void(const std::string& relation)> relationStarted;
    std::function<void()> rowWritten;
    std::function<void(int percent)> percent;  // the rows' progress, when the source can tell
};

class BackupStream {
public:
    // repair, when given, turns UNICODE_FSS text that is no UTF-8 into UTF-8 (see TextRepair).
    explicit BackupStream(LiftSource& source, TextRepair* repair = nullptr)
        : m_source(source), m_repair(repair) {}

    // date: the backup's time as text (informative for the restore).
    void write(StreamWriter& out, const std::string& date, const StreamProgress& progress = {});

private:
    LiftSource& m_source;
    TextRepair* m_repair;
};

}  // namespace lift
