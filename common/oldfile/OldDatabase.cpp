/*
 * Opens a database file of an older on-disk structure and reads its contents without the engine.
 * The constructor parses the header, attaches secondary files, then reads in a fixed order.
 * RDB$PAGES gives the pointer, inventory and generator pages. The inventory gives transaction
 * states, RDB$FORMATS gives the record layouts, and the system relations give names, field details
 * and defaults. Scans walk pointer pages, data pages and lines, follow back versions to the newest
 * committed one, and expand compressed data and fragments. Each image is then converted into the
 * relation's current format. OldDatabase forwards to OldDatabaseImpl and adds generators, indexes
 * and primary keys.
 */
#include "OldDatabase.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_set>

#include "DefaultValue.h"
#include "FormatConversion.h"
#include "LittleEndian.h"
#include "OldFormat.h"
#include "OldHeader.h"
#include "OldPageSource.h"
#include "RecordCompression.h"

namespace {

// record header flags
constexpr uint16_t deletedFlag = 1, chainFlag = 2, fragmentFlag = 4, incompleteFlag = 8, blobFlag = 16,
                   deltaFlag = 32, longTransactionFlag = 1024;
// The page types handed to pages.read for each kind of page. They are also matched against the
// type column of RDB$PAGES.
constexpr uint8_t pointerPageType = 4, dataPageType = 5, tipPageType = 3, generatorPageType = 9;
constexpr unsigned pagesRelation = 0, fieldsRelation = 2, segmentsRelation = 3, indicesRelation = 4,
                   relationFieldsRelation = 5, relationsRelation = 6, formatsRelation = 8,
                   generatorsRelation = 20, constraintsRelation = 22, databaseRelation = 1;
// The cap on the expanded bytes of a difference record, which has no format length to limit it.
constexpr size_t maxRecordLength = 65535;

constexpr unsigned relationConstraintsRelation = 22;

// Drops trailing blanks only. Text that is all blanks gives an empty string.
std::string trimmed(std::string_view text) {
    const size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

}  // namespace

// One version of a record as it lies on a page: header fields and where its bytes are.
struct StoredVersion {
    // The low 32 bits come from the header. On ODS 12, fetchLine adds 16 more when the flags say
    // they are stored.
    uint64_t transaction = 0;
    // The page and line of the next older version; backPage 0 means there is none.
    uint32_t backPage = 0;
    uint16_t backLine = 0;
    uint16_t flags = 0;
    // The format number, taken from the single byte at offset 12 of the record header.
    unsigned format = 0;
    std::vector<uint8_t> bytes;  // header and data of the line
};

// Holds everything read while opening, and the const scanning methods only read it. The exception
// is dataPagesScanned, which every scan increases atomically, so another thread can read progress
// while a scan runs.
class OldDatabaseImpl {
public:
    explicit OldDatabaseImpl(const std::string& path);

    using ImageCallback = std::function<void(uint64_t recordNumber, const OldFormat& format,
                                             const std::vector<uint8_t>& image)>;
    void scanImages(unsigned relationId, const std::string& name, const ImageCallback& onImage) const;
    void scanCurrent(const OldRelationInfo& relation, const OldDatabase::RecordCallback& onRecord) const;
    OldBlob openBlob(unsigned relationId, uint64_t recordNumber) const;

