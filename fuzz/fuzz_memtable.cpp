// The memory-table file reader (mapping.dat, store.dat) on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "AnsiCodec.h"
#include "MappingTable.h"
#include "MemTableFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const AnsiCodec codec(QStringLiteral("WINDOWS-1252"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)MemTableFile::isComplete(bytes, codec);
        MemTable asIs = MemTableFile::loadAsIs(bytes, codec);
        // whatever the reader took in, the writer writes out as a whole file
        if (!MemTableFile::isComplete(MemTableFile::save(asIs, codec), codec)) std::abort();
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
