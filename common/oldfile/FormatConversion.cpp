/*
 * Converts a record image from one stored format of a relation to another, value by value.
 * convertRecord starts from an output in which every field is NULL. For each stored target field
 * it then does one of three things: converts the source value with the same field id, copies in
 * the default kept on the target format, or leaves the field NULL. convertValue picks a rule by
 * the pair of data types: integer rescaling, float conversion, parsing and formatting text,
 * splitting dates and timestamps, or copying a blob id. It throws std::runtime_error when a value
 * cannot be carried over.
 */
#include "FormatConversion.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "LittleEndian.h"

namespace {

// quad counts as an integer. It is read and written as eight bytes by the default branches of
// loadInteger and storeInteger.
bool isInteger(uint8_t dtype) {
    return dtype == OldDtype::shortInt || dtype == OldDtype::longInt || dtype == OldDtype::int64 ||
           dtype == OldDtype::quad;
}
bool isFloat(uint8_t dtype) { return dtype == OldDtype::real || dtype == OldDtype::doublePrecision; }
bool isText(uint8_t dtype) {
    return dtype == OldDtype::text || dtype == OldDtype::varying || dtype == OldDtype::cstring;
}

// Writes value in the target's width, little-endian. Range checks apply only to 16- and 32-bit
// targets. Every other dtype gets all eight bytes unchecked, since convertValue calls this only
// when the target is an integer type.
void storeInteger(const OldFieldInfo& field, int64_t value, uint8_t* to) {
    auto fail = [&] {
        throw std::runtime_error("der Wert " + std::to_string(value) + " passt nicht in den neuen Typ");
    };
    switch (field.dtype) {
        case OldDtype::shortInt:
            if (value < INT16_MIN || value > INT16_MAX) fail();
            to[0] = uint8_t(value), to[1] = uint8_t(value >> 8);
            return;
        case OldDtype::longInt:
            if (value < INT32_MIN || value > INT32_MAX) fail();
            for (int i = 0; i < 4; ++i) to[i] = uint8_t(uint64_t(value) >> (8 * i));
            return;
        default:
            for (int i = 0; i < 8; ++i) to[i] = uint8_t(uint64_t(value) >> (8 * i));
            return;
    }
}

// 16- and 32-bit values are sign-extended; int64 and quad are read as eight bytes.
int64_t loadInteger(const OldFieldInfo& field, const uint8_t* from) {
    switch (field.dtype) {
        case OldDtype::shortInt:
            return loadS16(from);
        case OldDtype::longInt:
            return loadS32(from);
        default:
            return loadS64(from);
    }
}

// The stored integer of `from` scaled to another scale, rounded half away from zero.
int64_t rescale(int64_t value, int fromScale, int toScale) {
    // A lower scale means more decimal places, so going from scale -1 to -3 multiplies by 100.
    // Overflow is checked before each step.
    while (fromScale > toScale) {  // more decimal places wanted: multiply
        if (value > INT64_MAX / 10 || value < INT64_MIN / 10)
            throw std::runtime_error("der Wert passt nicht in den neuen Typ");
        value *= 10;
        --fromScale;
    }
    // Moving to fewer places divides and rounds using the remainder, whose sign follows value in
    // C++. For example, 125 from scale -1 to 0 gives 12 with rest 5, so 13; -125 gives -12 with
    // rest -5, so -13.
    while (fromScale < toScale) {
        const int64_t rest = value % 10;
        value /= 10;
        if (rest >= 5) ++value;
        if (rest <= -5) --value;
        ++fromScale;
    }
    return value;
}

// For VARCHAR, the stored count is capped at the field's room, so a bad count cannot read past the
// field. CSTRING stops at the first zero or at length. CHAR returns all length bytes, padding
// included.
std::string textOf(const OldFieldInfo& field, const uint8_t* from) {
    if (field.dtype == OldDtype::varying) {
        const size_t count = std::min<size_t>(loadU16(from), field.length - 2u);
        return std::string(reinterpret_cast<const char*>(from + 2), count);
    }
    if (field.dtype == OldDtype::cstring)
        return std::string(reinterpret_cast<const char*>(from),
                           strnlen(reinterpret_cast<const char*>(from), field.length));
    return std::string(reinterpret_cast<const char*>(from), field.length);
}

std::string integerText(int64_t value, int scale) {
    // The magnitude is formed as -(value+1)+1 in unsigned arithmetic, so INT64_MIN gives
    // 9223372036854775808 without signed overflow.
    std::string digits = std::to_string(value < 0 ? -(value + 1) + 1ull : uint64_t(value));
    // For example, 5 with scale -2 is padded to 005 and then gets a point, giving 0.05. A positive
    // scale appends zeros instead, so 12 with scale 2 gives 1200.
    if (scale < 0) {
        const size_t places = size_t(-scale);
        if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
        digits.insert(digits.size() - places, ".");
    } else {
        digits.append(size_t(scale), '0');
    }
    return value < 0 ? "-" + digits : digits;
}

// text is taken by value because it may be shortened here.
void storeText(const OldFieldInfo& field, std::string text, uint8_t* to) {
    // For a VARCHAR, room leaves out the two count bytes.
    const size_t room = field.dtype == OldDtype::varying ? field.length - 2u : field.length;
    if (text.size() > room) {
        // trailing blanks may go, as the engine drops them; anything else is lost data
        if (text.find_first_not_of(' ', room) != std::string::npos)
            throw std::runtime_error("der Text ist länger als das neue Feld");
        text.resize(room);
    }
    if (field.dtype == OldDtype::varying) {
        to[0] = uint8_t(text.size()), to[1] = uint8_t(text.size() >> 8);
        std::memcpy(to + 2, text.data(), text.size());
    } else {
        // The field is first filled with padding: zero bytes for CHAR fields whose subType has low
        // byte 1, blanks for all others. The text is then copied over the start.
        std::memset(to, field.dtype == OldDtype::text && (field.subType & 0xFF) == 1 ? 0 : ' ', field.length);
        std::memcpy(to, text.data(), text.size());
    }
}

}  // namespace

