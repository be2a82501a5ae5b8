// What the old-file reader tells about a database: header facts, relations with their fields,
// indexes, generators. Plain values, filled once when the file is opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Storage types of a record field, as the engine numbers them in its format descriptors.
namespace OldDtype {
constexpr uint8_t none = 0;  // a field dropped from the relation
constexpr uint8_t text = 1;
constexpr uint8_t cstring = 2;
constexpr uint8_t varying = 3;
constexpr uint8_t shortInt = 8;
constexpr uint8_t longInt = 9;
constexpr uint8_t quad = 10;
constexpr uint8_t real = 11;
constexpr uint8_t doublePrecision = 12;
constexpr uint8_t dFloat = 13;
constexpr uint8_t sqlDate = 14;
constexpr uint8_t sqlTime = 15;
constexpr uint8_t timestamp = 16;
constexpr uint8_t blob = 17;
constexpr uint8_t array = 18;
constexpr uint8_t int64 = 19;
constexpr uint8_t boolean = 21;
}  // namespace OldDtype

// Days since 1858-11-17 and ten-thousandths of a second since midnight, as stored.
struct OldTimestamp {
    int32_t days = 0;
    uint32_t fraction = 0;
    bool operator==(const OldTimestamp&) const = default;
};

struct OldDatabaseInfo {
    std::string file;
    unsigned odsMajor = 0;
    unsigned odsMinor = 0;
    unsigned odsMinorOriginal = 0;  // the minor version the file was created with
    unsigned pageSize = 0;
    uint64_t pageCount = 0;       // pages of all files of the database
    unsigned implementation = 0;  // ODS <= 11: the engine's class code; ODS 12: cpu | os << 8 | cc << 16
    std::string platform;         // e.g. "Windows x86", "Linux amd64"
    unsigned dialect = 1;
    bool readOnly = false;
    bool forcedWrites = false;
    uint64_t oldestTransaction = 0;  // OIT
    uint64_t oldestActive = 0;
    uint64_t oldestSnapshot = 0;
    uint64_t nextTransaction = 0;  // as the header keeps it: the last transaction started
    OldTimestamp created;
    uint32_t sweepInterval = 0;
    std::string defaultCharacterSet;  // RDB$DATABASE.RDB$CHARACTER_SET_NAME, "NONE" when unset
    std::vector<std::string> secondaryFiles;
    uint64_t limboTransactions = 0;  // between OIT and next, marked limbo; their versions are passed over
};

struct OldFieldInfo {
    unsigned id = 0;   // index in the record format
    std::string name;  // RDB$RELATION_FIELDS.RDB$FIELD_NAME (system relations: the engine's own)
    uint8_t dtype = OldDtype::none;
    int8_t scale = 0;
    uint16_t length = 0;  // bytes in the record; VARCHAR includes its 2-byte count
    int16_t subType = 0;  // text: character set | collation << 8; blob: blob sub type
    uint32_t offset = 0;  // in the uncompressed record; 0 = not stored (computed)
    // from the catalogue where the relation has rows there (empty / -1 for system relations' own)
    std::string fieldSource;  // domain
    int position = -1;        // RDB$FIELD_POSITION (display order)
    int characterSet = -1;    // text and text blobs: the column's character set id
    int precision = 0;
    bool notNull = false;
    bool computed = false;
    int dimensions = 0;  // arrays

    bool stored() const { return dtype != OldDtype::none && offset != 0; }
};

struct OldRelationInfo {
    unsigned id = 0;
    std::string name;
    bool system = false;
    bool view = false;
    bool external = false;
    unsigned currentFormat = 0;
    std::vector<OldFieldInfo> fields;  // the current format, by field id
    unsigned recordLength = 0;         // of an uncompressed record in the current format

    // fields that are stored, in display order (RDB$FIELD_POSITION, then id)
    std::vector<const OldFieldInfo*> columns() const;
    const OldFieldInfo* field(const std::string& name) const;
};

struct OldIndexInfo {
    std::string name;
    std::string relation;
    bool unique = false;
    bool descending = false;
    bool inactive = false;
    std::string foreignKey;  // the index it refers to
    std::vector<std::string> fields;
    bool expression = false;
};

struct OldGeneratorInfo {
    std::string name;
    unsigned id = 0;
    int64_t value = 0;
    bool system = false;
};
