// A small in-memory table: declared fields and rows of values, with a cursor.
// It carries the table mapping of the data copy and the stock-number list of the
// image selection; MemTableFile reads and writes its binary file form.
// A value is a QVariant; an invalid QVariant is null.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// Type codes of the file form. Values of other codes are carried as stored bytes.
namespace MemFieldType {
inline constexpr qint16 String = 1;
inline constexpr qint16 Int16 = 2;
inline constexpr qint16 Int32 = 3;
inline constexpr qint16 UInt16 = 4;
inline constexpr qint16 Boolean = 5;
inline constexpr qint16 Double = 6;
inline constexpr qint16 Currency = 7;
inline constexpr qint16 Bcd = 8;
inline constexpr qint16 Date = 9;
inline constexpr qint16 Time = 10;
inline constexpr qint16 DateTime = 11;
inline constexpr qint16 AutoInc = 12;
inline constexpr qint16 Blob = 13;
inline constexpr qint16 Memo = 14;
inline constexpr qint16 Graphic = 15;
inline constexpr qint16 FmtMemo = 16;
inline constexpr qint16 ParadoxOle = 17;
inline constexpr qint16 DBaseOle = 18;
inline constexpr qint16 TypedBinary = 19;
inline constexpr qint16 WideString = 20;
inline constexpr qint16 Int64 = 21;
inline constexpr qint16 Guid = 22;
inline constexpr qint16 TimeStamp = 23;
inline constexpr qint16 FmtBcd = 24;
inline constexpr qint16 WideMemo = 25;
inline constexpr qint16 UInt32 = 26;
inline constexpr qint16 Int8 = 27;
inline constexpr qint16 UInt8 = 28;
inline constexpr qint16 Extended = 29;
}  // namespace MemFieldType

struct MemField {
    QString name;
    qint16 type = MemFieldType::String;
    // Strings: maximum number of characters (0 = unlimited); ordinals: bytes per value.
    qint32 size = 0;

    friend bool operator==(const MemField&, const MemField&) = default;
};

using MemRow = QList<QVariant>;

class MemTable {
public:
    MemTable() = default;
    explicit MemTable(QList<MemField> fields);

    const QList<MemField>& fields() const { return m_fields; }
    // Index of the field with this name, ignoring case; -1 if there is none.
    qsizetype fieldIndex(QStringView name) const;

    void open() { m_open = true; }
    // Closing discards every row.
    void close();
    bool isOpen() const { return m_open; }

    // Missing trailing values are null. Throws std::logic_error on a closed table and
    // std::invalid_argument for more values than fields. The new row becomes current.
    void append(MemRow values);
    qsizetype recordCount() const { return m_rows.size(); }
    const QList<MemRow>& rows() const { return m_rows; }

    void first() { m_pos = 0; }
    void next();
    bool eof() const { return m_pos >= m_rows.size(); }
    qsizetype position() const { return m_pos; }
    // The current row; throws std::out_of_range at eof.
    const MemRow& current() const;

    // Value of the named field in the current row; null at eof.
    // Throws std::out_of_range for an unknown field name.
    QVariant value(QStringView fieldName) const;
    // Sets a value of the current row; throws std::out_of_range at eof or for an unknown name.
    void setValue(QStringView fieldName, const QVariant& value);

    // Moves to the first row whose field equals value exactly; the cursor stays put when
    // no row matches. Throws std::out_of_range for an unknown field name.
    // The first locate on a field builds a hash index over it, so a series of look-ups
    // costs about one pass over the rows, not one pass per look-up.
    bool locate(QStringView fieldName, const QVariant& value);

    // Stable sort; the cursor moves to the first row.
    void sort(const std::function<bool(const MemRow&, const MemRow&)>& less);

private:
    qsizetype requireField(QStringView name) const;

    // Rows by the hash of one field's value, each list in row order. Equal values hash
    // equally; the exact comparison still decides. Values that compare loosely with others
    // (a boolean equals most texts) have no hash and are always candidates.
    struct Index {
        std::unordered_map<size_t, std::vector<qsizetype>> buckets;
        std::vector<qsizetype> loose;
        void add(const QVariant& value, qsizetype row);
    };
    static std::optional<size_t> hashOf(const QVariant& value);
    Index& indexOn(qsizetype field);
    bool matchesAt(qsizetype row, qsizetype field, const QVariant& value) const;

    QList<MemField> m_fields;
    QList<MemRow> m_rows;
    std::unordered_map<qsizetype, Index> m_indexes;  // by field; kept up to date by append
    qsizetype m_pos = 0;
    bool m_open = false;
};
