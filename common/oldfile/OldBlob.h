// A blob of an old file, read part by part: segments of a segmented blob, page-sized chunks
// of a stream blob. Never holds more than one page of the blob and its page vector.
// It reads through the OldDatabase it came from, which must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OldPageSource;

class OldBlob {
public:
    enum class Kind { Segmented, Stream };

    Kind kind() const { return m_kind; }
    int subType() const { return m_subType; }
    unsigned characterSet() const { return m_charset; }  // from the blob's header (ODS 11.1 on; else 0)
    uint64_t length() const { return m_length; }         // bytes of content (segment counts excluded)
    uint32_t segmentCount() const { return m_segmentCount; }
    uint32_t maxSegment() const { return m_maxSegment; }
    unsigned level() const { return m_level; }

    // The next segment (stream blob: the next chunk); false at the end.
    bool next(std::string& part);
    // Everything at once, for small blobs; throws when the blob is longer than limit.
    std::string readAll(uint64_t limit = 64u << 20);

private:
    friend class OldDatabaseImpl;
    OldBlob() = default;
    bool fill();  // loads the next page's bytes into m_page; false at the end
    size_t take(char* into, size_t want);

    const OldPageSource* m_source = nullptr;
    std::string m_relation;
    Kind m_kind = Kind::Segmented;
    int m_subType = 0;
    unsigned m_charset = 0;
    uint64_t m_length = 0;
    uint32_t m_segmentCount = 0;
    uint32_t m_maxSegment = 0;
    unsigned m_level = 0;
    uint64_t m_headerPage = 0;
    std::vector<uint32_t> m_pages;  // level 1: data pages; level 2: pointer pages
    std::vector<uint32_t> m_leaf;   // level 2: the data pages of the current pointer page
    size_t m_leafIndex = SIZE_MAX;
    size_t m_nextPointer = 0;       // level 2: the pointer page read next
    uint32_t m_nextSequence = 0;    // blob page sequence expected next
    std::vector<uint8_t> m_inline;  // level 0: the bytes from the data page
    std::vector<uint8_t> m_page;    // the bytes of the current page
    size_t m_pos = 0;
    bool m_inlineDone = false;
    uint64_t m_delivered = 0;
    uint32_t m_segmentsRead = 0;
};
