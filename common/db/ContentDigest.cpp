/*
 * Builds an order-independent digest of table rows. Every value is hashed with a seed taken from
 * its comparison tag, so equal bytes of different kinds hash apart. endRow folds a row's value
 * hashes in column order into one row hash and adds it to a running sum; each column also keeps a
 * sum of its value hashes. Compare checks the row counts, the column sums and the row sum.
 * ByteHash is the streaming byte hash that all value hashes rest on.
 */
#include "db/ContentDigest.h"

#include <ibase.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstring>

#include "VariantNumbers.h"

namespace db {

namespace {

constexpr quint64 kMul1 = 0x9E3779B97F4A7C15ull;
constexpr quint64 kMul2 = 0xC2B2AE3D27D4EB4Full;
constexpr quint64 kMul3 = 0xFF51AFD7ED558CCDull;

// It is only called with 31 here, so neither shift reaches 64 bits.
quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }

quint64 finalMix(quint64 h) {
    h ^= h >> 33;
    h *= kMul3;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// What a value is compared as; part of the seed, so 1 and "1" hash apart.
enum class Tag : quint64 { Null = 1, Number, Real, Text, Bytes, Time, Timestamp, Boolean };

// Seeding with the tag is what makes 1 and "1" hash apart even when their bytes match.
ByteHash hasher(Tag tag) { return ByteHash(quint64(tag) * kMul1); }

quint64 hashOf(Tag tag, const void* data, size_t size) {
    ByteHash h = hasher(tag);
    h.add(data, size);
    return h.result();
}

quint64 integerHash(qint64 v) { return hashOf(Tag::Number, &v, sizeof v); }

// Whole numbers compare as integers whatever type carried them (1.0 from a NUMERIC(15,2),
// 1 from an INTEGER); the rest by their bits.
quint64 realHash(double d) {
    // Example: 1.0 from a NUMERIC gives integerHash(1), the same as INTEGER 1, while 2.5 is hashed
    // by its bits. The bound keeps the cast within qint64, whose limit is about 9.22e18.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18) return integerHash(qint64(d));
    // Every NaN is mapped to one NaN value, so NaNs with different bits hash alike.
    if (std::isnan(d)) d = std::nan("");
    return hashOf(Tag::Real, &d, sizeof d);
}

quint64 textHash(const Column& column, const QString& text) {
    qsizetype n = text.size();
    if (column.type == SQL_TEXT)  // fixed length: the padding blanks are no part of the value
        while (n > 0 && text[n - 1] == u' ') --n;
    // The hash covers the UTF-16 units of the QString, so "AB  " in a CHAR column hashes as "AB".
    // A VARCHAR keeps its trailing blanks.
    return hashOf(Tag::Text, text.constData(), size_t(n) * sizeof(QChar));
}

quint64 timestampHash(const QDate& date, const QTime& time) {
    // Milliseconds since the Julian day epoch: a QDate at midnight and a QDateTime at 00:00 of the
    // same day give the same value.
    const qint64 v = date.toJulianDay() * 86400000 + time.msecsSinceStartOfDay();
    return hashOf(Tag::Timestamp, &v, sizeof v);
}

bool isNumberColumn(const Column& column) {
    return column.kind == FieldKind::Integer || column.kind == FieldKind::Numeric ||
           column.kind == FieldKind::Float;
}

}  // namespace

void ByteHash::word(quint64 w) { m_state = rotl(m_state ^ (w * kMul1), 31) * kMul2; }

void ByteHash::add(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    const auto* end = p + size;
    // have counts the bytes already waiting in m_pending. Example: after 3 bytes, adding 7 fills
    // the word with 5 of them, leaves 2 pending, and m_size is 10, exactly as one call with 10
    // bytes would.
    unsigned have = unsigned(m_size % 8);
    m_size += size;
    while (have != 0 && p != end) {  // finish the word an earlier call began
        m_pending |= quint64(*p++) << (8 * have);
        if (++have == 8) {
            word(m_pending);
            m_pending = 0;
            have = 0;
        }
    }
    for (; end - p >= 8; p += 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        word(w);
    }
    for (; p != end; ++have) m_pending |= quint64(*p++) << (8 * have);
}

quint64 ByteHash::result() const {
    // The method works on a copy, so result() can be read mid-stream and adding can go on
    // afterwards.
    ByteHash h = *this;
    // A short last word is zero-padded, and the length is mixed in, so "a" and "a" followed by a
    // zero byte differ.
    if (h.m_size % 8 != 0) h.word(h.m_pending);
    return finalMix(h.m_state ^ h.m_size);
}

ByteHash BytesValueHasher() { return hasher(Tag::Bytes); }

quint64 ValueHash(const Column& column, const QVariant& value) {
    if (!value.isValid() || value.isNull()) return hashOf(Tag::Null, nullptr, 0);
    // Integers are tested before floats and both before the type switch, so every integer type
    // reaches integerHash.
    if (isIntegerVariant(value)) return integerHash(value.toLongLong());
    if (isFloatVariant(value)) return realHash(value.toDouble());
    switch (value.typeId()) {
        case QMetaType::Bool: {
            // A bool in a number column hashes as the integer 0 or 1, equal to a numeric 0 or 1.
            if (isNumberColumn(column)) return integerHash(value.toBool() ? 1 : 0);
            const char b = value.toBool() ? 1 : 0;
            return hashOf(Tag::Boolean, &b, 1);
        }
        case QMetaType::QString: {
            const QString text = value.toString();
            // Example: "12" gives integerHash(12) and "1.50" gives realHash(1.5); text that does
            // not parse falls through to the text hash.
            if (isNumberColumn(column)) {  // a number that travelled as text
                bool ok = false;
                const double d = text.toDouble(&ok);
                if (ok) return realHash(d);
            }
            return textHash(column, text);
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // Same tag as BytesValueHasher, so a blob streamed in parts hashes like one held
            // whole.
            return hashOf(Tag::Bytes, bytes.constData(), size_t(bytes.size()));
        }
        case QMetaType::QDate:
            return timestampHash(value.toDate(), QTime(0, 0));
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            return timestampHash(dt.date(), dt.time());
        }
        case QMetaType::QTime: {
            const qint64 ms = value.toTime().msecsSinceStartOfDay();
            return hashOf(Tag::Time, &ms, sizeof ms);
        }
        default:
            // Any other type is compared by its toString() text.
            return textHash(column, value.toString());
    }
}

