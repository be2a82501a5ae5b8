#include "db/RowBuffer.h"

#include <ibase.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstring>

#include "db/Connection.h"
#include "db/Transaction.h"

namespace db {

namespace {

constexpr unsigned kOctets = 1;
constexpr unsigned kUtf8 = 4;
constexpr unsigned kSegment = 32 * 1024;

double powerOfTen(int exponent) {
    static const double table[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    return exponent >= 0 && exponent < 19 ? table[exponent] : std::pow(10.0, exponent);
}

FieldKind kindOf(unsigned type, int subType, int scale, unsigned charSet, bool unicode) {
    switch (type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            return scale == 0 ? FieldKind::Integer : FieldKind::Numeric;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return FieldKind::Float;
        case SQL_TEXT:
        case SQL_VARYING:
            if (charSet == kOctets) return FieldKind::Bytes;
            return unicode ? FieldKind::WideString : FieldKind::String;
        case SQL_TYPE_DATE:
            return FieldKind::Date;
        case SQL_TYPE_TIME:
            return FieldKind::Time;
        case SQL_TIMESTAMP:
            return FieldKind::Timestamp;
        case SQL_BOOLEAN:
            return FieldKind::Boolean;
        case SQL_BLOB:
            if (subType == 1) return unicode ? FieldKind::WideMemo : FieldKind::Memo;
            return FieldKind::Blob;
        default:
            return FieldKind::Other;
    }
}

QDate toQDate(ISC_DATE d) {
    unsigned y = 0, m = 0, day = 0;
    util()->decodeDate(d, &y, &m, &day);
    return QDate(int(y), int(m), int(day));
}

QTime toQTime(ISC_TIME t) {
    unsigned h = 0, m = 0, s = 0, f = 0;
    util()->decodeTime(t, &h, &m, &s, &f);
    return QTime(int(h), int(m), int(s), int(f / 10));
}

ISC_DATE fromQDate(const QDate& d) { return util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day())); }

ISC_TIME fromQTime(const QTime& t) {
    return util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec() * 10));
}

qint64 toScaled(const QVariant& v, int scale) {
    if (scale == 0) {
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return std::llround(v.toDouble());
        bool ok = false;
        const qint64 i = v.toLongLong(&ok);
        if (ok) return i;
        return std::llround(v.toDouble());
    }
    return std::llround(v.toDouble() * powerOfTen(-scale));
}

[[noreturn]] void overflow(const Connection& c, const Column& col) {
    c.raise(DbError(QStringLiteral("arithmetic exception, numeric overflow, or string truncation\n"
                                   "-string right truncation\n-Spalte %1").arg(col.name),
                    isc_arith_except, -802));
}

}  // namespace

void RowBuffer::describe(Firebird::IMessageMetadata* metadata, const Connection& connection) {
    clear();
    Status st;
    metadata->addRef();
    m_metadata.reset(metadata);
    const unsigned count = metadata->getCount(&st);
    connection.check(st);
    const bool unicode = connection.encoding() == TextEncoding::Utf8;
    m_columns.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        Column& c = m_columns[i];
        const char* alias = metadata->getAlias(&st, i);
        c.name = QString::fromUtf8(alias && *alias ? alias : metadata->getField(&st, i));
        c.type = metadata->getType(&st, i) & ~1u;
        c.subType = metadata->getSubType(&st, i);
        c.scale = metadata->getScale(&st, i);
        c.length = metadata->getLength(&st, i);
        c.charSet = metadata->getCharSet(&st, i);
        c.offset = metadata->getOffset(&st, i);
        c.nullOffset = metadata->getNullOffset(&st, i);
        connection.check(st);
        c.kind = kindOf(c.type, c.subType, c.scale, c.charSet, unicode);
    }
    const unsigned length = metadata->getMessageLength(&st);
    connection.check(st);
    m_data.assign(length, 0);
    for (int i = 0; i < columnCount(); ++i) setNull(i);
}

void RowBuffer::clear() {
    m_metadata.reset();
    m_columns.clear();
    m_data.clear();
}

