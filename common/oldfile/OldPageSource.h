// The pages of an old database file (and of its secondary files), read by number. The only
// unit of the reader that touches the operating system: the suite's platform layer is built
// on Qt, which this folder must not need, and plain positional reads of a file opened
// read-only are all it takes (no lock, no write, no memory map that a truncation could fault).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class OldPageSource {
public:
    explicit OldPageSource(const std::string& path);
    ~OldPageSource();
    OldPageSource(const OldPageSource&) = delete;
    OldPageSource& operator=(const OldPageSource&) = delete;

    const std::string& path() const { return m_path; }
    uint64_t fileSize() const { return m_files.front().size; }
    // The first bytes of the primary file, before the page size is known; short when the file is.
    std::vector<uint8_t> readStart(size_t length) const;

    // A secondary file beside the primary one holds logical pages from firstPage on.
    void setPageSize(unsigned pageSize);
    void addSecondary(const std::string& path, uint64_t firstPage);
    // The last logical page of the file before the secondary one added next.
    uint64_t pageCount() const;

    // Reads logical page `page`; throws when it lies beyond the end of its file or when its
    // type byte is not `type` (0: any). relation names the relation for the message.
    void read(uint64_t page, std::vector<uint8_t>& into, uint8_t type,
              const std::string& relation = {}) const;
    // Raw bytes of the file that holds page 0 of a secondary: its own header.
    std::vector<uint8_t> readSecondaryHeader(size_t index) const;

private:
    struct File {
        std::string path;
        int fd = -1;
        uint64_t size = 0;
        uint64_t firstPage = 0;  // logical number of its first page after its header
    };
    File open(const std::string& path) const;

    std::string m_path;
    unsigned m_pageSize = 0;
    std::vector<File> m_files;
};
