// The updater's settings file reader (dbUpd.Ini) and its whole-number values on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "AnsiCodec.h"
#include "IniFile.h"
#include "TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const AnsiCodec codec(QStringLiteral("WINDOWS-1252"));
    const QString text = DecodeText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), codec);
    const IniFile ini = IniFile::fromText(text);
    (void)ini.ReadInteger(QStringLiteral("COMMON"), QStringLiteral("VERSION"), 0);
    (void)ini.ReadInteger(QStringLiteral("COMMON"), QStringLiteral("MIN_VERSION"), 0);
    for (const QString& section : ini.sections()) {
        for (const QString& key : ini.keys(section)) {
            // every key the reader lists must be found again by name
            if (!ini.hasKey(section, key)) std::abort();
            const QString value = ini.ReadString(section, key, QString());
            // a number that parses must print and parse back to itself
            if (const auto number = ParseInteger(value)) {
                if (ParseInteger(QString::number(*number)) != number) std::abort();
            }
            (void)ParseInteger(key);
        }
    }
    return 0;
}
