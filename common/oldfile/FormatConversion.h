// Brings a record image written in an older format of a relation into its current format,
// field by field as the engine does when it reads such a record: fields the old format did
// not have are NULL (or the default a Firebird 3 format keeps for them), changed types are
// converted like a CAST. A value that cannot be converted is an error naming the field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OldFormat.h"

// Throws std::runtime_error (German) when a value does not fit its new type.
std::vector<uint8_t> convertRecord(const OldFormat& from, const std::vector<uint8_t>& image,
                                   const OldFormat& to);

// Converts one value between descriptors; exposed for the tests of the type rules.
void convertValue(const OldFieldInfo& fromField, const uint8_t* from, const OldFieldInfo& toField,
                  uint8_t* to);
