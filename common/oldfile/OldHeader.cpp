#include "OldHeader.h"

#include "LittleEndian.h"
#include "OldFileError.h"

namespace {

bool validPageSize(unsigned size) {
    return size == 1024 || size == 2048 || size == 4096 || size == 8192 || size == 16384 || size == 32768;
}

std::string version(unsigned major, unsigned minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

std::string classPlatform(int code) {
    // the engines' class codes of the builds that wrote ODS 10 and 11 files
    static const char* const names[] = {
        nullptr,         "Apollo",        "Solaris SPARC",  "Solaris x86",
        "VMS",           "Ultrix VAX",    "Ultrix MIPS",    "HP-UX PA-RISC",
        "NetWare",       "Mac OS",        "AIX PowerPC",    "DG AViiON",
        "MPE/XL",        "IRIX MIPS",     "Cray",           "Tru64 Alpha",
        "Windows x86",   "OS/2",          "Windows 16 Bit", "Linux x86",
        "Linux SPARC",   "FreeBSD x86",   "NetBSD x86",     "Darwin PowerPC",
        "Linux amd64",   "FreeBSD amd64", "Windows amd64",  "Linux PowerPC",
        "Darwin x86",    "Linux MIPSEL",  "Linux MIPS",     "Darwin x64",
        "Solaris amd64", "Linux ARM",     "Linux IA64",     "Darwin PowerPC64",
        "Linux s390x",   "Linux s390",    "Linux SH",       "Linux SH big-endian",
        "Linux HPPA",    "Linux Alpha",   "Linux ARM64",    "Linux PowerPC64el"};
    if (code > 0 && size_t(code) < std::size(names)) return names[code];
    return "Plattform Nr. " + std::to_string(code);
}

std::string ods12Platform(unsigned cpu, unsigned os) {
    static const char* const cpus[] = {"x86",  "amd64", "UltraSparc", "PowerPC", "PowerPC64",   "MIPSEL",
                                       "MIPS", "ARM",   "IA64",       "S390",    "S390x",       "SH",
                                       "SHEB", "HPPA",  "Alpha",      "ARM64",   "PowerPC64el", "M68k"};
    static const char* const systems[] = {"Windows", "Linux", "Darwin",  "Solaris", "HP-UX",
                                          "AIX",     "MVS",   "FreeBSD", "NetBSD"};
    const std::string system = os < std::size(systems) ? systems[os] : "BS Nr. " + std::to_string(os);
    const std::string processor = cpu < std::size(cpus) ? cpus[cpu] : "CPU Nr. " + std::to_string(cpu);
    return system + " " + processor;
}

// Clumplets: type u8, length u8, data; type 0 ends them.
template <typename Visit>
void eachClumplet(const std::vector<uint8_t>& page, size_t start, Visit visit) {
    size_t at = start;
    while (at + 2 <= page.size() && page[at] != 0) {
        const uint8_t type = page[at];
        const size_t length = page[at + 1];
        if (at + 2 + length > page.size()) break;
        visit(type, page.data() + at + 2, length);
        at += 2 + length;
    }
}

}  // namespace

OldHeader parseOldHeader(const std::string& file, const std::vector<uint8_t>& bytes) {
    const std::string supported = "; lesbar sind ODS 10.0 bis 12.0";
    if (bytes.size() < 1024)
        throw OldFileError(file, "ist zu kurz für eine Datenbankdatei (keine vollständige Kopfseite)");
    const uint8_t* p = bytes.data();
    const unsigned pageSize = loadU16(p + 16);
    const unsigned versionWord = loadU16(p + 18);
    if (p[0] != 1 || !validPageSize(pageSize)) {
        const unsigned swappedSize = unsigned(p[16]) << 8 | p[17];
        if (p[0] == 1 && validPageSize(swappedSize))
            throw OldFileError(file,
                               "stammt von einem Rechner mit umgekehrter Bytefolge (big-endian) und kann "
                               "nicht gelesen werden");
        throw OldFileError(file, "ist keine Firebird-Datenbank (die Kopfseite ist ungültig)", 0);
    }
    OldHeader header;
    OldDatabaseInfo& info = header.info;
    info.file = file;
    info.pageSize = pageSize;
    const bool firebirdFlag = (versionWord & 0x8000) != 0;
    info.odsMajor = versionWord & 0x7FFF;
    const bool ods12 = info.odsMajor >= 12;
    info.odsMinor = ods12 ? loadU16(p + 64) : loadU16(p + 62);
    info.odsMinorOriginal = ods12 ? info.odsMinor : loadU16(p + 64);
    const std::string found = "ODS " + version(info.odsMajor, info.odsMinor);

    if (info.odsMajor >= 11 && !firebirdFlag)
        throw OldFileError(file, "ist eine Datenbank von InterBase 7 oder neuer (" + found +
                                     " ohne Firebird-Kennung), kein Firebird-Format" + supported);
    if (info.odsMajor < 10)
        throw OldFileError(file, "hat die Struktur " + found + " (InterBase 5 oder älter)" + supported);
    if (info.odsMajor >= 13)
        throw OldFileError(file, "hat die Struktur " + found + " (Firebird 4 oder neuer)" + supported);
    const bool minorKnown = (info.odsMajor == 10 && info.odsMinor <= 1) ||
                            (info.odsMajor == 11 && info.odsMinor <= 2) ||
                            (info.odsMajor == 12 && info.odsMinor <= 2);
    if (!minorKnown) throw OldFileError(file, "hat die unbekannte Struktur " + found + supported);
    if (loadU16(p + 40) != 0)
        throw OldFileError(file, "ist nicht die erste Datei einer Datenbank, sondern deren Folgedatei Nr. " +
                                     std::to_string(loadU16(p + 40)));

    const unsigned flags = loadU16(p + 42);
    if (ods12) {
        if (p[63] & 1)
            throw OldFileError(file,
                               "stammt von einem Rechner mit umgekehrter Bytefolge (big-endian) und kann "
                               "nicht gelesen werden");
        if (flags & (0x40 | 0x4)) throw OldFileError(file, "ist verschlüsselt und kann nicht gelesen werden");
        info.dialect = (flags & 0x10) ? 3 : 1;
        info.readOnly = flags & 0x20;
        info.implementation = p[60] | p[61] << 8 | p[62] << 16;
        info.platform = ods12Platform(p[60], p[61]);
    } else {
        info.dialect = (flags & 0x100) ? 3 : 1;
        info.readOnly = flags & 0x200;
        info.implementation = uint16_t(loadS16(p + 60));
        info.platform = classPlatform(loadS16(p + 60));
    }
    info.forcedWrites = flags & 0x2;
    if ((flags & 0xC00) != 0)
        throw OldFileError(file,
                           "steht mitten in einer nbackup-Sicherung (Änderungen liegen in einer "
                           ".delta-Datei) und kann so nicht gelesen werden");

    header.pagesRelationPage = loadU32(p + 20);
    info.oldestTransaction = loadU32(p + 28);
    info.oldestActive = loadU32(p + 32);
    info.nextTransaction = loadU32(p + 36);
    info.created = {loadS32(p + 44), loadU32(p + 48)};
    if (ods12) {
        info.oldestSnapshot = loadU32(p + 72);
        info.nextTransaction |= uint64_t(loadU16(p + 124)) << 32;
        info.oldestTransaction |= uint64_t(loadU16(p + 126)) << 32;
        info.oldestActive |= uint64_t(loadU16(p + 128)) << 32;
        info.oldestSnapshot |= uint64_t(loadU16(p + 130)) << 32;
    } else {
        info.oldestSnapshot = loadU32(p + 76);
    }
    const uint8_t fileClump = ods12 ? 2 : 3, lastPageClump = ods12 ? 3 : 4, sweepClump = ods12 ? 4 : 6;
    eachClumplet(bytes, ods12 ? 132 : 96, [&](uint8_t type, const uint8_t* data, size_t length) {
        if (type == fileClump) header.nextFile.assign(reinterpret_cast<const char*>(data), length);
        if (type == lastPageClump && length >= 4) header.lastPage = loadU32(data);
        if (type == sweepClump && length >= 4) info.sweepInterval = loadU32(data);
    });
    if (!header.nextFile.empty() && header.lastPage == 0)
        throw OldFileError(file, "nennt die Folgedatei " + header.nextFile + ", aber nicht ihre erste Seite");
    if (header.pagesRelationPage == 0)
        throw OldFileError(file, "ist keine Firebird-Datenbank (die Kopfseite nennt kein Seitenverzeichnis)",
                           0);
    return header;
}

void parseSecondaryHeader(const std::string& file, const std::vector<uint8_t>& page, bool ods12,
                          std::string& nextFile, uint64_t& lastPage) {
    if (page.size() < 1024 || page[0] != 1)
        throw OldFileError(file, "ist keine Folgedatei einer Datenbank (die Kopfseite ist ungültig)", 0);
    nextFile.clear();
    lastPage = 0;
    eachClumplet(page, ods12 ? 132 : 96, [&](uint8_t type, const uint8_t* data, size_t length) {
        if (type == (ods12 ? 2 : 3)) nextFile.assign(reinterpret_cast<const char*>(data), length);
        if (type == (ods12 ? 3 : 4) && length >= 4) lastPage = loadU32(data);
    });
}
