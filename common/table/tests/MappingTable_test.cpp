/*
 * Checks MappingTable against byte images built by hand. Tables are written with
 * MemTableFile::save in cp1252 and read back with MappingTable::load, then compared field by
 * field. The sort tests load rows in every file order under a German locale and compare the
 * resulting source-name order. The last test runs a table of line-splitting cases through
 * splitLines.
 */
#include "MappingTable.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <array>

#include "MemTableFile.h"

namespace {

// A single-byte code page, so each character of the test texts, ß and ö included, takes one byte
// and the counts in the images equal character counts.
const AnsiCodec cp1252(QStringLiteral("WINDOWS-1252"));

QByteArray description(const char* sizeHex, const char* typeHex, const QByteArray& name) {
    // The length byte counts the name and its trailing zero; the high byte stays zero, which holds
    // for the short names used here.
    const char length[2] = {char(name.size() + 1), 0};
    return QByteArray::fromHex(sizeHex) + QByteArray::fromHex(typeHex) + QByteArray(length, 2) + name +
           QByteArray(1, '\0');
}

// The expected header: "Ver", the version bytes, the description count, then the six descriptions
// in file order.
const QByteArray mappingHeader =
    QByteArray("Ver") +
    QByteArray::fromHex(
        "8fc2f5285c8ffe3f"
        "06000000") +
    description("23000000", "0100", "SRC_TABLE_NAME") + description("23000000", "0100", "DST_TABLE_NAME") +
    description("00000000", "0e00", "FIELD_MAPPINGS") + description("02000000", "0500", "SPECIAL_TABLE") +
    description("02000000", "0200", "TABLE_ID") + description("64000000", "0100", "PROGRESS_LABEL");

MemTable mappingWith(const QStringList& sources) {
    MemTable table = MappingTable::create();
    table.open();
    for (const QString& source : sources)
        table.append({source.isNull() ? QVariant() : QVariant(source), QStringLiteral("DST_") + source});
    return table;
}

QStringList sourceOrder(const MemTable& table) {
    QStringList order;
    for (const MemRow& row : table.rows())
        order.append(row[0].isValid() ? row[0].toString() : QStringLiteral("<null>"));
    return order;
}

const QLocale german(QLocale::German, QLocale::Germany);

}  // namespace

TEST(MappingTable, EmptyMappingFileIsHeaderAndSixDescriptionsOnly) {
    // The expected size works out as 15 = 3 for "Ver" + 8 for the version + 4 for the count, then
    // 8 fixed bytes per description, then each name plus its zero: 15, 15, 15, 14, 9 and 15.
    ASSERT_EQ(mappingHeader.size(), 15 + 6 * 8 + 15 + 15 + 15 + 14 + 9 + 15);
    MemTable table = MappingTable::create();
    table.open();
    const QByteArray bytes = MemTableFile::save(table, cp1252);
    // Comparing hex strings makes a failure print both images readably.
    EXPECT_EQ(bytes.toHex().toStdString(), mappingHeader.toHex().toStdString());

    MemTable back = MappingTable::create();
    MappingTable::load(bytes, back, german, cp1252);
    EXPECT_TRUE(back.isOpen());
    EXPECT_EQ(back.recordCount(), 0);
    EXPECT_TRUE(back.eof());
}

TEST(MappingTable, RowLayoutIsStringStringMemoBooleanInt16String) {
    MemTable table = MappingTable::create();
    table.open();
    table.append({QStringLiteral("ARTIKEL"), QStringLiteral("TEILE"), QStringLiteral("A=B\r\nMAß=MASS"), true,
                  -3, QStringLiteral("Größen")});
    // Strings are written as flag, count and bytes; the memo as count and bytes, 13 here; the
    // boolean and the int16 each as a flag and 2 bytes.
    const QByteArray want = mappingHeader +
                            QByteArray::fromHex(
                                "01"
                                "07000000") +
                            "ARTIKEL" +
                            QByteArray::fromHex(
                                "01"
                                "05000000") +
                            "TEILE" + QByteArray::fromHex("0d000000") + "A=B\r\nMA\xdf=MASS" +
                            QByteArray::fromHex(
                                "01"
                                "0100"
                                "01"
                                "fdff"
                                "01"
                                "06000000") +
                            "Gr\xf6\xdf"
                            "en";
    const QByteArray bytes = MemTableFile::save(table, cp1252);
    EXPECT_EQ(bytes.toHex().toStdString(), want.toHex().toStdString());

    MemTable back = MappingTable::create();
    MappingTable::load(bytes, back, german, cp1252);
    ASSERT_EQ(back.recordCount(), 1);
    EXPECT_EQ(back.value(MappingTable::SrcTableName), QVariant(QStringLiteral("ARTIKEL")));
    EXPECT_EQ(back.value(MappingTable::DstTableName), QVariant(QStringLiteral("TEILE")));
    EXPECT_EQ(back.value(MappingTable::FieldMappings), QVariant(QStringLiteral("A=B\r\nMAß=MASS")));
    EXPECT_EQ(back.value(MappingTable::SpecialTable), QVariant(true));
    EXPECT_EQ(back.value(MappingTable::TableId), QVariant(-3));
    EXPECT_EQ(back.value(MappingTable::ProgressLabel), QVariant(QStringLiteral("Größen")));
}

