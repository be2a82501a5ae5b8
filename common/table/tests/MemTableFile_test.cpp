/*
 * Tests for MemTableFile, which writes a MemTable to a binary image and reads it back, and for
 * MemTable's cursor, locate and sort. A file is an optional "Ver" version header, an int32
 * description count, one description per field, then records of values in description order. The
 * local Bytes builder writes expected images by hand, so each test checks the writer's bytes and
 * the reader's rows against one layout. load maps stored descriptions onto a given table's fields,
 * while loadAsIs keeps them as stored. The later tests cover truncated, oversized and randomly
 * damaged input, and walking records without keeping rows.
 */
#include "MemTableFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <ostream>
#include <random>

#include "MappingTable.h"
#include "MemTable.h"

// googletest prints QVariant values in failure messages through this overload; an invalid variant
// prints as null instead of an empty type name and value.
void PrintTo(const QVariant& value, std::ostream* os) {
    if (!value.isValid()) {
        *os << "null";
        return;
    }
    *os << value.typeName() << "(" << value.toString().toStdString() << ")";
    // Byte arrays also get a hex dump, because their toString text can hide unprintable bytes.
    if (value.typeId() == QMetaType::QByteArray) *os << " hex " << value.toByteArray().toHex().toStdString();
}

namespace {

// All tests share this codec. String values and field names are stored as single Windows-1252
// bytes, so "Stra\xdf" "e" in a payload reads back as Straße.
const AnsiCodec cp1252(QStringLiteral("WINDOWS-1252"));

// Builds file images by hand, independent of the writer under test.
class Bytes {
public:
    // Appends the bytes unchanged and returns *this so that calls chain into one file image.
    Bytes& raw(const QByteArray& bytes) {
        m_data.append(bytes);
        return *this;
    }
    // One byte, used mostly for the presence flag in front of ordinal and string values.
    Bytes& u8(quint8 v) { return raw(QByteArray(1, char(v))); }
    Bytes& i16(qint16 v) { return le(v); }
    Bytes& i32(qint32 v) { return le(v); }
    // Writes "Ver" and then the eight little-endian IEEE-754 bytes of 1.91, 11 bytes in all.
    Bytes& header() {
        const double version = 1.91;
        quint64 bits;
        std::memcpy(&bits, &version, sizeof bits);
        return raw("Ver").le(bits);
    }
    // A field description: int32 size, int16 type code, int16 name length counting the closing
    // zero, the name and a zero byte. "LAGER_NR" gives length 9 and 4 + 2 + 2 + 9 = 17 bytes.
    Bytes& field(qint32 size, qint16 type, const QByteArray& name) {
        return i32(size).i16(type).i16(qint16(name.size() + 1)).raw(name).u8(0);
    }
    // A present string value: flag 1, int32 count, payload. The count defaults to the byte size;
    // wide strings pass their character count, so hex("a903ac20") goes in with count 2.
    Bytes& str(const QByteArray& bytes, qint32 count = -1) {
        return u8(1).i32(count < 0 ? qint32(bytes.size()) : count).raw(bytes);
    }
    // Blob values carry no presence flag, only an int32 length before their bytes; length 0 is
    // what the reader takes as null.
    Bytes& blob(const QByteArray& bytes) { return i32(qint32(bytes.size())).raw(bytes); }
    const QByteArray& data() const { return m_data; }
    // The implicit conversion lets a builder chain be passed where a QByteArray is expected.
    operator QByteArray() const { return m_data; }

private:
    template <typename T>
    Bytes& le(T v) {
        // qToLittleEndian fixes the byte order whatever the host's order is, so the images match
        // on every platform.
        char buffer[sizeof(T)];
        qToLittleEndian(v, buffer);
        m_data.append(buffer, qsizetype(sizeof(T)));
        return *this;
    }
    QByteArray m_data;
};

// Turns hex text into raw bytes for payloads and expected output.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// The eight little-endian bytes of a double's IEEE-754 bits, as stored for the double and currency
// codes.
QByteArray doubleBytes(double value) {
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char buffer[8];
    qToLittleEndian(bits, buffer);
    return QByteArray(buffer, 8);
}

// A one-column table, one Int32 field of size 4. Tests open it before append but hand it unopened
// to load.
MemTable storeTable() { return MemTable({{QStringLiteral("LAGER_NR"), MemFieldType::Int32, 4}}); }

}  // namespace

// 11 header bytes + 4 count bytes + 17 description bytes give the 32 bytes of a file with no
// records.
TEST(MemTableFile, EmptyStoreTableIsThe32ByteHeader) {
    const QByteArray want =
        hex("566572"                // "Ver"
            "8fc2f5285c8ffe3f"      // 1.91
            "01000000"              // one field
            "04000000"              // size 4
            "0300"                  // int32
            "0900"                  // name length 8 + 1
            "4c414745525f4e5200");  // "LAGER_NR", 0
    ASSERT_EQ(want.size(), 32);
    MemTable table = storeTable();
    table.open();
    // Comparing hex strings makes a failure show a readable diff instead of raw bytes.
    EXPECT_EQ(MemTableFile::save(table, cp1252).toHex().toStdString(), want.toHex().toStdString());
}

