// The reader's whole work on a file: every relation (system ones too) scanned, every value
// decoded by its typed accessor, every blob read part by part. Prints what it read.
#include <chrono>
#include <cstdio>
#include <string>

#include "OldDatabase.h"
#include "OldValueText.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_oldfile FILE\n");
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        // The database is opened inside the timed span, so the printed seconds include the open.
        const OldDatabase database(argv[1]);
        uint64_t sum = 0, rows = 0, values = 0, blobs = 0, blobBytes = 0, textBytes = 0;
        std::string part;
        // Relations are scanned one after another. The callback runs once per record and walks the
        // relation's field list.
        for (const OldRelationInfo& relation : database.relations()) {
            database.scan(relation, [&](const OldRecord& record) {
                ++rows;
                for (const OldFieldInfo& field : relation.fields) {
                    // Fields that are not stored, and null values, are skipped and not counted as
                    // values.
                    if (!field.stored() || record.isNull(field.id)) continue;
                    ++values;
                    switch (field.dtype) {
                        case OldDtype::shortInt:
                        case OldDtype::longInt:
                        case OldDtype::int64:
                            // Integers are added as unsigned 64-bit values, so the checksum wraps;
                            // adding -1 is the same as adding 2^64 - 1.
                            sum += uint64_t(record.integer(field.id));
                            continue;
                        case OldDtype::real:
                        case OldDtype::doublePrecision:
                            sum += uint64_t(record.floating(field.id));
                            continue;
                        case OldDtype::sqlDate:
                            sum += uint64_t(record.date(field.id));
                            continue;
                        case OldDtype::sqlTime:
                            sum += record.time(field.id);
                            continue;
                        case OldDtype::timestamp:
                            // Only the day part of a timestamp enters the checksum.
                            sum += uint64_t(record.timestamp(field.id).days);
                            continue;
                        case OldDtype::text:
                        case OldDtype::varying:
                            // Text and varying fields add their decoded byte count, not anything
                            // to the checksum.
                            textBytes += record.text(field.id).size();
                            continue;
                        case OldDtype::blob:
                        case OldDtype::array:
                            // Blobs and arrays leave the switch for the blob reading below. Every
                            // other case moves on to the next field.
                            break;
                        default:
                            // Any other type is rendered to text, and only the length of that text
                            // is counted.
                            textBytes += oldFieldText(record, field.id, 0).size();
                            continue;
                    }
                    const OldBlobId id = record.blob(field.id);
                    // An empty blob id still counts as a value, but it opens no blob and is not
                    // added to the blob count.
                    if (id.empty) continue;
                    OldBlob blob = database.openBlob(id);
                    // The blob is counted once opened. Its parts are then read until next()
                    // returns false, and their sizes are summed into blobBytes.
                    ++blobs;
                    while (blob.next(part)) blobBytes += part.size();
                }
            });
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf(
            "%llu rows, %llu values (%llu bytes of text, checksum %llu), %llu blobs (%llu bytes) in %.2f s\n",
            static_cast<unsigned long long>(rows), static_cast<unsigned long long>(values),
            static_cast<unsigned long long>(textBytes), static_cast<unsigned long long>(sum),
            static_cast<unsigned long long>(blobs), static_cast<unsigned long long>(blobBytes), seconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
