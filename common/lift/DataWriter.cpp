#include "DataWriter.h"

#include <algorithm>
#include <stdexcept>

#include "DataMessage.h"

namespace lift {

uint64_t DataWriter::write(const std::string& relation, const std::vector<StoredField>& fields,
                           const std::vector<int>& numbers, const std::function<void()>& rowDone) {
    const DataMessage message(relation, fields);
    std::string buffer;
    uint64_t rows = 0;
    m_source.scanRows(relation, fields, [&](const std::vector<DataValue>& values) {
        message.encode(values, buffer);
        m_out.record(Rec::Data);
        m_out.int32(data::Length, int32_t(buffer.size()));
        m_out.byte(data::Bytes);
        m_out.bytes(buffer);
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i].kind != DataValue::Kind::Blob) continue;
            // An array travels as a slice with its bounds, which this stream does not write.
            if (fields[i].array)
                throw std::runtime_error("Die Spalte " + relation + "." + fields[i].name +
                                         " enthält ein Array; Arrays werden nicht übertragen");
            blob(numbers[i], values[i].bytes);
        }
        ++rows;
        if (rowDone) rowDone();
    });
    return rows;
}

void DataWriter::blob(int fieldNumber, const std::string& id) {
    std::vector<std::string> held;
    size_t heldBytes = 0;
    bool overflow = false;
    uint32_t count = 0;
    size_t longest = 0;
    bool segmented = true;
    m_source.readBlob(
        id,
        [&](std::string_view segment) {
            if (segment.size() > 65535)
                throw std::runtime_error("Ein Blob-Segment ist länger als 65535 Bytes");
            ++count;
            longest = std::max(longest, segment.size());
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

    m_out.record(Rec::Blob);
    m_out.int32(blob::FieldNumber, fieldNumber);
    m_out.int32(blob::MaxSegment, int32_t(longest));
    m_out.int32(blob::Type, segmented ? 0 : 1);
    m_out.int32(blob::Segments, int32_t(count));
    m_out.byte(blob::Bytes);
    auto put = [&](std::string_view segment) {
        m_out.byte(uint8_t(segment.size() & 0xff));
        m_out.byte(uint8_t(segment.size() >> 8));
        m_out.bytes(segment);
    };
    if (!overflow) {
        for (const std::string& s : held) put(s);
        return;
    }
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
}

}  // namespace lift
