// Values of an old record as text: numbers with their scale, ISO dates and times, text in
// UTF-8 from the column's character set. For the support command and for comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "OldRecord.h"

// "YYYY-MM-DD" of a day count since 1858-11-17.
std::string oldDateText(int32_t days);
// "HH:MM:SS.ffff" of ten-thousandths of a second.
std::string oldTimeText(uint32_t fraction);
// The stored integer with its scale: 12345 and -2 give "123.45".
std::string oldScaledText(int64_t value, int scale);
// Shortest text that reads back as the same double.
std::string oldDoubleText(double value);
// Bytes of the given character set as UTF-8 (NONE and unknown sets as Windows-1252).
std::string oldTextToUtf8(std::string_view bytes, int characterSet);

// The id of a character set by its name (RDB$DATABASE's default); NONE (0) when unknown.
int oldCharacterSetId(std::string_view name);

// A field as text; NULL gives "" (isNull tells it from an empty text). Blob and array
// fields give their id ("blob:RELATION:NUMBER"); read them with OldBlob.
std::string oldFieldText(const OldRecord& record, unsigned field, int defaultCharacterSet);
