// One committed record of an old file, handed to a scan's callback: its uncompressed image
// in the relation's current format (null flags, then each field at its offset, laid out as
// the engine lays it out) and typed accessors by field id. Valid only inside the callback.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "OldSchema.h"

// A blob's address inside a record: the relation that holds it and its record number.
struct OldBlobId {
    unsigned relationId = 0;
    uint64_t recordNumber = 0;
    bool empty = true;  // all-zero id: no blob (the field is then usually NULL too)
};

class OldRecord {
public:
    OldRecord(const OldRelationInfo& relation, std::span<const uint8_t> image, uint64_t recordNumber,
              bool ods10BlobIds);

    const OldRelationInfo& relation() const { return m_relation; }
    std::span<const uint8_t> image() const { return m_image; }
    uint64_t recordNumber() const { return m_recordNumber; }  // the db-key's record part

    bool isNull(unsigned field) const;
    // SMALLINT, INTEGER, BIGINT (also QUAD, BOOLEAN) as stored: the unscaled integer
    int64_t integer(unsigned field) const;
    // FLOAT and DOUBLE PRECISION
    double floating(unsigned field) const;
    int32_t date(unsigned field) const;   // SQL DATE: days since 1858-11-17
    uint32_t time(unsigned field) const;  // TIME: 1/10000 s since midnight
    OldTimestamp timestamp(unsigned field) const;
    // CHAR (with its padding), VARCHAR (its counted bytes), CSTRING (up to the NUL)
    std::string_view text(unsigned field) const;
    OldBlobId blob(unsigned field) const;  // BLOB and ARRAY columns

private:
    const OldFieldInfo& stored(unsigned field, const char* what) const;

    const OldRelationInfo& m_relation;
    std::span<const uint8_t> m_image;
    uint64_t m_recordNumber;
    bool m_ods10BlobIds;
};
