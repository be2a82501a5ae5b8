/*
 * Reads and writes the binary form of MemTable. ByteReader checks each read against the bytes
 * left. readDescriptions parses the optional version header and the field descriptions.
 * readRecords then decodes each value with readValue and places it by a target map into a row
 * handed to a callback. load, loadAsIs, isComplete and forEachRecord differ only in that map and
 * that callback. save writes the header, the descriptions and every row through writeValue, using
 * the same framing per kind that readValue expects.
 */
#include "MemTableFile.h"

#include <QFile>
#include <QtEndian>
#include <cstring>
#include <limits>
#include <optional>

#include "Platform.h"

namespace {

enum class Kind { Ordinal, String, Blob };

// The kind fixes the framing of a value. An ordinal is a flag byte followed by exactly the
// declared size. A string is a flag, then a count and characters only when present. A blob is a
// count and bytes with no flag. Unknown codes fall to ordinal, so their declared size alone frames
// them.
Kind kindOf(qint16 type) {
    switch (type) {
        case MemFieldType::String:
        case MemFieldType::WideString:
        case MemFieldType::Guid:
            return Kind::String;
        case MemFieldType::Blob:
        case MemFieldType::Memo:
        case MemFieldType::Graphic:
        case MemFieldType::FmtMemo:
        case MemFieldType::ParadoxOle:
        case MemFieldType::DBaseOle:
        case MemFieldType::TypedBinary:
        case MemFieldType::WideMemo:
            return Kind::Blob;
        default:
            return Kind::Ordinal;  // also every unknown code
    }
}

// Bytes of a value whose meaning we decode; 0 for codes carried as raw bytes.
int naturalSize(qint16 type) {
    switch (type) {
        case MemFieldType::Int8:
        case MemFieldType::UInt8:
            return 1;
        case MemFieldType::Int16:
        case MemFieldType::UInt16:
            return 2;
        case MemFieldType::Int32:
        case MemFieldType::AutoInc:
        case MemFieldType::UInt32:
            return 4;
        case MemFieldType::Int64:
        case MemFieldType::Double:
        case MemFieldType::Currency:
            return 8;
        default:
            return 0;
    }
}

bool isTextBlob(qint16 type) { return type == MemFieldType::Memo || type == MemFieldType::FmtMemo; }

// The length is halved with truncation, so an odd trailing byte is dropped; for example, 5 bytes
// give 2 characters.
QString fromUtf16Le(const QByteArray& bytes) {
    QString text;
    text.resize(bytes.size() / 2);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
    return text;
}

// Bounds-checked little-endian reader over a byte array.
class ByteReader {
public:
    explicit ByteReader(const QByteArray& bytes) : m_bytes(bytes) {}