void convertValue(const OldFieldInfo& f, const uint8_t* from, const OldFieldInfo& t, uint8_t* to) {
    // The bytes are copied as they stand only for non-text types with identical descriptors. Text
    // always goes through storeText, so the padding chosen by the target's subType and the VARCHAR
    // count still apply.
    if (f.dtype == t.dtype && f.length == t.length && f.scale == t.scale && !isText(f.dtype)) {
        std::memcpy(to, from, t.length);
        return;
    }
    if (isInteger(f.dtype) && isInteger(t.dtype)) {
        storeInteger(t, rescale(loadInteger(f, from), f.scale, t.scale), to);
        return;
    }
    if ((isInteger(f.dtype) || isFloat(f.dtype)) && isFloat(t.dtype)) {
        // An integer source becomes a real value first, so 12345 with scale -2 becomes 123.45.
        double value = isInteger(f.dtype)          ? double(loadInteger(f, from)) * std::pow(10.0, f.scale)
                       : f.dtype == OldDtype::real ? double(loadFloat(from))
                                                   : loadDouble(from);
        if (t.dtype == OldDtype::real) {
            const float narrow = float(value);
            uint32_t bits;
            std::memcpy(&bits, &narrow, 4);
            for (int i = 0; i < 4; ++i) to[i] = uint8_t(bits >> (8 * i));
        } else {
            uint64_t bits;
            std::memcpy(&bits, &value, 8);
            for (int i = 0; i < 8; ++i) to[i] = uint8_t(bits >> (8 * i));
        }
        return;
    }
    if (isFloat(f.dtype) && isInteger(t.dtype)) {
        // Multiplying by 10 to the power of -scale puts the float in the target's units. For
        // example, 1.235 into scale -2 becomes 123.5, which llround makes 124.
        const double value = (f.dtype == OldDtype::real ? double(loadFloat(from)) : loadDouble(from)) *
                             std::pow(10.0, -t.scale);
        // Because the test is negated, NaN is refused too. The bound of 9.2e18 keeps llround
        // within int64, and storeInteger then checks the narrower types.
        if (!(std::fabs(value) < 9.2e18)) throw std::runtime_error("der Wert passt nicht in den neuen Typ");
        storeInteger(t, std::llround(value), to);
        return;
    }
    if (isText(f.dtype) && isText(t.dtype)) {
        storeText(t, textOf(f, from), to);
        return;
    }
    if (isInteger(f.dtype) && isText(t.dtype)) {
        storeText(t, integerText(loadInteger(f, from), f.scale), to);
        return;
    }
    if (isText(f.dtype) && isInteger(t.dtype)) {
        // Blanks around the text are removed before parsing. Text that is all blanks becomes empty
        // and is refused below as not a number.
        std::string text = textOf(f, from);
        const size_t first = text.find_first_not_of(' ');
        const size_t last = text.find_last_not_of(' ');
        text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
        // digits with an optional sign and point, scaled to the new field
        size_t at = 0;
        bool negative = false;
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
        int64_t digits = 0;
        int scale = 0;
        bool point = false, any = false;
        for (; at < text.size(); ++at) {
            if (text[at] == '.' && !point) {
                point = true;
                continue;
            }
            // Each digit after the point lowers scale by one, so 12.50 parses to 1250 at scale -2.
            // A second point fails the digit test. The bound on digits stops the sum before it
            // could overflow int64.
            if (text[at] < '0' || text[at] > '9' || digits > INT64_MAX / 10 - 9)
                throw std::runtime_error("der Text \"" + text + "\" ist keine Zahl");
            digits = digits * 10 + (text[at] - '0');
            any = true;
            if (point) --scale;
        }
        // A bare sign, a lone point or empty text has no digit and is not a number.
        if (!any) throw std::runtime_error("der Text \"" + text + "\" ist keine Zahl");
        storeInteger(t, rescale(negative ? -digits : digits, scale, t.scale), to);
        return;
    }
    // A date becomes a timestamp at midnight: the four date bytes are copied and the time half is
    // set to zero. The next two cases take the first or the last four bytes of a timestamp.
    if (f.dtype == OldDtype::sqlDate && t.dtype == OldDtype::timestamp) {
        std::memcpy(to, from, 4);
        std::memset(to + 4, 0, 4);
        return;
    }
    if (f.dtype == OldDtype::timestamp && t.dtype == OldDtype::sqlDate) {
        std::memcpy(to, from, 4);
        return;
    }
    if (f.dtype == OldDtype::timestamp && t.dtype == OldDtype::sqlTime) {
        std::memcpy(to, from + 4, 4);
        return;
    }
    // Blob and array ids are eight bytes and carried over unchanged. Any other pair of types falls
    // through to the error.
    if ((f.dtype == OldDtype::blob || f.dtype == OldDtype::array) && f.dtype == t.dtype) {
        std::memcpy(to, from, 8);
        return;
    }
    throw std::runtime_error("Typ " + std::to_string(f.dtype) + " kann nicht in Typ " +
                             std::to_string(t.dtype) + " umgewandelt werden");
}

