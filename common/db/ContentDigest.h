// An order-independent digest of the rows of a table, built from typed values: once from
// the values a copy hands to its inserts, once from the values read back from the new
// table, and then compared. Both sides hash a value by the same definition (ValueHash), so
// a value that arrived unchanged hashes alike however it travelled: an INTEGER as int or
// qint64, a DATE as a timestamp at midnight, a CHAR without its padding blanks.
//
// The hashes are 64 bits without a secret key: they find accidental differences (a lost
// row, a changed value, a cut blob), not deliberately forged ones.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <vector>

#include "db/RowBuffer.h"

namespace db {

// A 64-bit hash of a byte stream; how the stream is cut into add() calls does not matter.
class ByteHash final {
public:
    explicit ByteHash(quint64 seed = 0) : m_state(seed) {}
    void add(const void* data, size_t size);
    quint64 result() const;
    quint64 size() const { return m_size; }

private:
    void word(quint64 w);

    quint64 m_state;
    quint64 m_size = 0;
    quint64 m_pending = 0;  // the bytes of an unfinished word, low byte first
};

// The hasher whose result() equals ValueHash of the same bytes as a binary value: for
// blobs that are streamed rather than held whole.
ByteHash BytesValueHasher();

// The hash of one value bound for, or read from, a column described by column. NULL and
// the empty text differ; numbers compare by value whatever their C++ type.
quint64 ValueHash(const Column& column, const QVariant& value);

// The hash of a value as it stands in a message slot of column's type (anything but a
// blob): the bytes the engine received or returned, so a value that was rounded, parsed or
// encoded on its way into the column compares by what the column holds. Fixed-length text
// without its padding, variable-length text by its length. A blob's value is hashed by its
// bytes with BytesValueHasher().
quint64 SlotHash(const Column& column, const unsigned char* slot, bool null);

// How a digest of the rows written differs from one of the rows found.
struct DigestDifference {
    bool rowCount = false;  // a different number of rows
    QStringList columns;    // columns whose multiset of values differs
    bool rowsOnly = false;  // every column alike, but not how their values form rows
    bool any() const { return rowCount || !columns.isEmpty() || rowsOnly; }
};

class ContentDigest final {
public:
    // The columns in the order the rows give their values.
    explicit ContentDigest(std::vector<Column> columns = {});

    int columnCount() const { return int(m_columns.size()); }
    const Column& column(int index) const { return m_columns[size_t(index)]; }

    // One row: values by column index in any order (a column left out counts as NULL),
    // then endRow().
    void add(int column, const QVariant& value) {
        addHash(column, ValueHash(m_columns[size_t(column)], value));
    }
    void addHash(int column, quint64 valueHash) { m_row[size_t(column)] = valueHash; }
    void endRow();

    qint64 rows() const { return m_rows; }

private:
    std::vector<Column> m_columns;
    std::vector<quint64> m_row;  // the value hashes of the row being added
    std::vector<quint64> m_columnSums;
    quint64 m_rowSum = 0;
    qint64 m_rows = 0;
    friend DigestDifference Compare(const ContentDigest& written, const ContentDigest& found);
};

// Column names come from written's columns.
DigestDifference Compare(const ContentDigest& written, const ContentDigest& found);

}  // namespace db
