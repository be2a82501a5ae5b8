// What the stream writer needs of a database, and nothing more: the header's facts, the rows of
// the catalog as column name -> value, the rows of a relation as the values of its stored fields
// in the form of the data message, a blob's segments and the generators' values. The page
// reader of old files feeds it, and so does the engine (EngineSource) for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CatalogRow.h"

namespace lift {

struct HeaderFacts {
    int pageSize = 4096;
    int dialect = 1;
    bool forcedWrites = true;
    bool readOnly = false;
    std::optional<int> sweepInterval;
    int pageBuffers = 0;
    std::string fileName;  // as the database knew itself; informative only
};

// A stored field of a relation as the data message carries it.
struct StoredField {
    std::string name;
    int type = 0;  // RDB$FIELD_TYPE (BLR type code)
    int subType = 0;
    int length = 0;  // bytes (for text: of the stored value)
    int scale = 0;
    int charset = 0;
    bool array = false;
    std::vector<std::pair<int32_t, int32_t>> bounds;  // an array's lower and upper bound per dimension
};

// A value of a user row: its bytes exactly as the message holds them (numbers in the byte order
// of this machine, CHAR padded, VARCHAR without its length word), or a blob's id.
struct DataValue {
    enum class Kind { Null, Raw, Blob };
    Kind kind = Kind::Null;
    std::string bytes;  // Raw: the value; Blob: the id, for readBlob
};

class LiftSource {
public:
    virtual ~LiftSource() = default;

    virtual HeaderFacts header() = 0;
    // Every committed row of a catalog relation (RDB$...), in storage order.
    virtual void scanCatalog(const std::string& relation,
                             const std::function<void(const CatalogRow&)>& row) = 0;
    // Every committed row of a user relation: one value per field, in the order given.
    virtual void scanRows(const std::string& relation, const std::vector<StoredField>& fields,
                          const std::function<void(const std::vector<DataValue>&)>& row) = 0;
    // A blob's segments in order; segmented tells whether it was a segmented blob.
    virtual void readBlob(const std::string& id, const std::function<void(std::string_view segment)>& segment,
                          bool& segmented) = 0;
    virtual int64_t generatorValue(const std::string& name) = 0;

    // Called before the first user row; from then on percentDone may say how far the rows
    // have come (0 to 100), where the source can tell.
    virtual void startRows() {}
    virtual std::optional<int> percentDone() const { return std::nullopt; }
};

}  // namespace lift