    qsizetype remaining() const { return m_bytes.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    // Used when the first three bytes are not "Ver", so that they are read again as part of the
    // description count.
    void rewind() { m_pos = 0; }

    // A negative count, as a damaged length field gives, or one past the end yields nullopt
    // without moving. Callers treat that as a file cut short. The qint64 parameter lets a wide
    // string's count times two exceed qint32 without wrapping.
    std::optional<QByteArray> take(qint64 count) {
        if (count < 0 || count > remaining()) return std::nullopt;
        QByteArray part = m_bytes.mid(m_pos, qsizetype(count));
        m_pos += qsizetype(count);
        return part;
    }

    template <typename T>
    std::optional<T> read() {
        if (remaining() < qsizetype(sizeof(T))) return std::nullopt;
        const T value = qFromLittleEndian<T>(m_bytes.constData() + m_pos);
        m_pos += qsizetype(sizeof(T));
        return value;
    }

private:
    // Holds a reference, so the reader must not outlive the byte array it was given.
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
};

// Reads the header and the descriptions; nullopt when the file holds none that can be used.
std::optional<QList<MemField>> readDescriptions(ByteReader& in, const AnsiCodec& codec) {
    // Fewer than three bytes means no usable header at all.
    const auto magic = in.take(3);
    if (!magic) return std::nullopt;
    if (*magic == "Ver") {
        // The version only tells older layouts apart, which we do not read.
        if (!in.read<quint64>()) return std::nullopt;
    } else {
        in.rewind();
    }
    // A negative count makes the loop below run zero times, which gives an empty description list.
    const auto count = in.read<qint32>();
    if (!count) return std::nullopt;

    QList<MemField> descriptions;
    // Each description takes at least 8 bytes: size, type and name length. A huge count therefore
    // stops at the first failed read instead of reserving memory ahead.
    for (qint32 i = 0; i < *count; ++i) {
        const auto size = in.read<qint32>();
        const auto type = in.read<qint16>();
        const auto nameLength = in.read<qint16>();
        if (!size || !type || !nameLength) return std::nullopt;
        // The length counts the name's terminating zero, matching what save writes, so 255 allows
        // at most 254 name bytes.
        if (*nameLength > 255 || *nameLength < 0) throw MemTableFormatError("Invalid stream format");
        const auto name = in.take(*nameLength);
        if (!name) return std::nullopt;
        // The name ends at its first zero byte; without one, all the stored bytes are used.
        const qsizetype zero = name->indexOf('\0');
        descriptions.append({codec.decode(zero < 0 ? *name : name->left(zero)), *type, *size});
    }
    return descriptions;
}

QVariant decodeOrdinal(qint16 type, const QByteArray& bytes) {
    // Any non-zero byte makes true, whatever the declared size; for example, a two-byte value of
    // 01 00 reads as true.
    if (type == MemFieldType::Boolean) return bytes.count('\0') != bytes.size();
    // A size that does not fit the type, such as an Int16 field declared with 4 bytes, keeps the
    // raw bytes instead of a misread number.
    if (naturalSize(type) != bytes.size()) return bytes;
    const char* p = bytes.constData();
    switch (type) {
        case MemFieldType::Int8:
            return int(qint8(p[0]));
        case MemFieldType::UInt8:
            return uint(quint8(p[0]));
        case MemFieldType::Int16:
            return int(qFromLittleEndian<qint16>(p));
        case MemFieldType::UInt16:
            return uint(qFromLittleEndian<quint16>(p));
        case MemFieldType::Int32:
        case MemFieldType::AutoInc:
            return int(qFromLittleEndian<qint32>(p));
        case MemFieldType::UInt32:
            return uint(qFromLittleEndian<quint32>(p));
        case MemFieldType::Int64:
            return qlonglong(qFromLittleEndian<qint64>(p));
        case MemFieldType::Double:
        case MemFieldType::Currency: {
            // Copying the bits through memcpy reinterprets them as a double without breaking
            // aliasing rules.
            const quint64 raw = qFromLittleEndian<quint64>(p);
            double value;
            std::memcpy(&value, &raw, sizeof value);
            return value;
        }
        default:
            return bytes;
    }
}

// One value of a record; nullopt when the bytes end inside it.
std::optional<QVariant> readValue(ByteReader& in, const MemField& description, const AnsiCodec& codec) {
    switch (kindOf(description.type)) {
        case Kind::Ordinal: {
            const auto flag = in.read<quint8>();
            if (!flag) return std::nullopt;
            // The slot is consumed even when the flag marks null, because every ordinal slot has
            // the fixed declared size. Any flag other than 1 reads as null.
            const auto bytes = in.take(description.size);
            if (!bytes) return std::nullopt;
            return *flag == 1 ? decodeOrdinal(description.type, *bytes) : QVariant();
        }
        case Kind::String: {
            const auto flag = in.read<quint8>();
            if (!flag) return std::nullopt;
            // A null string has nothing after its flag: no count and no bytes.
            if (*flag != 1) return QVariant();
            const auto count = in.read<qint32>();
            if (!count) return std::nullopt;
            const bool wide = description.type == MemFieldType::WideString;
            // For wide strings the count is in characters, so two bytes each are taken.
            const auto bytes = in.take(qint64(*count) * (wide ? 2 : 1));
            if (!bytes) return std::nullopt;
            return wide ? fromUtf16Le(*bytes) : codec.decode(*bytes);
        }
        case Kind::Blob: {
            const auto count = in.read<qint32>();
            if (!count) return std::nullopt;
            const auto bytes = in.take(*count);
            if (!bytes) return std::nullopt;
            // An empty blob loads as null, because writeValue stores a null blob as length 0.
            if (bytes->isEmpty()) return QVariant();
            if (description.type == MemFieldType::WideMemo) return fromUtf16Le(*bytes);
            if (isTextBlob(description.type)) return codec.decode(*bytes);
            return *bytes;
        }
    }
    return std::nullopt;
}

// Reads records up to the end, each into a row of fieldCount values (target[d] is the value
// fed by description d, or -1) that take receives. False when the bytes end inside a record
// or take refuses a row.
bool readRecords(ByteReader& in, const QList<MemField>& descriptions, const QList<qsizetype>& target,
                 const QList<MemField>& fields, const AnsiCodec& codec,
                 const std::function<bool(MemRow&&)>& take) {
    // Without descriptions a record has no bytes and the loop below would never end.
    if (descriptions.isEmpty()) return in.atEnd();
    while (!in.atEnd()) {
        // The row has the table's width, and fields that no description feeds stay null.
        MemRow row(fields.size());
        for (qsizetype d = 0; d < descriptions.size(); ++d) {
            auto value = readValue(in, descriptions[d], codec);
            if (!value) return false;  // the file ends inside this record: drop it
            const qsizetype t = target[d];
            // A description without a field is still read, so that the next value starts at the
            // right byte.
            if (t < 0) continue;
            const MemField& field = fields[t];
            // Only QString values in string fields with a positive size are cut, to the field's
            // size in characters.
            if (kindOf(field.type) == Kind::String && field.size > 0 &&
                value->typeId() == QMetaType::QString) {
                const QString text = value->toString();
                if (text.size() > field.size) *value = text.left(field.size);
            }
            row[t] = std::move(*value);
        }
        if (!take(std::move(row))) return false;
    }
    return true;
}

bool readRecordsInto(ByteReader& in, const QList<MemField>& descriptions, const QList<qsizetype>& target,
                     MemTable& table, const AnsiCodec& codec) {
    // This callback never refuses, so false here means only a record cut short. append throws on a
    // closed table, so both callers open it first.
    return readRecords(in, descriptions, target, table.fields(), codec, [&table](MemRow&& row) {
        table.append(std::move(row));
        return true;
    });
}

// Maps description d to field d, for tables whose fields are the descriptions themselves.
QList<qsizetype> asStored(const QList<MemField>& descriptions) {
    QList<qsizetype> target(descriptions.size());
    for (qsizetype d = 0; d < target.size(); ++d) target[d] = d;
    return target;
}

template <typename T>
void put(QByteArray& out, T value) {
    char buffer[sizeof(T)];
    qToLittleEndian(value, buffer);
    out.append(buffer, qsizetype(sizeof(T)));
}

// Always 8 bytes; encodeOrdinal then resizes to the declared size, which keeps the low bytes. For
// example, an Int16 of -3 keeps its first two bytes.
QByteArray littleEndian(quint64 value) {
    QByteArray bytes;
    put(bytes, value);
    return bytes;
}

QByteArray toUtf16Le(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) put(bytes, quint16(c.unicode()));
    return bytes;
}

QByteArray encodeOrdinal(const MemField& field, const QVariant& value) {
    QByteArray bytes;
    // Raw bytes, as load produces for BCD, dates and unknown codes, are written back unchanged.
    if (value.typeId() == QMetaType::QByteArray) {
        bytes = value.toByteArray();
    } else if (field.type == MemFieldType::Boolean) {
        bytes = littleEndian(value.toBool() ? 1 : 0);
    } else if (field.type == MemFieldType::Double || field.type == MemFieldType::Currency) {
        const double number = value.toDouble();
        quint64 raw;
        std::memcpy(&raw, &number, sizeof raw);
        bytes = littleEndian(raw);
    } else if (naturalSize(field.type) > 0) {
        // Every decoded integer type is widened to 64 bits and then cut by the resize below.
        bytes = littleEndian(quint64(value.toLongLong()));
    } else {
        bytes = value.toByteArray();
    }
    // Always exactly the declared size: a reader steps by it.
    bytes.resize(qMax(field.size, 0), '\0');
    return bytes;
}

void putLength(QByteArray& out, qsizetype length) {
    // Guards the qint32 length field against wrapping into a negative or wrong count.
    if (length > std::numeric_limits<qint32>::max())
        throw MemTableFormatError("Wert zu groß für das Dateiformat");
    put(out, qint32(length));
}

void writeValue(QByteArray& out, const MemField& field, const QVariant& value, const AnsiCodec& codec) {
    switch (kindOf(field.type)) {
        case Kind::Ordinal:
            // A null ordinal still fills its whole slot, with zero bytes, because the reader steps
            // over the slot whatever the flag says.
            put(out, quint8(value.isValid() ? 1 : 0));
            out.append(encodeOrdinal(field, value));
            return;
        case Kind::String: {
            if (!value.isValid()) {
                put(out, quint8(0));
                return;
            }
            QString text = value.toString();
            // Cut by characters before encoding, so the stored count matches what load will cut
            // to.
            if (field.size > 0 && text.size() > field.size) text.truncate(field.size);
            const bool wide = field.type == MemFieldType::WideString;
            const QByteArray bytes = wide ? toUtf16Le(text) : codec.encode(text);
            put(out, quint8(1));
            // The count is in characters for wide strings and in encoded bytes otherwise, as
            // readValue reads it back.
            putLength(out, wide ? text.size() : bytes.size());
            out.append(bytes);
            return;
        }
        case Kind::Blob: {
            QByteArray bytes;
            // A null value gives an empty array and so length 0, which reads back as null.
            if (!value.isValid() || value.typeId() == QMetaType::QByteArray)
                bytes = value.toByteArray();
            else if (field.type == MemFieldType::WideMemo)
                bytes = toUtf16Le(value.toString());
            else if (isTextBlob(field.type))
                bytes = codec.encode(value.toString());
            else
                bytes = value.toByteArray();
            putLength(out, bytes.size());
            out.append(bytes);
            return;
        }
    }
}

}  // namespace