int RowBuffer::indexOf(const QString& name) const {
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

bool RowBuffer::isNull(int index) const {
    short flag = 0;
    std::memcpy(&flag, m_data.data() + m_columns[size_t(index)].nullOffset, sizeof flag);
    return flag != 0;
}

void RowBuffer::setNull(int index) {
    const short flag = -1;
    std::memcpy(m_data.data() + m_columns[size_t(index)].nullOffset, &flag, sizeof flag);
}

QVariant RowBuffer::value(int index, const Connection& connection, Transaction* transaction) const {
    if (isNull(index)) return {};
    const Column& c = m_columns[size_t(index)];
    const unsigned char* p = slot(index);
    auto integer = [&]() -> qint64 {
        switch (c.type) {
            case SQL_SHORT: {
                qint16 v;
                std::memcpy(&v, p, 2);
                return v;
            }
            case SQL_LONG: {
                qint32 v;
                std::memcpy(&v, p, 4);
                return v;
            }
            default: {
                qint64 v;
                std::memcpy(&v, p, 8);
                return v;
            }
        }
    };
    switch (c.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            const qint64 v = integer();
            if (c.scale != 0) return double(v) / powerOfTen(-c.scale);
            if (c.type == SQL_INT64) return v;
            return int(v);
        }
        case SQL_FLOAT: {
            float v;
            std::memcpy(&v, p, 4);
            return double(v);
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double v;
            std::memcpy(&v, p, 8);
            return v;
        }
        case SQL_TEXT: {
            if (c.charSet == kOctets) return QByteArray(reinterpret_cast<const char*>(p), c.length);
            size_t n = c.length;
            while (n > 0 && p[n - 1] == ' ') --n;  // fixed-length texts come back without trailing blanks
            return connection.decodeText(reinterpret_cast<const char*>(p), n);
        }
        case SQL_VARYING: {
            quint16 n;
            std::memcpy(&n, p, 2);
            if (c.charSet == kOctets) return QByteArray(reinterpret_cast<const char*>(p + 2), n);
            return connection.decodeText(reinterpret_cast<const char*>(p + 2), n);
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, p, sizeof d);
            return toQDate(d);
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, p, sizeof t);
            return toQTime(t);
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            // Wall-clock values without a zone: UTC spares the time zone lookups of local time.
            return QDateTime(toQDate(ts.timestamp_date), toQTime(ts.timestamp_time), Qt::UTC);
        }
        case SQL_BOOLEAN:
            return *p != 0;
        case SQL_BLOB: {
            if (!transaction) return {};
            const QByteArray bytes = blobBytes(index, connection, *transaction);
            if (c.subType == 1) return connection.decodeText(bytes.constData(), size_t(bytes.size()));
            return bytes;
        }
        default:
            return {};
    }
}

QByteArray RowBuffer::blobBytes(int index, const Connection& connection, Transaction& transaction) const {
    if (isNull(index)) return {};
    ISC_QUAD id;
    std::memcpy(&id, slot(index), sizeof id);
    return readBlob(connection, transaction, id);
}

QByteArray readBlob(const Connection& connection, Transaction& transaction, ISC_QUAD id) {
    Status st;
    FbRef<Firebird::IBlob> blob(connection.attachment()->openBlob(&st, transaction.handle(), &id, 0, nullptr));
    connection.check(st);
    QByteArray out;
    char buffer[kSegment];
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(&st, sizeof buffer, buffer, &got);
        if (rc == Firebird::IStatus::RESULT_OK || rc == Firebird::IStatus::RESULT_SEGMENT) {
            out.append(buffer, qsizetype(got));
            continue;
        }
        if (rc == Firebird::IStatus::RESULT_NO_DATA) break;
        connection.check(st);
        break;
    }
    blob->close(&st);
    if (!st.failed()) blob.take();
    return out;
}

