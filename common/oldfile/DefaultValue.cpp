/*
 * Turns the BLR of a field default into a descriptor and value bytes, for the few forms an old
 * record reader needs. A literal is copied with its own type. USER and CURRENT_ROLE become the
 * owner's name. The three date and time context variables become eight zero bytes as a timestamp.
 * evaluateDefault checks the version byte, dispatches on the verb at offset 1, reads a literal's
 * type-specific payload with bounds checks, and succeeds only when blrEnd follows directly. Any
 * other form returns false, so the caller can skip that default.
 */
#include "DefaultValue.h"

#include "LittleEndian.h"

namespace {

// BLR codes of the forms a default takes
constexpr uint8_t blrVersion4 = 4, blrVersion5 = 5, blrLiteral = 21, blrEnd = 76, blrUserName = 44,
                  blrCurrentDate = 160, blrCurrentTimestamp = 161, blrCurrentTime = 162, blrCurrentRole = 174;

// Used for USER and CURRENT_ROLE: the owner's name is described as CHAR of exactly its own length,
// so no padding is added.
void textValue(const std::string& text, OldFieldInfo& type, std::vector<uint8_t>& value) {
    type.dtype = OldDtype::text;
    type.length = uint16_t(text.size());
    type.subType = 3;  // metadata text
    type.scale = 0;
    value.assign(text.begin(), text.end());
}

}  // namespace

bool evaluateDefault(const std::vector<uint8_t>& blr, const std::string& owner, OldFieldInfo& type,
                     std::vector<uint8_t>& value) {
    // There must be at least the version byte and one verb, and the version must be 4 or 5.
    if (blr.size() < 2 || (blr[0] != blrVersion4 && blr[0] != blrVersion5)) return false;
    // Resets the descriptor, so fields a branch does not set (scale, subType, characterSet) are
    // zero.
    type = OldFieldInfo();
    // at is the read position after the version and the verb. Every branch moves it past its own
    // payload, so the final blrEnd check looks at the right byte.
    size_t at = 2;
    switch (blr[1]) {
        case blrUserName:
        case blrCurrentRole:
            textValue(owner, type, value);
            break;
        case blrCurrentDate:
        case blrCurrentTime:
        case blrCurrentTimestamp:
            type.dtype = OldDtype::timestamp;
            type.length = 8;
            // Whichever of the three verbs it was, the value is a timestamp whose date and time
            // halves are both zero.
            value.assign(8, 0);
            break;
        case blrLiteral: {
            if (at >= blr.size()) return false;
            const uint8_t blrType = blr[at++];
            // Copies count bytes from at into value and advances at. It returns false instead of
            // reading past the end.
            auto take = [&](size_t count) {
                if (at + count > blr.size()) return false;
                value.assign(blr.begin() + long(at), blr.begin() + long(at + count));
                at += count;
                return true;
            };
            // Exact numerics carry a one-byte signed scale before their bytes. For example, type 7
            // followed by the scale byte 0xFE and two value bytes gives a shortInt with scale -2.
            auto scaled = [&](uint8_t dtype, size_t count) {
                if (at >= blr.size()) return false;
                type.dtype = dtype;
                type.scale = int8_t(blr[at++]);
                type.length = uint16_t(count);
                return take(count);
            };
            bool ok = false;
            switch (blrType) {
                case 7:
                    ok = scaled(OldDtype::shortInt, 2);
                    break;
                case 8:
                    ok = scaled(OldDtype::longInt, 4);
                    break;
                case 16:
                    ok = scaled(OldDtype::int64, 8);
                    break;
                case 10:
                    type.dtype = OldDtype::real, type.length = 4, ok = take(4);
                    break;
                case 27:
                    type.dtype = OldDtype::doublePrecision, type.length = 8, ok = take(8);
                    break;
                case 35:
                    type.dtype = OldDtype::timestamp, type.length = 8, ok = take(8);
                    break;
                case 12:
                    type.dtype = OldDtype::sqlDate, type.length = 4, ok = take(4);
                    break;
                case 13:
                    type.dtype = OldDtype::sqlTime, type.length = 4, ok = take(4);
                    break;
                case 14:
                case 15:
                case 37:
                // Types 15 and 38 carry a two-byte character set before the two-byte length; 14
                // and 37 have none, so charset stays 0. The whole charset goes into subType and
                // its low byte into characterSet.
                case 38: {
                    int16_t charset = 0;
                    if (blrType == 15 || blrType == 38) {
                        if (at + 2 > blr.size()) return false;
                        charset = loadS16(blr.data() + at);
                        at += 2;
                    }
                    if (at + 2 > blr.size()) return false;
                    const size_t length = loadU16(blr.data() + at);
                    at += 2;
                    type.dtype = OldDtype::text;
                    type.length = uint16_t(length);
                    type.subType = charset;
                    type.characterSet = charset & 0xFF;
                    ok = take(length);
                    break;
                }
                default:
                    return false;
            }
            if (!ok) return false;
            break;
        }
        default:
            return false;
    }
    // The literal must be followed immediately by blrEnd. Extra bytes, or a BLR that ends first,
    // make the whole default unusable.
    return at < blr.size() && blr[at] == blrEnd;
}
