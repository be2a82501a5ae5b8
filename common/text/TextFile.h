// Reading the text files that ship with the programs (SQL scripts, name lists):
// a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE and is dropped; without one
// the bytes are in the ANSI code page. Lines end at CR LF, CR or LF and are kept
// exactly as written; a line break at the very end adds no empty line.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "AnsiCodec.h"
#include "CodePage.h"

// Throws std::runtime_error "Datei <path> konnte nicht geöffnet werden" (UTF-8) when
// the file cannot be opened or read.
QString ReadTextFile(const QString& path, const AnsiCodec& fallback = AnsiCodec());
QStringList ReadTextLines(const QString& path, const AnsiCodec& fallback = AnsiCodec());
// The same with the code page's table: bytes it leaves undefined keep their code point, so
// a file without a mark comes back byte for byte when encoded again.
QString ReadTextFile(const QString& path, const CodePage& fallback);

// The same without a file, for tests and fuzzing.
QString DecodeText(const QByteArray& bytes, const AnsiCodec& fallback = AnsiCodec());
QString DecodeText(const QByteArray& bytes, const CodePage& fallback);
QStringList SplitLines(const QString& text);

// Every line break of text (CR LF or LF) as CR LF: a text of several lines written to a log
// stays whole CR LF lines.
QString WithCrLf(QString text);
