// Writes a relation's rows as data records, each followed by the blobs of its non-null blob
// fields. A blob's segment count and longest segment precede its bytes, so a blob is held in
// memory up to a bound and read twice beyond it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "LiftSource.h"
#include "StreamWriter.h"

namespace lift {

class DataWriter {
public:
    // numbers: each stored field's number among all the relation's fields (computed ones count).
    DataWriter(LiftSource& source, StreamWriter& out, size_t blobMemory = 16 * 1024 * 1024)
        : m_source(source), m_out(out), m_blobMemory(blobMemory) {}

    // Returns the number of rows written; rowDone is called after each row.
    uint64_t write(const std::string& relation, const std::vector<StoredField>& fields,
                   const std::vector<int>& numbers, const std::function<void()>& rowDone = {});

private:
    void blob(int fieldNumber, const std::string& id);

    LiftSource& m_source;
    StreamWriter& m_out;
    size_t m_blobMemory;
};

}  // namespace lift
