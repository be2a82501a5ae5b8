// The header page of an old database file: what the reader needs to find everything else,
// and the refusal of every file it cannot read (with the version it found).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OldSchema.h"

struct OldHeader {
    OldDatabaseInfo info;            // file, ODS, page size, platform, dialect, flags, transactions, creation
    uint32_t pagesRelationPage = 0;  // first pointer page of RDB$PAGES
    std::string nextFile;            // the secondary file that follows, as written into the header
    uint64_t lastPage = 0;           // last logical page of this file (0: not given)

    bool ods12() const { return info.odsMajor >= 12; }
    unsigned odsVersion() const { return info.odsMajor * 16 + info.odsMinor; }
    unsigned originalVersion() const { return info.odsMajor * 16 + info.odsMinorOriginal; }
};

// Parses page 0 (bytes: as much of the file's start as there is, at least the page size
// when the file is long enough); throws OldFileError naming the file for every refusal.
OldHeader parseOldHeader(const std::string& file, const std::vector<uint8_t>& bytes);

// The "next file" and "last page" of a secondary file's own header page.
void parseSecondaryHeader(const std::string& file, const std::vector<uint8_t>& page, bool ods12,
                          std::string& nextFile, uint64_t& lastPage);