namespace MemTableFile {

void load(const QByteArray& bytes, MemTable& table, const AnsiCodec& codec) {
    // Closing first discards the old rows and indexes; the table is open even when the bytes hold
    // no header.
    table.close();
    table.open();
    ByteReader in(bytes);
    const auto descriptions = readDescriptions(in, codec);
    if (!descriptions) return;

    // Each table field takes the first description of its name.
    QList<qsizetype> target(descriptions->size(), -1);
    QList<bool> taken(table.fields().size(), false);
    for (qsizetype d = 0; d < descriptions->size(); ++d) {
        const qsizetype t = table.fieldIndex((*descriptions)[d].name);
        if (t >= 0 && !taken[t]) {
            target[d] = t;
            taken[t] = true;
        }
    }
    // The result is ignored: a record cut short is dropped and the rows before it are kept.
    readRecordsInto(in, *descriptions, target, table, codec);
    table.first();
}

MemTable loadAsIs(const QByteArray& bytes, const AnsiCodec& codec) {
    ByteReader in(bytes);
    const auto descriptions = readDescriptions(in, codec);
    // Without a header the table has no fields, but it is still open and empty.
    MemTable table(descriptions.value_or(QList<MemField>()));
    table.open();
    if (!descriptions) return table;
    readRecordsInto(in, *descriptions, asStored(*descriptions), table, codec);
    table.first();
    return table;
}

bool isComplete(const QByteArray& bytes, const AnsiCodec& codec) {
    ByteReader in(bytes);
    const auto descriptions = readDescriptions(in, codec);
    if (!descriptions) return false;
    // Every value is decoded and dropped: with no target and an empty field list, each row has
    // width 0 and nothing is kept.
    const QList<qsizetype> nowhere(descriptions->size(), -1);
    return readRecords(in, *descriptions, nowhere, {}, codec, [](MemRow&&) { return true; });
}

std::optional<Layout> readLayout(const QByteArray& bytes, const AnsiCodec& codec) {
    ByteReader in(bytes);
    auto descriptions = readDescriptions(in, codec);
    if (!descriptions) return std::nullopt;
    // The offset is the number of bytes consumed so far.
    return Layout{std::move(*descriptions), bytes.size() - in.remaining()};
}

bool forEachRecord(const QByteArray& bytes, const std::function<bool(const MemRow&)>& visit,
                   const AnsiCodec& codec) {
    ByteReader in(bytes);
    const auto descriptions = readDescriptions(in, codec);
    if (!descriptions) return false;
    // The file's descriptions serve as the row fields, so each row carries every value in
    // description order.
    return readRecords(in, *descriptions, asStored(*descriptions), *descriptions, codec,
                       [&visit](MemRow&& row) { return visit(row); });
}

QByteArray save(const MemTable& table, const AnsiCodec& codec) {
    QByteArray out("Ver");
    quint64 version;
    // The double's bit pattern is written as an 8-byte integer, which is how readDescriptions
    // skips it.
    std::memcpy(&version, &FormatVersion, sizeof version);
    put(out, version);
    const QList<MemField>& fields = table.fields();
    putLength(out, fields.size());
    for (const MemField& field : fields) {
        const QByteArray name = codec.encode(field.name);
        // Name bytes plus the terminator must fit the 255 limit that the reader enforces.
        if (name.size() + 1 > 255) throw MemTableFormatError("Feldname zu lang: " + field.name.toStdString());
        put(out, field.size);
        put(out, field.type);
        put(out, qint16(name.size() + 1));
        out.append(name);
        out.append('\0');
    }
    for (const MemRow& row : table.rows())
        for (qsizetype i = 0; i < fields.size(); ++i) writeValue(out, fields[i], row.value(i), codec);
    return out;
}

void loadFile(const QString& path, MemTable& table, const AnsiCodec& codec) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Datei %1 kann nicht gelesen werden: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    const QByteArray bytes = file.readAll();
    // readAll reports failure only through the device, so the error state is checked after
    // reading.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Datei %1 kann nicht gelesen werden: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    load(bytes, table, codec);
}

void saveFile(const MemTable& table, const QString& path, const AnsiCodec& codec) {
    // The bytes are built before the file is touched, so a MemTableFormatError from save leaves
    // the file as it was.
    Platform::replaceFile(path, save(table, codec));
}

}  // namespace MemTableFile
