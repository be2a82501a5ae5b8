/*
 * Gives a row column's value as text or bytes; blob columns are read through the field's
 * transaction on every call, other kinds go through value().
 */
#include "db/Field.h"

#include <ibase.h>

#include <QDate>
#include <QDateTime>

#include "db/Transaction.h"

namespace db {

QString Field::asString() const {
    const QVariant v = value();
    if (!v.isValid()) return {};
    // Byte values become text one character per byte, so no byte sequence is rejected.
    if (v.typeId() == QMetaType::QByteArray) return QString::fromLatin1(v.toByteArray());
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

QByteArray Field::asBytes() const {
    if (column().type == SQL_BLOB) {
        // Without a transaction a blob cannot be read, so the result is empty rather than an
        // error.
        if (!m_transaction) return {};
        return m_row->blobBytes(m_index, *m_connection, *m_transaction);
    }
    const QVariant v = value();
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return m_connection->encodeText(asString());
}

}  // namespace db
