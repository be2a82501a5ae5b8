/*
 * Checks the hashing that compares copied table content with its source. ValueHash must give one
 * result for a value as a copy hands it to the insert and as the new table returns it, and
 * different results where the stored value really changed. ByteHash must give the same result
 * however a byte value is fed in, and ContentDigest collects cells row by row. Compare then
 * reports whether the row count, particular columns, or only the pairing of values into rows
 * differ.
 */
#include "db/ContentDigest.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <QDate>
#include <QDateTime>

namespace {

// Builds a column with only name, kind and type set; the type codes are the client library's SQL_*
// constants from ibase.h, and the name matters only to ContentDigest, which reports differences by
// column name.
db::Column column(db::FieldKind kind, unsigned type = 0, const char* name = "C") {
    db::Column c;
    c.name = name;
    c.kind = kind;
    c.type = type;
    return c;
}

// Pairs of a value as a copy hands it to the insert and as the new table gives it back.
TEST(ValueHash, SameValueWhicheverWayItTravelled) {
    // Integer and Numeric share the 64-bit type code, so those cases differ only in kind; the two
    // text columns differ only in variable versus fixed length, which decides whether trailing
    // blanks count (see the char padding and varchar cases).
    const db::Column integer = column(db::FieldKind::Integer, SQL_INT64);
    const db::Column numeric = column(db::FieldKind::Numeric, SQL_INT64);
    const db::Column text = column(db::FieldKind::WideString, SQL_VARYING);
    const db::Column fixed = column(db::FieldKind::WideString, SQL_TEXT);
    const db::Column stamp = column(db::FieldKind::Timestamp, SQL_TIMESTAMP);
    // Each case holds the value as written, the value as read back, and whether their hashes must
    // match; the false cases are changes the check must catch, e.g. 12.345 written but 12.35
    // found, or a null that comes back as zero.
    const struct {
        const char* name;
        db::Column column;
        QVariant written;
        QVariant found;
        bool equal;
    } cases[] = {
        {"int into bigint", integer, QVariant(int(7)), QVariant(qint64(7)), true},
        {"whole double into integer", integer, QVariant(7.0), QVariant(qint64(7)), true},
        {"scaled numeric widened", numeric, QVariant(1234 / 100.0), QVariant(123400 / 10000.0), true},
        {"rounded numeric", numeric, QVariant(12.345), QVariant(12.35), false},
        {"number as text", integer, QVariant(QString("42")), QVariant(qint64(42)), true},
        {"text that is no number", integer, QVariant(QString("x")), QVariant(qint64(0)), false},
        {"date into timestamp", stamp, QVariant(QDate(2024, 2, 29)),
         QVariant(QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC)), true},
        {"time of day lost", stamp, QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45), Qt::UTC)),
         QVariant(QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC)), false},
        {"char padding", fixed, QVariant(QString("AB")), QVariant(QString("AB    ")), true},
        {"varchar keeps its blanks", text, QVariant(QString("AB ")), QVariant(QString("AB")), false},
        {"null and empty text", text, QVariant(), QVariant(QString("")), false},
        {"empty text and empty bytes", text, QVariant(QString("")), QVariant(QByteArray("")), false},
        {"null and zero", integer, QVariant(), QVariant(qint64(0)), false},
        {"text and its digits", text, QVariant(QString("1")), QVariant(int(1)), false},
        {"umlauts", text, QVariant(QString("Tür")), QVariant(QString("Tür")), true},
        {"bytes", column(db::FieldKind::Blob, SQL_BLOB), QVariant(QByteArray("\0\1", 2)),
         QVariant(QByteArray("\0\2", 2)), false},
    };
    // Only the equality of the two hashes is checked, never their value, so the hash function can
    // change as long as every pair keeps its verdict.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // E.g. the text "42" on an integer column must hash like the 64-bit 42, while on a text
        // column "1" and int 1 must differ: the column kind, not the variant's type, decides how a
        // value is compared.
        EXPECT_EQ(db::ValueHash(c.column, c.written) == db::ValueHash(c.column, c.found), c.equal);
    }
}