void RowBuffer::writeBlob(int index, const QByteArray& bytes, const Connection& connection,
                          Transaction& transaction) {
    const Column& c = m_columns[size_t(index)];
    // Text goes in already encoded for the connection's character set, so the engine
    // has nothing to transliterate.
    std::vector<unsigned char> bpb;
    if (c.subType == 1 && connection.encoding() == TextEncoding::Utf8) {
        bpb = {isc_bpb_version1, isc_bpb_source_type, 1, 1, isc_bpb_source_interp, 1, kUtf8,
               isc_bpb_target_type, 1, 1, isc_bpb_target_interp, 1, kUtf8};
    }
    Status st;
    ISC_QUAD id{};
    FbRef<Firebird::IBlob> blob(connection.attachment()->createBlob(
        &st, transaction.handle(), &id, unsigned(bpb.size()), bpb.empty() ? nullptr : bpb.data()));
    connection.check(st);
    for (qsizetype pos = 0; pos < bytes.size(); pos += kSegment) {
        const unsigned n = unsigned(std::min<qsizetype>(kSegment, bytes.size() - pos));
        blob->putSegment(&st, n, bytes.constData() + pos);
        connection.check(st);
    }
    blob->close(&st);
    connection.check(st);
    blob.take();
    std::memcpy(slot(index), &id, sizeof id);
    const short notNull = 0;
    std::memcpy(m_data.data() + c.nullOffset, &notNull, sizeof notNull);
}

void RowBuffer::setValue(int index, const QVariant& value, const Connection& connection, Transaction& transaction) {
    if (!value.isValid() || value.isNull()) {
        setNull(index);
        return;
    }
    const Column& c = m_columns[size_t(index)];
    unsigned char* p = slot(index);
    const bool isText = value.typeId() == QMetaType::QString;
    auto textBytes = [&]() -> QByteArray {
        if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
        if (value.typeId() == QMetaType::Bool) return value.toBool() ? "1" : "0";
        return connection.encodeText(value.toString());
    };
    switch (c.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            const qint64 v = toScaled(isText ? QVariant(value.toString().toDouble()) : value, c.scale);
            if (c.type == SQL_SHORT) {
                if (v < INT16_MIN || v > INT16_MAX) overflow(connection, c);
                const qint16 s = qint16(v);
                std::memcpy(p, &s, 2);
            } else if (c.type == SQL_LONG) {
                if (v < INT32_MIN || v > INT32_MAX) overflow(connection, c);
                const qint32 s = qint32(v);
                std::memcpy(p, &s, 4);
            } else {
                std::memcpy(p, &v, 8);
            }
            break;
        }
        case SQL_FLOAT: {
            const float f = float(value.toDouble());
            std::memcpy(p, &f, 4);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            const double d = value.toDouble();
            std::memcpy(p, &d, 8);
            break;
        }
        case SQL_TEXT: {
            const QByteArray bytes = textBytes();
            if (unsigned(bytes.size()) > c.length) overflow(connection, c);
            std::memcpy(p, bytes.constData(), size_t(bytes.size()));
            std::memset(p + bytes.size(), c.charSet == kOctets ? 0 : ' ', c.length - unsigned(bytes.size()));
            break;
        }
        case SQL_VARYING: {
            const QByteArray bytes = textBytes();
            if (unsigned(bytes.size()) > c.length) overflow(connection, c);
            const quint16 n = quint16(bytes.size());
            std::memcpy(p, &n, 2);
            std::memcpy(p + 2, bytes.constData(), n);
            break;
        }
        case SQL_TYPE_DATE: {
            const QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
            const ISC_DATE v = fromQDate(d);
            std::memcpy(p, &v, sizeof v);
            break;
        }
        case SQL_TYPE_TIME: {
            const QTime t = value.typeId() == QMetaType::QDateTime ? value.toDateTime().time() : value.toTime();
            const ISC_TIME v = fromQTime(t);
            std::memcpy(p, &v, sizeof v);
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime dt = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0), Qt::UTC)
                                                                     : value.toDateTime();
            ISC_TIMESTAMP ts;
            ts.timestamp_date = fromQDate(dt.date());
            ts.timestamp_time = fromQTime(dt.time());
            std::memcpy(p, &ts, sizeof ts);
            break;
        }
        case SQL_BOOLEAN:
            *p = value.toBool() ? 1 : 0;
            break;
        case SQL_BLOB:
            writeBlob(index, value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                       : connection.encodeText(value.toString()),
                      connection, transaction);
            return;
        default:
            connection.raise(DbError(QStringLiteral("Nicht unterstützter Datentyp der Spalte %1").arg(c.name)));
    }
    const short notNull = 0;
    std::memcpy(m_data.data() + c.nullOffset, &notNull, sizeof notNull);
}

}  // namespace db
