/*
 * Reads fixed-size pages by logical number from a primary database file and from secondary files
 * added after it, using positional reads on read-only descriptors. The constructor opens the
 * primary file, and readStart serves its first bytes before the page size is known. setPageSize
 * must then be called before pageCount, read or readSecondaryHeader, since each divides or
 * multiplies by it. Secondary files are appended in order of their firstPage, and read walks back
 * from the last one to find the file that holds a page.
 */
#include "OldPageSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "OldFileError.h"

namespace {

// Names page types for read's mismatch message; any byte outside 1 to 9 gets the generic name.
const char* pageTypeName(uint8_t type) {
    switch (type) {
        case 1:
            return "Kopfseite";
        case 2:
            return "Seitenverzeichnis";
        case 3:
            return "Transaktionsseite";
        case 4:
            return "Zeigerseite";
        case 5:
            return "Datenseite";
        case 6:
            return "Indexwurzel";
        case 7:
            return "Indexseite";
        case 8:
            return "Blob-Seite";
        case 9:
            return "Generatorseite";
        default:
            return "Seite unbekannter Art";
    }
}

// Repeats pread until all length bytes are in, since one call may return fewer. EINTR retries,
// while an error or a zero return (end of file) gives false; the shared file position is never
// used or moved.
bool readFully(int fd, uint8_t* into, size_t length, uint64_t offset) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, into + done, length - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

}  // namespace

// open throws on failure, so a constructed source always holds the primary file at index 0, which
// read and pageCount rely on.
OldPageSource::OldPageSource(const std::string& path) : m_path(path) { m_files.push_back(open(path)); }

OldPageSource::~OldPageSource() {
    for (const File& file : m_files)
        if (file.fd >= 0) ::close(file.fd);
}

// O_CLOEXEC keeps the descriptor out of child processes; the size is taken once here and bounds
// every later read of this file.
OldPageSource::File OldPageSource::open(const std::string& path) const {
    File file;
    file.path = path;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
        throw OldFileError(path, std::string("kann nicht gelesen werden: ") + std::strerror(errno));
    struct stat st {};
    // Closes the descriptor itself before throwing, because the File is not yet stored where the
    // destructor would close it; directories and devices are rejected.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(file.fd);
        throw OldFileError(path, "ist keine gewöhnliche Datei");
    }
    file.size = uint64_t(st.st_size);
    return file;
}

std::vector<uint8_t> OldPageSource::readStart(size_t length) const {
    const File& file = m_files.front();
    // Clamped to the file size: asking for 1024 bytes of a 600-byte file yields 600.
    std::vector<uint8_t> bytes(size_t(std::min<uint64_t>(length, file.size)));
    if (!readFully(file.fd, bytes.data(), bytes.size(), 0))
        throw OldFileError(m_path, "Lesefehler am Dateianfang");
    return bytes;
}

void OldPageSource::setPageSize(unsigned pageSize) { m_pageSize = pageSize; }

void OldPageSource::addSecondary(const std::string& path, uint64_t firstPage) {
    File file = open(path);
    file.firstPage = firstPage;
    m_files.push_back(file);
}

uint64_t OldPageSource::pageCount() const {
    const File& last = m_files.back();
    // With 4096-byte pages, a lone 409600-byte file gives 100; a secondary with firstPage 100 and
    // 51 pages gives 100 + 50 = 150.
    const uint64_t pages = last.size / m_pageSize;
    // a secondary file's first page is its own header
    return m_files.size() == 1 ? pages : last.firstPage + (pages ? pages - 1 : 0);
}

std::vector<uint8_t> OldPageSource::readSecondaryHeader(size_t index) const {
    const File& file = m_files.at(index);
    std::vector<uint8_t> bytes(m_pageSize);
    // Index 0 is the primary file; at() throws std::out_of_range past the last file.
    if (file.size < m_pageSize || !readFully(file.fd, bytes.data(), m_pageSize, 0))
        throw OldFileError(file.path, "ist zu kurz für eine Kopfseite");
    return bytes;
}

void OldPageSource::read(uint64_t page, std::vector<uint8_t>& into, uint8_t type,
                         const std::string& relation) const {
    size_t index = m_files.size() - 1;
    while (index > 0 && page < m_files[index].firstPage) --index;
    const File& file = m_files[index];
    // With files starting at 0, 100 and 200, page 150 stops at index 1 and lies (150 - 100 + 1)
    // pages into that file; the primary file maps page n to n pages in.
    const uint64_t offset = index == 0 ? page * m_pageSize : (page - file.firstPage + 1) * m_pageSize;
    // Resized before the checks, so into has the page size even when a throw follows.
    into.resize(m_pageSize);
    if (offset + m_pageSize > file.size)
        throw OldFileError(
            file.path, "Seite liegt hinter dem Dateiende (Datei abgeschnitten oder Seitenverweis beschädigt)",
            page, relation);
    if (!readFully(file.fd, into.data(), m_pageSize, offset))
        throw OldFileError(file.path, std::string("Lesefehler: ") + std::strerror(errno), page, relation);
    // Type 0 skips the check; otherwise the page's first byte must equal type.
    if (type != 0 && into[0] != type)
        throw OldFileError(file.path,
                           std::string("erwartet ") + pageTypeName(type) + ", gefunden " +
                               pageTypeName(into[0]) + " (Typ " + std::to_string(into[0]) + ")",
                           page, relation);
}