    OldPageSource pages;
    OldHeader header;
    // How many data page numbers one pointer page holds, computed from the page size in the
    // constructor.
    unsigned dataPagesPerPointerPage = 0;
    // Record lines per data page. Together with dataPagesPerPointerPage it turns a page's place
    // and a line into a record number, and back again.
    unsigned maxRecords = 0;
    // Maps each relation id to its pointer pages in sequence order. RDB$PAGES gets its own list
    // from a chain in the header; every other relation's list is built from the records of
    // RDB$PAGES.
    std::map<unsigned, std::vector<uint32_t>> pointerPages;
    mutable std::atomic<uint64_t> dataPagesScanned{0};  // by every scan, for progress
    std::vector<uint32_t> tipPages;
    std::vector<uint32_t> generatorPages;
    std::vector<uint8_t> states;  // two bits per transaction, from the transaction inventory pages
    bool bootstrapping = true;    // while RDB$PAGES is read, before the inventory is known
    std::vector<OldRelationInfo> relations;
    // Relation id to its position in relations.
    std::map<unsigned, size_t> relationIndex;
    // Relation id, then format number, to the record layout.
    std::map<unsigned, std::map<unsigned, OldFormat>> formats;
    std::map<unsigned, unsigned> currentFormat;

private:
    void readPagesRelation();
    void readTransactionStates();
    void readFormats();
    void readRelations();
    void readDatabase();
    bool committed(uint64_t transaction) const;
    std::string relationName(unsigned id) const;
    const OldFormat& format(unsigned relationId, unsigned number, const std::string& name,
                            uint32_t page) const;
    void fetchLine(uint32_t page, unsigned line, unsigned relationId, const std::string& name,
                   std::vector<uint8_t>& buffer, uint32_t& cached, StoredVersion& version) const;
    std::vector<uint8_t> expand(const StoredVersion& head, unsigned relationId, const std::string& name,
                                uint32_t page, size_t limit, std::vector<uint8_t>& buffer,
                                uint32_t& cached) const;
    bool resolve(StoredVersion version, uint32_t page, unsigned relationId, const std::string& name,
                 std::vector<uint8_t>& image, unsigned& formatNumber, std::vector<uint8_t>& buffer,
                 uint32_t& cached) const;
    // A VARCHAR's count beyond its field would let a reader of the image past the field.
    void checkCounts(const OldFormat& fmt, const std::vector<uint8_t>& image, uint32_t page,
                     const std::string& name) const {
        // NULL fields are skipped. For every other VARCHAR, the stored count must fit in length
        // minus the two count bytes.
        for (const OldFieldInfo& field : fmt.fields)
            if (field.dtype == OldDtype::varying && field.stored() && field.length >= 2 &&
                !((image[field.id / 8] >> (field.id % 8)) & 1) &&
                loadU16(image.data() + field.offset) > field.length - 2u)
                throw damaged(
                    "Textfeld Nr. " + std::to_string(field.id) + " ist länger als sein Platz im Datensatz",
                    page, name);
    }
    OldFileError damaged(const std::string& what, uint64_t page, const std::string& relation) const {
        return OldFileError(pages.path(), what, page, relation);
    }
};

OldDatabaseImpl::OldDatabaseImpl(const std::string& path) : pages(path) {
    // The first 1024 bytes are read before the page size is known, because the header gives it.
    header = parseOldHeader(path, pages.readStart(1024));
    pages.setPageSize(header.info.pageSize);
    // secondary files: their names as the header wrote them, looked for beside the primary file
    std::string next = header.nextFile;
    uint64_t lastPage = header.lastPage;
    size_t index = 0;
    // Each secondary header names the next file and the last page it holds. A file's pages start
    // right after its predecessor's last page, so each named last page must lie beyond the one
    // before.
    while (!next.empty()) {
        const std::filesystem::path written(next);
        std::string name = written.filename().string();
        // The written name is split at either kind of slash by hand. Names written on Windows use
        // backslashes, which std::filesystem on other systems does not treat as separators.
        if (const size_t slash = next.find_last_of("\\/"); slash != std::string::npos)
            name = next.substr(slash + 1);
        const std::filesystem::path beside = std::filesystem::path(path).parent_path() / name;
        if (!std::filesystem::exists(beside))
            throw OldFileError(path, "besteht aus mehreren Dateien; die Folgedatei " + next +
                                         " liegt nicht als " + beside.string() + " daneben");
        header.info.secondaryFiles.push_back(beside.string());
        pages.addSecondary(beside.string(), lastPage + 1);
        ++index;
        uint64_t nextLast = 0;
        parseSecondaryHeader(beside.string(), pages.readSecondaryHeader(index), header.ods12(), next,
                             nextLast);
        if (!next.empty() && nextLast <= lastPage)
            throw OldFileError(beside.string(), "nennt eine Folgedatei, aber keine gültige letzte Seite");
        lastPage = nextLast;
        // Stops a chain of file names that would otherwise never end.
        if (index > 1000) throw OldFileError(path, "nennt zu viele Folgedateien");
    }
    header.info.pageCount = pages.pageCount();

    const unsigned ps = header.info.pageSize;
    // For 4096-byte pages, ODS 12 gives 4064*8/40 = 812, rounded down to a multiple of 8, so 808.
    // Older ODS give 4064*8/34 = 956.
    dataPagesPerPointerPage = header.ods12() ? ((ps - 32) * 8 / 40) & ~7u : (ps - 32) * 8 / 34;
    // For example, (4096-28)/17 = 239 lines on a 4096-byte page.
    maxRecords = (ps - 28) / (4 + 13);

    // The order matters. RDB$PAGES is read while every transaction counts as committed, and it
    // yields the inventory pages. The inventory decides which format records count, formats are
    // needed to decode relations, and readDatabase looks up RDB$DATABASE in the finished relation
    // list.
    readPagesRelation();
    readTransactionStates();
    bootstrapping = false;
    readFormats();
    readRelations();
    readDatabase();
}

// Falls back to a system relation's built-in name, then to Nr. and the id, so error messages can
// name a relation even before relations is filled.
std::string OldDatabaseImpl::relationName(unsigned id) const {
    if (auto it = relationIndex.find(id); it != relationIndex.end()) return relations[it->second].name;
    OldFormat ignored;
    std::string name;
    if (systemFormat(id, header, ignored, name)) return name;
    return "Nr. " + std::to_string(id);
}

bool OldDatabaseImpl::committed(uint64_t transaction) const {
    // During the bootstrap, transaction 0 and anything older than the oldest transaction in the
    // header count as committed, without looking at the inventory.
    if (bootstrapping || transaction == 0 || transaction < header.info.oldestTransaction) return true;
    // the header keeps the number of the last transaction started
    if (transaction > header.info.nextTransaction) return false;
    // Four transactions share a byte, two bits each, and only the value 3 counts as committed. For
    // example, transaction 9 is in byte 2 at bits 2 and 3.
    const size_t byte = size_t(transaction / 4);
    if (byte >= states.size()) return false;
    return ((states[byte] >> (2 * (transaction % 4))) & 3) == 3;
}

// Returns a reference into formats, or throws for a format number the file does not describe, so
// callers never receive a missing layout.
const OldFormat& OldDatabaseImpl::format(unsigned relationId, unsigned number, const std::string& name,
                                         uint32_t page) const {
    if (auto byRelation = formats.find(relationId); byRelation != formats.end())
        if (auto it = byRelation->second.find(number); it != byRelation->second.end()) return it->second;
    throw damaged("Datensatz im unbekannten Format " + std::to_string(number), page, name);
}

void OldDatabaseImpl::fetchLine(uint32_t page, unsigned line, unsigned relationId, const std::string& name,
                                std::vector<uint8_t>& buffer, uint32_t& cached,
                                StoredVersion& version) const {
    // buffer and cached form a one-page cache. cached is cleared before the read, so a read that
    // throws does not leave it naming a page whose bytes are not in buffer.
    if (cached != page) {
        cached = 0;
        pages.read(page, buffer, dataPageType, name);
        cached = page;
    }
    // A data page holds the relation id at 20 and the line count at 22, then from 24 four bytes
    // per line: offset, then length.
    if (loadU16(buffer.data() + 20) != relationId)
        throw damaged("Datenseite gehört zur Tabelle Nr. " + std::to_string(loadU16(buffer.data() + 20)),
                      page, name);
    const unsigned count = loadU16(buffer.data() + 22);
    if (24 + 4ull * count > buffer.size() || line >= count)
        throw damaged("Zeile " + std::to_string(line) + " fehlt auf der Datenseite", page, name);
    const unsigned offset = loadU16(buffer.data() + 24 + 4 * line);
    const unsigned length = loadU16(buffer.data() + 26 + 4 * line);
    // A line needs at least the 13-byte record header, and offset 0 marks an empty slot.
    if (offset == 0 || length < 13 || offset + length > buffer.size())
        throw damaged("Zeile " + std::to_string(line) + " liegt nicht innerhalb der Seite", page, name);
    const uint8_t* p = buffer.data() + offset;
    version.bytes.assign(p, p + length);
    version.transaction = loadU32(p);
    version.backPage = loadU32(p + 4);
    version.backLine = loadU16(p + 8);
    version.flags = loadU16(p + 10);
    version.format = p[12];
    // On ODS 12, records flagged long-transaction or incomplete keep bits 32 to 47 of the
    // transaction number at offset 14, if the line is long enough.
    if (header.ods12() && (version.flags & (longTransactionFlag | incompleteFlag)) && length >= 16)
        version.transaction |= uint64_t(loadU16(p + 14)) << 32;
}

std::vector<uint8_t> OldDatabaseImpl::expand(const StoredVersion& head, unsigned relationId,
                                             const std::string& name, uint32_t page, size_t limit,
                                             std::vector<uint8_t>& buffer, uint32_t& cached) const {
    // Decompresses a record, and for an incomplete one the chain of fragments that continues it,
    // appending each piece's data to out. Expansion past limit fails.
    std::vector<uint8_t> out;
    out.reserve(limit < 4096 ? limit : 4096);
    const StoredVersion* piece = &head;
    StoredVersion fragment;
    uint32_t piecePage = page;
    size_t pieces = 0;
    for (;;) {
        const bool incomplete = piece->flags & incompleteFlag;
        // An incomplete piece has a longer header that names the next fragment's page (at 16) and
        // line (at 20), so its data starts at 22. Otherwise data starts at 13, or at 16 when the
        // long transaction word is present.
        const size_t start =
            incomplete ? 22 : (header.ods12() && (piece->flags & longTransactionFlag) ? 16 : 13);
        if (piece->bytes.size() < start) throw damaged("Satzkopf zu kurz", piecePage, name);
        if (!expandRecord(piece->bytes.data() + start, piece->bytes.size() - start, out, limit))
            throw damaged("Datensatz lässt sich nicht entpacken (länger als sein Format oder abgebrochen)",
                          piecePage, name);
        if (!incomplete) break;
        const uint32_t nextPage = loadU32(piece->bytes.data() + 16);
        const unsigned nextLine = loadU16(piece->bytes.data() + 20);
        // A chain with more pieces than the file has pages, plus one, must loop.
        if (++pieces > header.info.pageCount + 1) throw damaged("Fragmentkette ohne Ende", piecePage, name);
        fetchLine(nextPage, nextLine, relationId, name, buffer, cached, fragment);
        if (!(fragment.flags & fragmentFlag))
            throw damaged("Fortsetzung eines Datensatzes ist kein Fragment", nextPage, name);
        piecePage = nextPage;
        // piece now points at fragment, which the next fetchLine overwrites. Each piece is
        // therefore expanded before the next one is fetched.
        piece = &fragment;
    }
    return out;
}

bool OldDatabaseImpl::resolve(StoredVersion version, uint32_t page, unsigned relationId,
                              const std::string& name, std::vector<uint8_t>& image, unsigned& formatNumber,
                              std::vector<uint8_t>& buffer, uint32_t& cached) const {
    // Walks from the given version back through older ones until it reaches one written by a
    // committed transaction. It returns false when that version is a deletion, or when the chain
    // ends at an uncommitted insert. A version with the delta flag has its back version stored
    // only as differences against its own image. That image is therefore kept in newer, and the
    // older image is rebuilt by applying the differences to a copy.
    std::vector<uint8_t> newer;  // image of the newer version, for a back version stored as differences
    bool newerIsDelta = false;
    std::set<std::pair<uint32_t, unsigned>> seen;
    for (;;) {
        const bool isCommitted = committed(version.transaction);
        // A committed version needs its image unless it is deleted. An uncommitted one needs it
        // only when flagged delta, because its back version is stored as differences against it.
        const bool needImage =
            isCommitted ? !(version.flags & deletedFlag) : (version.flags & deltaFlag) != 0;
        std::vector<uint8_t> current;
        if (needImage) {
            const OldFormat& fmt = format(relationId, version.format, name, page);
            // The bytes of this version are differences, so they are applied to a copy of the
            // newer image sized to this format's length. The result must fill exactly that length.
            if (newerIsDelta) {
                const std::vector<uint8_t> differences =
                    expand(version, relationId, name, page, maxRecordLength, buffer, cached);
                current = newer;
                current.resize(fmt.length, 0);
                if (applyDifferences(differences.data(), differences.size(), current) != fmt.length)
                    throw damaged("Unterschiede einer älteren Satzversion passen nicht zu ihrem Format", page,
                                  name);
            } else {
                // Expansion is capped at the format's length, and the result must match it
                // exactly.
                current = expand(version, relationId, name, page, fmt.length, buffer, cached);
                if (current.size() != fmt.length)
                    throw damaged("Datensatz hat " + std::to_string(current.size()) + " statt " +
                                      std::to_string(fmt.length) + " Bytes",
                                  page, name);
            }
        } else if (newerIsDelta && !isCommitted) {
            throw damaged("Satzversion ohne Daten vor einer Differenzversion", page, name);
        }
        if (isCommitted) {
            if (version.flags & deletedFlag) return false;
            image.swap(current);
            formatNumber = version.format;
            return true;
        }
        if (version.backPage == 0) return false;  // inserted by a transaction that never committed
        newerIsDelta = (version.flags & deltaFlag) != 0;
        newer.swap(current);
        const uint32_t backPage = version.backPage;
        const unsigned backLine = version.backLine;
        // Each page and line is visited at most once; a repeat means the chain runs in a circle.
        if (!seen.insert({backPage, backLine}).second)
            throw damaged("Versionskette eines Datensatzes läuft im Kreis", backPage, name);
        fetchLine(backPage, backLine, relationId, name, buffer, cached, version);
        // Every version reached through a back pointer must carry the chain flag.
        if (!(version.flags & chainFlag))
            throw damaged("ältere Satzversion ist nicht als solche markiert", backPage, name);
        page = backPage;
    }
}

void OldDatabaseImpl::scanImages(unsigned relationId, const std::string& name,
                                 const ImageCallback& onImage) const {
    const auto found = pointerPages.find(relationId);
    if (found == pointerPages.end()) return;
    // A data page listed twice would deliver its records twice, so it is refused.
    std::unordered_set<uint32_t> seenData;
    // pointer and data hold the pages being walked. other holds pages of back versions and
    // fragments, and otherCached names the page it holds, so resolving a record never overwrites
    // data while its lines are still being read.
    std::vector<uint8_t> pointer, data, other;
    uint32_t otherCached = 0;
    std::vector<uint8_t> image;
    const std::vector<uint32_t>& list = found->second;
    for (size_t sequence = 0; sequence < list.size(); ++sequence) {
        const uint32_t pointerPage = list[sequence];
        if (pointerPage == 0)
            throw damaged("Zeigerseite Nr. " + std::to_string(sequence) + " fehlt", pointerPage, name);
        pages.read(pointerPage, pointer, pointerPageType, name);
        // A pointer page holds its sequence at 16, the data page count at 24, the relation at 26,
        // and the page numbers from 32.
        if (loadU16(pointer.data() + 26) != relationId || loadU32(pointer.data() + 16) != sequence)
            throw damaged("Zeigerseite gehört nicht zu dieser Tabelle oder steht an falscher Stelle",
                          pointerPage, name);
        const unsigned count = loadU16(pointer.data() + 24);
        if (count > dataPagesPerPointerPage || 32 + 4ull * count > pointer.size())
            throw damaged("Zeigerseite nennt " + std::to_string(count) + " Datenseiten", pointerPage, name);
        for (unsigned slot = 0; slot < count; ++slot) {
            const uint32_t dataPage = loadU32(pointer.data() + 32 + 4 * slot);
            // A zero entry is a slot without a data page.
            if (dataPage == 0) continue;
            if (!seenData.insert(dataPage).second)
                throw damaged("Datenseite " + std::to_string(dataPage) + " ist zweimal verzeichnet",
                              pointerPage, name);
            pages.read(dataPage, data, dataPageType, name);
            dataPagesScanned.fetch_add(1, std::memory_order_relaxed);
            if (loadU16(data.data() + 20) != relationId)
                throw damaged(
                    "Datenseite gehört zur Tabelle Nr. " + std::to_string(loadU16(data.data() + 20)),
                    dataPage, name);
            const unsigned lines = loadU16(data.data() + 22);
            // The line count must fit the page and may not exceed maxRecords, which keeps record
            // numbers unique per slot.
            if (24 + 4ull * lines > data.size() || lines > maxRecords)
                throw damaged("Datenseite nennt " + std::to_string(lines) + " Zeilen", dataPage, name);
            const uint64_t pageSequence = uint64_t(sequence) * dataPagesPerPointerPage + slot;
            for (unsigned line = 0; line < lines; ++line) {
                const unsigned offset = loadU16(data.data() + 24 + 4 * line);
                const unsigned length = loadU16(data.data() + 26 + 4 * line);
                if (offset == 0 || length == 0) continue;
                if (length < 13 || offset + length > data.size())
                    throw damaged("Zeile " + std::to_string(line) + " reicht über die Seite hinaus", dataPage,
                                  name);
                const uint16_t flags = loadU16(data.data() + offset + 10);
                // Back versions, fragments and blobs are reached through other lines or ids, so
                // they are not reported as records.
                if (flags & (chainFlag | fragmentFlag | blobFlag)) continue;
                const uint8_t* record = data.data() + offset;
                const bool longTransaction = header.ods12() && (flags & longTransactionFlag) && length >= 16;
                const uint64_t transaction =
                    loadU32(record) | (longTransaction ? uint64_t(loadU16(record + 14)) << 32 : 0);
                if (!(flags & (incompleteFlag | deletedFlag)) && committed(transaction)) {
                    // the common case: a whole committed primary version, expanded straight from the page
                    const OldFormat& fmt = format(relationId, record[12], name, dataPage);
                    // Data starts after the 13-byte header, or after 16 when the long transaction
                    // word is present.
                    const size_t start = longTransaction ? 16 : 13;
                    image.clear();
                    if (!expandRecord(record + start, length - start, image, fmt.length) ||
                        image.size() != fmt.length)
                        throw damaged("Datensatz hat nicht die " + std::to_string(fmt.length) +
                                          " Bytes seines Formats oder lässt sich nicht entpacken",
                                      dataPage, name);
                    checkCounts(fmt, image, dataPage, name);
                    onImage(pageSequence * maxRecords + line, fmt, image);
                    continue;
                }
                StoredVersion version;
                // Setting cached to dataPage lets fetchLine take the primary version from the page
                // already in data, without reading it again.
                uint32_t cached = dataPage;
                // the primary version comes from the page in hand
                fetchLine(dataPage, line, relationId, name, data, cached, version);
                uint32_t otherPage = otherCached;
                unsigned formatNumber = 0;
                // back versions and fragments live on other pages: read them into their own buffer
                const bool visible = resolve(std::move(version), dataPage, relationId, name, image,
                                             formatNumber, other, otherPage);
                // otherCached carries over between lines, so records whose back versions lie on
                // the same page reuse one read.
                otherCached = otherPage;
                if (visible) {
                    const OldFormat& fmt = format(relationId, formatNumber, name, dataPage);
                    checkCounts(fmt, image, dataPage, name);
                    onImage(pageSequence * maxRecords + line, fmt, image);
                }
            }
        }
    }
}

// Builds the page lists every later step reads through. The pointer pages of RDB$PAGES come from a
// chain that starts in the header. Its records then give the pointer pages, inventory pages and
// generator pages of all others, each keyed by sequence.
void OldDatabaseImpl::readPagesRelation() {
    // RDB$PAGES' own pointer pages are chained from the header
    std::vector<uint32_t>& own = pointerPages[pagesRelation];
    std::set<uint32_t> seen;
    std::vector<uint8_t> page;
    for (uint32_t next = header.pagesRelationPage; next != 0;) {
        if (!seen.insert(next).second)
            throw damaged("Zeigerseiten von RDB$PAGES bilden einen Kreis", next, "RDB$PAGES");
        pages.read(next, page, pointerPageType, "RDB$PAGES");
        own.push_back(next);
        // The next pointer page of RDB$PAGES is at offset 20; 0 ends the chain.
        next = loadU32(page.data() + 20);
    }
    OldFormat pagesFormat;
    std::string name;
    systemFormat(pagesRelation, header, pagesFormat, name);
    // RDB$PAGES is read with its built-in format 0, because RDB$FORMATS has not been read yet.
    formats[pagesRelation][0] = pagesFormat;
    std::map<unsigned, std::map<uint32_t, uint32_t>> listed;  // relation -> sequence -> page
    std::map<uint32_t, uint32_t> tips, gens;
    scanImages(pagesRelation, "RDB$PAGES",
               [&](uint64_t, const OldFormat& fmt, const std::vector<uint8_t>& image) {
                   // Columns 0 to 3 are read as 32-bit or 16-bit integers, whichever the built-in
                   // format says: page number, relation id, sequence, page type.
                   auto value = [&](unsigned id) -> int64_t {
                       const OldFieldInfo& f = fmt.fields.at(id);
                       return f.dtype == OldDtype::longInt ? loadS32(image.data() + f.offset)
                                                           : loadS16(image.data() + f.offset);
                   };
                   const uint32_t number = uint32_t(value(0));
                   const unsigned relation = unsigned(value(1));
                   const uint32_t sequence = uint32_t(value(2));
                   const int type = int(value(3));
                   // Pointer pages of RDB$PAGES itself are skipped, because their list came from
                   // the header chain.
                   if (type == pointerPageType && relation != pagesRelation)
                       listed[relation][sequence] = number;
                   if (type == tipPageType) tips[sequence] = number;
                   if (type == generatorPageType) gens[sequence] = number;
               });
    // Turns a map keyed by sequence into a vector and fails at the first gap. For example,
    // sequences 0, 1 and 3 report number 2 as missing.
    auto dense = [&](const std::map<uint32_t, uint32_t>& bySequence, const std::string& what,
                     const std::string& rel) {
        std::vector<uint32_t> list;
        for (const auto& [sequence, number] : bySequence) {
            if (sequence != list.size())
                throw damaged(what + " Nr. " + std::to_string(list.size()) + " fehlt in RDB$PAGES",
                              OldFileError::noPage, rel);
            list.push_back(number);
        }
        return list;
    };
    for (const auto& [relation, bySequence] : listed)
        pointerPages[relation] = dense(bySequence, "Zeigerseite", "Nr. " + std::to_string(relation));
    tipPages = dense(tips, "Transaktionsseite", "RDB$PAGES");
    generatorPages = dense(gens, "Generatorseite", "RDB$PAGES");
}

void OldDatabaseImpl::readTransactionStates() {
    // A TIP page holds (page size - 20) * 4 transactions, so 16304 for 4096-byte pages. The pages'
    // bytes after their 20-byte header are joined, so transaction t sits in byte t/4.
    const unsigned perPage = (header.info.pageSize - 20) * 4;
    const uint64_t next = header.info.nextTransaction;
    // Covers transactions 0 to next inclusive, so next = 16304 already needs two pages.
    const uint64_t needed = next / perPage + 1;
    if (tipPages.size() < needed)
        throw damaged("es fehlen Transaktionsseiten (" + std::to_string(tipPages.size()) + " statt " +
                          std::to_string(needed) + ")",
                      OldFileError::noPage, "");
    std::vector<uint8_t> page;
    for (uint64_t i = 0; i < needed; ++i) {
        pages.read(tipPages[i], page, tipPageType);
        states.insert(states.end(), page.begin() + 20, page.end());
    }
    // Transactions from oldest to next whose state is 1 are counted into the header's limbo count.
    for (uint64_t t = header.info.oldestTransaction; t <= next; ++t)
        if (((states[t / 4] >> (2 * (t % 4))) & 3) == 1) ++header.info.limboTransactions;
}

void OldDatabaseImpl::readFormats() {
    // format 0 of every system relation is built in; RDB$FORMATS holds the rest
    for (unsigned id = 0; id < 64; ++id) {
        OldFormat fmt;
        std::string name;
        if (systemFormat(id, header, fmt, name)) formats[id][0] = fmt;
    }
    const OldFormat& own = formats[formatsRelation][0];
    struct Stored {
        unsigned relation, number;
        OldBlobId blob;
    };
    std::vector<Stored> stored;
    OldRelationInfo formatsInfo;
    formatsInfo.id = formatsRelation;
    formatsInfo.name = "RDB$FORMATS";
    // RDB$FORMATS is decoded with its built-in fields, wrapped in an OldRelationInfo so OldRecord
    // can read columns 0 to 2: relation, format number, descriptor blob.
    formatsInfo.fields = own.fields;
    scanImages(
        formatsRelation, "RDB$FORMATS",
        [&](uint64_t number, const OldFormat&, const std::vector<uint8_t>& image) {
            const OldRecord record(formatsInfo, image, number, header.info.odsMajor == 10);
            // Records with a NULL in any of the three columns are ignored, as are empty blobs
            // below.
            if (record.isNull(0) || record.isNull(1) || record.isNull(2)) return;
            stored.push_back({unsigned(record.integer(0)), unsigned(record.integer(1)), record.blob(2)});
        });
    // The blobs are opened only after the scan has finished, from the entries collected during it.
    for (const Stored& entry : stored) {
        if (entry.blob.empty) continue;
        OldBlob blob = openBlob(entry.blob.relationId, entry.blob.recordNumber);
        // A descriptor blob larger than 1 MiB is refused.
        const std::string bytes = blob.readAll(1 << 20);
        try {
            formats[entry.relation][entry.number] =
                parseFormatDescriptor(std::vector<uint8_t>(bytes.begin(), bytes.end()), header);
        } catch (const std::runtime_error& error) {
            throw damaged(std::string(error.what()) + " (Format " + std::to_string(entry.number) + ")",
                          OldFileError::noPage, relationName(entry.relation));
        }
    }
}

// Hands each record to onRecord in the relation's current format. Images already in that format
// pass straight through, and others go through convertRecord. When no current format is known,
// every image passes unconverted.
void OldDatabaseImpl::scanCurrent(const OldRelationInfo& relation,
                                  const OldDatabase::RecordCallback& onRecord) const {
    const OldFormat* target = nullptr;
    if (auto it = formats.find(relation.id); it != formats.end())
        if (auto f = it->second.find(relation.currentFormat); f != it->second.end()) target = &f->second;
    const bool ods10 = header.info.odsMajor == 10;
    scanImages(relation.id, relation.name,
               [&](uint64_t number, const OldFormat& fmt, const std::vector<uint8_t>& image) {
                   // format returns references into formats, so comparing addresses is enough to
                   // recognise the current format.
                   if (!target || &fmt == target) {
                       onRecord(OldRecord(relation, image, number, ods10));
                       return;
                   }
                   std::vector<uint8_t> converted;
                   try {
                       converted = convertRecord(fmt, image, *target);
                   } catch (const std::runtime_error& error) {
                       throw damaged(std::string("Datensatz Nr. ") + std::to_string(number) +
                                         " lässt sich nicht ins aktuelle Format bringen: " + error.what(),
                                     OldFileError::noPage, relation.name);
                   }
                   onRecord(OldRecord(relation, converted, number, ods10));
               });
}

// Builds relations in three passes. System relations come from their formats and user relations
// from RDB$RELATIONS. Field names and domain attributes then come from RDB$FIELDS and
// RDB$RELATION_FIELDS. Below ODS 12, the defaults of NOT NULL fields are also evaluated.
void OldDatabaseImpl::readRelations() {
    // system relations: their current format is the newest one the file has
    for (const auto& [id, byNumber] : formats) {
        OldFormat ignored;
        std::string name;
        if (!systemFormat(id, header, ignored, name)) continue;
        OldRelationInfo info;
        info.id = id;
        info.name = name;
        info.system = true;
        // The highest format number in the ordered map is taken as the current one.
        info.currentFormat = byNumber.rbegin()->first;
        const OldFormat& newest = byNumber.rbegin()->second;
        info.fields = newest.fields;
        info.recordLength = newest.length;
        // names of fields added by an in-place upgrade come from the built-in list where it has them
        const OldFormat& builtIn = byNumber.begin()->second;
        // Fields with no name in the newest format take the name that format 0 gives the same id.
        for (OldFieldInfo& field : info.fields)
            if (field.name.empty() && field.id < builtIn.fields.size())
                field.name = builtIn.fields[field.id].name;
        relationIndex[id] = relations.size();
        relations.push_back(info);
    }
    auto systemInfo = [&](unsigned id) -> const OldRelationInfo& { return relations[relationIndex.at(id)]; };
    // Returns -1 for a column that is missing or not stored in this file's format. text and number
    // then give an empty string or the fallback, so a system table without that column still
    // reads.
    auto fieldId = [](const OldRelationInfo& info, const char* name) -> int {
        const OldFieldInfo* f = info.field(name);
        return f && f->stored() ? int(f->id) : -1;
    };
    auto text = [](const OldRecord& r, int id) {
        return id < 0 || r.isNull(unsigned(id)) ? std::string() : trimmed(r.text(unsigned(id)));
    };
    auto number = [](const OldRecord& r, int id, int64_t otherwise) {
        return id < 0 || r.isNull(unsigned(id)) ? otherwise : r.integer(unsigned(id));
    };

    const OldRelationInfo& rel = systemInfo(relationsRelation);
    const int rId = fieldId(rel, "RDB$RELATION_ID"), rName = fieldId(rel, "RDB$RELATION_NAME"),
              rFormat = fieldId(rel, "RDB$FORMAT"), rSystem = fieldId(rel, "RDB$SYSTEM_FLAG"),
              rView = fieldId(rel, "RDB$VIEW_BLR"), rExternal = fieldId(rel, "RDB$EXTERNAL_FILE"),
              rOwner = fieldId(rel, "RDB$OWNER_NAME");
    std::map<unsigned, std::string> owners;
    std::map<std::string, unsigned> idByName;
    std::vector<OldRelationInfo> found;  // kept apart: the list must not move while it is scanned
    // Records without a relation id are skipped.
    scanCurrent(rel, [&](const OldRecord& r) {
        if (rId < 0 || r.isNull(unsigned(rId))) return;
        OldRelationInfo info;
        info.id = unsigned(r.integer(unsigned(rId)));
        info.name = text(r, rName);
        info.system = number(r, rSystem, 0) != 0;
        info.view = rView >= 0 && !r.isNull(unsigned(rView)) && !r.blob(unsigned(rView)).empty;
        info.external = rExternal >= 0 && !r.isNull(unsigned(rExternal)) && !text(r, rExternal).empty();
        info.currentFormat = unsigned(number(r, rFormat, 0));
        owners[info.id] = text(r, rOwner);
        found.push_back(info);
    });
    for (OldRelationInfo& info : found) {
        idByName[info.name] = info.id;
        // A system relation listed here takes only its stored name and keeps the fields from its
        // formats.
        if (auto known = relationIndex.find(info.id); known != relationIndex.end()) {
            OldRelationInfo& builtIn = relations[known->second];
            builtIn.name = info.name;
            builtIn.system = true;
            continue;
        }
        // A user relation with no known current format keeps an empty field list.
        if (auto f = formats.find(info.id); f != formats.end()) {
            if (auto current = f->second.find(info.currentFormat); current != f->second.end()) {
                info.fields = current->second.fields;
                info.recordLength = current->second.length;
            }
        }
        relationIndex[info.id] = relations.size();
        relations.push_back(info);
    }

    // the domains' types, then the relations' fields by id
    const OldRelationInfo& dom = systemInfo(fieldsRelation);
    const int dName = fieldId(dom, "RDB$FIELD_NAME"), dCharset = fieldId(dom, "RDB$CHARACTER_SET_ID"),
              dPrecision = fieldId(dom, "RDB$FIELD_PRECISION"), dComputed = fieldId(dom, "RDB$COMPUTED_BLR"),
              dDimensions = fieldId(dom, "RDB$DIMENSIONS"), dNull = fieldId(dom, "RDB$NULL_FLAG");
    // Per-domain attributes, copied onto every field that uses the domain. A charset of -1 means
    // the column was NULL or absent, so the field keeps its own.
    struct Domain {
        int charset = -1, precision = 0, dimensions = 0;
        bool computed = false, notNull = false;
        OldBlobId defaultValue;
    };
    auto blobAt = [](const OldRecord& r, int id) {
        return id < 0 || r.isNull(unsigned(id)) ? OldBlobId() : r.blob(unsigned(id));
    };
    const int dDefault = fieldId(dom, "RDB$DEFAULT_VALUE");
    std::map<std::string, Domain> domains;
    scanCurrent(dom, [&](const OldRecord& r) {
        Domain d;
        d.charset = int(number(r, dCharset, -1));
        d.precision = int(number(r, dPrecision, 0));
        d.dimensions = int(number(r, dDimensions, 0));
        d.computed = dComputed >= 0 && !r.isNull(unsigned(dComputed)) && !r.blob(unsigned(dComputed)).empty;
        d.notNull = number(r, dNull, 0) != 0;
        d.defaultValue = blobAt(r, dDefault);
        // Keyed by trimmed name; if a name repeats, the last record scanned wins.
        domains[text(r, dName)] = d;
    });
    const OldRelationInfo& rf = systemInfo(relationFieldsRelation);
    const int fName = fieldId(rf, "RDB$FIELD_NAME"), fRelation = fieldId(rf, "RDB$RELATION_NAME"),
              fSource = fieldId(rf, "RDB$FIELD_SOURCE"), fId = fieldId(rf, "RDB$FIELD_ID"),
              fPosition = fieldId(rf, "RDB$FIELD_POSITION"), fNull = fieldId(rf, "RDB$NULL_FLAG"),
              fDefault = fieldId(rf, "RDB$DEFAULT_VALUE");
    std::map<std::pair<unsigned, unsigned>, OldBlobId> defaults;  // NOT NULL fields with a default
    // Fields are matched to relations by name through idByName, and to layout slots by
    // RDB$FIELD_ID. Ids beyond the current format's fields are ignored.
    scanCurrent(rf, [&](const OldRecord& r) {
        const auto owner = idByName.find(text(r, fRelation));
        if (owner == idByName.end() || fId < 0 || r.isNull(unsigned(fId))) return;
        OldRelationInfo& info = relations[relationIndex.at(owner->second)];
        const unsigned id = unsigned(r.integer(unsigned(fId)));
        if (id >= info.fields.size()) return;
        OldFieldInfo& field = info.fields[id];
        field.name = text(r, fName);
        field.fieldSource = text(r, fSource);
        field.position = int(number(r, fPosition, -1));
        const auto domain = domains.find(field.fieldSource);
        if (domain != domains.end()) {
            if (domain->second.charset >= 0) field.characterSet = domain->second.charset;
            field.precision = domain->second.precision;
            field.dimensions = domain->second.dimensions;
            field.computed = domain->second.computed;
            field.notNull = domain->second.notNull;
        }
        // NOT NULL holds if either the domain or the relation field sets it. The field's own
        // default replaces the domain's.
        field.notNull = field.notNull || number(r, fNull, 0) != 0;
        OldBlobId value = blobAt(r, fDefault);
        if (value.empty && domain != domains.end()) value = domain->second.defaultValue;
        // Only NOT NULL fields with a default are recorded for the pass below.
        if (field.notNull && !value.empty) defaults[{info.id, id}] = value;
    });
    if (header.ods12()) return;  // Firebird 3 keeps such values in the formats themselves
    // the older engines give a field that a record's format lacks its default when it is NOT NULL
    for (const auto& [where, blobId] : defaults) {
        OldRelationInfo& info = relations[relationIndex.at(where.first)];
        auto current = formats[info.id].find(info.currentFormat);
        // System relations, and relations without a current format, get no defaults.
        if (current == formats[info.id].end() || info.system) continue;
        const OldFieldInfo& target = current->second.fields.at(where.second);
        OldBlob blob = openBlob(blobId.relationId, blobId.recordNumber);
        // Default BLR longer than 64 KiB is refused.
        const std::string blr = blob.readAll(1 << 16);
        OldFieldInfo literal;
        std::vector<uint8_t> bytes;
        // Only forms that evaluateDefault understands are used. Other forms, and literals that do
        // not convert to the field's type, are skipped, so older records keep NULL for that field.
        if (!evaluateDefault(std::vector<uint8_t>(blr.begin(), blr.end()), owners[info.id], literal, bytes))
            continue;
        std::vector<uint8_t> converted(target.length, 0);
        try {
            convertValue(literal, bytes.data(), target, converted.data());
        } catch (const std::runtime_error&) {
            continue;
        }
        // Stored on the current format, where convertRecord looks it up when an older format lacks
        // the field.
        current->second.defaults[target.id] = {target, converted};
    }
}

void OldDatabaseImpl::readDatabase() {
    const OldRelationInfo& db = relations[relationIndex.at(databaseRelation)];
    const OldFieldInfo* charset = db.field("RDB$CHARACTER_SET_NAME");
    // The default character set stays NONE unless RDB$DATABASE names one that is not blank; with
    // several records, the last wins.
    header.info.defaultCharacterSet = "NONE";
    scanCurrent(db, [&](const OldRecord& r) {
        if (charset && !r.isNull(charset->id)) {
            const std::string name = trimmed(r.text(charset->id));
            if (!name.empty()) header.info.defaultCharacterSet = name;
        }
    });
}

OldBlob OldDatabaseImpl::openBlob(unsigned relationId, uint64_t recordNumber) const {
    const std::string name = relationName(relationId);
    const uint64_t sequence = recordNumber / maxRecords;
    const unsigned line = unsigned(recordNumber % maxRecords);
    const uint64_t pointerIndex = sequence / dataPagesPerPointerPage;
    const unsigned slot = unsigned(sequence % dataPagesPerPointerPage);
    const auto list = pointerPages.find(relationId);
    if (list == pointerPages.end() || pointerIndex >= list->second.size())
        throw damaged("Blob Nr. " + std::to_string(recordNumber) + " liegt auf keiner Seite der Tabelle",
                      OldFileError::noPage, name);
    std::vector<uint8_t> page;
    const uint32_t pointerPage = list->second[pointerIndex];
    pages.read(pointerPage, page, pointerPageType, name);
    // The slot must lie within the pointer page's count and name a data page.
    if (slot >= loadU16(page.data() + 24) || loadU32(page.data() + 32 + 4 * slot) == 0)
        throw damaged("Blob Nr. " + std::to_string(recordNumber) + " liegt auf keiner Seite der Tabelle",
                      pointerPage, name);
    const uint32_t dataPage = loadU32(page.data() + 32 + 4 * slot);
    // The blob's header line holds the maximum segment at 8, the level at 12, the segment count at
    // 16, the length at 20, the subtype at 24 and the character set at 26. From 28 come the inline
    // bytes or the page numbers.
    StoredVersion line28;
    uint32_t cached = 0;
    fetchLine(dataPage, line, relationId, name, page, cached, line28);
    const std::vector<uint8_t>& b = line28.bytes;
    if (!(line28.flags & blobFlag) || b.size() < 28)
        throw damaged("Zeile " + std::to_string(line) + " ist kein Blob", dataPage, name);
    OldBlob blob;
    blob.m_source = &pages;
    blob.m_relation = name;
    blob.m_headerPage = dataPage;
    // On a blob line, the delta flag bit marks a stream blob.
    blob.m_kind = (line28.flags & deltaFlag) ? OldBlob::Kind::Stream : OldBlob::Kind::Segmented;
    blob.m_maxSegment = loadU16(b.data() + 8);
    blob.m_level = b[12];
    blob.m_segmentCount = loadU32(b.data() + 16);
    blob.m_length = loadU32(b.data() + 20);
    blob.m_subType = loadS16(b.data() + 24);
    blob.m_charset = b[26];
    if (blob.m_level == 0) {
        blob.m_inline.assign(b.begin() + 28, b.end());
    } else if (blob.m_level <= 2) {
        // Level 1 lists data pages and level 2 lists pointer pages, four bytes each; levels above
        // 2 are refused.
        for (size_t at = 28; at + 4 <= b.size(); at += 4) blob.m_pages.push_back(loadU32(b.data() + at));
    } else {
        throw damaged("Blob der unbekannten Stufe " + std::to_string(blob.m_level), dataPage, name);
    }
    return blob;
}

OldDatabase::OldDatabase(const std::string& path) : m_impl(std::make_unique<OldDatabaseImpl>(path)) {}
OldDatabase::~OldDatabase() = default;

const OldDatabaseInfo& OldDatabase::info() const { return m_impl->header.info; }
const std::vector<OldRelationInfo>& OldDatabase::relations() const { return m_impl->relations; }

const OldRelationInfo* OldDatabase::relation(unsigned id) const {
    const auto it = m_impl->relationIndex.find(id);
    return it == m_impl->relationIndex.end() ? nullptr : &m_impl->relations[it->second];
}

const OldRelationInfo* OldDatabase::relation(std::string_view name) const {
    // A linear search for the exact name. Names are stored trimmed, so an argument with trailing
    // blanks finds nothing.
    for (const OldRelationInfo& candidate : m_impl->relations)
        if (candidate.name == name) return &candidate;
    return nullptr;
}

void OldDatabase::scan(const OldRelationInfo& relation, const RecordCallback& onRecord) const {
    m_impl->scanCurrent(relation, onRecord);
}

uint64_t OldDatabase::dataPages(const OldRelationInfo& relation) const {
    // Counts the non-zero data page entries without reading any data page. Counts are clamped to
    // the pointer page, so damage found later by the scan only makes this total smaller.
    const OldDatabaseImpl& db = *m_impl;
    const auto found = db.pointerPages.find(relation.id);
    if (found == db.pointerPages.end()) return 0;
    std::vector<uint8_t> pointer;
    uint64_t total = 0;
    for (const uint32_t pointerPage : found->second) {
        if (pointerPage == 0) continue;  // the scan names it
        db.pages.read(pointerPage, pointer, pointerPageType, relation.name);
        const unsigned count = std::min<unsigned>(loadU16(pointer.data() + 24), db.dataPagesPerPointerPage);
        for (unsigned slot = 0; slot < count && 32 + 4ull * (slot + 1) <= pointer.size(); ++slot)
            if (loadU32(pointer.data() + 32 + 4 * slot) != 0) ++total;
    }
    return total;
}

uint64_t OldDatabase::dataPagesScanned() const {
    // A relaxed load is enough for a progress figure read while scans run.
    return m_impl->dataPagesScanned.load(std::memory_order_relaxed);
}

void OldDatabase::scan(std::string_view relationName, const RecordCallback& onRecord) const {
    const OldRelationInfo* found = relation(relationName);
    if (!found) throw OldFileError(info().file, "hat keine Tabelle " + std::string(relationName));
    scan(*found, onRecord);
}

void OldDatabase::scan(unsigned relationId, const RecordCallback& onRecord) const {
    const OldRelationInfo* found = relation(relationId);
    if (!found) throw OldFileError(info().file, "hat keine Tabelle Nr. " + std::to_string(relationId));
    scan(*found, onRecord);
}

OldBlob OldDatabase::openBlob(const OldBlobId& id) const {
    return m_impl->openBlob(id.relationId, id.recordNumber);
}
OldBlob OldDatabase::openBlob(unsigned relationId, uint64_t recordNumber) const {
    return m_impl->openBlob(relationId, recordNumber);
}

namespace {

int columnOf(const OldRelationInfo& relation, const char* name) {
    const OldFieldInfo* field = relation.field(name);
    return field && field->stored() ? int(field->id) : -1;
}

std::string textAt(const OldRecord& record, int id) {
    return id < 0 || record.isNull(unsigned(id)) ? std::string() : trimmed(record.text(unsigned(id)));
}

int64_t integerAt(const OldRecord& record, int id, int64_t otherwise) {
    return id < 0 || record.isNull(unsigned(id)) ? otherwise : record.integer(unsigned(id));
}

}  // namespace

std::vector<OldGeneratorInfo> OldDatabase::generators() const {
    // Reads generator names and ids from RDB$GENERATORS. Each value is then read from the
    // generator pages, eight bytes per id, starting at an offset that depends on the ODS.
    const OldDatabaseImpl& db = *m_impl;
    const OldRelationInfo* gens = relation(generatorsRelation);
    std::vector<OldGeneratorInfo> result;
    if (!gens) return result;
    const int name = columnOf(*gens, "RDB$GENERATOR_NAME"), id = columnOf(*gens, "RDB$GENERATOR_ID"),
              system = columnOf(*gens, "RDB$SYSTEM_FLAG");
    scan(*gens, [&](const OldRecord& r) {
        // Records with no id, or a negative one, are skipped.
        if (integerAt(r, id, -1) < 0) return;
        result.push_back({textAt(r, name), unsigned(integerAt(r, id, 0)), 0, integerAt(r, system, 0) != 0});
    });
    const OldHeader& h = db.header;
    // where the values start: ODS 10/11 after four unused words; ODS 12.0 of 32-bit Linux
    // builds without the alignment word that later builds write
    unsigned valuesAt = 32;
    if (h.ods12()) valuesAt = (h.info.odsMinor == 0 && (h.info.implementation & 0xFFFF) == 0x0100) ? 20 : 24;
    // With 4096-byte pages and values at 32, a page holds 508 values, so id 1000 is on page 1 at
    // slot 492.
    const unsigned perPage = (h.info.pageSize - valuesAt) / 8;
    std::vector<uint8_t> page;
    uint64_t loaded = UINT64_MAX;
    // Sorted by id, generators on the same page come one after another and share a single read.
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    for (OldGeneratorInfo& generator : result) {
        const uint64_t pageIndex = generator.id / perPage;
        if (pageIndex >= db.generatorPages.size())
            throw OldFileError(h.info.file, "Generator " + generator.name + " hat keine Generatorseite");
        if (pageIndex != loaded) {
            db.pages.read(db.generatorPages[pageIndex], page, generatorPageType, "RDB$GENERATORS");
            loaded = pageIndex;
        }
        generator.value = loadS64(page.data() + valuesAt + 8 * (generator.id % perPage));
    }
    return result;
}

int64_t OldDatabase::generatorValue(std::string_view name) const {
    // Reads and sorts every generator again on each call.
    for (const OldGeneratorInfo& generator : generators())
        if (generator.name == name) return generator.value;
    throw OldFileError(info().file, "hat keinen Generator " + std::string(name));
}

std::vector<OldIndexInfo> OldDatabase::indexes(std::string_view relationName) const {
    // Collects the relation's indexes from RDB$INDICES and their fields from RDB$INDEX_SEGMENTS,
    // ordered by position, and returns the indexes sorted by name.
    std::vector<OldIndexInfo> result;
    const OldRelationInfo* indices = relation(indicesRelation);
    const OldRelationInfo* segments = relation(segmentsRelation);
    if (!indices || !segments) return result;
    const int name = columnOf(*indices, "RDB$INDEX_NAME"), rel = columnOf(*indices, "RDB$RELATION_NAME"),
              unique = columnOf(*indices, "RDB$UNIQUE_FLAG"),
              inactive = columnOf(*indices, "RDB$INDEX_INACTIVE"),
              type = columnOf(*indices, "RDB$INDEX_TYPE"), foreign = columnOf(*indices, "RDB$FOREIGN_KEY"),
              expression = columnOf(*indices, "RDB$EXPRESSION_BLR");
    scan(*indices, [&](const OldRecord& r) {
        if (textAt(r, rel) != relationName) return;
        OldIndexInfo index;
        index.name = textAt(r, name);
        index.relation = textAt(r, rel);
        index.unique = integerAt(r, unique, 0) != 0;
        index.inactive = integerAt(r, inactive, 0) != 0;
        // An index type of 1 marks the index as descending.
        index.descending = integerAt(r, type, 0) == 1;
        index.foreignKey = textAt(r, foreign);
        index.expression =
            expression >= 0 && !r.isNull(unsigned(expression)) && !r.blob(unsigned(expression)).empty;
        result.push_back(index);
    });
    const int segIndex = columnOf(*segments, "RDB$INDEX_NAME"),
              segField = columnOf(*segments, "RDB$FIELD_NAME"),
              segPosition = columnOf(*segments, "RDB$FIELD_POSITION");
    std::map<std::string, std::map<int64_t, std::string>> fields;
    scan(*segments, [&](const OldRecord& r) {
        // Segments of all indexes are collected. The inner map orders them by position, a missing
        // position counts as 0, and a repeated position keeps the last field.
        fields[textAt(r, segIndex)][integerAt(r, segPosition, 0)] = textAt(r, segField);
    });
    for (OldIndexInfo& index : result)
        for (const auto& [position, field] : fields[index.name]) index.fields.push_back(field);
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return result;
}

std::vector<std::string> OldDatabase::primaryKey(std::string_view relationName) const {
    // Finds the index name of the relation's PRIMARY KEY constraint and returns that index's
    // fields, or nothing when there is none. If several constraints match, the last one scanned
    // wins.
    const OldRelationInfo* constraints = relation(relationConstraintsRelation);
    if (!constraints) return {};
    const int type = columnOf(*constraints, "RDB$CONSTRAINT_TYPE"),
              rel = columnOf(*constraints, "RDB$RELATION_NAME"),
              index = columnOf(*constraints, "RDB$INDEX_NAME");
    std::string indexName;
    scan(*constraints, [&](const OldRecord& r) {
        if (textAt(r, rel) == relationName && textAt(r, type) == "PRIMARY KEY") indexName = textAt(r, index);
    });
    if (indexName.empty()) return {};
    for (const OldIndexInfo& candidate : indexes(relationName))
        if (candidate.name == indexName) return candidate.fields;
    return {};
}
