// The script statement splitter and the statement classification on arbitrary text.
#include <cstddef>
#include <cstdint>

#include "AnsiCodec.h"
#include "SqlSplitter.h"
#include "TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const AnsiCodec codec(QStringLiteral("WINDOWS-1252"));
    const QString text = DecodeText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), codec);
    // The same decoded text is split once with ";" and once with "^" as terminator. Each item the
    // splitter yields is then classified as a transaction command or not.
    for (const char* terminator : {";", "^"}) {
        for (const ScriptItem& item : SplitScript(text, QString::fromLatin1(terminator)))
            (void)transactionCommand(item.text);
    }
    return 0;
}
