/*
 * Turns a relation's rows into data records followed by their blob and array records. write lays
 * out the record once and then takes each row from the source. It converts UNICODE_FSS text that
 * is no UTF-8 when a TextRepair is given, encodes and writes the record, and writes one blob or
 * array record per field whose value came as a blob id. Blobs are held in memory up to a bound to
 * learn their segment count and longest segment before their bytes; beyond that bound they are
 * read a second time. The repair is told of each converted value and flushed after the relation.
 */
#include "DataWriter.h"

#include <algorithm>
#include <stdexcept>

#include "DataMessage.h"
#include "TextRepair.h"

namespace lift {

namespace {
constexpr int kUnicodeFss = 3;
constexpr int kTextType = 14;
constexpr int kVaryingType = 37;
constexpr size_t kLongestSegment = 65535;

// Only CHAR and VARCHAR columns declared UNICODE_FSS are checked, never arrays of them.
bool fssText(const StoredField& f) {
    return !f.array && f.charset == kUnicodeFss && (f.type == kTextType || f.type == kVaryingType);
}
// Text blobs (sub-type 1) in UNICODE_FSS are the blobs that may be converted.
bool fssTextBlob(const StoredField& f) { return !f.array && f.subType == 1 && f.charset == kUnicodeFss; }

// The elements of an array as the engine stores it (a descriptor, then the elements, row after
// row) in the form the restore puts back as one slice: the elements alone. The descriptor must
// agree with the column's definition, or the array is not carried.
std::string arraySlice(const std::string& column, const StoredField& field, std::string_view stored) {
    auto fail = [&](const std::string& why) {
        return std::runtime_error("Das Array der Spalte " + column + " kann nicht übertragen werden: " + why);
    };
    // Descriptor integers are read little-endian byte by byte, whatever the platform.
    auto u16 = [&](size_t at) {
        return uint32_t(uint8_t(stored[at])) | uint32_t(uint8_t(stored[at + 1])) << 8;
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // The fixed part holds the version at 0, the dimension count at 1, the element length at 4,
    // the descriptor length at 6, the element count at 8 and the total element bytes at 12.
    constexpr size_t kFixedPart = 16;
    if (stored.size() < kFixedPart) throw fail("seine Beschreibung ist unvollständig");
    const unsigned version = uint8_t(stored[0]);
    const unsigned dimensions = uint8_t(stored[1]);
    const uint32_t elementLength = u16(4);
    const uint32_t descriptorLength = u16(6);
    const uint32_t count = u32(8);
    const uint32_t totalLength = u32(12);
    // The column's element count is the product of its bounds' extents, e.g. bounds [1:3] and
    // [0:1] give 3 * 2 = 6; an inverted pair counts as 0.
    uint64_t expectedCount = 1;
    for (const auto& [low, high] : field.bounds)
        expectedCount *= uint64_t(std::max<int64_t>(0, int64_t(high) - low + 1));
    // A VARCHAR element carries its 2-byte count, so VARCHAR(10) expects 12-byte elements.
    const uint32_t expectedLength = uint32_t(field.length) + (field.type == kVaryingType ? 2 : 0);
    if (version != 1 || dimensions != field.bounds.size())
        throw fail("Version " + std::to_string(version) + " mit " + std::to_string(dimensions) +
                   " Dimensionen, die Spalte hat " + std::to_string(field.bounds.size()));
    if (elementLength != expectedLength || count != expectedCount ||
        uint64_t(totalLength) != uint64_t(count) * elementLength)
        throw fail(std::to_string(count) + " Elemente zu " + std::to_string(elementLength) + " Bytes (" +
                   std::to_string(totalLength) + " Bytes), die Spalte hat " + std::to_string(expectedCount) +
                   " zu " + std::to_string(expectedLength));
    // The elements begin after the whole descriptor, which may be longer than the fixed part, and
    // must lie within the stored bytes.
    if (descriptorLength < kFixedPart || uint64_t(descriptorLength) + totalLength > stored.size())
        throw fail("es ist kürzer als seine Beschreibung angibt");
    const std::string_view elements = stored.substr(descriptorLength, totalLength);
    if (field.type != kVaryingType) return std::string(elements);
    // A VARCHAR element travels as a zero-terminated string in a slot of the same size (the
    // slice's form of a varying element), not with its count.
    std::string slice(elements.size(), '\0');
    // Each element's count is read from its own first 2 bytes. The slice is zero-filled, so text
    // copied to the element's start ends in at least 2 zero bytes: 'ab' in a 12-byte slot becomes
    // 'ab' and 10 zeros.
    for (size_t at = 0; at < elements.size(); at += elementLength) {
        const size_t n = u16(descriptorLength + at);
        const std::string_view text = elements.substr(at + 2, std::min<size_t>(n, elementLength - 2));
        // An inner zero byte would cut the zero-terminated text short, so such an element is
        // refused like an overlong count.
        if (n > elementLength - 2 || text.find('\0') != std::string_view::npos)
            throw fail("ein Element hat eine ungültige Länge oder ein Nullzeichen");
        slice.replace(at, text.size(), text);
    }
    return slice;
}

// Converted text in segments the stream can carry, cut between characters.
template <typename Put>
void inSegments(std::string_view text, const Put& put) {
    // Each piece put is at most 65535 bytes.
    while (text.size() > kLongestSegment) {
        size_t cut = kLongestSegment;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        put(text.substr(0, cut));
        text.remove_prefix(cut);
    }
    if (!text.empty()) put(text);
}
}  // namespace

uint64_t DataWriter::write(const std::string& relation, const std::vector<StoredField>& fields,
                           const std::vector<int>& numbers, const std::function<void()>& rowDone) {
    // The layout is built before the scan, so a field the record cannot carry fails before any row
    // is written.
    const DataMessage message(relation, fields);
    std::string buffer;
    uint64_t rows = 0;
    std::vector<DataValue> repaired;
    m_source.scanRows(relation, fields, [&](const std::vector<DataValue>& given) {
        // rowValues points at the source's row until a value needs conversion; only then is the
        // row copied into repaired, once per row, so rows without bad text are never copied.
        const std::vector<DataValue>* rowValues = &given;
        if (m_repair) {
            for (size_t i = 0; i < given.size(); ++i) {
                // Null values, blob ids, non-FSS columns and values already valid UTF-8 are left
                // as they are.
                if (given[i].kind != DataValue::Kind::Raw || !fssText(fields[i]) ||
                    TextRepair::isUtf8(given[i].bytes))
                    continue;
                if (rowValues == &given) {
                    repaired = given;
                    rowValues = &repaired;
                }
                // Conversion can lengthen a padded CHAR: a CHAR(4) holding 'ä' and 3 blanks, read
                // in a single-byte code page, becomes 5 UTF-8 bytes, and one trailing blank is
                // dropped to get back to 4.
                std::string text = m_repair->toUtf8(given[i].bytes);
                // A CHAR's padding grows with it; the message pads it again.
                if (fields[i].type == kTextType)
                    while (text.size() > size_t(fields[i].length) && text.back() == ' ') text.pop_back();
                // Text still longer than the column after trimming cannot be stored and stops the
                // lift.
                if (text.size() > size_t(fields[i].length))
                    throw std::runtime_error("Ein Wert der Spalte " + relation + "." + fields[i].name +
                                             " ist kein gültiges UTF-8; als " +
                                             m_repair->codePage().toStdString() + " gelesen hat er " +
                                             std::to_string(text.size()) + " Bytes, die Spalte fasst " +
                                             std::to_string(fields[i].length));
                repaired[i].bytes = std::move(text);
                m_repair->noteValue(relation + "." + fields[i].name);
            }
        }
        const std::vector<DataValue>& values = *rowValues;
        message.encode(values, buffer);
        // A data record carries its length, then the encoded message bytes.
        m_out.record(Rec::Data);
        m_out.int32(data::Length, int32_t(buffer.size()));
        m_out.byte(data::Bytes);
        m_out.bytes(buffer);
        // After the record, each field whose value came as a blob id gets its own record, in field
        // order; null and raw values get none.
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i].kind != DataValue::Kind::Blob) continue;
            if (fields[i].array) {
                array(relation, fields[i], numbers[i], values[i].bytes);
                continue;
            }
            const bool repair = m_repair && fssTextBlob(fields[i]);
            // A converted blob is reported like a converted column value.
            if (blob(numbers[i], values[i].bytes, repair))
                m_repair->noteValue(relation + "." + fields[i].name);
        }
        ++rows;
        if (rowDone) rowDone();
    });
    // The repair is flushed once per relation, after all its rows.
    if (m_repair) m_repair->flush();
    return rows;
}

