/*
 * Reads typed values out of one uncompressed record image by field id. Every accessor first goes
 * through stored, which throws std::out_of_range when the id is outside the relation's format, the
 * field is not stored, or its bytes would end past the image. Each accessor then checks the
 * field's dtype, throwing std::logic_error on a mismatch, and loads the value at the field's
 * offset. The relation and the image are only referenced, so both must outlive the record.
 */
#include "OldRecord.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "LittleEndian.h"

OldRecord::OldRecord(const OldRelationInfo& relation, std::span<const uint8_t> image, uint64_t recordNumber,
                     bool ods10BlobIds)
    : m_relation(relation), m_image(image), m_recordNumber(recordNumber), m_ods10BlobIds(ods10BlobIds) {}

const OldFieldInfo& OldRecord::stored(unsigned field, const char* what) const {
    if (field >= m_relation.fields.size() || !m_relation.fields[field].stored())
        throw std::out_of_range("Tabelle " + m_relation.name + " hat kein gespeichertes Feld Nr. " +
                                std::to_string(field));
    const OldFieldInfo& info = m_relation.fields[field];
    // Example: a field at offset 8 with length 4 needs an image of at least 12 bytes.
    if (info.offset + info.length > m_image.size())
        throw std::out_of_range("Feld " + info.name + " liegt außerhalb des Datensatzes");
    (void)what;
    return info;
}

bool OldRecord::isNull(unsigned field) const {
    stored(field, "");
    // Null flags are bits from the image's first byte on, lowest bit first: field 10 is bit 2 of
    // byte 1. stored runs first, so a computed field throws instead of reading a flag.
    return (m_image[field / 8] >> (field % 8)) & 1;
}

int64_t OldRecord::integer(unsigned field) const {
    const OldFieldInfo& info = stored(field, "integer");
    const uint8_t* p = m_image.data() + info.offset;
    // The value is returned unscaled; a BOOLEAN is its single byte, and QUAD is read like BIGINT.
    switch (info.dtype) {
        case OldDtype::shortInt:
            return loadS16(p);
        case OldDtype::longInt:
            return loadS32(p);
        case OldDtype::int64:
        case OldDtype::quad:
            return loadS64(p);
        case OldDtype::boolean:
            return p[0];
        default:
            throw std::logic_error("Feld " + info.name + " ist keine ganze Zahl");
    }
}

double OldRecord::floating(unsigned field) const {
    const OldFieldInfo& info = stored(field, "floating");
    const uint8_t* p = m_image.data() + info.offset;
    if (info.dtype == OldDtype::real) return loadFloat(p);
    if (info.dtype == OldDtype::doublePrecision) return loadDouble(p);
    throw std::logic_error("Feld " + info.name + " ist keine Gleitkommazahl");
}

int32_t OldRecord::date(unsigned field) const {
    const OldFieldInfo& info = stored(field, "date");
    if (info.dtype != OldDtype::sqlDate) throw std::logic_error("Feld " + info.name + " ist kein Datum");
    return loadS32(m_image.data() + info.offset);
}

uint32_t OldRecord::time(unsigned field) const {
    const OldFieldInfo& info = stored(field, "time");
    if (info.dtype != OldDtype::sqlTime) throw std::logic_error("Feld " + info.name + " ist keine Uhrzeit");
    return loadU32(m_image.data() + info.offset);
}

OldTimestamp OldRecord::timestamp(unsigned field) const {
    const OldFieldInfo& info = stored(field, "timestamp");
    if (info.dtype != OldDtype::timestamp)
        throw std::logic_error("Feld " + info.name + " ist kein Zeitstempel");
    const uint8_t* p = m_image.data() + info.offset;
    // Days come from the first four bytes, the time fraction from the next four.
    return {loadS32(p), loadU32(p + 4)};
}

std::string_view OldRecord::text(unsigned field) const {
    const OldFieldInfo& info = stored(field, "text");
    const char* p = reinterpret_cast<const char*>(m_image.data() + info.offset);
    switch (info.dtype) {
        case OldDtype::text:
            // CHAR keeps its padding: the full declared length is returned.
            return {p, info.length};
        case OldDtype::varying: {
            const size_t count = loadU16(m_image.data() + info.offset);
            // The count may not exceed the field's room: a length of 22 allows at most 20 bytes
            // after the 2-byte count.
            if (count + 2 > info.length)
                throw std::out_of_range("Feld " + info.name + " nennt " + std::to_string(count) +
                                        " Zeichen, hat aber nur Platz für " +
                                        std::to_string(info.length - 2));
            return {p + 2, count};
        }
        case OldDtype::cstring:
            // strnlen stops at the field's end, so a CSTRING that fills its whole length needs no
            // NUL.
            return {p, strnlen(p, info.length)};
        default:
            throw std::logic_error("Feld " + info.name + " ist kein Text");
    }
}

OldBlobId OldRecord::blob(unsigned field) const {
    const OldFieldInfo& info = stored(field, "blob");
    if (info.dtype != OldDtype::blob && info.dtype != OldDtype::array)
        throw std::logic_error("Feld " + info.name + " ist kein Blob");
    const uint8_t* p = m_image.data() + info.offset;
    OldBlobId id;
    // The id counts as empty only when all eight bytes are zero, decided before either layout is
    // read.
    id.empty = loadU64(p) == 0;
    if (m_ods10BlobIds) {
        // ODS10 layout: two 32-bit halves, the relation id and then the record number.
        id.relationId = loadU32(p);
        id.recordNumber = loadU32(p + 4);
    } else {
        id.relationId = loadU16(p);
        // Here the relation id takes two bytes, and byte 3 supplies bits 32 to 39 above the 32-bit
        // value at offset 4, so record numbers reach 40 bits.
        id.recordNumber = uint64_t(p[3]) << 32 | loadU32(p + 4);
    }
    return id;
}
