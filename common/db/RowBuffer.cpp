/*
 * Holds one message buffer laid out by engine metadata and converts between its raw column slots
 * and QVariant values. describe must run first: it copies each column's type, scale, length,
 * character set and offsets, sizes the buffer and marks every column null. Reading decodes a slot
 * by its type, and blobs are fetched through the given transaction. setValue converts loosely
 * typed input such as numbers, text and dates with fixed rounding and range rules, and raises a
 * conversion or overflow error through the connection instead of storing a substitute. Blobs
 * written here keep the hash of their bytes, so contentHash need not read them back.
 */
#include "db/RowBuffer.h"

#include <ibase.h>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "VariantNumbers.h"
#include "db/BlobStream.h"
#include "db/Connection.h"
#include "db/ContentDigest.h"
#include "db/Transaction.h"

namespace db {

namespace {

constexpr unsigned kOctets = 1;

// Exponents 0 to 18 come from an exact table, 10^18 being the largest power of ten a qint64 holds;
// any other exponent falls back to pow.
double powerOfTen(int exponent) {
    static const double table[] = {1,    10,   100,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    return exponent >= 0 && exponent < 19 ? table[exponent] : std::pow(10.0, exponent);
}

// Integer types with a nonzero scale are exact numerics; text columns in the kOctets character set
// are raw bytes; blob subtype 1 is a memo, and text kinds are wide when the connection uses UTF-8.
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

// Fractions are ten-thousandths of a second while QTime keeps milliseconds, so the last digit is
// dropped: 1234 becomes 123 ms.
QTime toQTime(ISC_TIME t) {
    unsigned h = 0, m = 0, s = 0, f = 0;
    util()->decodeTime(t, &h, &m, &s, &f);
    return QTime(int(h), int(m), int(s), int(f / 10));
}

ISC_DATE fromQDate(const QDate& d) {
    return util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
}

// Milliseconds times ten give ten-thousandths: 123 ms becomes 1230.
ISC_TIME fromQTime(const QTime& t) {
    return util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                              unsigned(t.msec() * 10));
}

[[noreturn]] void overflow(const Connection& c, const Column& col);

// A value that has no meaning in the column's type ends the work as an engine error would:
// never 0, never an invalid date.
[[noreturn]] void notConvertible(const Connection& c, const Column& col, const QVariant& value,
                                 const char* what) {
    // Byte arrays show one character per byte; a non-text value that prints as nothing shows its
    // type name instead.
    QString shown =
        value.typeId() == QMetaType::QByteArray ? QString::fromLatin1(value.toByteArray()) : value.toString();
    if (shown.isEmpty() && value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        shown = QString::fromLatin1(value.typeName());
    // One log line, however the value looks.
    QString escaped;
    // Control characters become escapes such as \r, \n or \x01.
    for (const QChar ch : shown) {
        if (ch == u'\r')
            escaped += QStringLiteral("\\r");
        else if (ch == u'\n')
            escaped += QStringLiteral("\\n");
        else if (ch.unicode() < 0x20)
            escaped += QStringLiteral("\\x%1").arg(ch.unicode(), 2, 16, QLatin1Char('0'));
        else
            escaped += ch;
    }
    // The cut counts characters after escaping, and an ellipsis marks it.
    constexpr qsizetype kShown = 200;
    if (escaped.size() > kShown) escaped = escaped.left(kShown) + QStringLiteral("…");
    c.raise(DbError(
        QStringLiteral("Spalte %1: der Wert \"%2\" ist %3").arg(col.name, escaped, QString::fromUtf8(what)),
        isc_convert_error, -413));
}

bool isTextValue(const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

// Byte arrays are read as Latin-1, one character per byte, so any bytes become text without
// failing.
QString textOf(const QVariant& v) {
    return v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray()) : v.toString();
}

// Callers turn NoNumber into a conversion error and Overflow into the overflow error.
enum class Scaled { Ok, NoNumber, Overflow };

// value * 10^-scale as an integer, rounded exactly as the engine rounds when it assigns a
// floating-point value to an exact numeric column: the product, plus one half and a little
// more away from zero (1e-14 for a double, 1e-5 for a float), cut off at the point. The
// little more matters: 1.005 * 100 is 100.49999999999999 in double arithmetic, and the engine
// stores 1.01 for it.
Scaled scaleDouble(double value, int scale, qint64& out, double nudge = 1e-14) {
    if (!std::isfinite(value)) return Scaled::NoNumber;
    // A negative scale multiplies and a positive one divides. With scale 0, -2.5 becomes
    // -3.00000000000001 and is cut to -3, away from zero.
    double scaled = scale < 0 ? value * powerOfTen(-scale) : value / powerOfTen(scale);
    const double half = 0.5 + nudge;
    if (scaled > 0)
        scaled += half;
    else
        scaled -= half;
    // 2^63 itself does not fit; the engine's own limit lets it through into an undefined cast.
    if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) return Scaled::Overflow;
    out = qint64(scaled);
    return Scaled::Ok;
}

// Numbers the old data holds as text: a sign, digits, a point and more digits, nothing else
// (surrounding blanks aside). Exact, with rounding half away from zero past the scale.
Scaled parseDecimal(QStringView text, int scale, qint64& out) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    // At most one leading sign is accepted; the callers trim blanks before calling.
    if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    const int decimals = -scale;
    quint64 magnitude = 0;
    int digits = 0;
    int fraction = -1;  // digits seen after the point; -1 before it
    bool roundUp = false;
    bool overflowed = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        // Only the first point counts; a second one is not a digit, so the text is NoNumber.
        if (c == u'.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (c < u'0' || c > u'9') return Scaled::NoNumber;
        ++digits;
        const int d = c.unicode() - u'0';
        if (fraction >= 0) {
            // The first digit past the scale decides the rounding and later ones are skipped:
            // '1.005' at scale -2 builds 100, sees 5, and ends as 101.
            if (fraction == decimals) {
                roundUp = d >= 5;
                ++fraction;
                continue;
            }
            if (fraction > decimals) continue;
            ++fraction;
        }
        // Once the magnitude would pass INT64_MAX, digits are no longer added, but the scan goes
        // on, so a later non-digit still yields NoNumber rather than Overflow.
        if (overflowed || magnitude > (quint64(INT64_MAX) - quint64(d)) / 10) {
            overflowed = true;
            continue;
        }
        magnitude = magnitude * 10 + quint64(d);
    }
    // A sign or a point alone holds no digit: '-' and '.' are both NoNumber.
    if (digits == 0) return Scaled::NoNumber;
    if (overflowed) return Scaled::Overflow;
    // Missing decimals are filled with zeros: '1.5' at scale -2 builds 15, then 150.
    for (int k = std::max(fraction, 0); k < decimals; ++k) {
        if (magnitude > quint64(INT64_MAX) / 10) return Scaled::Overflow;
        magnitude *= 10;
    }
    if (roundUp) ++magnitude;
    // Rounding up can cross INT64_MAX, hence the check after it.
    if (magnitude > quint64(INT64_MAX)) return Scaled::Overflow;
    out = negative ? -qint64(magnitude) : qint64(magnitude);
    return Scaled::Ok;
}

// Matches scientific notation only, such as 1.5e3, -.2E-1 or 3.e2; a plain decimal has no exponent
// and does not match.
bool isExponentNumber(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)[eE][+-]?\\d+$"));
    return form.match(text).hasMatch();
}

