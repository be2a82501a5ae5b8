/*
 * Checks the exact bytes StreamWriter passes to its Sink, as lowercase hex. Each attribute is a
 * tag byte followed by its payload. The tests also cover how long source text is cut into
 * zero-closed segments, that calls which throw leave nothing in the output, and that written()
 * counts every byte however the sink receives them.
 */
#include "StreamWriter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Writes each byte as two hex digits, high nibble first, so a failed comparison can be read byte
// by byte.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Collects what the writer hands on.
struct Collected {
    std::string bytes;
    int parts = 0;
    // The lambda captures this, so the Collected must outlive any writer given its sink. Each call
    // appends one part and counts it, which lets a test see how many pieces the writer handed on.
    lift::StreamWriter::Sink sink() {
        return [this](std::string&& part) {
            bytes += part;
            ++parts;
        };
    }
};

TEST(StreamWriter, Attributes) {
    const struct {
        const char* name;
        std::function<void(lift::StreamWriter&)> write;
        const char* want;
    } cases[] = {
        {"record and end", [](auto& w) { w.record(lift::Rec::Relation), w.end(); }, "0300"},
        {"text", [](auto& w) { w.text(1, "AB"); }, "01024142"},
        {"empty text", [](auto& w) { w.text(7, ""); }, "0700"},
        {"int32 low byte first", [](auto& w) { w.int32(2, 6); }, "020406000000"},
        {"negative int32", [](auto& w) { w.int32(5, -2); }, "0504feffffff"},
        {"int64", [](auto& w) { w.int64(3, -17); }, "0308efffffffffffffff"},
        {"int64 beyond 32 bits", [](auto& w) { w.int64(3, 5000000000LL); }, "030800f2052a01000000"},
        {"blr: length then bytes", [](auto& w) { w.blr(2, std::string("\x05\x4c", 2)); }, "020402000000054c"},
        {"source: segment closed by zero", [](auto& w) { w.source(10, "ab"); }, "0a0403000000616200"},
        {"empty source is one empty segment", [](auto& w) { w.source(10, ""); }, "0a040100000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collected got;
        lift::StreamWriter w(got.sink());
        c.write(w);
        // flush comes before the comparison because the writer may still hold bytes that have not
        // reached the sink.
        w.flush();
        EXPECT_EQ(hex(got.bytes), c.want);
    }
}

TEST(StreamWriter, LongSourceGoesInSegmentsTheRestoreCanHold) {
    Collected got;
    lift::StreamWriter w(got.sink());
    const std::string text(70000, 'x');
    w.source(7, text);
    w.flush();
    // tag, 4-byte length, then three segments of at most 32 KiB, each with its zero.
    ASSERT_EQ(got.bytes.size(), 1 + 5 + text.size() + 3);
    // The text of 70000 bytes is cut into 32768 + 32768 + 4464 bytes, and each piece gets a
    // closing zero, giving 70003. The six header bytes are the tag, the byte before the length,
    // and the length itself, low byte first.
    EXPECT_EQ(hex(got.bytes.substr(0, 6)),
              "07"
              "04"
              "73110100");  // 70003
    // The first segment holds exactly 32768 bytes, so its zero sits right after the six header
    // bytes plus 32 KiB. The second zero follows one further segment of the same size.
    EXPECT_EQ(got.bytes[6 + 32768], '\0');
    EXPECT_EQ(got.bytes[6 + 32768 + 1 + 32768], '\0');
    EXPECT_EQ(got.bytes.back(), '\0');
}

TEST(StreamWriter, RefusesWhatTheRestoreWouldCutOrSplit) {
    Collected got;
    lift::StreamWriter w(got.sink());
    // A 256-byte text is refused with length_error, and source text holding a zero byte is refused
    // with invalid_argument. After flush, got.bytes is still empty, which shows that a refused
    // call writes nothing at all.
    EXPECT_THROW(w.text(1, std::string(256, 'a')), std::length_error);
    EXPECT_THROW(w.source(1, std::string("a\0b", 3)), std::invalid_argument);
    w.flush();
    EXPECT_TRUE(got.bytes.empty());
}

TEST(StreamWriter, HandsOnInPartsAndCountsEverything) {
    Collected got;
    // With 100 as the second constructor argument, 50 int32 attributes of six bytes each (300
    // bytes) must reach the sink in at least two parts. written() reports all 300 both before and
    // after flush.
    lift::StreamWriter w(got.sink(), 100);
    for (int i = 0; i < 50; ++i) w.int32(1, i);
    EXPECT_EQ(w.written(), 300u);
    w.flush();
    EXPECT_EQ(got.bytes.size(), 300u);
    EXPECT_GE(got.parts, 2);
    EXPECT_EQ(w.written(), 300u);
}

}  // namespace
