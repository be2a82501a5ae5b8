// Loads of little-endian integers from unaligned bytes: every page and record field of an
// old file is read this way, never by casting a buffer to a structure, so the host's byte
// order and the writing build's structure padding do not matter.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t loadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline int16_t loadS16(const uint8_t* p) { return int16_t(loadU16(p)); }
inline uint32_t loadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t loadS32(const uint8_t* p) { return int32_t(loadU32(p)); }
inline uint64_t loadU64(const uint8_t* p) { return uint64_t(loadU32(p)) | uint64_t(loadU32(p + 4)) << 32; }
inline int64_t loadS64(const uint8_t* p) { return int64_t(loadU64(p)); }
inline double loadDouble(const uint8_t* p) {
    const uint64_t bits = loadU64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline float loadFloat(const uint8_t* p) {
    const uint32_t bits = loadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