void DataWriter::array(const std::string& relation, const StoredField& field, int fieldNumber,
                       const std::string& id) {
    if (id.empty()) return;  // an empty array: nothing to put
    const std::string column = relation + "." + field.name;
    std::string stored;
    bool unused = true;
    // The whole stored array is gathered first, since its descriptor says where the elements lie;
    // more than m_blobMemory bytes stops the lift.
    m_source.readBlob(
        id,
        [&](std::string_view segment) {
            if (stored.size() + segment.size() > m_blobMemory)
                throw std::runtime_error("Das Array der Spalte " + column + " ist zu groß");
            stored.append(segment);
        },
        unused);
    const std::string slice = arraySlice(column, field, stored);
    m_out.record(Rec::Array);
    m_out.int32(blob::FieldNumber, fieldNumber);
    m_out.int32(array::Dimensions, int32_t(field.bounds.size()));
    // Each dimension's low and high bound follow, in the column's dimension order.
    for (const auto& [low, high] : field.bounds) {
        m_out.int32(array::Low, low);
        m_out.int32(array::High, high);
    }
    m_out.byte(blob::Bytes);
    // The slice's length goes as 4 bytes, low byte first, unlike a blob segment's 2-byte count.
    const uint32_t n = uint32_t(slice.size());
    for (int shift = 0; shift < 32; shift += 8) m_out.byte(uint8_t(n >> shift));
    m_out.bytes(slice);
}

