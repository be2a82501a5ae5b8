/*
 * Decodes the engine's signed run-length control bytes: a positive control n is followed by n
 * literal bytes, and a negative one by a single byte used -n times. expandRecord appends the
 * result, while applyDifferences writes literals over an existing image and skips the bytes it
 * keeps. Example: 03 a b c FD x expands to abcxxx.
 */
#include "RecordCompression.h"

#include <cstring>

bool expandRecord(const uint8_t* compressed, size_t length, std::vector<uint8_t>& out, size_t limit) {
    size_t at = 0;
    while (at < length) {
        // A zero control is consumed and produces nothing.
        const int control = int8_t(compressed[at++]);
        if (control > 0) {
            // On false, out still holds the runs already expanded.
            if (at + size_t(control) > length || out.size() + size_t(control) > limit) return false;
            out.insert(out.end(), compressed + at, compressed + at + control);
            at += size_t(control);
        } else if (control < 0) {
            if (at >= length || out.size() + size_t(-control) > limit) return false;
            out.insert(out.end(), size_t(-control), compressed[at++]);
        }
    }
    return true;
}

size_t applyDifferences(const uint8_t* differences, size_t length, std::vector<uint8_t>& image) {
    size_t at = 0;
    size_t position = 0;
    while (at < length) {
        const int control = int8_t(differences[at++]);
        if (control > 0) {
            if (at + size_t(control) > length || position + size_t(control) > image.size()) return SIZE_MAX;
            std::memcpy(image.data() + position, differences + at, size_t(control));
            at += size_t(control);
            position += size_t(control);
        } else if (control < 0) {
            if (position + size_t(-control) > image.size()) return SIZE_MAX;
            position += size_t(-control);
        }
    }
    return position;
}