// The value for an exact numeric column of the given scale.
qint64 toScaled(const Connection& c, const Column& col, const QVariant& v) {
    qint64 out = 0;
    Scaled result = Scaled::NoNumber;
    // Integers are multiplied by ten once per decimal place, with the range checked before each
    // step: 12 at scale -2 becomes 1200.
    if (isIntegerVariant(v)) {
        result = Scaled::Ok;
        // An unsigned value above INT64_MAX cannot be held as qint64 and counts as overflow before
        // any scaling.
        if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > quint64(INT64_MAX))
            result = Scaled::Overflow;
        out = v.toLongLong();
        for (int k = 0; k < -col.scale && result == Scaled::Ok; ++k) {
            if (out > INT64_MAX / 10 || out < INT64_MIN / 10) result = Scaled::Overflow;
            out *= 10;
        }
    } else if (v.typeId() == QMetaType::Float) {
        // A float is widened to double first, and its coarser error is covered by the larger
        // nudge.
        result = scaleDouble(double(v.toFloat()), col.scale, out, 1e-5);
    } else if (isFloatVariant(v)) {
        result = scaleDouble(v.toDouble(), col.scale, out);
    } else if (isTextValue(v)) {
        const QString text = textOf(v).trimmed();
        result = parseDecimal(text, col.scale, out);
        // Text such as '1.5e2' fails the exact parse and goes through double, with the double's
        // rounding.
        if (result == Scaled::NoNumber && isExponentNumber(text))
            result = scaleDouble(text.toDouble(), col.scale, out);
    }
    if (result == Scaled::Overflow) overflow(c, col);
    if (result == Scaled::NoNumber) notConvertible(c, col, v, "keine Zahl");
    return out;
}

