// Writes the backup stream's basic pieces: record bytes and the attributes inside a record
// (a short text, a 32- or 64-bit number, a BLR blob, a source text). Bytes collect in a buffer
// handed to the sink in parts, so a whole database never sits in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "StreamTags.h"

namespace lift {

class StreamWriter {
public:
    using Sink = std::function<void(std::string&& part)>;

    explicit StreamWriter(Sink sink, size_t partSize = 64 * 1024);
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    void record(Rec type) { byte(uint8_t(type)); }
    void end() { byte(kAttEnd); }
    void byte(uint8_t value);
    void bytes(std::string_view data);

    // A text of at most 255 bytes; longer names a fault of the caller (the restore would cut it).
    void text(uint8_t tag, std::string_view value);
    void int32(uint8_t tag, int32_t value);
    void int64(uint8_t tag, int64_t value);
    // Compiled code: the length, then the bytes as they are.
    void blr(uint8_t tag, std::string_view code);
    // Source and descriptions: the restore splits the text into segments at zero bytes.
    void source(uint8_t tag, std::string_view text);

    // Hands what is buffered to the sink.
    void flush();
    uint64_t written() const { return m_written + m_buffer.size(); }

private:
    // Little-endian, low byte first, after the tag and the length.
    void number(uint8_t tag, uint64_t value, int size);

    Sink m_sink;
    size_t m_partSize;
    std::string m_buffer;
    uint64_t m_written = 0;
};

}  // namespace lift
