/*
 * Lays out one relation's data record and fills it row by row. The constructor walks the stored
 * fields in order and gives each one a slot aligned for its type and sized for its value. It then
 * appends one 2-byte null flag per field, so the record's length is fixed before any row is seen.
 * encode checks each row's values against those slots and copies their bytes in. A blob or array
 * slot is left zero because its contents go elsewhere.
 */
#include "DataMessage.h"

#include <cstring>
#include <stdexcept>

namespace lift {

namespace {

// RDB$FIELD_TYPE codes.
enum : int {
    kShort = 7,
    kLong = 8,
    kQuad = 9,
    kFloat = 10,
    kDate = 12,
    kTime = 13,
    kText = 14,
    kInt64 = 16,
    kDouble = 27,
    kTimestamp = 35,
    kVarying = 37,
    kBlob = 261,
};

// Binary text pads with zero bytes, every other character set with blanks.
constexpr int kOctets = 1;

// Alignment and byte size of one field's value in the record.
struct TypeShape {
    size_t alignment;
    size_t size;
};

std::string fieldName(const std::string& relation, const StoredField& f) { return relation + "." + f.name; }

// Arrays and blobs take 8 bytes aligned to 4 whatever their element type, since the record holds
// only their id; CHAR takes its declared length with no alignment, VARCHAR a 2-byte count plus the
// length; any other type code stops the layout with an error naming the field.
TypeShape shapeOf(const std::string& relation, const StoredField& f) {
    if (f.array) return {4, 8};
    switch (f.type) {
        case kShort:
            return {2, 2};
        case kLong:
        case kFloat:
        case kDate:
        case kTime:
            return {4, 4};
        case kQuad:
        case kTimestamp:
        case kBlob:
            return {4, 8};
        case kInt64:
            return {8, 8};
        case kDouble:
            return {alignof(double), 8};
        case kText:
            return {1, size_t(f.length)};
        case kVarying:
            return {2, size_t(f.length) + 2};
        default:
            throw std::runtime_error("Die Spalte " + fieldName(relation, f) + " hat den Datentyp " +
                                     std::to_string(f.type) + ", den die Wiederherstellung nicht kennt");
    }
}

// Rounds value up to the next multiple of alignment, e.g. alignUp(5, 4) = (5 + 3) / 4 * 4 = 8; a
// value already aligned stays as it is.
size_t alignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

DataMessage::DataMessage(const std::string& relation, const std::vector<StoredField>& fields)
    : m_relation(relation), m_fields(fields) {
    size_t offset = 0;
    for (const StoredField& f : fields) {
        // Lengths outside 0..65535 are refused before they feed a slot size.
        if (f.length < 0 || f.length > 65535)
            throw std::runtime_error("Die Spalte " + fieldName(relation, f) + " hat die Länge " +
                                     std::to_string(f.length));
        const TypeShape shape = shapeOf(relation, f);
        // For SMALLINT, INTEGER, VARCHAR(10) the SMALLINT sits at 0..1, the INTEGER is aligned to
        // 4 and sits at 4..7, and the VARCHAR at 8 takes 12 bytes up to 20.
        offset = alignUp(offset, shape.alignment);
        Slot slot;
        slot.offset = offset;
        slot.size = shape.size;
        // Arrays count as blobs here: their slot holds an id, not elements, so only the blob flag
        // is set for them.
        slot.varying = !f.array && f.type == kVarying;
        slot.text = !f.array && f.type == kText;
        slot.blob = f.array || f.type == kBlob;
        slot.pad = f.charset == kOctets ? '\0' : ' ';
        m_slots.push_back(slot);
        offset += shape.size;
    }
    // Null flags follow all values, each aligned to 2: in the example above at 20, 22 and 24,
    // giving a length of 26.
    for (Slot& slot : m_slots) {
        offset = alignUp(offset, 2);
        slot.nullOffset = offset;
        offset += 2;
    }
    m_length = offset;
    // The whole record must fit a 16-bit length.
    if (m_length > 65535)
        throw std::runtime_error("Die Zeilen der Tabelle " + relation + " sind mit " +
                                 std::to_string(m_length) + " Bytes zu lang für die Sicherung");
}

void DataMessage::encode(const std::vector<DataValue>& values, std::string& message) const {
    if (values.size() != m_slots.size())
        throw std::logic_error("Tabelle " + m_relation + ": " + std::to_string(values.size()) +
                               " Werte für " + std::to_string(m_slots.size()) + " Spalten");
    // The buffer is zeroed first, so blob slots, null values' slots and the unused tail of a
    // VARCHAR stay zero.
    message.assign(m_length, '\0');
    char* out = message.data();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const Slot& slot = m_slots[i];
        const DataValue& v = values[i];
        // The flag is -1 for a null value and 0 otherwise, copied in native byte order.
        const int16_t flag = v.kind == DataValue::Kind::Null ? -1 : 0;
        std::memcpy(out + slot.nullOffset, &flag, 2);
        // A value's kind must agree with its slot: a blob id only into a blob or array slot, raw
        // bytes never into one.
        if (v.kind == DataValue::Kind::Blob && !slot.blob)
            throw std::runtime_error("Die Spalte " + fieldName(m_relation, m_fields[i]) +
                                     " ist kein Blob, der Wert kam als Blob-Kennung");
        if (v.kind != DataValue::Kind::Raw) continue;
        if (slot.blob)
            throw std::runtime_error("Die Spalte " + fieldName(m_relation, m_fields[i]) +
                                     " ist ein Blob, der Wert kam ohne Blob-Kennung");
        const std::string& b = v.bytes;
        if (slot.varying) {
            // A VARCHAR value may be any size up to the declared length; its 2-byte count precedes
            // the bytes.
            if (b.size() + 2 > slot.size)
                throw std::runtime_error("Ein Wert der Spalte " + fieldName(m_relation, m_fields[i]) +
                                         " hat " + std::to_string(b.size()) + " Bytes, die Spalte fasst " +
                                         std::to_string(slot.size - 2));
            const uint16_t n = uint16_t(b.size());
            std::memcpy(out + slot.offset, &n, 2);
            std::memcpy(out + slot.offset + 2, b.data(), b.size());
        } else if (slot.text) {
            if (b.size() > slot.size)
                throw std::runtime_error("Ein Wert der Spalte " + fieldName(m_relation, m_fields[i]) +
                                         " hat " + std::to_string(b.size()) + " Bytes, die Spalte fasst " +
                                         std::to_string(slot.size));
            std::memcpy(out + slot.offset, b.data(), b.size());
            // A CHAR value shorter than its column is padded as the engine stores it.
            std::memset(out + slot.offset + b.size(), slot.pad, slot.size - b.size());
        } else {
            // Fixed-size types must arrive with exactly the slot's byte count, already in the
            // engine's form.
            if (b.size() != slot.size)
                throw std::runtime_error("Ein Wert der Spalte " + fieldName(m_relation, m_fields[i]) +
                                         " hat " + std::to_string(b.size()) + " Bytes statt " +
                                         std::to_string(slot.size));
            std::memcpy(out + slot.offset, b.data(), b.size());
        }
    }
}

}  // namespace lift
