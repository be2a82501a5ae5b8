/*
 * Tests reading store.dat into the stock number table and the image filter built from that table.
 * The store file tests build the launcher's bytes by hand. They check that these bytes load, that
 * they match what MemTableFile writes, and that every damaged or unopenable file throws
 * StoreFileError naming its path. The filter tests check which pairs of image kind and parent the
 * filter keeps.
 */
#include "StockSelection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <optional>

#include "MemTableFile.h"

namespace {

// store.dat byte for byte as the launcher writes it: "Ver", 1.91, one field description
// (size 4, type 3, name length 9, "LAGER_NR\0"), then flag + Int32 per stock number.
QByteArray storeFile(const QList<std::optional<qint32>>& numbers) {
    // The version double is copied in the machine's own byte order, while every integer after it
    // is written little endian.
    QByteArray out("Ver");
    const double version = 1.91;
    char buffer[8];
    std::memcpy(buffer, &version, 8);
    out.append(buffer, 8);
    auto put32 = [&](qint32 v) {
        qToLittleEndian(v, buffer);
        out.append(buffer, 4);
    };
    auto put16 = [&](qint16 v) {
        qToLittleEndian(v, buffer);
        out.append(buffer, 2);
    };
    // Field count 1, then size 4, type 3 and name length 9, which counts the eight letters plus
    // the trailing zero byte.
    put32(1);
    put32(4);
    put16(3);
    put16(9);
    out.append("LAGER_NR", 8);
    out.append('\0');
    // Every record is one presence byte followed by four bytes; an absent number is written as
    // flag 0 with the value 0.
    for (const auto& n : numbers) {
        out.append(n ? '\1' : '\0');
        put32(n.value_or(0));
    }
    return out;
}

class StoreFile : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        const QString path = m_dir.filePath("store.dat");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(StoreFile, ReadsTheLaunchersForm) {
    // The header is 3 + 8 + 4 + 4 + 2 + 2 + 9 = 32 bytes, and each record adds 5, so two numbers
    // make 42.
    EXPECT_EQ(storeFile({5, 7}).size(), 32 + 2 * 5);
    MemTable table = CreateStoreNoTable();
    LoadStoreFile(write(storeFile({5, 7, -3})), table);
    ASSERT_TRUE(table.isOpen());
    ASSERT_EQ(table.recordCount(), 3);
    EXPECT_EQ(table.rows()[0].value(0), QVariant(5));
    EXPECT_EQ(table.rows()[1].value(0), QVariant(7));
    EXPECT_EQ(table.rows()[2].value(0), QVariant(-3));
}

TEST_F(StoreFile, HeaderAloneIsAnEmptyList) {
    MemTable table = CreateStoreNoTable();
    LoadStoreFile(write(storeFile({})), table);
    EXPECT_TRUE(table.isOpen());
    EXPECT_EQ(table.recordCount(), 0);
}

TEST_F(StoreFile, WhatTheTableWriterSavesReadsBack) {
    MemTable written = CreateStoreNoTable();
    written.open();
    for (int n : {10001, 10003, 99999}) written.append({n});
    // The writer's output equals the hand-built bytes, so the launcher's form and MemTableFile's
    // form are the same format.
    EXPECT_EQ(MemTableFile::save(written), storeFile({10001, 10003, 99999}));
    MemTable table = CreateStoreNoTable();
    LoadStoreFile(write(MemTableFile::save(written)), table);
    EXPECT_EQ(table.rows(), written.rows());
}

// Damage must never read as "no list" (which would copy every image).
TEST_F(StoreFile, DamagedOrForeignFilesAreErrors) {
    // In the cases below, left(20) cuts inside the 32-byte header. Bytes 21–22 become 0x7fff, a
    // name length of 32767. replace(32, …) sets the first record's flag to 2.
    const QByteArray good = storeFile({5, 7});
    QByteArray otherName = good;
    otherName.replace("LAGER_NR", "LAGER_XX");
    MemTable textField({{"LAGER_NR", MemFieldType::String, 10}});
    textField.open();
    textField.append({QStringLiteral("5")});
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"text instead of a table", "5\r\n7\r\n"},
        {"header cut short", good.left(20)},
        {"last record cut short", good.left(good.size() - 2)},
        {"one byte too many", good + '\1'},
        {"no field LAGER_NR", otherName},
        {"LAGER_NR holds text", MemTableFile::save(textField)},
        {"name length beyond the format", good.left(21) + QByteArray("\xff\x7f", 2) + good.mid(23)},
        {"a record without its number", storeFile({5, std::nullopt, 7})},
        {"presence flag neither 0 nor 1", storeFile({5, 7}).replace(32, 1, "\2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemTable table = CreateStoreNoTable();
        const QString path = write(c.bytes);
        try {
            LoadStoreFile(path, table);
            ADD_FAILURE() << "no error";
        } catch (const StoreFileError& e) {
            // Every rejection must name the file's path in its message.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
        }
    }
}

TEST_F(StoreFile, UnreadableFileIsAnError) {
    const QString path = m_dir.filePath("store.dat");
    // A folder at the file's path cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(path));  // a folder of that name
    MemTable table = CreateStoreNoTable();
    EXPECT_THROW(LoadStoreFile(path, table), StoreFileError);
}

TEST(ImageFilter, KeepsPartImagesOfListedStockNumbersAndEverythingElse) {
    MemTable list = CreateStoreNoTable();
    list.open();
    list.append({5});
    list.append({QVariant()});  // a null number selects nothing
    list.append({7});
    ImageFilter filter;
    filter.assign(list);
    // Selecting, because the list is open even though one of its numbers is null.
    ASSERT_TRUE(filter.selecting());
    const QVariant null;
    const struct {
        const char* name;
        QVariant art;
        QVariant parent;
        bool keep;
    } cases[] = {
        {"part image of 7", 3, 7, true},
        {"part image of 5", 3, 5, true},
        {"part image of 6", 3, 6, false},
        {"part image without parent (0)", 3, null, false},
        {"vehicle photo of 6", 1, 6, true},
        {"document of 6", 2, 6, true},
        {"logo of 6", 4, 6, true},
        {"no kind", null, 6, true},
        {"part image of 7 from a wide column", 3, qlonglong(7), true},
    };
    // Only kind 3 is filtered by its parent. Other kinds and a null kind pass, and a wide integer
    // parent matches the int stock number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filter.keeps(c.art, c.parent), c.keep);
    }
}

TEST(ImageFilter, ClosedListKeepsEverything) {
    MemTable list = CreateStoreNoTable();
    list.open();
    list.append({5});
    list.close();
    ImageFilter filter;
    filter.assign(list);
    // A closed list turns selection off, so even a part image whose parent is not listed is kept.
    EXPECT_FALSE(filter.selecting());
    EXPECT_TRUE(filter.keeps(3, 6));
}

TEST(ImageFilter, NullParentMatchesStockNumberZero) {
    MemTable list = CreateStoreNoTable();
    list.open();
    list.append({0});
    ImageFilter filter;
    filter.assign(list);
    // A null parent is compared as stock number 0, so a list holding 0 keeps it and still rejects
    // parent 1.
    EXPECT_TRUE(filter.keeps(3, QVariant()));
    EXPECT_FALSE(filter.keeps(3, 1));
}

}  // namespace