quint64 SlotHash(const Column& column, const unsigned char* slot, bool null) {
    if (null) return hashOf(Tag::Null, nullptr, 0);
    switch (column.type) {
        case SQL_TEXT: {
            constexpr unsigned kOctets = 1;  // binary text is padded with zero bytes, other text with blanks
            const unsigned char pad = column.charSet == kOctets ? 0 : ' ';
            size_t n = column.length;
            while (n > 0 && slot[n - 1] == pad) --n;
            return hashOf(Tag::Text, slot, n);
        }
        case SQL_VARYING: {
            quint16 n;
            // The first two bytes of a VARYING slot give its length. memcpy reads them whatever
            // the slot's alignment.
            std::memcpy(&n, slot, sizeof n);
            return hashOf(Tag::Text, slot + sizeof n, n);
        }
        default:
            // All other types are hashed by the column's raw slot bytes, as many as column.length.
            return hashOf(Tag::Number, slot, column.length);
    }
}

// m_row starts filled with the NULL hash, so a column never added in a row counts as NULL.
ContentDigest::ContentDigest(std::vector<Column> columns)
    : m_columns(std::move(columns)),
      m_row(m_columns.size(), ValueHash(Column{}, QVariant())),
      m_columnSums(m_columns.size(), 0) {}

void ContentDigest::endRow() {
    const quint64 null = ValueHash(Column{}, QVariant());
    quint64 row = kMul2;
    for (size_t i = 0; i < m_row.size(); ++i) {
        m_columnSums[i] += m_row[i];
        row = finalMix(row * kMul1 + m_row[i]);  // the order of the columns counts within a row
        // Resetting each slot to NULL gets the next row ready, so values from this row never carry
        // over.
        m_row[i] = null;
    }
    m_rowSum += row;  // a sum: the order of the rows does not count
    ++m_rows;
}

DigestDifference Compare(const ContentDigest& written, const ContentDigest& found) {
    DigestDifference d;
    d.rowCount = written.m_rows != found.m_rows;
    // Columns beyond found's count are reported as differing; any extra columns in found are not
    // looked at.
    for (size_t i = 0; i < written.m_columns.size(); ++i)
        if (i >= found.m_columnSums.size() || written.m_columnSums[i] != found.m_columnSums[i])
            d.columns << written.m_columns[i].name;
    // Set only when nothing else differs. Example: swapping the values of one column between two
    // rows keeps every column sum but changes the row sum.
    d.rowsOnly = !d.rowCount && d.columns.isEmpty() && written.m_rowSum != found.m_rowSum;
    return d;
}

}  // namespace db
