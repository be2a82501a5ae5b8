/*
 * Turns the stream's pieces into bytes in one growing buffer, and passes the buffer to the sink
 * once it reaches the part size or flush is called. Attributes are a tag followed by a length,
 * then the value. Numbers are written little-endian, and source text is split into segments, each
 * ending in a zero byte.
 */
#include "StreamWriter.h"

#include <algorithm>
#include <stdexcept>

namespace lift {

namespace {
void appendLe(std::string& out, uint64_t value, int bytes) {
    // This writes the low byte first. For example, 0x01020304 with 4 bytes becomes 04 03 02 01.
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}
}  // namespace

StreamWriter::StreamWriter(Sink sink, size_t partSize) : m_sink(std::move(sink)), m_partSize(partSize) {
    m_buffer.reserve(m_partSize + 1024);
}

void StreamWriter::byte(uint8_t value) {
    m_buffer.push_back(char(value));
    // A part is handed on once the buffer reaches the part size, so a part is never much smaller
    // than that size except the last one.
    if (m_buffer.size() >= m_partSize) flush();
}

void StreamWriter::bytes(std::string_view data) {
    m_buffer.append(data);
    // Data is appended whole before the size check, so a single large value can make one part
    // larger than the part size.
    if (m_buffer.size() >= m_partSize) flush();
}

void StreamWriter::text(uint8_t tag, std::string_view value) {
    if (value.size() > 255)
        throw std::length_error("Ein Text von " + std::to_string(value.size()) +
                                " Bytes passt nicht in ein Attribut der Sicherung (höchstens 255)");
    // The tag is followed by a single length byte, which is why the limit of 255 is checked above.
    byte(tag);
    byte(uint8_t(value.size()));
    bytes(value);
}

void StreamWriter::int32(uint8_t tag, int32_t value) { number(tag, uint32_t(value), 4); }

void StreamWriter::int64(uint8_t tag, int64_t value) { number(tag, uint64_t(value), 8); }

// The item is built in full and then appended, so a flush can never fall between the tag and the
// value.
void StreamWriter::number(uint8_t tag, uint64_t value, int size) {
    std::string item;
    item.push_back(char(tag));
    item.push_back(char(size));
    appendLe(item, value, size);
    bytes(item);
}

void StreamWriter::blr(uint8_t tag, std::string_view code) {
    if (code.size() > uint64_t(INT32_MAX)) throw std::length_error("Kompilierter Code zu lang");
    // The length goes in as a normal 4-byte number attribute, and the code follows it unframed.
    int32(tag, int32_t(code.size()));
    bytes(code);
}

void StreamWriter::source(uint8_t tag, std::string_view text) {
    // Segments closed by a zero byte each; the restore keeps a segment's length in 16 bits, so
    // a long text goes in several. A zero inside the text would split it where it should not.
    if (text.find('\0') != std::string_view::npos)
        throw std::invalid_argument("Ein Quelltext enthält ein Nullbyte und kann nicht übertragen werden");
    constexpr size_t kSegment = 32 * 1024;
    // For example, 70000 bytes makes 3 segments of 32768, 32768 and 4464 bytes. An empty text
    // still gets a single segment holding only its zero byte.
    const size_t segments = text.empty() ? 1 : (text.size() + kSegment - 1) / kSegment;
    if (text.size() + segments > uint64_t(INT32_MAX)) throw std::length_error("Quelltext zu lang");
    // The declared length counts one terminating zero for each segment, so for 70000 bytes it is
    // 70003.
    int32(tag, int32_t(text.size() + segments));
    for (size_t i = 0; i < segments; ++i) {
        // The min keeps substr's start within range for the last segment and for an empty text.
        bytes(text.substr(std::min(text.size(), i * kSegment), kSegment));
        byte(0);
    }
}

void StreamWriter::flush() {
    if (m_buffer.empty()) return;
    m_written += m_buffer.size();
    std::string part;
    part.reserve(m_partSize + 1024);
    // Swapping in a freshly reserved string keeps the buffer's capacity for the next part.
    // m_written was raised first, so written() stays correct.
    part.swap(m_buffer);
    m_sink(std::move(part));
}

}  // namespace lift