// Each Int32 record takes one flag byte plus its 4 value bytes. A null record still writes flag 0
// and four zero bytes, so three records add 15 bytes after the 32-byte header.
TEST(MemTableFile, StoreRecordsAreFlagAndInt32) {
    MemTable table = storeTable();
    table.open();
    table.append({5});
    table.append({-2});
    table.append({QVariant()});
    const QByteArray bytes = MemTableFile::save(table, cp1252);
    ASSERT_EQ(bytes.size(), 32 + 5 * 3);
    EXPECT_EQ(bytes.mid(32).toHex().toStdString(), hex("0105000000"
                                                       "01feffffff"
                                                       "0000000000")
                                                       .toHex()
                                                       .toStdString());

    // A fresh table receives the load, so the rows checked come only from the bytes.
    MemTable back = storeTable();
    MemTableFile::load(bytes, back, cp1252);
    ASSERT_EQ(back.recordCount(), 3);
    EXPECT_EQ(back.rows()[0][0], QVariant(5));
    EXPECT_EQ(back.rows()[1][0], QVariant(-2));
    EXPECT_FALSE(back.rows()[2][0].isValid());
}

// One field per case: a record with a value, then a null record; the file must load to the
// expected value and be written back byte for byte.
TEST(MemTableFile, EveryTypeCodeLayout) {
    // Kind selects how the hand-built file lays out the value record and the null record that
    // follows it.
    enum Kind { Ordinal, String, Blob };
    const struct {
        const char* name;
        qint16 code;
        qint32 size;
        Kind kind;
        QByteArray payload;
        qint32 count;  // strings: stored character count
        QVariant want;
    } cases[] = {
        {"string", 1, 10, String,
         "Stra\xdf"
         "e",
         6, QStringLiteral(u"Straße")},
        {"int16", 2, 2, Ordinal, hex("feff"), 0, QVariant(int(-2))},
        {"int32", 3, 4, Ordinal, hex("00000080"), 0, QVariant(int(-2147483647 - 1))},
        {"uint16", 4, 2, Ordinal, hex("ffff"), 0, QVariant(uint(65535))},
        {"boolean", 5, 2, Ordinal, hex("0100"), 0, QVariant(true)},
        {"double", 6, 8, Ordinal, doubleBytes(1.5), 0, QVariant(1.5)},
        {"currency", 7, 8, Ordinal, doubleBytes(-2.25), 0, QVariant(-2.25)},
        {"bcd", 8, 5, Ordinal, hex("0102030405"), 0, QVariant(hex("0102030405"))},
        {"date", 9, 4, Ordinal, hex("a1b2c3d4"), 0, QVariant(hex("a1b2c3d4"))},
        {"time", 10, 4, Ordinal, hex("00010203"), 0, QVariant(hex("00010203"))},
        {"datetime", 11, 8, Ordinal, hex("0102030405060708"), 0, QVariant(hex("0102030405060708"))},
        {"autoinc", 12, 4, Ordinal, hex("2a000000"), 0, QVariant(42)},
        {"blob", 13, 0, Blob, hex("0001ff"), 0, QVariant(hex("0001ff"))},
        {"memo", 14, 0, Blob, "A=B\r\n\xc4=\xd6", 0, QStringLiteral(u"A=B\r\nÄ=Ö")},
        {"graphic", 15, 0, Blob, hex("89504e47"), 0, QVariant(hex("89504e47"))},
        {"fmtmemo", 16, 0, Blob, "{\\rtf \xe4}", 0, QStringLiteral(u"{\\rtf ä}")},
        {"paradox ole", 17, 0, Blob, hex("00"), 0, QVariant(hex("00"))},
        {"dbase ole", 18, 0, Blob, hex("fe"), 0, QVariant(hex("fe"))},
        {"typed binary", 19, 0, Blob, hex("1234"), 0, QVariant(hex("1234"))},
        {"wide string", 20, 10, String, hex("a903ac20"), 2, QStringLiteral(u"Ω€")},
        {"int64", 21, 8, Ordinal, hex("feffffffffffffff"), 0, QVariant(qlonglong(-2))},
        {"guid", 22, 38, String, "{00000000-0000-0000-0000-00000000000A}", 38,
         QStringLiteral("{00000000-0000-0000-0000-00000000000A}")},
        {"timestamp", 23, 16, Ordinal, hex("000102030405060708090a0b0c0d0e0f"), 0,
         QVariant(hex("000102030405060708090a0b0c0d0e0f"))},
        {"fmtbcd", 24, 3, Ordinal, hex("aabbcc"), 0, QVariant(hex("aabbcc"))},
        {"wide memo", 25, 0, Blob, hex("a9030d000a00"), 0, QStringLiteral(u"Ω\r\n")},
        {"uint32", 26, 4, Ordinal, hex("ffffffff"), 0, QVariant(uint(4294967295u))},
        {"int8", 27, 1, Ordinal, hex("ff"), 0, QVariant(-1)},
        {"uint8", 28, 1, Ordinal, hex("ff"), 0, QVariant(uint(255))},
        {"extended", 29, 10, Ordinal, hex("00112233445566778899"), 0, QVariant(hex("00112233445566778899"))},
        {"code 0", 0, 3, Ordinal, hex("010203"), 0, QVariant(hex("010203"))},
        {"code 30", 30, 2, Ordinal, hex("0102"), 0, QVariant(hex("0102"))},
        {"code -7", -7, 1, Ordinal, hex("09"), 0, QVariant(hex("09"))},
        {"int16 stored in 4 bytes", 2, 4, Ordinal, hex("01000000"), 0, QVariant(hex("01000000"))},
    };
    // Each case builds a file with one description, a record holding the payload and a null
    // record, and then checks load and save against it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file;
        file.header().i32(1).field(c.size, c.code, "F");
        switch (c.kind) {
            case Ordinal:
                // Ordinal: flag 1 and the payload, then the null record, flag 0 followed by size
                // zero bytes, because a null ordinal keeps its width.
                file.u8(1).raw(c.payload).u8(0).raw(QByteArray(c.size, '\0'));
                break;
            case String:
                // String: the value, then a null record that is a single zero flag byte.
                file.str(c.payload, c.count).u8(0);
                break;
            case Blob:
                // Blob: the value, then a zero length as the null record.
                file.blob(c.payload).i32(0);
                break;
        }
        // loadAsIs builds its fields from the stored descriptions, so each type code is read with
        // no receiving table involved.
        const MemTable table = MemTableFile::loadAsIs(file, cp1252);
        ASSERT_EQ(table.fields().size(), 1);
        // The description keeps its raw code and size, so codes 0, 30 and -7 are written back
        // unchanged.
        EXPECT_EQ(table.fields()[0], (MemField{QStringLiteral("F"), c.code, c.size}));
        ASSERT_EQ(table.recordCount(), 2);
        // The type is checked apart from the value, so a value of another type that still compares
        // equal, such as uint for int, fails the test.
        EXPECT_EQ(table.rows()[0][0].typeId(), c.want.typeId());
        EXPECT_EQ(table.rows()[0][0], c.want);
        EXPECT_FALSE(table.rows()[1][0].isValid());
        // The loaded table must save to exactly the bytes it was read from, including the unknown
        // codes kept as raw bytes.
        EXPECT_EQ(MemTableFile::save(table, cp1252).toHex().toStdString(), file.data().toHex().toStdString());
    }
}

