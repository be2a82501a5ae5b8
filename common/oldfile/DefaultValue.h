// The value an engine of ODS 10 and 11 gives a NOT NULL field with a default when it reads a
// record of a format that did not have the field yet: a literal default as it stands, the
// relation owner's name for USER or CURRENT_ROLE, and the zero timestamp (1858-11-17) for
// CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OldSchema.h"

// Evaluates a default's BLR (RDB$DEFAULT_VALUE); false when it is anything but those forms.
// value gets the literal's own descriptor (offset 0) and bytes.
bool evaluateDefault(const std::vector<uint8_t>& blr, const std::string& owner, OldFieldInfo& type,
                     std::vector<uint8_t>& value);
