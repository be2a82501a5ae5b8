// ovmapc: compiles the text form of the table mapping into mapping.dat and prints a
// mapping.dat back as text. Developer tool; mapping.dat ships with the data copy.
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "MappingTable.h"
#include "MappingText.h"
#include "MemTableFile.h"

namespace {

// Printed to stderr when the arguments match neither command; main then returns 1.
const char* const usage =
    "Aufruf:\n"
    "  ovmapc compile <mapping.txt> <mapping.dat>   Textform in die Datei übersetzen\n"
    "  ovmapc print <mapping.dat>                   Datei als Textform ausgeben\n";

// Throws with the path and Qt's error text; main turns this into an "ovmapc: ..." line on stderr
// and exit code 1.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    return file.readAll();
}

// Invalid UTF-8 fails the whole file instead of letting the decoder put replacement characters
// into names and labels.
QString decodeUtf8(const QByteArray& bytes, const QString& path) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError()) throw std::runtime_error(path.toStdString() + ": kein gültiges UTF-8");
    return text;
}

int compile(const QString& textPath, const QString& datPath) {
    const AnsiCodec codec;
    MemTable table;
    // Only parse errors get the path prefix, giving "path: Zeile N: ..."; read and decode errors
    // already name the path.
    try {
        table = MappingText::parse(decodeUtf8(readAll(textPath), textPath), codec);
    } catch (const MappingTextError& e) {
        throw std::runtime_error(textPath.toStdString() + ": " + e.what());
    }
    // Reached only after a successful parse, so a rejected text never creates the .dat file.
    MemTableFile::saveFile(table, datPath, codec);
    return 0;
}

int print(const QString& datPath) {
    const AnsiCodec codec;
    const QByteArray bytes = readAll(datPath);
    // File order, not the sorted order of the data copy: compiling the text must give the
    // same file again.
    MemTable table = MappingTable::create();
    MemTableFile::load(bytes, table, codec);
    const QString text = MappingText::format(table);
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    std::fflush(stdout);

    // The text is already on stdout before this check, so a mismatch still prints it but exits 1.
    QByteArray again;
    try {
        // A parse error leaves again empty, so the comparison fails for any non-empty file.
        again = MemTableFile::save(MappingText::parse(text, codec), codec);
    } catch (const MappingTextError&) {
    }
    if (again != bytes) {
        std::fprintf(
            stderr,
            "ovmapc: %s: die Textform gibt diese Datei nicht Byte für Byte wieder "
            "(fremde Felder, Nullwerte, Zeilenumbrüche oder Zeichen, die die Textform nicht fasst)\n",
            qPrintable(datPath));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList args;
    // Arguments are decoded in the local 8-bit encoding.
    for (int i = 1; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
    try {
        // Exact argument counts are required; any other shape falls through to the usage text.
        if (args.size() == 3 && args[0] == u"compile") return compile(args[1], args[2]);
        if (args.size() == 2 && args[0] == u"print") return print(args[1]);
        std::fputs(usage, stderr);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ovmapc: %s\n", e.what());
        return 1;
    }
}