// A two-byte boolean is true as soon as either byte is non-zero, not only when the first byte is
// 1.
TEST(MemTableFile, BooleanIsTrueForAnyNonZeroBytes) {
    const struct {
        const char* payload;
        bool want;
    } cases[] = {
        {"0000", false},
        {"0100", true},
        {"0001", true},
        {"ffff", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        // The file ends after a single record with no null record, so exactly one row is expected.
        const QByteArray file = Bytes().header().i32(1).field(2, 5, "B").u8(1).raw(hex(c.payload));
        const MemTable table = MemTableFile::loadAsIs(file, cp1252);
        ASSERT_EQ(table.recordCount(), 1);
        EXPECT_EQ(table.rows()[0][0], QVariant(c.want));
    }
}

// A null ordinal still occupies its bytes, a null string only its flag, an empty blob only
// its count; the values after them must land in the right fields.
TEST(MemTableFile, NullValuesKeepTheLayout) {
    // Record one: N null but its four bytes still present, S null with only its flag, M a
    // zero-length blob, K = 7. Record two: N = 9, S "x", M "m", K null with its two bytes.
    const QByteArray file = Bytes()
                                .header()
                                .i32(4)
                                .field(4, 3, "N")
                                .field(10, 1, "S")
                                .field(0, 14, "M")
                                .field(2, 2, "K")
                                .u8(0)
                                .raw(hex("deadbeef"))
                                .u8(0)
                                .i32(0)
                                .u8(1)
                                .raw(hex("0700"))
                                .u8(1)
                                .raw(hex("09000000"))
                                .str("x")
                                .blob("m")
                                .u8(0)
                                .raw(hex("ffff"));
    const MemTable table = MemTableFile::loadAsIs(file, cp1252);
    ASSERT_EQ(table.recordCount(), 2);
    EXPECT_EQ(table.rows()[0], (MemRow{QVariant(), QVariant(), QVariant(), QVariant(7)}));
    EXPECT_EQ(table.rows()[1], (MemRow{QVariant(9), QStringLiteral("x"), QStringLiteral("m"), QVariant()}));
}

TEST(MemTableFile, OrdinalPresenceFlagOtherThanOneIsNull) {
    // Flag 2 on A still skips A's two bytes. Flag 2 on S takes only that byte, so the next record
    // starts at the following flag 1.
    const QByteArray file = Bytes()
                                .header()
                                .i32(2)
                                .field(2, 2, "A")
                                .field(5, 1, "S")
                                .u8(2)
                                .raw(hex("0500"))
                                .u8(2)
                                .u8(1)
                                .raw(hex("0600"))
                                .str("ab");
    const MemTable table = MemTableFile::loadAsIs(file, cp1252);
    ASSERT_EQ(table.recordCount(), 2);
    EXPECT_EQ(table.rows()[0], (MemRow{QVariant(), QVariant()}));
    EXPECT_EQ(table.rows()[1], (MemRow{QVariant(6), QStringLiteral("ab")}));
}

// An empty string is written as flag 1 and count 0 and reads back as a valid empty value, unlike a
// null, which has flag 0 and no count.
TEST(MemTableFile, EmptyStringIsPresentAndSurvivesRoundTrip) {
    MemTable table({{QStringLiteral("S"), MemFieldType::String, 5}});
    table.open();
    table.append({QString("")});
    const QByteArray bytes = MemTableFile::save(table, cp1252);
    EXPECT_EQ(bytes.right(5).toHex().toStdString(), hex("0100000000").toHex().toStdString());
    MemTable back({{QStringLiteral("S"), MemFieldType::String, 5}});
    MemTableFile::load(bytes, back, cp1252);
    ASSERT_EQ(back.recordCount(), 1);
    EXPECT_TRUE(back.rows()[0][0].isValid());
    EXPECT_EQ(back.rows()[0][0].toString(), QString());
}

TEST(MemTableFile, DescriptionsMatchFieldsIgnoringCaseAndOrder) {
    // Stored order is b, Extra, a and table order is A, B, C. Names match regardless of case,
    // Extra's values (99, then a null) are read and dropped, and C, absent from the file, stays
    // null.
    const QByteArray file = Bytes()
                                .header()
                                .i32(3)
                                .field(4, 3, "b")
                                .field(4, 3, "Extra")
                                .field(10, 1, "a")
                                .u8(1)
                                .i32(1)
                                .u8(1)
                                .i32(99)
                                .str("eins")
                                .u8(1)
                                .i32(2)
                                .u8(0)
                                .i32(0)
                                .str("zwei");
    MemTable table({{QStringLiteral("A"), MemFieldType::String, 10},
                    {QStringLiteral("B"), MemFieldType::Int32, 4},
                    {QStringLiteral("C"), MemFieldType::Int32, 4}});
    MemTableFile::load(file, table, cp1252);
    ASSERT_EQ(table.recordCount(), 2);
    EXPECT_EQ(table.rows()[0], (MemRow{QStringLiteral("eins"), 1, QVariant()}));
    EXPECT_EQ(table.rows()[1], (MemRow{QStringLiteral("zwei"), 2, QVariant()}));
}

// Each kind of unmatched description must be skipped by its own layout. If the reader misjudged
// one, Y's value or the second record would be read from the wrong offset.
TEST(MemTableFile, ExtraDescriptionOfEveryKindIsReadPast) {
    const struct {
        const char* name;
        QByteArray extraField;
        QByteArray extraValue;
    } cases[] = {
        {"ordinal", Bytes().field(6, 30, "X"), Bytes().u8(1).raw("abcdef")},
        {"string", Bytes().field(9, 1, "X"), Bytes().str("abcdef")},
        {"null string", Bytes().field(9, 1, "X"), Bytes().u8(0)},
        {"wide string", Bytes().field(9, 20, "X"), Bytes().str(hex("41004200"), 2)},
        {"blob", Bytes().field(0, 13, "X"), Bytes().blob("abcdef")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Descriptions LAGER_NR, X, Y; only LAGER_NR maps onto the table, so the rows must hold 5
        // and 7.
        const QByteArray file = Bytes()
                                    .header()
                                    .i32(3)
                                    .field(4, 3, "LAGER_NR")
                                    .raw(c.extraField)
                                    .field(4, 3, "Y")
                                    .u8(1)
                                    .i32(5)
                                    .raw(c.extraValue)
                                    .u8(1)
                                    .i32(6)
                                    .u8(1)
                                    .i32(7)
                                    .raw(c.extraValue)
                                    .u8(1)
                                    .i32(8);
        MemTable table = storeTable();
        MemTableFile::load(file, table, cp1252);
        ASSERT_EQ(table.recordCount(), 2);
        EXPECT_EQ(table.rows()[0][0], QVariant(5));
        EXPECT_EQ(table.rows()[1][0], QVariant(7));
    }
}

// Both descriptions match LAGER_NR regardless of case; only the first fills it. The two values
// belong to one record, so one row results.
TEST(MemTableFile, FirstDescriptionOfADuplicatedNameWins) {
    const QByteArray file =
        Bytes().header().i32(2).field(4, 3, "LAGER_NR").field(4, 3, "lager_nr").u8(1).i32(1).u8(1).i32(2);
    MemTable table = storeTable();
    MemTableFile::load(file, table, cp1252);
    ASSERT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.rows()[0][0], QVariant(1));
}

// The file declares size 50, yet the 40-character value loads as 35 characters, so the cut follows
// the receiving table's field and not the stored description.
TEST(MemTableFile, StringIsCutToTheDeclaredFieldSize) {
    const QByteArray forty(40, 'x');
    const QByteArray file = Bytes().header().i32(1).field(50, 1, "SRC_TABLE_NAME").str(forty).str("kurz");
    MemTable table = MappingTable::create();
    MemTableFile::load(file, table, cp1252);
    ASSERT_EQ(table.recordCount(), 2);
    EXPECT_EQ(table.rows()[0][0], QVariant(QString(35, u'x')));
    EXPECT_EQ(table.rows()[1][0], QVariant(QStringLiteral("kurz")));
}

// S of size 3 keeps "abc". The wide field of size 2 keeps the first two characters and is written
// with a character count of 2.
TEST(MemTableFile, WriterCutsStringsToTheFieldSize) {
    MemTable table(
        {{QStringLiteral("S"), MemFieldType::String, 3}, {QStringLiteral("W"), MemFieldType::WideString, 2}});
    table.open();
    table.append({QStringLiteral("abcdef"), QStringLiteral("xyz")});
    const QByteArray bytes = MemTableFile::save(table, cp1252);
    EXPECT_TRUE(bytes.endsWith(Bytes().str("abc").str(hex("78007900"), 2).data()));
}

// Inputs shorter than the three-byte "Ver" still clear the row added before and leave the table
// open with no records.
TEST(MemTableFile, FileShorterThanThreeBytesLoadsEmpty) {
    for (const QByteArray& file : {QByteArray(), QByteArray("V"), QByteArray("Ve")}) {
        SCOPED_TRACE(file.toStdString());
        MemTable table = storeTable();
        table.open();
        table.append({1});
        MemTableFile::load(file, table, cp1252);
        EXPECT_TRUE(table.isOpen());
        EXPECT_EQ(table.recordCount(), 0);
    }
}

// With no "Ver" prefix the file starts straight at the description count and is still read.
TEST(MemTableFile, FileWithoutVersionHeaderIsRead) {
    const QByteArray file = Bytes().i32(1).field(4, 3, "LAGER_NR").u8(1).i32(12);
    MemTable table = storeTable();
    MemTableFile::load(file, table, cp1252);
    ASSERT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.rows()[0][0], QVariant(12));
}

