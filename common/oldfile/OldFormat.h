// The layout of a relation's records in one format: descriptors by field id, the length of
// an uncompressed record, and (Firebird 3 formats) the values of fields added with a default.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "OldSchema.h"

struct OldHeader;

struct OldFormat {
    std::vector<OldFieldInfo> fields;
    unsigned length = 0;
    // field id -> the value a record of an older format gets (descriptor in fields' slot, bytes)
    std::map<unsigned, std::pair<OldFieldInfo, std::vector<uint8_t>>> defaults;
};

// Bytes of the null-flag area in front of the fields of a format with `count` fields.
inline unsigned nullFlagBytes(unsigned count) { return ((count + 32) & ~31u) / 8; }

// A format stored in RDB$FORMATS.RDB$DESCRIPTOR; throws std::runtime_error when it does not parse.
OldFormat parseFormatDescriptor(const std::vector<uint8_t>& blob, const OldHeader& header);

// Format 0 of a system relation, which the engine builds in memory for the file's version;
// false when the relation did not exist in that version.
bool systemFormat(unsigned relationId, const OldHeader& header, OldFormat& format, std::string& name);

// Whether the build that wrote an ODS 10 file aligned record fields to 4 and wrote 12-byte
// descriptors (the 32-bit x86 builds), rather than 8 and 16 bytes.
bool narrowOds10Build(const OldHeader& header);