// Text is accepted only when it is a plain decimal, even one too large for qint64 (Overflow is not
// NoNumber), or scientific notation; anything else, and any infinite result, raises a conversion
// error.
double toFloating(const Connection& c, const Column& col, const QVariant& v) {
    if (isIntegerVariant(v) || isFloatVariant(v)) {
        const double d = v.toDouble();
        if (std::isfinite(d)) return d;
    } else if (isTextValue(v)) {
        const QString text = textOf(v).trimmed();
        qint64 unused = 0;
        if (parseDecimal(text, 0, unused) != Scaled::NoNumber || isExponentNumber(text)) {
            bool ok = false;
            const double d = text.toDouble(&ok);
            if (ok && std::isfinite(d)) return d;
        }
    }
    notConvertible(c, col, v, "keine Zahl");
}

// A point in time to the engine's precision: the date and the time of day in ten-thousandths
// of a second, so that a text with four digits after the second keeps all four.
struct Stamp {
    QDate date;
    ISC_TIME time = 0;
};

// hh:mm[:ss[.ffff]] from the captures first.. of a match; nullopt when out of range.
std::optional<ISC_TIME> timeOf(const QRegularExpressionMatch& m, int first) {
    // A missing seconds capture is empty and reads as 0.
    const int hour = m.captured(first).toInt();
    const int minute = m.captured(first + 1).toInt();
    const int second = m.captured(first + 2).toInt();
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // Digits after the point are a decimal fraction: ".5" is 5000 ten-thousandths.
    const unsigned fraction = (m.captured(first + 3) + QStringLiteral("0000")).left(4).toUInt();
    return util()->encodeTime(unsigned(hour), unsigned(minute), unsigned(second), fraction);
}

// Dates written as text: ISO (2024-03-01) or German (01.03.2024), each optionally followed
// by a time (14:03, 14:03:05, 14:03:05.1234).
std::optional<Stamp> parseDateTime(const QString& text) {
    // Either year-month-day (captures 1 to 3) or day.month.year (captures 4 to 6), then optionally
    // a time, after a blank or T, whose captures start at 7.
    static const QRegularExpression form(
        QStringLiteral("^(?:(\\d{4})-(\\d{1,2})-(\\d{1,2})|(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4}))"
                       "(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,4}))?)?)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    // Only the ISO form fills capture 1.
    const bool iso = m.capturedLength(1) > 0;
    Stamp stamp;
    stamp.date = QDate(m.captured(iso ? 1 : 6).toInt(), m.captured(iso ? 2 : 5).toInt(),
                       m.captured(iso ? 3 : 4).toInt());
    // QDate rejects impossible dates such as 31.02.2024, which become a conversion error instead
    // of a shifted date.
    if (!stamp.date.isValid()) return std::nullopt;
    // Without a time part the stamp stays at time 0, midnight.
    if (m.capturedLength(7) > 0) {
        const std::optional<ISC_TIME> time = timeOf(m, 7);
        if (!time) return std::nullopt;
        stamp.time = *time;
    }
    return stamp;
}

std::optional<ISC_TIME> parseTime(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,4}))?)?$"));
    // Minutes need two digits: '9:05' matches, '9:5' does not.
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    return timeOf(m, 1);
}