// Every prefix of a valid file: inside the header nothing loads, inside the records exactly
// the complete records load.
TEST(MemTableFile, TruncatedFileKeepsCompleteRecordsOnly) {
    // Each record is an Int32, a string "abc" and a blob "memo"; only N maps onto the table.
    Bytes file;
    file.header().i32(3).field(4, 3, "N").field(10, 1, "S").field(0, 14, "M");
    const qsizetype headerSize = file.data().size();
    QList<qsizetype> recordEnds;
    for (int i = 0; i < 3; ++i) {
        file.u8(1).i32(i).str("abc").blob("memo");
        recordEnds.append(file.data().size());
    }
    // Every prefix length is tried. A prefix that ends exactly at a record end loads that record;
    // one byte shorter loads one row fewer. Before the descriptions end, nothing loads.
    for (qsizetype length = 0; length <= file.data().size(); ++length) {
        SCOPED_TRACE(length);
        MemTable table({{QStringLiteral("N"), MemFieldType::Int32, 4}});
        MemTableFile::load(file.data().left(length), table, cp1252);
        qsizetype want = 0;
        if (length >= headerSize)
            for (qsizetype end : recordEnds) want += end <= length ? 1 : 0;
        ASSERT_EQ(table.recordCount(), want);
        for (qsizetype i = 0; i < want; ++i) EXPECT_EQ(table.rows()[i][0], QVariant(int(i)));
    }
}

