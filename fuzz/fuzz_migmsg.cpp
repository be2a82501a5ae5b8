// The launcher's decoding of progress records on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "ovMigMsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (auto record = DecodeMigMessage(bytes)) {
        // a decoded record must survive being sent again
        (void)EncodeMigMessage(record->text, record->msgId, record->status);
    }
    return 0;
}