std::vector<uint8_t> convertRecord(const OldFormat& from, const std::vector<uint8_t>& image,
                                   const OldFormat& to) {
    // Every bit of the NULL bitmap starts out set, so a field stays NULL unless a value is written
    // for it. The bitmap bytes are capped at the record length.
    std::vector<uint8_t> out(to.length, 0);
    const unsigned flagBytes = nullFlagBytes(unsigned(to.fields.size()));
    std::memset(out.data(), 0xFF, std::min<size_t>(flagBytes, out.size()));
    // Clears bit id%8 of byte id/8; for example, field 10 is bit 2 of byte 1.
    auto setPresent = [&](unsigned id) { out[id / 8] &= uint8_t(~(1u << (id % 8))); };
    for (const OldFieldInfo& target : to.fields) {
        // Fields whose stored() is false are skipped and keep their NULL bit.
        if (!target.stored()) continue;
        const unsigned id = target.id;
        // Source values are matched by field id, not by position. A field the old format lacks, or
        // does not store, falls back to a default kept on the target format.
        if (id < from.fields.size() && from.fields[id].stored()) {
            const OldFieldInfo& source = from.fields[id];
            // The old image's bitmap uses the same layout of bit per id, so a NULL source value
            // leaves the target NULL.
            if (image[id / 8] & (1u << (id % 8))) continue;  // NULL stays NULL
            try {
                convertValue(source, image.data() + source.offset, target, out.data() + target.offset);
            } catch (const std::runtime_error& error) {
                throw std::runtime_error("Feld Nr. " + std::to_string(id) + ": " + error.what());
            }
            setPresent(id);
        } else if (auto value = to.defaults.find(id); value != to.defaults.end()) {
            convertValue(value->second.first, value->second.second.data(), target,
                         out.data() + target.offset);
            setPresent(id);
        }
    }
    return out;
}
