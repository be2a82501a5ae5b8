/*
 * Reads a file whole, decodes it by its byte-order mark or else by a fallback AnsiCodec or
 * CodePage, and splits the text into lines. readAll throws before any decoding starts if the file
 * cannot be opened or read. decodeWithMark is a template, so both fallback kinds share one mark
 * check and need only a decode method.
 */
#include "TextFile.h"

#include <QFile>
#include <QStringDecoder>
#include <stdexcept>

namespace {

[[noreturn]] void throwCannotOpen(const QString& path) {
    throw std::runtime_error(QStringLiteral("Datei %1 konnte nicht geöffnet werden").arg(path).toStdString());
}

QString decodeUtf16(const QByteArray& bytes, QStringConverter::Encoding encoding) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

template <typename Fallback>
QString decodeWithMark(const QByteArray& bytes, const Fallback& fallback) {
    // The mark is cut off with mid, so it never appears as a character; a file of only the three
    // UTF-8 mark bytes decodes to an empty string.
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) return decodeUtf16(bytes.mid(2), QStringConverter::Utf16LE);
    if (bytes.startsWith("\xFE\xFF")) return decodeUtf16(bytes.mid(2), QStringConverter::Utf16BE);
    return fallback.decode(bytes);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throwCannotOpen(path);
    const QByteArray bytes = file.readAll();
    // A read error after a successful open also throws, so a partly read buffer is never decoded.
    if (file.error() != QFileDevice::NoError) throwCannotOpen(path);
    return bytes;
}

}  // namespace

QString DecodeText(const QByteArray& bytes, const AnsiCodec& fallback) {
    return decodeWithMark(bytes, fallback);
}

QString DecodeText(const QByteArray& bytes, const CodePage& fallback) {
    return decodeWithMark(bytes, fallback);
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r') continue;
        lines.append(text.mid(start, i - start));
        // CR directly followed by LF is one break, so the LF is skipped; LF then CR stays two
        // breaks, and "a\n\rb" gives a, an empty line and b.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // Only text after the last break makes a further line: for "a\n", start ends at 2, equal to n,
    // so the result is just "a".
    if (start < n) lines.append(text.mid(start));
    return lines;
}

QString WithCrLf(QString text) {
    // Existing CR LF first become LF so they are not doubled; a lone CR is left as it is.
    // "a\r\nb\nc" becomes "a\r\nb\r\nc".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
}

QString ReadTextFile(const QString& path, const AnsiCodec& fallback) {
    return DecodeText(readAll(path), fallback);
}

QString ReadTextFile(const QString& path, const CodePage& fallback) {
    return DecodeText(readAll(path), fallback);
}

QStringList ReadTextLines(const QString& path, const AnsiCodec& fallback) {
    return SplitLines(ReadTextFile(path, fallback));
}
