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

class TextRepair;

class DataWriter {
public:
    // numbers: each stored field's number among all the relation's fields (computed ones count).
    // repair, when given, turns UNICODE_FSS text that is no UTF-8 into UTF-8 (see TextRepair).
    DataWriter(LiftSource& source, StreamWriter& out, TextRepair* repair = nullptr,
               size_t blobMemory = 16 * 1024 * 1024)
        : m_source(source), m_out(out), m_repair(repair), m_blobMemory(blobMemory) {}

    // Returns the number of rows written; rowDone is called after each row.
    uint64_t write(const std::string& relation, const std::vector<StoredField>& fields,
                   const std::vector<int>& numbers, const std::function<void()>& rowDone = {});

private:
    // An array's elements as one slice with the column's bounds.
    void array(const std::string& relation, const StoredField& field, int fieldNumber, const std::string& id);
    // Returns whether the blob's text was converted.
    bool blob(int fieldNumber, const std::string& id, bool repair);

    LiftSource& m_source;
    StreamWriter& m_out;
    TextRepair* m_repair;
    size_t m_blobMemory;
};

}  // namespace lift