// The engine's dates run from year 1 to 9999.
bool inRange(const QDate& d) { return d.isValid() && d.year() >= 1 && d.year() <= 9999; }

Stamp toStamp(const Connection& c, const Column& col, const QVariant& v, const char* what) {
    std::optional<Stamp> stamp;
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        if (dt.isValid()) stamp = Stamp{dt.date(), fromQTime(dt.time())};
    } else if (v.typeId() == QMetaType::QDate) {
        // A date alone stands for midnight.
        stamp = Stamp{v.toDate(), 0};
    } else if (isTextValue(v)) {
        stamp = parseDateTime(textOf(v));
    }
    // An unparsable value and a date outside years 1 to 9999 both raise, so *stamp below always
    // holds a value.
    if (!stamp || !inRange(stamp->date)) notConvertible(c, col, v, what);
    return *stamp;
}

// A QDateTime gives only its time of day, while text must hold a time alone, so text with a date
// in it fails.
ISC_TIME toTime(const Connection& c, const Column& col, const QVariant& v) {
    std::optional<ISC_TIME> t;
    if (v.typeId() == QMetaType::QTime) {
        if (v.toTime().isValid()) t = fromQTime(v.toTime());
    } else if (v.typeId() == QMetaType::QDateTime) {
        if (v.toDateTime().isValid()) t = fromQTime(v.toDateTime().time());
    } else if (isTextValue(v)) {
        t = parseTime(textOf(v));
    }
    if (!t) notConvertible(c, col, v, "keine Uhrzeit");
    return *t;
}

// Only a bool variant or the words true and false in any case are accepted; '1', 'yes' or an
// integer variant raise.
bool toBoolean(const Connection& c, const Column& col, const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (isTextValue(v)) {
        const QString text = textOf(v).trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    }
    notConvertible(c, col, v, "kein Wahrheitswert");
}

// Used both for numbers out of a column's range and for text too long for its column.
[[noreturn]] void overflow(const Connection& c, const Column& col) {
    c.raise(DbError(QStringLiteral("arithmetic exception, numeric overflow, or string truncation\n"
                                   "-string right truncation\n-Spalte %1")
                        .arg(col.name),
                    isc_arith_except, -802));
}

}  // namespace

void RowBuffer::describe(Firebird::IMessageMetadata* metadata, const Connection& connection) {
    clear();
    Status st;
    // The extra reference balances the one m_metadata releases when it is reset.
    metadata->addRef();
    m_metadata.reset(metadata);
    const unsigned count = metadata->getCount(&st);
    connection.check(st);
    // Text kinds follow the connection's encoding as it is when describe runs.
    const bool unicode = connection.encoding() == TextEncoding::Utf8;
    m_columns.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        Column& c = m_columns[i];
        const char* alias = metadata->getAlias(&st, i);
        // An empty alias falls back to the field's own name.
        c.name = QString::fromUtf8(alias && *alias ? alias : metadata->getField(&st, i));
        // The lowest type bit marks a nullable column; clearing it lets every switch compare plain
        // types.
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
    m_writtenBlobHashes.assign(count, std::nullopt);
    // A fresh buffer starts with every column null, so parameters never set are sent as null.
    for (int i = 0; i < columnCount(); ++i) setNull(i);
}

void RowBuffer::clear() {
    m_metadata.reset();
    m_columns.clear();
    m_data.clear();
    m_writtenBlobHashes.clear();
}

