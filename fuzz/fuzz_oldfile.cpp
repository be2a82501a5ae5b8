// The reader of old database files on arbitrary bytes: whatever the file holds, it reads it
// to the end or stops with its own error; every relation scanned, every value and blob read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "OldDatabase.h"
#include "OldValueText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_oldfile_" + std::to_string(::getpid()) + ".fdb";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    try {
        const OldDatabase database(path);
        for (const OldRelationInfo& relation : database.relations()) {
            database.scan(relation, [&](const OldRecord& record) {
                for (const OldFieldInfo& field : relation.fields) {
                    if (!field.stored() || record.isNull(field.id)) continue;
                    if (field.dtype != OldDtype::blob && field.dtype != OldDtype::array) {
                        (void)oldFieldText(record, field.id, 0);
                        continue;
                    }
                    const OldBlobId id = record.blob(field.id);
                    if (id.empty) continue;
                    OldBlob blob = database.openBlob(id);
                    std::string part;
                    while (blob.next(part)) {
                    }
                }
            });
        }
        (void)database.generators();
    } catch (const OldFileError&) {
    }
    return 0;
}
