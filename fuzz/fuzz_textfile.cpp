// Text file decoding: byte-order marks, the code page fallback, line splitting.
#include <cstddef>
#include <cstdint>

#include "AnsiCodec.h"
#include "TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const AnsiCodec cp1252(QStringLiteral("WINDOWS-1252"));
    static const AnsiCodec latin1(QStringLiteral("ISO-8859-1"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)SplitLines(DecodeText(bytes, cp1252));
    (void)SplitLines(DecodeText(bytes, latin1));
    (void)cp1252.encode(QString::fromUtf8(bytes));
    return 0;
}