// Names compare case-insensitively and the first match wins.
int RowBuffer::indexOf(const QString& name) const {
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

bool RowBuffer::isNull(int index) const {
    short flag = 0;
    // The null indicator is a 16-bit value at nullOffset; any nonzero value means null.
    std::memcpy(&flag, m_data.data() + m_columns[size_t(index)].nullOffset, sizeof flag);
    return flag != 0;
}

void RowBuffer::setNull(int index) {
    // setValue and setBlobId write 0 here to mark a value present.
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
            // A scaled integer comes back as a double: 12345 at scale -2 is 123.45. Unscaled SHORT
            // and LONG give int, INT64 gives qint64.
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
            // Octets keep every byte, trailing blanks and zeros included.
            if (c.charSet == kOctets) return QByteArray(reinterpret_cast<const char*>(p), c.length);
            size_t n = c.length;
            while (n > 0 && p[n - 1] == ' ') --n;  // fixed-length texts come back without trailing blanks
            return connection.decodeText(reinterpret_cast<const char*>(p), n);
        }
        case SQL_VARYING: {
            quint16 n;
            std::memcpy(&n, p, 2);
            // A varying value starts with a 16-bit length, followed by that many bytes.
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
            // Any nonzero byte is true.
            return *p != 0;
        case SQL_BLOB: {
            // Without a transaction a blob reads as an invalid variant, like null.
            if (!transaction) return {};
            const QByteArray bytes = blobBytes(index, connection, *transaction);
            // Text blobs are decoded with the connection's encoding; other subtypes return their
            // raw bytes.
            if (c.subType == 1) return connection.decodeText(bytes.constData(), size_t(bytes.size()));
            return bytes;
        }
        default:
            return {};
    }
}

QByteArray RowBuffer::blobBytes(int index, const Connection& connection, Transaction& transaction) const {
    if (isNull(index)) return {};
    // Each call reads the whole blob again.
    return readBlob(connection, transaction, blobId(index));
}

ISC_QUAD RowBuffer::blobId(int index) const {
    ISC_QUAD id;
    std::memcpy(&id, slot(index), sizeof id);
    return id;
}

quint64 RowBuffer::contentHash(int index, const Connection& connection, Transaction* transaction) const {
    const Column& c = m_columns[size_t(index)];
    // Non-blob values and null blobs are hashed from their slot; a null's slot bytes are not its
    // value, so the null flag is passed along.
    if (c.type != SQL_BLOB || isNull(index)) return SlotHash(c, slot(index), isNull(index));
    // A blob written through this buffer answers from the hash kept at writeBlob, without a read.
    if (const std::optional<quint64>& written = m_writtenBlobHashes[size_t(index)]) return *written;
    if (!transaction)
        connection.raise(DbError(QStringLiteral("Spalte %1: Blob ohne Transaktion gelesen").arg(c.name)));
    ByteHash hash = BytesValueHasher();
    BlobReader blob(connection, *transaction, blobId(index));
    // The blob is streamed in 64 KiB pieces, so it never sits in memory whole.
    std::vector<char> buffer(64 * 1024);
    while (const unsigned n = blob.read(buffer.data(), unsigned(buffer.size()))) hash.add(buffer.data(), n);
    return hash.result();
}

QByteArray readBlob(const Connection& connection, Transaction& transaction, ISC_QUAD id) {
    return BlobReader(connection, transaction, id).readAll();
}

void RowBuffer::writeBlob(int index, const QByteArray& bytes, const Connection& connection,
                          Transaction& transaction) {
    const Column& c = m_columns[size_t(index)];
    // The last argument is true only for a text blob on a UTF-8 connection.
    BlobWriter blob(connection, transaction, c.subType == 1 && connection.encoding() == TextEncoding::Utf8);
    blob.write(bytes.constData(), size_t(bytes.size()));
    setBlobId(index, blob.finish());
    ByteHash hash = BytesValueHasher();
    hash.add(bytes.constData(), size_t(bytes.size()));
    // This must come after setBlobId, which clears the stored hash.
    m_writtenBlobHashes[size_t(index)] = hash.result();
}

