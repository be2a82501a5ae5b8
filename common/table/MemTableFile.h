// The binary save form of MemTable, as shipped in mapping.dat and written to store.dat:
// "Ver", a double version, the field descriptions, then the records up to the end.
// Loading never trusts a length field: every read is checked against the bytes left,
// so any input either loads, loads partly, or throws MemTableFormatError.
//
// Value representation on load: strings and memos as QString; integers as int, uint or
// qlonglong; booleans as bool; double and currency as double; all other ordinal codes
// (BCD, date, time, time stamp, extended, unknown codes) and any ordinal whose stored size
// differs from its type's natural size, and binary blobs, as the stored QByteArray.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

#include "AnsiCodec.h"
#include "MemTable.h"

class MemTableFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace MemTableFile {

inline constexpr double FormatVersion = 1.91;

// Replaces the rows of table (which ends up open) by the records of bytes, matched to its
// declared fields by name without regard to case. Descriptions without a field are read
// past; fields without a description stay null; strings are cut to the field's size.
// Throws MemTableFormatError("Invalid stream format") for a field name longer than 254 bytes.
void load(const QByteArray& bytes, MemTable& table, const AnsiCodec& codec = AnsiCodec());

// A table whose fields are the file's own descriptions, in file order.
MemTable loadAsIs(const QByteArray& bytes, const AnsiCodec& codec = AnsiCodec());

// True when bytes hold the header, every field description and whole records up to the
// very end. load forgives a file cut short; callers for whom fewer rows mean lost data ask
// this first. Holds no row: its memory does not grow with the number of records. Throws
// MemTableFormatError where load does.
bool isComplete(const QByteArray& bytes, const AnsiCodec& codec = AnsiCodec());

// The file's own field descriptions and the offset at which its records begin: what a
// caller checks before any record is read, so that a file of another layout is refused
// before its records cost memory.
struct Layout {
    QList<MemField> descriptions;
    qsizetype recordsAt = 0;
};
// nullopt when the bytes hold no usable header. Throws MemTableFormatError where load does.
std::optional<Layout> readLayout(const QByteArray& bytes, const AnsiCodec& codec = AnsiCodec());

// Reads the records one at a time into a row of the file's own fields (in description
// order) and hands each to visit, keeping none of them. True when every record was whole
// and visit accepted each; false at the first record cut short or refused. Throws
// MemTableFormatError where load does.
bool forEachRecord(const QByteArray& bytes, const std::function<bool(const MemRow&)>& visit,
                   const AnsiCodec& codec = AnsiCodec());

// The file form of the table's fields and rows. String values longer than the field's
// size are cut. Throws MemTableFormatError for a field name the format cannot hold.
QByteArray save(const MemTable& table, const AnsiCodec& codec = AnsiCodec());

// File variants; a file that cannot be read or written throws std::runtime_error.
// saveFile replaces the file only once everything is written.
void loadFile(const QString& path, MemTable& table, const AnsiCodec& codec = AnsiCodec());
void saveFile(const MemTable& table, const QString& path, const AnsiCodec& codec = AnsiCodec());

}  // namespace MemTableFile
