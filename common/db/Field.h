// Read access to one column of the current row of a query or a procedure's result.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "db/RowBuffer.h"

namespace db {

class Field {
public:
    Field(const RowBuffer& row, int index, const Connection& connection, Transaction* transaction)
        : m_row(&row), m_index(index), m_connection(&connection), m_transaction(transaction) {}

    int index() const { return m_index; }
    const QString& name() const { return column().name; }
    FieldKind kind() const { return column().kind; }
    const Column& column() const { return m_row->column(m_index); }

    bool isNull() const { return m_row->isNull(m_index); }
    QVariant value() const { return m_row->value(m_index, *m_connection, m_transaction); }
    int asInteger() const { return value().toInt(); }
    qint64 asInt64() const { return value().toLongLong(); }
    double asDouble() const { return value().toDouble(); }
    QString asString() const;
    // Blob contents as stored (read now, never cached); other kinds as their text.
    QByteArray asBytes() const;
    // The bytes of the value as the engine sent them (see RowBuffer::rawBytes).
    QByteArray raw() const { return m_row->rawBytes(m_index); }
    // A blob column's id (the value must not be null), for reading it as a stream.
    ISC_QUAD blobId() const { return m_row->blobId(m_index); }
    // The value's hash as the engine returned it (RowBuffer::contentHash).
    quint64 contentHash() const { return m_row->contentHash(m_index, *m_connection, m_transaction); }

private:
    const RowBuffer* m_row;
    int m_index;
    const Connection* m_connection;
    Transaction* m_transaction;
};

}  // namespace db
