/*
 * Reads a blob of an old file one page at a time. fill loads the next page's payload into m_page:
 * the inline bytes at level 0, the next listed data page at level 1, or at level 2 the next data
 * page named by the pointer pages. Each page is checked for the expected sequence number and a
 * length that fits. next builds on fill: a stream blob hands out each page's remaining bytes as
 * one chunk, while a segmented blob reads a two-byte length and then that many bytes through take.
 * Both check the running total against the header's length, and readAll joins the parts up to a
 * limit.
 */
#include "OldBlob.h"

#include <cstring>

#include "LittleEndian.h"
#include "OldFileError.h"
#include "OldPageSource.h"

namespace {
// The bytes before a blob page's payload. Within them, the page's sequence number sits at 20 and
// the payload length at 24.
constexpr size_t blobPageHeader = 28;
}

bool OldBlob::fill() {
    // m_pos goes back to 0, so the new page is read from its start.
    m_pos = 0;
    m_page.clear();
    if (m_level == 0) {
        if (m_inlineDone) return false;
        m_inlineDone = true;
        // Level 0 has a single page. The inline bytes are swapped into m_page once, leaving
        // m_inline empty, and the next call reports the end.
        m_page.swap(m_inline);
        return true;
    }
    uint32_t pageNumber = 0;
    if (m_level == 1) {
        if (m_nextSequence >= m_pages.size()) return false;
        pageNumber = m_pages[m_nextSequence];
    } else {
        // At level 2, once the current pointer page's list is used up, the next pointer page is
        // read. m_leafIndex starts at SIZE_MAX, so the first call begins with pointer page 0.
        while (m_leafIndex >= m_leaf.size()) {
            const size_t pointer = m_leafIndex == SIZE_MAX ? 0 : m_nextPointer;
            if (pointer >= m_pages.size()) return false;
            std::vector<uint8_t> page;
            m_source->read(m_pages[pointer], page, 8, m_relation);
            const size_t room = (page.size() - blobPageHeader) / 4;
            // A stored length of 0 takes the whole page as the list. Otherwise the list ends at
            // the used count, at the page's room, or at the first zero entry, whichever comes
            // first.
            const size_t used = loadU16(page.data() + 24) / 4;
            m_leaf.clear();
            for (size_t i = 0; i < std::min(room, used ? used : room); ++i) {
                const uint32_t leaf = loadU32(page.data() + blobPageHeader + 4 * i);
                if (leaf == 0) break;
                m_leaf.push_back(leaf);
            }
            m_nextPointer = pointer + 1;
            m_leafIndex = 0;
            // A pointer page that names no data pages ends the blob.
            if (m_leaf.empty()) return false;
        }
        pageNumber = m_leaf[m_leafIndex++];
    }
    std::vector<uint8_t> page;
    m_source->read(pageNumber, page, 8, m_relation);
    const uint32_t sequence = loadU32(page.data() + 20);
    const size_t length = loadU16(page.data() + 24);
    // Sequence numbers must run 0, 1, 2 and so on across all pages, including those of later
    // pointer pages, and the payload must fit in the page.
    if (sequence != m_nextSequence || blobPageHeader + length > page.size())
        throw OldFileError(m_source->path(),
                           "Blob-Seite passt nicht zu ihrem Blob (Folge " + std::to_string(sequence) +
                               " statt " + std::to_string(m_nextSequence) + ", " + std::to_string(length) +
                               " Bytes)",
                           pageNumber, m_relation);
    ++m_nextSequence;
    m_page.assign(page.begin() + blobPageHeader, page.begin() + long(blobPageHeader + length));
    return true;
}

size_t OldBlob::take(char* into, size_t want) {
    size_t done = 0;
    while (done < want) {
        // take loads new pages as needed, so a segment's bytes may run across page boundaries. It
        // returns fewer than want only when the blob has no more pages.
        if (m_pos >= m_page.size() && !fill()) break;
        const size_t n = std::min(want - done, m_page.size() - m_pos);
        std::memcpy(into + done, m_page.data() + m_pos, n);
        m_pos += n;
        done += n;
    }
    return done;
}

bool OldBlob::next(std::string& part) {
    part.clear();
    auto damaged = [&](const std::string& what) {
        return OldFileError(m_source->path(), "Blob ist beschädigt: " + what, m_headerPage, m_relation);
    };
    if (m_kind == Kind::Stream) {
        // Empty pages are skipped. At the end, the bytes delivered must equal the header's length
        // exactly.
        while (m_pos >= m_page.size()) {
            if (!fill()) {
                if (m_delivered != m_length)
                    throw damaged(std::to_string(m_delivered) + " statt " + std::to_string(m_length) +
                                  " Bytes");
                return false;
            }
        }
        part.assign(reinterpret_cast<const char*>(m_page.data() + m_pos), m_page.size() - m_pos);
        m_pos = m_page.size();
        m_delivered += part.size();
        if (m_delivered > m_length) throw damaged("mehr Bytes als im Kopf angegeben");
        return true;
    }
    // A segmented blob ends only when both the segment count and the byte total have been reached.
    if (m_segmentsRead == m_segmentCount && m_delivered == m_length) return false;
    // a segment's length never straddles two pages: the writer moves on when fewer than two bytes remain
    if (m_page.size() - std::min(m_pos, m_page.size()) < 2 && !fill())
        throw damaged(std::to_string(m_segmentsRead) + " statt " + std::to_string(m_segmentCount) +
                      " Segmente");
    if (m_page.size() - m_pos < 2) throw damaged("Segmentlänge fehlt");
    const size_t length = loadU16(m_page.data() + m_pos);
    m_pos += 2;
    // This is checked before part is resized, so a damaged length cannot allocate more than the
    // header allows.
    if (m_delivered + length > m_length) throw damaged("Segment länger als der Rest des Blobs");
    part.resize(length);
    if (take(part.data(), length) != length) throw damaged("Segment bricht ab");
    m_delivered += length;
    ++m_segmentsRead;
    return true;
}

std::string OldBlob::readAll(uint64_t limit) {
    // The header's length is compared with limit before any page is read, and it also sizes the
    // reserve.
    if (m_length > limit)
        throw OldFileError(m_source->path(), "Blob mit " + std::to_string(m_length) + " Bytes ist zu groß",
                           m_headerPage, m_relation);
    std::string all, part;
    all.reserve(size_t(m_length));
    while (next(part)) all += part;
    return all;
}
