// The editable text form of mapping.dat, from which ovmapc compiles the shipped file:
//
//   # comment
//   [SRC_TABLE_NAME]
//   dst=DST_TABLE_NAME
//   label=progress label
//   id=16-bit number        (optional, default 0; empty = null)
//   special=0 or 1          (optional, default 0; empty = null)
//   map:
//   SRCCOL=DSTCOL           (every line up to the next line starting with '[', verbatim;
//                            blank lines dropped; joined with CR LF in FIELD_MAPPINGS)
//
// Values are taken verbatim after the first '='; nothing is trimmed but keys and numbers.
#pragma once

#include <QString>
#include <stdexcept>

#include "AnsiCodec.h"
#include "MemTable.h"

class MappingTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace MappingText {

// An open mapping table with the tables in text order. Throws MappingTextError naming the
// line for anything the text form does not allow, for names longer than their field and for
// text the code page cannot hold.
MemTable parse(const QString& text, const AnsiCodec& codec = AnsiCodec());

// The text form of a mapping table's rows, in row order.
QString format(const MemTable& table);

}  // namespace MappingText
