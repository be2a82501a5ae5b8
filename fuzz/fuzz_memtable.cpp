// The memory-table file reader (mapping.dat, store.dat) on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "AnsiCodec.h"
#include "MappingTable.h"
#include "MemTableFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const AnsiCodec codec(QStringLiteral("WINDOWS-1252"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        MemTable asIs = MemTableFile::loadAsIs(bytes, codec);
        (void)MemTableFile::save(asIs, codec);
    } catch (const MemTableFormatError&) {
    }
    try {
        // the mapping's own fields, without the locale sort (not input parsing)
        MemTable mapping = MappingTable::create();
        MemTableFile::load(bytes, mapping, codec);
        for (mapping.first(); !mapping.eof(); mapping.next())
            (void)MappingTable::splitLines(mapping.value(MappingTable::FieldMappings).toString());
    } catch (const MemTableFormatError&) {
    }
    try {
        MemTable store({{QStringLiteral("LAGER_NR"), MemFieldType::Int32, 4}});
        MemTableFile::load(bytes, store, codec);
    } catch (const MemTableFormatError&) {
    }
    return 0;
}