bool DataWriter::blob(int fieldNumber, const std::string& id, bool repair) {
    // The first pass counts the segments and finds the longest, which the blob record needs before
    // any bytes, and keeps the segments while they fit in m_blobMemory.
    std::vector<std::string> held;
    size_t heldBytes = 0;
    bool overflow = false;
    uint32_t count = 0;
    size_t longest = 0;
    // The same figures for the blob read in the code page, should it be no UTF-8.
    uint32_t convertedCount = 0;
    size_t convertedLongest = 0;
    Utf8Check check;
    bool segmented = true;
    m_source.readBlob(
        id,
        [&](std::string_view segment) {
            if (segment.size() > kLongestSegment)
                throw std::runtime_error("Ein Blob-Segment ist länger als 65535 Bytes");
            ++count;
            longest = std::max(longest, segment.size());
            // For a text blob under repair the same figures are taken for the converted form. Each
            // segment is converted alone and cut by inSegments exactly as put writes it later, so
            // the counts match the bytes written.
            if (repair) {
                check.feed(segment);
                inSegments(m_repair->toUtf8(segment), [&](std::string_view piece) {
                    ++convertedCount;
                    convertedLongest = std::max(convertedLongest, piece.size());
                });
            }
            // Once the bound is passed the held segments are dropped, but counting goes on to the
            // blob's end.
            if (overflow) return;
            heldBytes += segment.size();
            if (heldBytes > m_blobMemory) {
                overflow = true;
                held.clear();
                held.shrink_to_fit();
                return;
            }
            held.emplace_back(segment);
        },
        segmented);
    // Conversion happens only if the blob as a whole, fed segment by segment, is no valid UTF-8; a
    // valid blob goes out unchanged.
    const bool convert = repair && !check.valid();

    m_out.record(Rec::Blob);
    m_out.int32(blob::FieldNumber, fieldNumber);
    m_out.int32(blob::MaxSegment, int32_t(convert ? convertedLongest : longest));
    // Type is 0 when the source reported a segmented blob, else 1.
    m_out.int32(blob::Type, segmented ? 0 : 1);
    m_out.int32(blob::Segments, int32_t(convert ? convertedCount : count));
    m_out.byte(blob::Bytes);
    // Each segment goes with a 2-byte little-endian length, which the 65535-byte bound keeps in
    // range.
    auto write = [&](std::string_view segment) {
        m_out.byte(uint8_t(segment.size() & 0xff));
        m_out.byte(uint8_t(segment.size() >> 8));
        m_out.bytes(segment);
    };
    auto put = [&](std::string_view segment) {
        if (convert)
            inSegments(m_repair->toUtf8(segment), write);
        else
            write(segment);
    };
    if (!overflow) {
        for (const std::string& s : held) put(s);
        return convert;
    }
    // For a blob over the bound, a second pass writes its segments as read. A count differing from
    // the first pass means the blob changed in between, and the header already written would not
    // match.
    uint32_t again = 0;
    bool unused = true;
    m_source.readBlob(
        id,
        [&](std::string_view segment) {
            if (++again > count) throw std::runtime_error("Ein Blob änderte sich beim zweiten Lesen");
            put(segment);
        },
        unused);
    if (again != count) throw std::runtime_error("Ein Blob änderte sich beim zweiten Lesen");
    return convert;
}

}  // namespace lift