// Rows B, a and A in every file order load in the German collation's order, which is
// case-sensitive: lower case before upper case of the same letter.
TEST(MappingTable, RowsAreSortedByTheLocaleCollationWhateverTheFileOrder) {
    std::array<QString, 3> names = {QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("A")};
    // Sorting first lets next_permutation step through all six file orders.
    std::sort(names.begin(), names.end());
    do {
        const QStringList fileOrder(names.begin(), names.end());
        SCOPED_TRACE(fileOrder.join(u',').toStdString());
        MemTable table = MappingTable::create();
        MappingTable::load(MemTableFile::save(mappingWith(fileOrder), cp1252), table, german, cp1252);
        EXPECT_EQ(sourceOrder(table), (QStringList{"a", "A", "B"}));
        EXPECT_EQ(table.position(), 0);
        // The destination of the first row confirms that the cursor sits on "a" and that its row
        // moved whole.
        EXPECT_EQ(table.value(MappingTable::DstTableName), QVariant(QStringLiteral("DST_a")));
    } while (std::next_permutation(names.begin(), names.end()));
}

TEST(MappingTable, RowsWithoutSourceNameComeFirst) {
    MemTable table = mappingWith({QStringLiteral("B"), QString(), QStringLiteral("a"), QStringLiteral(""),
                                  QStringLiteral("Ä"), QStringLiteral("Z")});
    MappingTable::sortBySourceName(table, german);
    const QStringList order = sourceOrder(table);
    ASSERT_EQ(order.size(), 6);
    EXPECT_EQ(QStringList(order.begin(), order.begin() + 2), (QStringList{"<null>", ""}));
    // German collation puts Ä beside A, not after Z as code-point order would.
    EXPECT_EQ(QStringList(order.begin() + 2, order.end()), (QStringList{"a", "Ä", "B", "Z"}));
}

TEST(MappingTable, SortUsesTheDefaultLocale) {
    // The default locale is restored right after the load, so later tests see the default they
    // started with.
    const QLocale saved;
    QLocale::setDefault(german);
    MemTable table = MappingTable::create();
    MappingTable::load(MemTableFile::save(mappingWith({"b", "Ä", "a"}), cp1252), table);
    QLocale::setDefault(saved);
    EXPECT_EQ(sourceOrder(table), (QStringList{"a", "Ä", "b"}));
}

TEST(MappingTable, LoadFileReadsAndSortsAndMissingFileThrows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("mapping.dat"));
    MemTableFile::saveFile(mappingWith({"Y", "X"}), path, cp1252);
    MemTable table = MappingTable::create();
    MappingTable::loadFile(path, table, german, cp1252);
    EXPECT_EQ(sourceOrder(table), (QStringList{"X", "Y"}));
    EXPECT_THROW(MappingTable::loadFile(dir.filePath(QStringLiteral("fehlt.dat")), table, german, cp1252),
                 std::runtime_error);
}

TEST(MappingTable, SplitLines) {
    // Each case pairs an input text with the lines expected from it, and SCOPED_TRACE names the
    // case that fails.
    const struct {
        const char* name;
        const char16_t* text;
        QStringList want;
    } cases[] = {
        {"empty", u"", {}},
        {"one line", u"A=B", {"A=B"}},
        {"crlf", u"A=B\r\nC=D", {"A=B", "C=D"}},
        {"lone cr", u"A=B\rC=D", {"A=B", "C=D"}},
        {"lone lf", u"A=B\nC=D", {"A=B", "C=D"}},
        {"trailing crlf", u"A=B\r\n", {"A=B"}},
        {"trailing lf", u"A=B\n", {"A=B"}},
        {"trailing cr", u"A=B\r", {"A=B"}},
        {"only a break", u"\r\n", {""}},
        {"lf cr is two breaks", u"A\n\rB", {"A", "", "B"}},
        {"empty lines kept", u"A\r\n\r\nB\n\nC", {"A", "", "B", "", "C"}},
        {"two trailing breaks", u"A\r\n\r\n", {"A", ""}},
        {"blanks kept", u" A = B \r\n", {" A = B "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MappingTable::splitLines(QStringView(c.text)), c.want);
    }
}