// Only the whole file, or a cut exactly between records, is complete.
TEST(MemTableFile, IsCompleteOnlyAtRecordBoundaries) {
    Bytes file;
    file.header().i32(3).field(4, 3, "N").field(10, 1, "S").field(0, 14, "M");
    // The end of the descriptions counts as complete too, since a file with no records is whole.
    QList<qsizetype> ends{file.data().size()};
    for (int i = 0; i < 3; ++i) {
        file.u8(1).i32(i).str("abc").blob("memo");
        ends.append(file.data().size());
    }
    // isComplete holds only at the lengths in ends; any cut inside a record or a description is
    // not complete.
    for (qsizetype length = 0; length <= file.data().size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(MemTableFile::isComplete(file.data().left(length), cp1252), ends.contains(length));
    }
    const struct {
        const char* name;
        QByteArray bytes;
        bool complete;
    } cases[] = {
        {"no descriptions, nothing after", Bytes().header().i32(0), true},
        {"no descriptions, bytes after", Bytes().header().i32(0).u8(1), false},
        {"without header", Bytes().i32(1).field(4, 3, "N").u8(1).i32(7), true},
        {"more descriptions than bytes", Bytes().header().i32(2).field(4, 3, "N"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MemTableFile::isComplete(c.bytes, cp1252), c.complete);
    }
    // A name length of 300 is over the 255 limit and raises MemTableFormatError even from
    // isComplete, not just a false result.
    EXPECT_THROW(MemTableFile::isComplete(
                     Bytes().header().i32(1).i32(4).i16(3).i16(300).raw(QByteArray(300, 'N')), cp1252),
                 MemTableFormatError);
}

// 255 is the largest name length accepted. 256 or a negative length raises the format error with
// that exact message, and the table gets no rows.
TEST(MemTableFile, NameLengthAbove255IsAnInvalidStream) {
    const struct {
        const char* name;
        qint16 length;
        bool valid;
    } cases[] = {
        {"255", 255, true},
        {"256", 256, false},
        {"negative", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = Bytes()
                                    .header()
                                    .i32(1)
                                    .i32(4)
                                    .i16(3)
                                    .i16(c.length)
                                    .raw(QByteArray(qMax<int>(c.length, 0), 'N'))
                                    .u8(1)
                                    .i32(3);
        MemTable table = storeTable();
        if (c.valid) {
            EXPECT_NO_THROW(MemTableFile::load(file, table, cp1252));
            continue;
        }
        try {
            MemTableFile::load(file, table, cp1252);
            ADD_FAILURE() << "no exception";
        } catch (const MemTableFormatError& e) {
            EXPECT_STREQ(e.what(), "Invalid stream format");
        }
        EXPECT_EQ(table.recordCount(), 0);
    }
}

// The declared name length of 12 covers "LAGER_NR", a zero and "xyz". The name ends at the first
// zero, so it still maps onto LAGER_NR.
TEST(MemTableFile, NameEndsAtTheFirstZeroByte) {
    const QByteArray file =
        Bytes().header().i32(1).i32(4).i16(3).i16(12).raw(QByteArray("LAGER_NR\0xyz", 12)).u8(1).i32(3);
    MemTable table = storeTable();
    MemTableFile::load(file, table, cp1252);
    ASSERT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.rows()[0][0], QVariant(3));
}

// The name GRÖSSE is stored as Windows-1252 bytes, Ö being the single byte 0xd6, with the length
// counting those bytes.
TEST(MemTableFile, FieldNamesAreInTheAnsiCodePage) {
    MemTable table({{QStringLiteral(u"GRÖSSE"), MemFieldType::Int16, 2}});
    table.open();
    const QByteArray bytes = MemTableFile::save(table, cp1252);
    EXPECT_TRUE(bytes.endsWith(Bytes().field(2, 2, "GR\xd6SSE").data()));
}

// The first record is complete; the second claims more bytes than the file holds.
TEST(MemTableFile, LengthFieldsBeyondTheDataDropTheRecord) {
    // Each bad count is too large for the remaining bytes or is negative. The reader must keep the
    // complete first record and drop the second without reading past the end.
    const struct {
        const char* name;
        QByteArray field;
        QByteArray good;
        QByteArray bad;
    } cases[] = {
        {"string count", Bytes().field(10, 1, "X"), Bytes().str("ok"),
         Bytes().u8(1).i32(0x7fffffff).raw("ab")},
        {"negative string count", Bytes().field(10, 1, "X"), Bytes().str("ok"),
         Bytes().u8(1).i32(-1).raw("ab")},
        {"wide string count", Bytes().field(10, 20, "X"), Bytes().str(hex("4100"), 1),
         Bytes().u8(1).i32(0x40000001).raw("ab")},
        {"blob count", Bytes().field(0, 13, "X"), Bytes().blob("ok"), Bytes().i32(0x7fffffff).raw("ab")},
        {"negative blob count", Bytes().field(0, 13, "X"), Bytes().blob("ok"), Bytes().i32(-5).raw("ab")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = Bytes()
                                    .header()
                                    .i32(2)
                                    .field(4, 3, "LAGER_NR")
                                    .raw(c.field)
                                    .u8(1)
                                    .i32(1)
                                    .raw(c.good)
                                    .u8(1)
                                    .i32(2)
                                    .raw(c.bad);
        MemTable table = storeTable();
        MemTableFile::load(file, table, cp1252);
        ASSERT_EQ(table.recordCount(), 1);
        EXPECT_EQ(table.rows()[0][0], QVariant(1));
    }
}

TEST(MemTableFile, OrdinalSizeBeyondTheDataLoadsNoRecord) {
    // The unknown field's size is too large or negative, so even the first record cannot be
    // completed and no record loads.
    for (qint32 size : {0x7fffffff, -4}) {
        SCOPED_TRACE(size);
        MemTable table = storeTable();
        MemTableFile::load(Bytes()
                               .header()
                               .i32(2)
                               .field(4, 3, "LAGER_NR")
                               .field(size, 30, "X")
                               .u8(1)
                               .i32(1)
                               .u8(1)
                               .raw("abcdefgh"),
                           table, cp1252);
        EXPECT_EQ(table.recordCount(), 0);
    }
}

TEST(MemTableFile, NoDescriptionsLoadsNoRecords) {
    // Zero, negative and minimum description counts all give no records; the bytes after them are
    // ignored.
    for (qint32 count : {0, -1, -2147483647 - 1}) {
        SCOPED_TRACE(count);
        MemTable table = storeTable();
        MemTableFile::load(Bytes().header().i32(count).raw("trailing bytes"), table, cp1252);
        EXPECT_EQ(table.recordCount(), 0);
    }
}

TEST(MemTableFile, HugeFieldCountWithShortDescriptionsLoadsNothing) {
    MemTable table = storeTable();
    // The count claims 0x7fffffff descriptions but only one follows, so the read ends inside the
    // descriptions and nothing loads.
    MemTableFile::load(Bytes().header().i32(0x7fffffff).field(4, 3, "LAGER_NR").u8(1).i32(1), table, cp1252);
    EXPECT_EQ(table.recordCount(), 0);
}

// Random damage to a valid file must never crash; it may only load fewer rows or throw
// the format error.
TEST(MemTableFile, SurvivesDamagedInput) {
    // The fixed seed makes every run apply the same 3000 damage patterns.
    MemTable source = MappingTable::create();
    source.open();
    source.append({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("X=Y\r\nZ=W"), true, 3,
                   QStringLiteral("L")});
    source.append({QStringLiteral("C"), QVariant(), QVariant(), false, -1, QVariant()});
    const QByteArray valid = MemTableFile::save(source, cp1252);
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = valid;
        // Between 1 and 6 edits per round: overwrite a byte, remove 1 to 4 bytes, or insert a
        // byte.
        const int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = qsizetype(random() % quint32(damaged.size()));
            switch (random() % 3) {
                case 0:
                    damaged[at] = char(random());
                    break;
                case 1:
                    damaged.remove(at, 1 + qsizetype(random() % 4));
                    break;
                case 2:
                    damaged.insert(at, char(random()));
                    break;
            }
            // Removals can empty the array; refilling it keeps the next modulo by damaged.size()
            // from dividing by zero.
            if (damaged.isEmpty()) damaged = "V";
        }
        MemTable table = MappingTable::create();
        try {
            // Both the mapping load and the as-stored load run on the same damage; the format
            // error is allowed, any other outcome fails the test.
            MemTableFile::load(damaged, table, cp1252);
            (void)MemTableFile::loadAsIs(damaged, cp1252);
        } catch (const MemTableFormatError&) {
        }
        // A loose bound; the main check is that the loop finishes without crashing.
        EXPECT_LE(table.recordCount(), damaged.size());
    }
}

