// Defaults that the old engines give NOT NULL fields missing from a record's older format.
#include "DefaultValue.h"

#include <gtest/gtest.h>

#include "FormatConversion.h"
#include "OldValueText.h"

namespace {

// Each case evaluates a default into a literal field and its bytes, converts them into the target
// column inside a zeroed record image, and compares the column's text.
TEST(DefaultValue, FormsOfADefaultAsTheCurrentFieldHoldsThem) {
    OldFieldInfo integer;
    integer.dtype = OldDtype::longInt;
    integer.length = 4;
    // numeric copies the 4-byte integer and adds scale -2: for the negative short case, -5 must be
    // stored as -500 to print as -5.00.
    OldFieldInfo numeric = integer;
    numeric.scale = -2;
    OldFieldInfo name;
    name.dtype = OldDtype::varying;
    // 22 bytes: the 2-byte count plus room for 20.
    name.length = 22;
    OldFieldInfo stamp;
    stamp.dtype = OldDtype::timestamp;
    stamp.length = 8;
    const struct {
        const char* name;
        std::vector<uint8_t> blr;
        OldFieldInfo target;
        std::string want;  // as text, "" for "not evaluated"
    } cases[] = {
        {"integer literal", {5, 21, 8, 0, 42, 0, 0, 0, 76}, integer, "42"},
        {"negative short into a scaled column", {4, 21, 7, 0, 0xFB, 0xFF, 76}, numeric, "-5.00"},
        {"scaled literal", {5, 21, 8, 0xFE, 0x39, 0x30, 0, 0, 76}, numeric, "123.45"},
        {"text literal", {5, 21, 14, 3, 0, 'a', 'b', 'c', 76}, name, "abc"},
        {"text literal with character set", {5, 21, 15, 21, 0, 2, 0, 'x', 'y', 76}, name, "xy"},
        {"USER", {5, 44, 76}, name, "OWNER"},
        {"CURRENT_TIMESTAMP", {5, 161, 76}, stamp, "1858-11-17 00:00:00.0000"},
        {"an expression", {5, 34, 21, 8, 0, 1, 0, 0, 0, 21, 8, 0, 1, 0, 0, 0, 76}, integer, ""},
        {"cut short", {5, 21, 8, 0, 1}, integer, ""},
        {"no end", {5, 21, 8, 0, 1, 0, 0, 0}, integer, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OldFieldInfo literal;
        std::vector<uint8_t> bytes;
        // OWNER is passed as the current user, which the USER case expects back.
        const bool evaluated = evaluateDefault(c.blr, "OWNER", literal, bytes);
        EXPECT_EQ(evaluated, !c.want.empty());
        if (!evaluated) continue;
        OldFieldInfo target = c.target;
        target.id = 0;
        // Offset 4 keeps the field stored, since offset 0 means not stored; the zeroed first byte
        // leaves its null flag clear.
        target.offset = 4;
        std::vector<uint8_t> image(4 + target.length, 0);
        convertValue(literal, bytes.data(), target, image.data() + 4);
        OldRelationInfo relation;
        relation.fields = {target};
        // Day 0 with fraction 0 prints as 1858-11-17 00:00:00.0000, the text the CURRENT_TIMESTAMP
        // case expects.
        EXPECT_EQ(oldFieldText(OldRecord(relation, image, 0, false), 0, 0), c.want);
    }
}

}  // namespace
