// Genuine old files lifted through the page reader: every file the reader reads becomes a
// Firebird 3 database whose tables hold the committed rows the manifest counts, and the ODS
// 10.0 file equals the engine's restore of its own backup of July 2000, row for row.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <algorithm>
#include <cstring>
#include <map>

#include "Lift.h"
#include "OldDatabase.h"
#include "OldFileChecks.h"
#include "OldFileSource.h"
#include "RawRows.h"
#include "TestDb.h"

namespace {

// Path of a sample under the source tree named by OV_SOURCE_DIR.
QString genuine(const QString& name) {
    return qEnvironmentVariable("OV_SOURCE_DIR") + QStringLiteral("/tests/old-databases/") + name;
}

// Reads a tab-separated sample file and skips its header. A file that cannot be opened yields no
// rows, so the loops below run zero times, and their final counts (12 and 4) then fail.
std::vector<QStringList> tsv(const QString& name) {
    QFile f(genuine(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    std::vector<QStringList> rows;
    QTextStream in(&f);
    in.readLine();  // header
    while (!in.atEnd()) rows.push_back(in.readLine().split(QLatin1Char('\t')));
    return rows;
}

// Sorted lines, so the engine's row order does not affect comparisons.
QStringList sorted(db::Connection& c, const QString& sql) {
    QStringList lines = rawrows::rows(c, sql);
    lines.sort();
    return lines;
}

// Opens the old file, wraps it in OldFileSource and runs the lift. When a pointer is given, the
// text-conversion notices and the percent values are recorded. Any std::exception, including one
// from opening the old file, becomes the returned message. Success returns an empty string.
std::string lift(const QString& old, const QString& target, std::vector<std::string>* converted = nullptr,
                 std::vector<int>* percents = nullptr) {
    try {
        const OldDatabase database(old.toStdString());
        lift::OldFileSource source(database);
        lift::LiftProgress progress;
        progress.textConverted = [&](const std::string& line) {
            if (converted) converted->push_back(line);
        };
        progress.percent = [&](int percent) {
            if (percents) percents->push_back(percent);
        };
        lift::Lift(source, target).run(progress);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Files whose UNICODE_FSS texts hold bytes that are no UTF-8 (Firebird 1.5 took them
// unchecked): each lifts, and the objects converted are named.
const std::map<QString, const char*> kConverted = {
    {QStringLiteral("CORE-302__OFI2.FDB"), "Domäne TXT_BLOB: als ASCII erklärt"},
    {QStringLiteral("CORE-415__FB152ERROR.FDB"), "RDB$DESCRIPTION"},
};

TEST(OldFileLift, EveryReadableFileLiftsWithItsCommittedRows) {
    std::map<QString, std::map<QString, long long>> counts;
    // COUNTS.tsv columns are file, table and committed row count. Shorter lines are skipped.
    for (const QStringList& r : tsv(QStringLiteral("COUNTS.tsv")))
        if (r.size() >= 3) counts[r[0]][r[1]] = r[2].toLongLong();
    int lifted = 0;
    for (const QStringList& m : tsv(QStringLiteral("MANIFEST.tsv"))) {
        // MANIFEST.tsv column 0 is the file name and column 9 its verdict. Only files marked
        // "read" are lifted here.
        if (m.size() < 10 || !m[9].startsWith(QLatin1String("read"))) continue;
        SCOPED_TRACE(m[0].toStdString());
        // A fresh folder per file, so no target from an earlier file is in the way.
        testdb::Folder folder;
        const QString target = folder.path(QStringLiteral("lifted.fdb"));
        std::vector<std::string> converted;
        std::vector<int> percents;
        const std::string failure = lift(genuine(m[0]), target, &converted, &percents);
        // The first file that fails to lift ends the test.
        ASSERT_EQ(failure, "");
        ++lifted;
        // The rows' progress rises to 100, each value once.
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.back(), 100);
        // std::less_equal demands strictly rising values: with {10, 10}, comparing 10 with 10 is
        // true, so is_sorted reports false. A repeated percent therefore fails.
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end(), std::less_equal<int>()))
            << ::testing::PrintToString(percents);
        // This sample has enough rows that progress must be reported more than 50 times.
        if (m[0] == QLatin1String("archived-cvs-interbase__msg.gdb")) EXPECT_GT(percents.size(), 50u);
        // For a file listed in kConverted, the first notice must name the object and WINDOWS-1252.
        // Every other file must report no conversion.
        if (const auto c = kConverted.find(m[0]); c != kConverted.end()) {
            ASSERT_FALSE(converted.empty());
            EXPECT_NE(converted.front().find(c->second), std::string::npos) << converted.front();
            EXPECT_NE(converted.front().find("WINDOWS-1252"), std::string::npos) << converted.front();
        } else {
            // The streamed message is built only when the expectation fails, so front() is read
            // only from a non-empty vector.
            EXPECT_TRUE(converted.empty()) << converted.front();
        }
        auto c = rawrows::connect(target);
        // Names are quoted, so each table's stored case is kept. Each count must equal the
        // manifest's.
        for (const auto& [table, want] : counts[m[0]]) {
            SCOPED_TRACE(table.toStdString());
            EXPECT_EQ(
                testdb::scalar(*c, QStringLiteral("select count(*) from \"%1\"").arg(table)).toLongLong(),
                want);
        }
    }
    // The number of files whose verdict is read.
    EXPECT_EQ(lifted, 12);
}

// Files marked "refuse" must fail with a message and leave neither the target nor any other entry
// in the folder.
TEST(OldFileLift, EveryRefusedFileIsRefusedWithNothingLeftBehind) {
    int refused = 0;
    for (const QStringList& m : tsv(QStringLiteral("MANIFEST.tsv"))) {
        if (m.size() < 10 || !m[9].startsWith(QLatin1String("refuse"))) continue;
        SCOPED_TRACE(m[0].toStdString());
        testdb::Folder folder;
        const QString target = folder.path(QStringLiteral("lifted.fdb"));
        EXPECT_NE(lift(genuine(m[0]), target), "");
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(QDir(folder.path(QString())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList());
        ++refused;
    }
    // The number of files whose verdict is refuse.
    EXPECT_EQ(refused, 4);
}

// An array's elements as the reader gives them: the stored array after its descriptor, cut
// into elements; a VARCHAR element as its text.
QStringList storedElements(const std::string& stored, size_t elementLength, bool varying) {
    // Reads two bytes low byte first: bytes 0x10 and 0x00 give 16.
    auto u16 = [&](size_t at) { return size_t(uint8_t(stored[at])) | size_t(uint8_t(stored[at + 1])) << 8; };
    QStringList elements;
    // Fewer than 16 stored bytes yield no elements.
    if (stored.size() < 16) return elements;
    // The first element starts at the offset held in bytes 6 and 7. Elements follow at
    // elementLength steps while a whole element still fits.
    for (size_t at = u16(6); at + elementLength <= stored.size(); at += elementLength) {
        if (varying) {
            // A varying element is a two-byte length followed by its text. A length of 3 takes the
            // 3 bytes after the length field, and the rest of the 17 bytes is skipped.
            elements << QString::fromLatin1(stored.substr(at + 2, u16(at)));
        } else {
            int32_t v = 0;
            // A fixed element is four bytes copied into an int32 in host byte order.
            std::memcpy(&v, stored.data() + at, sizeof v);
            elements << QString::number(v);
        }
    }
    return elements;
}

// The EMPLOYEE files' two array columns come out of the lifted file element by element as the
// reader read them from the old one.
TEST(OldFileLift, ArraysKeepEveryElement) {
    // LANGUAGE_REQ holds 5 varying elements of 17 bytes each. QUART_HEAD_CNT holds 4 integers of 4
    // bytes each.
    const struct {
        const char* table;
        const char* column;
        int elements;
        size_t elementLength;
        bool varying;
    } columns[] = {{"JOB", "LANGUAGE_REQ", 5, 17, true}, {"PROJ_DEPT_BUDGET", "QUART_HEAD_CNT", 4, 4, false}};
    for (const char* file : {"fdb_2__fbtest20.fdb", "Exemplo-Livro-Firemonkey__EMPLOYEE.GDB",
                             "fdb__fbtest25.fdb", "rfirebird__employee.fdb"}) {
        SCOPED_TRACE(file);
        testdb::Folder folder;
        const QString target = folder.path(QStringLiteral("lifted.fdb"));
        ASSERT_EQ(lift(genuine(QLatin1String(file)), target), "");
        // The old file is opened a second time to read the arrays as stored, apart from the lift.
        const OldDatabase old(genuine(QLatin1String(file)).toStdString());
        auto c = rawrows::connect(target);
        for (const auto& col : columns) {
            SCOPED_TRACE(col.column);
            QStringList fromOld;
            int arrays = 0;
            const auto shown = old.relation(col.table)->columns();
            // The column's position in the reader's row. If the name is not found, the index
            // equals shown.size() and the next assertion stops the test.
            const size_t index =
                size_t(std::find_if(shown.begin(), shown.end(),
                                    [&](const OldFieldInfo* f) { return f->name == col.column; }) -
                       shown.begin());
            ASSERT_LT(index, shown.size());
            for (const oldfile::Row& row : oldfile::readerRows(old, col.table)) {
                const std::string& stored = row[index];
                // NULL arrays are skipped, matching the "is not null" filter on the lifted side.
                if (stored == oldfile::kNull) continue;
                ++arrays;
                fromOld << storedElements(stored, col.elementLength, col.varying).join(QLatin1Char('|'));
            }
            QStringList items;
            // Casts each element to text, with NULL as empty, and joins them with '|'. This gives
            // the same "a|b|c|d" shape that storedElements joins on the old side.
            for (int i = 1; i <= col.elements; ++i)
                items << QStringLiteral("coalesce(cast(%1[%2] as varchar(20)), '')")
                             .arg(QLatin1String(col.column))
                             .arg(i);
            QStringList fromLifted;
            db::Transaction t(*c);
            db::Query q(*c, &t);
            q.setSql(QStringLiteral("select %1 from %2 where %3 is not null")
                         .arg(items.join(QStringLiteral(" || '|' || ")), QLatin1String(col.table),
                              QLatin1String(col.column)));
            q.open();
            for (; !q.eof(); q.next()) fromLifted << q.field(0).asString();
            // Both sides are sorted, because the two files may return rows in different orders.
            fromOld.sort();
            fromLifted.sort();
            // At least one array must be compared, so the equality is not satisfied by two empty
            // lists.
            EXPECT_GT(arrays, 0);
            EXPECT_EQ(fromLifted, fromOld);
        }
    }
}

// Bytes written into a file where the engine wrote a placeholder of the same length, as an old
// engine that did not check UNICODE_FSS text would have left them.
void plant(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& replacements) {
    // Reads the whole file, swaps each placeholder for bytes of equal length and writes everything
    // back. Equal lengths keep the file size and every offset. Requiring exactly one match ensures
    // that only the intended spot changes.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    for (const auto& [placeholder, planted] : replacements) {
        ASSERT_EQ(placeholder.size(), planted.size());
        ASSERT_EQ(bytes.count(placeholder), 1) << placeholder.toStdString();
        bytes.replace(placeholder, planted);
    }
    // readAll left the position at the end, so writing starts again at offset 0.
    file.seek(0);
    file.write(bytes);
}

TEST(OldFileLift, UnicodeFssTextThatIsNoUtf8IsReadInTheLegacyCodePage) {
    testdb::Folder folder;
    const QString old = folder.path(QStringLiteral("old.fdb"));
    // A current-format database holding placeholder text, which plant then overwrites.
    testdb::createNew(old);
    {
        auto c = testdb::connectNew(old);
        testdb::exec(*c, QStringLiteral("create table T (ID integer, C char(8) character set unicode_fss, "
                                        "V varchar(20) character set unicode_fss, "
                                        "B blob sub_type text character set unicode_fss, "
                                        "OK varchar(20) character set unicode_fss)"));
        // Row 1 carries the placeholders in C, V and B. OK holds valid UTF-8, which must pass
        // through untouched.
        testdb::exec(*c,
                     QString::fromUtf8("insert into T values (1, 'Mqxller', 'Grqxn-Straqxe', 'Blob: Cafqx', "
                                       "'Grün')"));
        // Row 2 is plain ASCII and must come back unchanged.
        testdb::exec(*c, QStringLiteral("insert into T values (2, 'plain', 'plain', 'plain', 'plain')"));
    }
    // Windows-1252 bytes where the engine wrote two placeholder letters each
    plant(old, {{"Mqxller", "M\xFC\x20ller"},
                {"Grqxn-Straqxe",
                 "Gr\xFC\x20n-Stra\xDF\x20"
                 "e"},
                {"Blob: Cafqx", "Blob: Caf\xE9\x20"}});

    const QString lifted = folder.path(QStringLiteral("lifted.fdb"));
    std::vector<std::string> converted;
    ASSERT_EQ(lift(old, lifted, &converted), "");
    // One notice per changed column, in the order B, C, V. OK gets no notice.
    EXPECT_EQ(converted,
              (std::vector<std::string>{
                  "Spalte T.B: 1 Wert war kein gültiges UTF-8 und wurde als WINDOWS-1252 gelesen",
                  "Spalte T.C: 1 Wert war kein gültiges UTF-8 und wurde als WINDOWS-1252 gelesen",
                  "Spalte T.V: 1 Wert war kein gültiges UTF-8 und wurde als WINDOWS-1252 gelesen"}));
    auto c = testdb::connectNew(lifted);
    // Each planted byte reads as its Windows-1252 letter followed by the planted space. trim
    // removes the padding of CHAR(8).
    EXPECT_EQ(
        testdb::scalar(
            *c, QStringLiteral("select trim(C) || '|' || V || '|' || B || '|' || OK from T where ID = 1"))
            .toString(),
        QString::fromUtf8("Mü ller|Grü n-Straß e|Blob: Café |Grün"));
    EXPECT_EQ(
        testdb::scalar(
            *c, QStringLiteral("select trim(C) || '|' || V || '|' || B || '|' || OK from T where ID = 2"))
            .toString(),
        QStringLiteral("plain|plain|plain|plain"));
}

TEST(OldFileLift, Ods10FileEqualsTheRestoreOfItsOwnBackup) {
    testdb::Folder folder;
    const QString lifted = folder.path(QStringLiteral("lifted.fdb"));
    // The ODS 10.0 sample is lifted, then its stored backup is restored with gbak -c as the
    // reference, allowing up to 300 s.
    ASSERT_EQ(lift(genuine(QStringLiteral("archived-cvs-interbase__msg.gdb")), lifted), "");
    const QString restored = folder.path(QStringLiteral("restored.fdb"));
    QProcess gbak;
    gbak.start(QStringLiteral("gbak"),
               {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                genuine(QStringLiteral("archived-cvs-interbase__msg.gbak")), restored});
    ASSERT_TRUE(gbak.waitForFinished(300000));
    ASSERT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();

    auto a = rawrows::connect(lifted);
    auto b = rawrows::connect(restored);
    // Only user tables are listed. Views are excluded by their view_blr.
    const QString tables = QStringLiteral(
        "select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 and "
        "rdb$view_blr is null order by 1");
    const QStringList names = sorted(*a, tables);
    ASSERT_EQ(names, sorted(*b, tables));
    for (const QString& hexName : names) {
        // Names come back as hex from rawrows and are decoded before being quoted into the select.
        const QString table = QString::fromLatin1(QByteArray::fromHex(hexName.toLatin1()));
        SCOPED_TRACE(table.toStdString());
        const QString sql = QStringLiteral("select * from \"%1\"").arg(table);
        // Every row of every table is compared, order-free.
        EXPECT_EQ(sorted(*a, sql), sorted(*b, sql));
    }
}

}  // namespace