// saveFile and loadFile must round-trip through a real file. A missing file and a missing parent
// directory each throw std::runtime_error.
TEST(MemTableFile, FilesRoundTripAndUnreadableFileThrows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MemTable table = storeTable();
    table.open();
    table.append({5});
    table.append({7});
    const QString path = dir.filePath(QStringLiteral("store.dat"));
    MemTableFile::saveFile(table, path, cp1252);
    MemTable back = storeTable();
    MemTableFile::loadFile(path, back, cp1252);
    EXPECT_EQ(back.rows(), table.rows());
    EXPECT_THROW(MemTableFile::loadFile(dir.filePath(QStringLiteral("fehlt.dat")), back, cp1252),
                 std::runtime_error);
    EXPECT_THROW(MemTableFile::saveFile(table, dir.filePath(QStringLiteral("nicht/da/store.dat")), cp1252),
                 std::runtime_error);
}

// append before open throws std::logic_error. A short row like {2} is accepted, its missing Name
// becoming null, while too many values throw std::invalid_argument.
TEST(MemTable, CursorWalksRowsAndLocateFindsExactValues) {
    MemTable table({{QStringLiteral("LAGER_NR"), MemFieldType::Int32, 4},
                    {QStringLiteral("Name"), MemFieldType::String, 10}});
    EXPECT_THROW(table.append({1}), std::logic_error);
    table.open();
    table.append({1, QStringLiteral("eins")});
    table.append({2});
    table.append({3, QStringLiteral("Eins")});
    EXPECT_THROW(table.append({4, QStringLiteral("x"), 5}), std::invalid_argument);
    ASSERT_EQ(table.recordCount(), 3);

    QList<int> seen;
    // Field names in value are matched regardless of case; the walk ends with eof true, where
    // value returns null.
    for (table.first(); !table.eof(); table.next()) seen.append(table.value(u"lager_nr").toInt());
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    EXPECT_FALSE(table.value(u"LAGER_NR").isValid());
    EXPECT_THROW(table.value(u"FEHLT"), std::out_of_range);

    // locate compares values exactly and case-sensitively: "Eins" matches row 2, "EINS" matches
    // nothing.
    EXPECT_TRUE(table.locate(u"NAME", QStringLiteral("Eins")));
    EXPECT_EQ(table.value(u"LAGER_NR"), QVariant(3));
    EXPECT_FALSE(table.locate(u"NAME", QStringLiteral("EINS")));
    // A failed locate leaves the cursor on the row the previous locate found.
    EXPECT_EQ(table.position(), 2);
    // A null probe finds the row whose Name was never given, and qlonglong(1) finds the int 1 in
    // row 0.
    EXPECT_TRUE(table.locate(u"NAME", QVariant()));
    EXPECT_EQ(table.value(u"LAGER_NR"), QVariant(2));
    EXPECT_TRUE(table.locate(u"LAGER_NR", qlonglong(1)));
    EXPECT_EQ(table.position(), 0);

    table.setValue(u"name", QStringLiteral("neu"));
    EXPECT_EQ(table.current()[1], QVariant(QStringLiteral("neu")));

    // close drops every row, so the count is 0 and eof holds.
    table.close();
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(table.recordCount(), 0);
    EXPECT_TRUE(table.eof());
}

