/*
 * Tests DataMessage, which lays out the fields of a relation as the restore's data message,
 * aligning each value and then appending a 16-bit null flag per field. The tests cover the
 * expected offsets for a range of field types, how values, padding and null flags are encoded, the
 * rejection of values that do not fit, and the rejection of unknown field types with errors that
 * name the column.
 */
#include "DataMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

// This builds a StoredField with only a name, type, length and charset. Scale, subtype and array
// bounds stay at zero.
lift::StoredField field(const char* name, int type, int length = 0, int charset = 0) {
    lift::StoredField f;
    f.name = name;
    f.type = type;
    f.length = length;
    f.charset = charset;
    return f;
}

lift::DataValue raw(std::string bytes) { return {lift::DataValue::Kind::Raw, std::move(bytes)}; }
// A default DataValue is a null value with empty bytes.
lift::DataValue null() { return {}; }
template <typename T>
lift::DataValue number(T v) {
    return raw(std::string(reinterpret_cast<const char*>(&v), sizeof v));
}

// The offsets the restore computes: each value aligned for its type in the order given,
// then a 16-bit null flag per field.
TEST(DataMessage, Layout) {
    // In the first case, the 3-byte char ends at 3, so the integer rounds up to 4 and ends at 8.
    // The flags follow at 8 and 10, and the length is 12. There is no padding after the last flag,
    // as 20 rather than 24 in the double case shows.
    const struct {
        const char* name;
        std::vector<lift::StoredField> fields;
        std::vector<size_t> offsets;
        std::vector<size_t> nullOffsets;
        size_t length;
    } cases[] = {
        {"char then integer aligns to 4", {field("C", 14, 3), field("I", 8)}, {0, 4}, {8, 10}, 12},
        {"smallint then double aligns to 8", {field("S", 7), field("D", 27)}, {0, 8}, {16, 18}, 20},
        {"varchar keeps its length word", {field("V", 37, 5), field("S", 7)}, {0, 8}, {10, 12}, 14},
        {"odd char then smallint", {field("C", 14, 1), field("S", 7)}, {0, 2}, {4, 6}, 8},
        {"timestamp aligns to 4", {field("S", 7), field("T", 35)}, {0, 4}, {12, 14}, 16},
        {"blob id aligns to 4", {field("C", 14, 1), field("B", 261)}, {0, 4}, {12, 14}, 16},
        {"int64 aligns to 8", {field("I", 8), field("L", 16)}, {0, 8}, {16, 18}, 20},
        {"date and float", {field("D", 12), field("F", 10)}, {0, 4}, {8, 10}, 12},
        {"no fields", {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const lift::DataMessage m("T", c.fields);
        EXPECT_EQ(m.length(), c.length);
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(m.offset(i), c.offsets[i]) << i;
            EXPECT_EQ(m.nullOffset(i), c.nullOffsets[i]) << i;
        }
    }
}

TEST(DataMessage, EncodesValuesPaddingAndNullFlags) {
    // The field O is a char of 3 with charset 1. The char C of 4 takes the two bytes "ab".
    const lift::DataMessage m(
        "T", {field("C", 14, 4), field("V", 37, 6), field("I", 8), field("O", 14, 3, 1), field("B", 261)});
    std::string out;
    m.encode(
        {raw("ab"), raw("xyz"), number<int32_t>(-5), raw("\x01"), {lift::DataValue::Kind::Blob, "12345678"}},
        out);
    ASSERT_EQ(out.size(), m.length());
    // A char value shorter than its field is padded with spaces up to the declared length.
    EXPECT_EQ(out.substr(m.offset(0), 4), "ab  ");
    uint16_t n = 0;
    std::memcpy(&n, out.data() + m.offset(1), 2);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(out.substr(m.offset(1) + 2, 3), "xyz");
    int32_t i = 0;
    std::memcpy(&i, out.data() + m.offset(2), 4);
    EXPECT_EQ(i, -5);
    // Unlike C, this field is padded with zero bytes.
    EXPECT_EQ(out.substr(m.offset(3), 3), std::string("\x01\0\0", 3));  // octets pad with zeros
    EXPECT_EQ(out.substr(m.offset(4), 8), std::string(8, '\0'));        // the blob follows the record
    for (size_t f = 0; f < 5; ++f) {
        int16_t flag = 1;
        std::memcpy(&flag, out.data() + m.nullOffset(f), 2);
        EXPECT_EQ(flag, 0) << f;
    }

    // The same output string is passed in again, so this also checks that encode overwrites what
    // was in out.
    m.encode({null(), null(), null(), null(), null()}, out);
    for (size_t f = 0; f < 5; ++f) {
        int16_t flag = 0;
        std::memcpy(&flag, out.data() + m.nullOffset(f), 2);
        EXPECT_EQ(flag, -1) << f;
    }
    // A null char area is filled with zeros, not spaces.
    EXPECT_EQ(out.substr(m.offset(0), 4), std::string(4, '\0'));
}

TEST(DataMessage, RefusesValuesThatDoNotFit) {
    // Each case breaks one rule: a value longer than its field, an integer of the wrong width, a
    // blob id where a number is expected, or a count of values that does not match the fields.
    const lift::DataMessage m("T", {field("C", 14, 2), field("V", 37, 2), field("I", 8)});
    const struct {
        const char* name;
        std::vector<lift::DataValue> values;
    } cases[] = {
        {"char too long", {raw("abc"), null(), null()}},
        {"varchar too long", {null(), raw("abc"), null()}},
        {"integer of 2 bytes", {null(), null(), raw("ab")}},
        {"blob id for an integer", {null(), null(), {lift::DataValue::Kind::Blob, "12345678"}}},
        {"too few values", {null(), null()}},
    };
    std::string out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ANY_THROW(m.encode(c.values, out));
    }
}

TEST(DataMessage, RefusesTypesTheRestoreDoesNotKnowNamingTheColumn) {
    // Each type must be refused at construction, with the relation and column named in the
    // message.
    for (int type : {11, 40, 23, 99}) {
        SCOPED_TRACE(type);
        try {
            lift::DataMessage("KUNDEN", {field("ALT", type, 8)});
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("KUNDEN.ALT"), std::string::npos) << e.what();
        }
    }
    // Three char fields of 32000, 32000 and 2000 bytes must be refused when the message is
    // constructed.
    EXPECT_THROW(lift::DataMessage("T", {field("A", 14, 32000), field("B", 14, 32000), field("C", 14, 2000)}),
                 std::runtime_error);
}

}  // namespace