// Pieces of 3, 8, 13 and 65535 bytes do not divide 100003 evenly, so the final piece is shorter
// for every size but 1.
TEST(ByteHash, StreamedInAnyPiecesAsAWholeValue) {
    QByteArray bytes(100003, Qt::Uninitialized);
    // The i/251 term shifts the 256-byte cycle of i*7, so pieces at different offsets hold
    // different bytes and a hasher that confused piece positions would be caught.
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
    // Reference hash of the whole value through the ordinary blob path; each streamed result must
    // equal it exactly.
    const quint64 whole = db::ValueHash(column(db::FieldKind::Blob, SQL_BLOB), QVariant(bytes));
    for (const int piece : {1, 3, 8, 13, 65535}) {
        SCOPED_TRACE(piece);
        // A fresh hasher for each piece size; the EXPECT_EQ below requires it to end where
        // ValueHash on a blob column does.
        db::ByteHash h = db::BytesValueHasher();
        // The min clamps the last piece: with 65535-byte pieces the second add gets 100003 - 65535
        // = 34468 bytes.
        for (int pos = 0; pos < bytes.size(); pos += piece)
            h.add(bytes.constData() + pos, size_t(std::min(piece, int(bytes.size()) - pos)));
        EXPECT_EQ(h.result(), whole);
        // size() must count every byte added, so a dropped or doubled piece would show here too.
        EXPECT_EQ(h.size(), quint64(bytes.size()));
    }
    QByteArray changed = bytes;
    // Flipping the lowest bit of one byte in the middle must change the hash.
    changed[50000] = char(changed[50000] ^ 1);
    EXPECT_NE(db::ValueHash(column(db::FieldKind::Blob, SQL_BLOB), QVariant(changed)), whole);
    // A value one byte shorter must also hash differently, so a truncated blob is caught, not only
    // an altered one.
    EXPECT_NE(db::ValueHash(column(db::FieldKind::Blob, SQL_BLOB), QVariant(bytes.left(100002))), whole);
}

TEST(ContentDigest, ComparesRowsInAnyOrderAndNamesTheColumns) {
    // The names ID and NAME are what Compare puts into DigestDifference::columns.
    const std::vector<db::Column> columns = {column(db::FieldKind::Integer, SQL_LONG, "ID"),
                                             column(db::FieldKind::WideString, SQL_VARYING, "NAME")};
    using Rows = QList<QList<QVariant>>;
    // Row 3 has a null NAME, so null takes part in every comparison.
    const Rows written = {{1, "a"}, {2, "b"}, {3, QVariant()}};
    // Each case gives the rows found and the expected verdict; rowsOnly means every column holds
    // the same values but they are paired into rows differently, as when "a" and "b" swap between
    // ids 1 and 2.
    const struct {
        const char* name;
        Rows found;
        bool rowCount;
        QStringList columns;
        bool rowsOnly;
    } cases[] = {
        {"same rows, other order", {{3, QVariant()}, {1, "a"}, {2, "b"}}, false, {}, false},
        {"a value changed", {{1, "a"}, {2, "B"}, {3, QVariant()}}, false, {"NAME"}, false},
        {"a row missing", {{1, "a"}, {2, "b"}}, true, {"ID", "NAME"}, false},
        {"a row twice instead of another",
         {{1, "a"}, {1, "a"}, {3, QVariant()}},
         false,
         {"ID", "NAME"},
         false},
        {"values swapped between rows", {{1, "b"}, {2, "a"}, {3, QVariant()}}, false, {}, true},
    };
    // Cells are added last column first before endRow, so the expected verdicts hold only if a
    // row's digest does not depend on the order of add calls within the row.
    const auto digest = [&](const Rows& rows) {
        db::ContentDigest d(columns);
        for (const auto& row : rows) {
            for (int i = int(row.size()) - 1; i >= 0; --i) d.add(i, row[i]);  // any order within the row
            d.endRow();
        }
        return d;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The written rows are digested afresh for each case; the source digest goes first into
        // Compare.
        const db::DigestDifference d = db::Compare(digest(written), digest(c.found));
        EXPECT_EQ(d.rowCount, c.rowCount);
        EXPECT_EQ(d.columns, c.columns);
        EXPECT_EQ(d.rowsOnly, c.rowsOnly);
        // any() must be true exactly when one of the three findings is set, e.g. false for the
        // reordered rows, whose digests must compare equal.
        EXPECT_EQ(d.any(), c.rowCount || !c.columns.isEmpty() || c.rowsOnly);
    }
}

}  // namespace