// Rows with equal keys keep their append order: key 1 holds V 1 then 3, key 2 holds V 0 then 2.
// The cursor goes back to row 0.
TEST(MemTable, SortIsStableAndResetsTheCursor) {
    MemTable table(
        {{QStringLiteral("K"), MemFieldType::Int32, 4}, {QStringLiteral("V"), MemFieldType::Int32, 4}});
    table.open();
    for (const auto& [k, v] : {std::pair{2, 0}, {1, 1}, {2, 2}, {1, 3}}) table.append({k, v});
    table.sort([](const MemRow& a, const MemRow& b) { return a[0].toInt() < b[0].toInt(); });
    EXPECT_EQ(table.position(), 0);
    QList<int> order;
    for (const MemRow& row : table.rows()) order.append(row[1].toInt());
    EXPECT_EQ(order, (QList<int>{1, 3, 0, 2}));
}

// locate goes through a hash index: whatever is stored, it must find what a walk over the
// rows from the first one finds, also after the rows changed under an index already built.
TEST(MemTable, LocateFindsTheSameRowAsAWalkOverTheRows) {
    // The stored keys mix strings, numbers, bool, null, empty and byte arrays, so mixed types must
    // give the same results as the walk.
    MemTable table(
        {{QStringLiteral("KEY"), MemFieldType::String, 20}, {QStringLiteral("N"), MemFieldType::Int32, 4}});
    table.open();
    const QList<QVariant> stored = {QStringLiteral("99001"),
                                    99001,
                                    qlonglong(99001),
                                    1.5,
                                    QVariant(),
                                    QString(),
                                    QStringLiteral(""),
                                    QByteArray("99001"),
                                    true,
                                    QStringLiteral("99001"),
                                    0,
                                    QStringLiteral("äöü")};
    for (const QVariant& v : stored) table.append({v, 0});
    auto walk = [&](const QVariant& probe) -> qsizetype {
        for (qsizetype i = 0; i < table.recordCount(); ++i) {
            const QVariant& c = table.rows()[i][0];
            // A null probe matches only a null cell and a valid probe never matches one; otherwise
            // QVariant equality decides.
            if (c.isValid() == probe.isValid() && (!probe.isValid() || c == probe)) return i;
        }
        return -1;
    };
    const QList<QVariant> probes = {QStringLiteral("99001"),
                                    99001,
                                    qlonglong(99001),
                                    99001.0,
                                    1.5,
                                    QVariant(),
                                    QString(),
                                    QStringLiteral(""),
                                    QByteArray("99001"),
                                    true,
                                    1,
                                    0,
                                    false,
                                    QStringLiteral("ÄÖÜ"),
                                    QStringLiteral("äöü"),
                                    QStringLiteral("fehlt")};
    auto check = [&](const char* stage) {
        for (const QVariant& probe : probes) {
            SCOPED_TRACE(std::string(stage) + " " + (probe.isValid() ? probe.typeName() : "null") + " " +
                         probe.toString().toStdString());
            // first() comes before each locate, so a miss must leave the cursor at 0.
            table.first();
            const qsizetype expected = walk(probe);
            EXPECT_EQ(table.locate(u"KEY", probe), expected >= 0);
            EXPECT_EQ(table.position(), expected >= 0 ? expected : 0);
        }
    };
    check("gebaut");
    // A row appended after the index was built must still be found.
    table.append({QStringLiteral("fehlt"), 0});  // after the index exists
    check("angehaengt");
    ASSERT_TRUE(table.locate(u"KEY", 99001));
    // Changes the key of the row holding 99001, so the index must no longer return it for its old
    // value.
    table.setValue(u"KEY", QStringLiteral("ÄÖÜ"));
    check("geaendert");
    // Sorting moves the rows, so positions from before the sort would be wrong.
    table.sort([](const MemRow& a, const MemRow& b) { return a[0].toString() < b[0].toString(); });
    check("sortiert");
    // Closing and reopening drops every row; the probes must not find rows from before.
    table.close();
    table.open();
    table.append({1.5, 0});
    check("neu");
}

