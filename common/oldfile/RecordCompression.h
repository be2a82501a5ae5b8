// The engine's run-length compression of records and its difference strings of back versions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends the expansion of `compressed` to `out`; false when a run is cut off or `out`
// would grow beyond `limit` bytes.
bool expandRecord(const uint8_t* compressed, size_t length, std::vector<uint8_t>& out, size_t limit);

// Applies a difference string to `image` (a copy of the newer version, already sized to the
// older version's length): positive counts copy bytes over it, negative ones keep bytes.
// Returns the length the string covers, or SIZE_MAX when it runs beyond the image.
size_t applyDifferences(const uint8_t* differences, size_t length, std::vector<uint8_t>& image);
