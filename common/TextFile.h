// Reading the text files that ship with the programs (SQL scripts, name lists):
// a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE and is dropped; without one
// the bytes are in the ANSI code page. Lines end at CR LF, CR or LF and are kept
// exactly as written; a line break at the very end adds no empty line.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "AnsiCodec.h"

// Throws std::runtime_error "Datei <path> konnte nicht geöffnet werden" (UTF-8) when
// the file cannot be opened or read.
QString ReadTextFile(const QString& path, const AnsiCodec& fallback = AnsiCodec());
QStringList ReadTextLines(const QString& path, const AnsiCodec& fallback = AnsiCodec());

// The same without a file, for tests and fuzzing.
QString DecodeText(const QByteArray& bytes, const AnsiCodec& fallback = AnsiCodec());
QStringList SplitLines(const QString& text);