namespace {

// The most memory this process has held so far.
qint64 peakBytes() {
    // ru_maxrss is a high-water mark and is scaled from kilobytes to bytes here, so the difference
    // measured later is the peak growth.
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

}  // namespace

// What a caller checks before it loads: where the records start and, record by record, what
// they hold, without a row kept. A file of 20 million one-byte records is walked to its end
// without the memory its rows would take.
TEST(MemTableFile, LayoutAndRecordsWithoutKeepingRows) {
    MemTable store({{"LAGER_NR", MemFieldType::Int32, 4}});
    store.open();
    for (int n : {5, 7, 9}) store.append({n});
    const QByteArray bytes = MemTableFile::save(store);
    const auto layout = MemTableFile::readLayout(bytes);
    ASSERT_TRUE(layout);
    // For this table the records start after the 32-byte header and description.
    EXPECT_EQ(layout->recordsAt, 32);
    EXPECT_EQ(layout->descriptions, store.fields());
    // A 20-byte cut ends inside the descriptions, so no layout is returned.
    EXPECT_FALSE(MemTableFile::readLayout(bytes.left(20)));

    const struct {
        const char* name;
        int refuseAt;  // the visitor refuses the record with this number (0: none)
        QByteArray bytes;
        QList<int> seen;
        bool whole;
    } cases[] = {
        {"every record", 0, bytes, {5, 7, 9}, true},
        {"refused at the second", 2, bytes, {5, 7}, false},
        {"the last cut short", 0, bytes.left(bytes.size() - 1), {5, 7}, false},
        {"no records", 0, bytes.left(32), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> seen;
        // Records are handed to the visitor one at a time. It returns false to stop, and the
        // result is true only when the data was walked to its end with every record complete.
        const bool whole = MemTableFile::forEachRecord(c.bytes, [&](const MemRow& row) {
            seen << row.value(0).toInt();
            return seen.size() != c.refuseAt;
        });
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(seen, c.seen);
    }

    // A size-0 Int32 field makes each record a single presence byte, so each appended byte of 1 is
    // one more record.
    MemTable oneByte({{"LAGER_NR", MemFieldType::Int32, 0}});
    oneByte.open();
    const QByteArray hostile = MemTableFile::save(oneByte) + QByteArray(20 * 1024 * 1024, '\1');
    const qint64 before = peakBytes();
    qint64 records = 0;
    EXPECT_TRUE(MemTableFile::isComplete(hostile));
    // The visitor never refuses, so every one of the 20 Mi records must be reached.
    EXPECT_TRUE(MemTableFile::forEachRecord(hostile, [&](const MemRow&) { return ++records > 0; }));
    EXPECT_EQ(records, 20 * 1024 * 1024);
#ifndef __SANITIZE_ADDRESS__
    // The address sanitizer keeps freed memory in quarantine, so the bound holds only without it.
    EXPECT_LT(peakBytes() - before, 50 * 1024 * 1024);
#endif
}
