/*
 * Turns stored values of old records into text. oldFieldText checks the NULL flag, picks a
 * formatter by the field's dtype and feeds it the matching typed accessor of OldRecord. Integers
 * keep their scale, doubles take their shortest round-trip form, and dates and times come from day
 * counts and ten-thousandths of a second. Text is re-encoded to UTF-8 from the column's character
 * set or, failing that, from the database default.
 */
#include "OldValueText.h"

#include <charconv>
#include <cstdio>

namespace {

// Windows-1252 in 0x80..0x9F; the rest of the upper half is Latin-1.
const char16_t windows1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Writes one to three bytes, so it covers code points below 0x10000.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string oldDateText(int32_t days) {
    // civil date from a day count, shifted to an era starting on 0000-03-01
    int64_t z = int64_t(days) - 40587 + 719468;
    // Subtracting 146096 first makes the division floor for negative z, so earlier dates land in
    // the right 400-year era. Trace for days 0: z 678881, era 4, dayOfEra 94493, yearOfEra 258,
    // dayOfYear 261, mp 8, day 17, month 11, year 1858.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // Years here run from March to February, so the leap day is the last day of a year and needs
    // no special case.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year, hence the added 1 when month is 1 or
    // 2.
    const int64_t year = yearOfEra + era * 400 + (month <= 2);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day));
    return text;
}

std::string oldTimeText(uint32_t fraction) {
    char text[32];
    // Hours are not taken modulo 24. Example: 1234567 gives 00:02:03.4567.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%04u", fraction / 36000000u, fraction / 600000u % 60,
                  fraction / 10000u % 60, fraction % 10000u);
    return text;
}

std::string oldScaledText(int64_t value, int scale) {
    const bool negative = value < 0;
    // Negating as unsigned keeps the magnitude of INT64_MIN, which has no positive int64
    // counterpart.
    std::string digits = std::to_string(negative ? 0 - uint64_t(value) : uint64_t(value));
    if (scale < 0) {
        const size_t places = size_t(-scale);
        // Pads so that a digit stays before the point: 5 with scale -2 becomes 005, then 0.05.
        if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
        digits.insert(digits.size() - places, ".");
    } else if (scale > 0 && value != 0) {
        digits.append(size_t(scale), '0');
    }
    return negative ? "-" + digits : digits;
}

std::string oldDoubleText(double value) {
    char text[64];
    // to_chars without a format gives the shortest form that reads back exactly.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string oldTextToUtf8(std::string_view bytes, int characterSet) {
    if (characterSet == 3 || characterSet == 4) return std::string(bytes);  // UNICODE_FSS, UTF8
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        const uint8_t c = uint8_t(byte);
        // For ISO8859_1 every byte is its own code point. For any other set, NONE included, bytes
        // 0x80 to 0x9F go through the table and the rest are taken as Latin-1.
        if (c < 0x80 || characterSet == 21) {  // ISO8859_1 maps each byte to its code point
            appendUtf8(out, c);
        } else if (c < 0xA0) {
            appendUtf8(out, windows1252High[c - 0x80]);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

// Exact, case-sensitive match against the list; WIN1252 gives 53, and a name not listed gives 0.
int oldCharacterSetId(std::string_view name) {
    static const struct {
        const char* name;
        int id;
    } known[] = {{"NONE", 0},        {"OCTETS", 1},   {"ASCII", 2},   {"UNICODE_FSS", 3},
                 {"UTF8", 4},        {"DOS437", 10},  {"DOS850", 11}, {"ISO8859_1", 21},
                 {"ISO8859_15", 39}, {"WIN1250", 51}, {"WIN1252", 53}};
    for (const auto& entry : known)
        if (name == entry.name) return entry.id;
    return 0;
}

std::string oldFieldText(const OldRecord& record, unsigned field, int defaultCharacterSet) {
    // A NULL field returns before the dtype switch, so its stored bytes are never read.
    if (record.isNull(field)) return {};
    const OldFieldInfo& info = record.relation().fields.at(field);
    switch (info.dtype) {
        case OldDtype::shortInt:
        case OldDtype::longInt:
        case OldDtype::int64:
        case OldDtype::quad:
            return oldScaledText(record.integer(field), info.scale);
        case OldDtype::boolean:
            // Any nonzero byte reads as TRUE.
            return record.integer(field) ? "TRUE" : "FALSE";
        case OldDtype::real:
        case OldDtype::doublePrecision:
            return oldDoubleText(record.floating(field));
        case OldDtype::sqlDate:
            return oldDateText(record.date(field));
        case OldDtype::sqlTime:
            return oldTimeText(record.time(field));
        case OldDtype::timestamp: {
            const OldTimestamp value = record.timestamp(field);
            return oldDateText(value.days) + " " + oldTimeText(value.fraction);
        }
        case OldDtype::text:
        case OldDtype::varying:
        case OldDtype::cstring: {
            // The catalogue's character set wins when known; otherwise the low byte of subType is
            // used, so 0x0115 gives 21. NONE (0) then falls back to the database default.
            int charset = info.characterSet >= 0 ? info.characterSet : (info.subType & 0xFF);
            if (charset == 0) charset = defaultCharacterSet;
            return oldTextToUtf8(record.text(field), charset);
        }
        case OldDtype::blob:
        case OldDtype::array: {
            const OldBlobId id = record.blob(field);
            // Only the id is printed; the blob's content is not read here.
            return "blob:" + std::to_string(id.relationId) + ":" + std::to_string(id.recordNumber);
        }
        default:
            // Types with no formatter here, such as dFloat, print as a question mark.
            return "?";
    }
}