void RowBuffer::setBlobId(int index, BlobId blob) {
    m_writtenBlobHashes[size_t(index)].reset();  // a blob written elsewhere: its bytes are not known here
    std::memcpy(slot(index), &blob.id, sizeof blob.id);
    const short notNull = 0;
    // Storing an id makes the column non-null.
    std::memcpy(m_data.data() + m_columns[size_t(index)].nullOffset, &notNull, sizeof notNull);
}

void RowBuffer::setValue(int index, const QVariant& value, const Connection& connection,
                         Transaction& transaction) {
    // Null or invalid variants only set the null flag; the slot keeps its old bytes.
    if (!value.isValid() || value.isNull()) {
        setNull(index);
        return;
    }
    const Column& c = m_columns[size_t(index)];
    unsigned char* p = slot(index);
    auto textBytes = [&]() -> QByteArray {
        if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
        // A bool written to a text column is '1' or '0'.
        if (value.typeId() == QMetaType::Bool) return value.toBool() ? "1" : "0";
        return connection.encodeText(value.toString());
    };
    switch (c.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            // Ranges are checked after scaling: 400 into a SHORT column at scale -2 is 40000, past
            // INT16_MAX, and overflows.
            const qint64 v = toScaled(connection, c, value);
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
            const float f = float(toFloating(connection, c, value));
            std::memcpy(p, &f, 4);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            const double d = toFloating(connection, c, value);
            std::memcpy(p, &d, 8);
            break;
        }
        case SQL_TEXT: {
            const QByteArray bytes = textBytes();
            // The limit is in encoded bytes, not characters: in UTF-8 'ä' counts two.
            if (unsigned(bytes.size()) > c.length) overflow(connection, c);
            std::memcpy(p, bytes.constData(), size_t(bytes.size()));
            // Fixed-length text is padded to the full length, with blanks, or with zeros for
            // octets.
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
            const ISC_DATE v = fromQDate(toStamp(connection, c, value, "kein Datum").date);
            std::memcpy(p, &v, sizeof v);
            break;
        }
        case SQL_TYPE_TIME: {
            const ISC_TIME v = toTime(connection, c, value);
            std::memcpy(p, &v, sizeof v);
            break;
        }
        case SQL_TIMESTAMP: {
            const Stamp stamp = toStamp(connection, c, value, "kein Zeitpunkt");
            ISC_TIMESTAMP ts;
            ts.timestamp_date = fromQDate(stamp.date);
            ts.timestamp_time = stamp.time;
            std::memcpy(p, &ts, sizeof ts);
            break;
        }
        case SQL_BOOLEAN:
            *p = toBoolean(connection, c, value) ? 1 : 0;
            break;
        case SQL_BLOB:
            // A BlobId variant points the column at an existing blob without copying its bytes;
            // any other value is written now as a new blob in the given transaction.
            if (value.metaType() == QMetaType::fromType<BlobId>()) {
                setBlobId(index, value.value<BlobId>());
                return;
            }
            writeBlob(index,
                      value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                              : connection.encodeText(value.toString()),
                      connection, transaction);
            // This returns rather than breaks because setBlobId has already cleared the null flag.
            return;
        default:
            connection.raise(
                DbError(QStringLiteral("Nicht unterstützter Datentyp der Spalte %1").arg(c.name)));
    }
    // This is reached only after a conversion succeeded, so a raised error leaves the null flag as
    // it was.
    const short notNull = 0;
    std::memcpy(m_data.data() + c.nullOffset, &notNull, sizeof notNull);
}

QByteArray RowBuffer::rawBytes(int index) const {
    const Column& c = column(index);
    const unsigned char* p = slot(index);
    // A varying value comes back without its length prefix; every other type returns the slot's
    // declared length, fixed text with its padding. The null flag is not consulted.
    if (c.type == SQL_VARYING) {
        uint16_t n = 0;
        std::memcpy(&n, p, sizeof n);
        return QByteArray(reinterpret_cast<const char*>(p) + sizeof n, qsizetype(n));
    }
    return QByteArray(reinterpret_cast<const char*>(p), qsizetype(c.length));
}

}  // namespace db
