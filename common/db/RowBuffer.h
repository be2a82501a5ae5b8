// A message buffer described by Firebird message metadata: the row of a cursor, or the
// parameters of a statement. Converts between its slots and QVariant.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "db/BlobStream.h"
#include "db/FbApi.h"

namespace db {

class Connection;
class Transaction;

// What kind of value a column holds, in the terms the migration cares about.
enum class FieldKind {
    Integer,     // SMALLINT, INTEGER, BIGINT without scale
    Numeric,     // scaled integers
    Float,       // FLOAT, DOUBLE PRECISION
    String,      // CHAR/VARCHAR on a single-byte connection
    WideString,  // CHAR/VARCHAR on a Unicode (UTF8) connection
    Bytes,       // CHAR/VARCHAR with character set OCTETS
    Date,
    Time,
    Timestamp,
    Boolean,
    Blob,      // binary blob
    Memo,      // text blob, single-byte connection
    WideMemo,  // text blob, Unicode connection
    Other,
};

struct Column {
    QString name;
    unsigned type = 0;  // SQL_* without the null bit
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    FieldKind kind = FieldKind::Other;
};

class RowBuffer {
public:
    RowBuffer() = default;
    // Takes the layout from the metadata; the connection decides how text is encoded.
    void describe(Firebird::IMessageMetadata* metadata, const Connection& connection);
    void clear();

    Firebird::IMessageMetadata* metadata() const { return m_metadata.get(); }
    unsigned char* data() { return m_data.data(); }
    const unsigned char* bytes() const { return m_data.data(); }
    int columnCount() const { return int(m_columns.size()); }
    const Column& column(int index) const { return m_columns[size_t(index)]; }
    int indexOf(const QString& name) const;  // case-insensitive; -1 if absent
    // Parameters often come without a name of their own; errors name the column by this one.
    void setColumnName(int index, const QString& name) { m_columns[size_t(index)].name = name; }

    bool isNull(int index) const;
    // Blobs are read through the transaction when asked for (never cached).
    QVariant value(int index, const Connection& connection, Transaction* transaction) const;
    QByteArray blobBytes(int index, const Connection& connection, Transaction& transaction) const;
    // The id of a blob column's value (not null), to be read as a stream.
    ISC_QUAD blobId(int index) const;
    // The value's bytes as the engine sent them (a VARCHAR without its length word), for code
    // that passes values on untouched.
    QByteArray rawBytes(int index) const;
    // The hash of the value as it stands in the slot (SlotHash of ContentDigest.h); a blob's
    // by its bytes: as this buffer wrote them, or else read through the transaction.
    quint64 contentHash(int index, const Connection& connection, Transaction* transaction) const;

    void setNull(int index);
    // Converts value to the slot's type; blobs are created in transaction, and a BlobId
    // goes into a blob slot as it is.
    void setValue(int index, const QVariant& value, const Connection& connection, Transaction& transaction);

private:
    const unsigned char* slot(int index) const { return m_data.data() + m_columns[size_t(index)].offset; }
    unsigned char* slot(int index) { return m_data.data() + m_columns[size_t(index)].offset; }
    void writeBlob(int index, const QByteArray& bytes, const Connection& connection,
                   Transaction& transaction);
    void setBlobId(int index, BlobId blob);

    FbRef<Firebird::IMessageMetadata> m_metadata;
    std::vector<Column> m_columns;
    std::vector<unsigned char> m_data;
    // The hash of each blob this buffer wrote, while its id stands in the slot: the check of
    // a copy need not read back what it has just written.
    std::vector<std::optional<quint64>> m_writtenBlobHashes;
};

// Reads a whole blob by its id.
QByteArray readBlob(const Connection& connection, Transaction& transaction, ISC_QUAD id);

}  // namespace db
