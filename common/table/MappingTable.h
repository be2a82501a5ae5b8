// The table mapping of the data copy (tblMapping): its fields, loading mapping.dat into it
// in the order the copy runs, and the splitting of a FIELD_MAPPINGS memo into lines.
#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "AnsiCodec.h"
#include "MemTable.h"

namespace MappingTable {

inline const QString SrcTableName = QStringLiteral("SRC_TABLE_NAME");
inline const QString DstTableName = QStringLiteral("DST_TABLE_NAME");
inline const QString FieldMappings = QStringLiteral("FIELD_MAPPINGS");
inline const QString SpecialTable = QStringLiteral("SPECIAL_TABLE");
inline const QString TableId = QStringLiteral("TABLE_ID");
inline const QString ProgressLabel = QStringLiteral("PROGRESS_LABEL");

// The six fields in file order: strings of 35, 35, memo, boolean (2 bytes), int16, string of 100.
QList<MemField> fields();
// A closed table with those fields.
MemTable create();

// Ascending by SRC_TABLE_NAME, case-sensitive in the collation of locale; rows without a
// source name first. The cursor moves to the first row.
void sortBySourceName(MemTable& table, const QLocale& locale = QLocale());

// Replaces the rows of table by the file's records, sorted as above (MemTableFile::load rules).
void load(const QByteArray& bytes, MemTable& table, const QLocale& locale = QLocale(),
          const AnsiCodec& codec = AnsiCodec());
void loadFile(const QString& path, MemTable& table, const QLocale& locale = QLocale(),
              const AnsiCodec& codec = AnsiCodec());

// Why bytes cannot be a whole mapping, empty when they can. Checked before load makes a
// row, and without keeping one, so that a file of another layout costs no memory: the
// descriptions name SRC_TABLE_NAME and DST_TABLE_NAME as text, and every record is whole
// and names both tables. A record then takes at least a dozen bytes, so the rows a file
// can give are bounded by its size. Throws MemTableFormatError where load does.
QString fileProblem(const QByteArray& bytes, const AnsiCodec& codec = AnsiCodec());

// Lines end at CR LF, a lone CR or a lone LF; a break at the very end adds no empty line.
QStringList splitLines(QStringView text);

}  // namespace MappingTable
