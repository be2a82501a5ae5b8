/*
 * Adapts the page reader's OldDatabase to the LiftSource interface, so the stream writer can lift
 * an old file without an engine. Catalog relations come back as rows keyed by column name, with
 * integers, texts and whole blobs read in as text. A user relation's rows come back as one
 * DataValue per requested field, in the bytes the data message holds, with a blob's address packed
 * into a key that readBlob later unpacks. startRows takes a count of the user relations' data
 * pages, and percentDone compares the pages scanned since then against that count.
 */
#include "OldFileSource.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lift {

namespace {

// Copies the value's own bytes in this machine's byte order, with no conversion. The data message
// expects numbers in exactly this form.
template <typename T>
std::string bytesOf(T value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A blob's address travels as relation id and record number.
std::string blobKey(const OldBlobId& id) {
    // The relation id is widened to 8 bytes and followed by the record number's bytes. readBlob
    // reads both back in this order, so the two must change together.
    return bytesOf(uint64_t(id.relationId)) + bytesOf(id.recordNumber);
}

// The value's bytes in the form the data message holds for the field's storage type.
std::string messageBytes(const OldRecord& record, const OldFieldInfo& f) {
    // Each case narrows or widens the reader's integer or floating value to the width the message
    // uses for that storage type. For example, a shortInt of 300 becomes 2 bytes.
    switch (f.dtype) {
        case OldDtype::text:
        case OldDtype::varying:
            // The bytes are taken as record.text gives them. No length word is added, because the
            // data message's encoder puts one in front of VARCHAR.
            return std::string(record.text(f.id));
        case OldDtype::shortInt:
            return bytesOf(int16_t(record.integer(f.id)));
        case OldDtype::longInt:
            return bytesOf(int32_t(record.integer(f.id)));
        case OldDtype::int64:
        // A quad is carried as a 64-bit integer, the same as int64.
        case OldDtype::quad:
            return bytesOf(int64_t(record.integer(f.id)));
        case OldDtype::real:
            return bytesOf(float(record.floating(f.id)));
        case OldDtype::doublePrecision:
            return bytesOf(record.floating(f.id));
        case OldDtype::sqlDate:
            return bytesOf(record.date(f.id));
        case OldDtype::sqlTime:
            return bytesOf(record.time(f.id));
        // The timestamp is the days value followed by the fraction, each in its own native bytes,
        // with nothing between them.
        case OldDtype::timestamp: {
            const OldTimestamp t = record.timestamp(f.id);
            return bytesOf(t.days) + bytesOf(t.fraction);
        }
        // Any storage type not listed stops the lift with a German message naming relation.column
        // and the type's number.
        default:
            throw std::runtime_error("Die Spalte " + record.relation().name + "." + f.name +
                                     " hat den Speichertyp " + std::to_string(f.dtype) +
                                     ", der nicht übertragen werden kann");
    }
}

// The catalog's storage types that carry a number.
bool isInteger(uint8_t dtype) {
    // A boolean counts as a number here, so catalog flags arrive as integer cells.
    return dtype == OldDtype::shortInt || dtype == OldDtype::longInt || dtype == OldDtype::int64 ||
           dtype == OldDtype::quad || dtype == OldDtype::boolean;
}

}  // namespace

HeaderFacts OldFileSource::header() {
    const OldDatabaseInfo& info = m_database.info();
    HeaderFacts h;
    h.pageSize = int(info.pageSize);
    h.dialect = int(info.dialect);
    h.forcedWrites = info.forcedWrites;
    h.readOnly = info.readOnly;
    h.sweepInterval = int(info.sweepInterval);
    h.fileName = info.file;
    return h;
}

void OldFileSource::scanCatalog(const std::string& relation,
                                const std::function<void(const CatalogRow&)>& row) {
    const OldRelationInfo* rel = m_database.relation(relation);
    if (!rel) return;  // a catalog relation this file's version did not have
    m_database.scan(*rel, [&](const OldRecord& record) {
        CatalogRow r;
        for (const OldFieldInfo& f : rel->fields) {
            // Unstored and unnamed fields are skipped. A stored field whose type matches none of
            // the branches below gets no cell at all, so the row simply lacks that column.
            if (!f.stored() || f.name.empty()) continue;
            if (record.isNull(f.id)) {
                r.set(f.name, Cell{});
            } else if (isInteger(f.dtype)) {
                r.set(f.name, Cell::ofInteger(record.integer(f.id)));
            } else if (f.dtype == OldDtype::text || f.dtype == OldDtype::varying ||
                       f.dtype == OldDtype::cstring) {
                r.set(f.name, Cell::ofText(std::string(record.text(f.id))));
            } else if (f.dtype == OldDtype::blob) {
                const OldBlobId id = record.blob(f.id);
                r.set(f.name, id.empty ? Cell{} : Cell::ofText(m_database.openBlob(id).readAll()));
            }
        }
        row(r);
    });
}

void OldFileSource::scanRows(const std::string& relation, const std::vector<StoredField>& fields,
                             const std::function<void(const std::vector<DataValue>&)>& row) {
    const OldRelationInfo* rel = m_database.relation(relation);
    if (!rel) throw std::runtime_error("Die Tabelle " + relation + " fehlt in der alten Datei");
    // Every requested field is resolved before the scan starts, so a missing or unstored column
    // fails before any row is handed on.
    std::vector<const OldFieldInfo*> columns;
    for (const StoredField& s : fields) {
        const OldFieldInfo* f = rel->field(s.name);
        if (!f || !f->stored())
            throw std::runtime_error("Die Spalte " + relation + "." + s.name +
                                     " fehlt im Satzformat der alten Datei");
        columns.push_back(f);
    }
    // The same vector is filled for every record and passed to the row callback. Each entry is
    // rewritten for the next record, kind and bytes alike.
    std::vector<DataValue> values(fields.size());
    m_database.scan(*rel, [&](const OldRecord& record) {
        for (size_t i = 0; i < columns.size(); ++i) {
            const OldFieldInfo& f = *columns[i];
            DataValue& v = values[i];
            if (record.isNull(f.id)) {
                v.kind = DataValue::Kind::Null;
                v.bytes.clear();
            } else if (f.dtype == OldDtype::blob || f.dtype == OldDtype::array) {
                // A zero id under a clear null flag is an empty blob, not NULL: the engine
                // reads it as such, and the restore makes it one from a blob without segments.
                const OldBlobId id = record.blob(f.id);
                v.kind = DataValue::Kind::Blob;
                // An empty id gives empty bytes, which readBlob treats as the blob without
                // segments.
                v.bytes = id.empty ? std::string() : blobKey(id);
            } else {
                v.kind = DataValue::Kind::Raw;
                v.bytes = messageBytes(record, f);
            }
        }
        row(values);
    });
}

void OldFileSource::readBlob(const std::string& id,
                             const std::function<void(std::string_view segment)>& segment, bool& segmented) {
    // This is set before the empty check, so the empty blob reports as segmented and produces no
    // segments.
    segmented = true;
    if (id.empty()) return;  // the empty blob
    uint64_t relationId = 0;
    uint64_t recordNumber = 0;
    // This unpacks the two 8-byte fields in the order blobKey wrote them.
    std::memcpy(&relationId, id.data(), sizeof relationId);
    std::memcpy(&recordNumber, id.data() + sizeof relationId, sizeof recordNumber);
    OldBlob blob = m_database.openBlob(unsigned(relationId), recordNumber);
    // The real kind comes from the stored blob, so a stream blob is reported as unsegmented.
    segmented = blob.kind() == OldBlob::Kind::Segmented;
    std::string part;
    while (blob.next(part)) segment(part);
}

void OldFileSource::startRows() {
    // This records a baseline, so the pages scanned for the catalog before the first user row are
    // not counted as progress.
    m_pagesBefore = m_database.dataPagesScanned();
    m_pagesToRead = 0;
    // Only relations that are neither system, view nor external are counted, which are the ones
    // whose rows are lifted.
    for (const OldRelationInfo& r : m_database.relations())
        if (!r.system && !r.view && !r.external) m_pagesToRead += m_database.dataPages(r);
}

std::optional<int> OldFileSource::percentDone() const {
    // With no data pages at all, the rows are reported as done, which also avoids dividing by
    // zero.
    if (m_pagesToRead == 0) return 100;
    const uint64_t read = m_database.dataPagesScanned() - m_pagesBefore;
    // For example, 40 pages to read with 10 scanned gives 25. The min caps the result at 100 if
    // more pages are scanned than were counted.
    return int(std::min<uint64_t>(100, read * 100 / m_pagesToRead));
}

int64_t OldFileSource::generatorValue(const std::string& name) { return m_database.generatorValue(name); }

}  // namespace lift
