// The reader against Firebird 3 itself: files the engine writes here (ODS 12; dialect 1 with
// ISO8859_1 and dialect 3; 4, 8 and 16 KB pages), read by the reader first and then, on a copy,
// by the engine (`select` without order: the storage order); every row, value and NULL equal.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <set>

#include "OldDatabase.h"
#include "OldFileChecks.h"
#include "TestDb.h"

namespace {

// One combination of page size, SQL dialect and default character set that a database is created
// with; expectSameRows also requires the reader to report exactly these three values back from the
// file's header.
struct Kind {
    const char* name;
    int pageSize;
    int dialect;
    const char* charset;
};

// Each loop below runs over all three kinds; GeneratorValues uses only the first, and
// DatabaseOfTwoFiles makes its own file. Only the middle kind is dialect 1, so only it takes the
// dialect-1 branches of typesScript.
const Kind kinds[] = {
    {"4 KB, dialect 3, UTF8", 4096, 3, "UTF8"},
    {"8 KB, dialect 1, ISO8859_1", 8192, 1, "ISO8859_1"},
    {"16 KB, dialect 3, ISO8859_1", 16384, 3, "ISO8859_1"},
};

// The fixture owns one temporary folder for every file a test makes, and m_count numbers the files
// so that each create call gets a fresh name.
class EngineFiles : public ::testing::Test {
protected:
    // Runs the given script after a header that sets the connection to UTF8 and the dialect and
    // creates the database with the kind's page size and default character set, so the script's
    // statements all run in the new file; returns its path.
    QString create(const Kind& kind, const QString& script) {
        // Pre-increment makes the first file made1.fdb; m_count is never reset, so the three kinds
        // of one test get made1, made2 and made3 and no name repeats.
        const QString path = m_folder.path(QStringLiteral("made%1.fdb").arg(++m_count));
        oldfile::runIsql(QStringLiteral("set names UTF8;\nset sql dialect %1;\ncreate database '%2' "
                                        "page_size %3 default character set %4;\n")
                             .arg(kind.dialect)
                             .arg(path)
                             .arg(kind.pageSize)
                             .arg(QLatin1String(kind.charset)) +
                         script);
        return path;
    }

    // Reads every listed table with the reader, then a copy with the engine, and compares.
    void expectSameRows(const Kind& kind, const QString& path, const std::vector<std::string>& tables,
                        size_t minimumRows = 1) {
        // The reader's rows are gathered in an inner block so that this OldDatabase is destroyed
        // before the file is copied and the engine attaches.
        std::map<std::string, std::vector<oldfile::Row>> mine;
        {
            const OldDatabase database(path.toStdString());
            // The header must report back what create asked for; the character set is compared as
            // its name.
            EXPECT_EQ(database.info().pageSize, unsigned(kind.pageSize));
            EXPECT_EQ(database.info().dialect, unsigned(kind.dialect));
            EXPECT_EQ(database.info().defaultCharacterSet, kind.charset);
            for (const std::string& table : tables) mine[table] = oldfile::readerRows(database, table);
        }
        // The engine attaches to a copy, so whatever it writes while attached stays out of the
        // original, which is reopened below as reference.
        const QString copy = path + QStringLiteral(".copy");
        // QFile::copy does not overwrite an existing target, so a leftover copy would make the
        // ASSERT below fail.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(path, copy));
        // A reader on the original is passed to engineRows together with each table name; it stays
        // open for the whole loop.
        const OldDatabase reference(path.toStdString());
        for (const std::string& table : tables) {
            SCOPED_TRACE(table);
            const auto engine =
                oldfile::engineRows(copy, kind.dialect, QLatin1String(kind.charset), reference, table);
            // The minimum keeps two empty results from passing as equal.
            EXPECT_GE(engine.size(), minimumRows);
            // The loops below index both sides by the same row number, so counts must match first;
            // a failing ASSERT returns from expectSameRows, and later tables go unchecked.
            ASSERT_EQ(mine[table].size(), engine.size());
            // Rows are compared by position, not sorted: the engine's select has no order by, so
            // the reader must return rows in the same storage order.
            for (size_t row = 0; row < engine.size(); ++row)
                for (size_t column = 0; column < engine[row].size(); ++column)
                    if (mine[table][row].at(column) != engine[row][column]) {
                        // Only the first differing value is reported, each side cut to 80
                        // characters; the return ends the whole method, so later tables of the
                        // list are not compared.
                        ADD_FAILURE() << "row " << row << " column " << column << ": reader "
                                      << mine[table][row][column].substr(0, 80) << " | engine "
                                      << engine[row][column].substr(0, 80);
                        return;
                    }
        }
    }

    testdb::Folder m_folder;
    int m_count = 0;
};

// Builds a TYPES table with each type of the dialect: rows 1 to 3 hold minima, maxima and small or
// odd values, row 4 only an id, so every other column is NULL. Dialect 3 adds bigint, numerics of
// up to 18 digits, date, time and boolean; dialect 1 gets a numeric(15,2) and a date instead.
QString typesScript(int dialect) {
    // dialect 1 has no BIGINT, SQL DATE, TIME or NUMERIC above 9 digits stored as integers
    const QString wide =
        dialect == 3 ? QStringLiteral("b bigint, n3 numeric(18,4), d2 decimal(18,2), dt date, tm time, ")
                     : QStringLiteral("n3 numeric(15,2), dt date, ");
    // %1 puts the wide columns between dp and ts; %2 appends the boolean column bo, for dialect 3
    // only.
    QString script =
        QStringLiteral(
            "create table types (id integer, s smallint, i integer, n1 numeric(4,2), n2 numeric(9,3), "
            "d1 decimal(4,1), f float, dp double precision, %1ts timestamp, c char(10), "
            "v varchar(20), bt blob sub_type text, bb blob sub_type binary%2);\n")
            .arg(wide, dialect == 3 ? QStringLiteral(", bo boolean") : QString());
    // Splits common at '|': the part before goes first, then the wide values, then the part after,
    // plus the boolean for dialect 3. For row 1 in dialect 3 this gives id..dp, b, n3, d2, dt, tm,
    // ts, c, v, bt, bb, bo, the column order of the create table.
    auto row = [&](const QString& common, const QString& wideValues, const QString& boolean) {
        script += QStringLiteral("insert into types values (%1%2%3);\n")
                      .arg(common.section(QLatin1Char('|'), 0, 0), wideValues,
                           common.section(QLatin1Char('|'), 1) +
                               (dialect == 3 ? QStringLiteral(", ") + boolean : QString()));
    };
    // id, s, i, n1, n2, d1, f, dp | ts, c, v, bt, bb
    const QString wide1 = dialect == 3 ? QStringLiteral(
                                             "-9223372036854775807 - 1, -99999999999999.9999, "
                                             "-9999999999999999.99, '0001-01-01', '00:00:00.0000', ")
                                       : QStringLiteral("-9999999999999.99, '1858-11-16 00:00:01', ");
    // The maxima of the wide columns, matching wide1's minima; the dialect-1 timestamp carries no
    // fraction.
    const QString wide2 = dialect == 3 ? QStringLiteral(
                                             "9223372036854775807, 99999999999999.9999, 9999999999999999.99, "
                                             "'9999-12-31', '23:59:59.9999', ")
                                       : QStringLiteral("9999999999999.99, '9999-12-31 23:59:59', ");
    // The smallest nonzero steps of the scaled columns (0.0001, 0.01) and a time with four decimal
    // places.
    const QString wide3 = dialect == 3 ? QStringLiteral("0, 0.0001, -0.01, '1858-11-17', '12:34:56.7891', ")
                                       : QStringLiteral("0.01, '1858-11-17', ");
    // Row 1: the minimum of each type, a one-character char, an empty varchar and a one-byte blob.
    row(QStringLiteral("1, -32768, -2147483648, -99.99, -999999.999, -999.9, -3.4e38, -1.79e308, "
                       "|'0001-01-01 00:00:00.0000', 'a', '', 'x', x'00'"),
        wide1, QStringLiteral("false"));
    // Row 2: the maxima, with non-ASCII letters in char, varchar and text blob.
    row(QStringLiteral("2, 32767, 2147483647, 99.99, 999999.999, 999.9, 3.4e38, 1.79e308, |'9999-12-31 "
                       "23:59:59.9999', 'äöüßÄÖÜ', 'Grüße aus Köln', 'Maße', x'FF00FF'"),
        wide2, QStringLiteral("true"));
    // Row 3: zero, tiny floats, a leap-day timestamp, a varchar with trailing blanks that must
    // survive, an empty text blob, a zero-length binary literal and a NULL boolean.
    row(QStringLiteral("3, 0, 0, 0.01, -0.001, -0.1, 1.5e-30, 1e-300, |'2024-02-29 12:00:00.0001', '', 'last "
                       "  ', '', x''"),
        wide3, QStringLiteral("null"));
    // Row 4 sets only id, so every other column is NULL; this is why the test asks for at least
    // four rows.
    script += QStringLiteral("insert into types (id) values (4);\ncommit;\n");
    return script;
}

TEST_F(EngineFiles, EveryTypeWithItsExtremesAndNull) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // A new file per kind, since create numbers each file afresh.
        const QString path = create(kind, typesScript(kind.dialect));
        expectSameRows(kind, path, {"TYPES"}, 4);
    }
}

// Blobs of every size class: empty, one byte, exactly one blob page, several pages (level 1)
// and, on 4 KB pages, more data pages than one page of page numbers holds (level 2);
// rows longer than a page (fragments) and a table over several pointer pages.
TEST_F(EngineFiles, BlobsLongRowsAndManyPointerPages) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // For 4 KB pages this is 4064, so the sizes list becomes 0, 1, 4063, 4064, 20337 (five
        // pages plus 17) and 4470400.
        const int onePage = kind.pageSize - 32;  // the bytes a blob page carries
        // level 2 needs more data pages than (page size - 32) / 4 page numbers
        const int level2 = kind.pageSize == 4096 ? 1100 * onePage : 3 * onePage;
        // The block fills a chunk of at least 15000 octets from UUIDs, then for each comma-ended
        // size builds b from whole chunks plus a prefix to reach the exact size. WIDE gets five
        // rows of min(3 × page size, 29000) octets, longer than a page (12288 on 4 KB, 29000 on 16
        // KB); MANY gets 40000 rows on 4 KB, 8000 otherwise.
        const QString script =
            QStringLiteral(
                "create table blobs (id integer, b blob sub_type binary, t blob sub_type text);\n"
                "create table wide (id integer, v varchar(30000) character set octets);\n"
                "create table many (id integer, v varchar(200) character set octets);\n"
                "set term ^;\n"
                "execute block as\n"
                "  declare n integer = 0; declare b blob sub_type binary; declare t blob sub_type text;\n"
                "  declare sizes varchar(200) = '0,1,%1,%2,%3,%4,';\n"
                "  declare size integer; declare chunk varchar(32000) character set octets;\n"
                "begin\n"
                "  chunk = gen_uuid();\n"
                "  while (octet_length(chunk) < 15000) do chunk = chunk || chunk || gen_uuid();\n"
                "  while (position(',' in sizes) > 0) do begin\n"
                "    size = cast(substring(sizes from 1 for position(',' in sizes) - 1) as integer);\n"
                "    sizes = substring(sizes from position(',' in sizes) + 1);\n"
                "    b = ''; t = '';\n"
                "    while (octet_length(b) + octet_length(chunk) <= size) do b = b || chunk;\n"
                "    b = b || substring(chunk from 1 for size - octet_length(b));\n"
                "    t = 'Zeile ' || size;\n"
                "    n = n + 1;\n"
                "    insert into blobs values (:n, :b, :t);\n"
                "  end\n"
                "  n = 0;\n"
                "  while (n < 5) do begin\n"
                "    b = '';\n"
                "    while (octet_length(b) < %5) do b = b || gen_uuid();\n"
                "    insert into wide values (:n, substring(:b from 1 for %5));\n"
                "    n = n + 1;\n"
                "  end\n"
                "  n = 0;\n"
                "  while (n < %6) do begin\n"
                "    insert into many values (:n, gen_uuid() || gen_uuid() || gen_uuid() || gen_uuid() || "
                "gen_uuid() || gen_uuid());\n"
                "    n = n + 1;\n"
                "  end\n"
                "end^\n"
                "set term ;^\n"
                "commit;\n")
                .arg(onePage - 1)
                .arg(onePage)
                .arg(5 * onePage + 17)
                .arg(level2)
                .arg(std::min(3 * kind.pageSize, 29000))
                .arg(kind.pageSize == 4096 ? 40000 : 8000);
        const QString path = create(kind, script);
        {
            const OldDatabase database(path.toStdString());
            // The deepest level among the binary blobs of BLOBS that are neither NULL nor empty;
            // an empty id has no blob to open.
            unsigned highest = 0;
            database.scan("BLOBS", [&](const OldRecord& record) {
                if (!record.isNull(1) && !record.blob(1).empty)
                    highest = std::max(highest, database.openBlob(record.blob(1)).level());
            });
            // 1100 pages exceed the 1016 page numbers ((4096 − 32) / 4) that one 4 KB page holds,
            // giving level 2; the 3 pages used on larger pages stay at level 1.
            EXPECT_EQ(highest, kind.pageSize == 4096 ? 2u : 1u);
        }
        expectSameRows(kind, path, {"BLOBS", "WIDE", "MANY"});
    }
}

// Versions: an update committed, one rolled back, deleted rows whose versions are still
// there, one row updated many times, and inserts, updates and deletes of a process killed
// (SIGKILL) before it committed; the kill comes after a small page cache has pushed the
// uncommitted versions into the file.
TEST_F(EngineFiles, CommittedVersionsOnly) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Committed state: ids 0 to 19999, every 7th updated, every 11th deleted (1819 rows, 18181
        // left), and id 1 with n raised six times to 7 and v 'oft'. The update of every 5th row is
        // rolled back and must not show.
        const QString path = create(
            kind,
            QStringLiteral(
                "create table t (id integer, v varchar(60), n integer);\n"
                "set term ^;\n"
                "execute block as declare i integer = 0; begin\n"
                "  while (i < 20000) do begin insert into t values (:i, 'Zeile ' || :i, :i); i = i + 1; end\n"
                "end^\n"
                "set term ;^\n"
                "commit;\n"
                "update t set v = 'festgeschrieben ' || id where mod(id, 7) = 0;\n"
                "commit;\n"
                "update t set v = 'zurückgenommen', n = -1 where mod(id, 5) = 0;\n"
                "rollback;\n"
                "delete from t where mod(id, 11) = 0;\n"
                "commit;\n"
                "update t set n = n + 1 where id = 1; commit; update t set n = n + 1 where id = 1; commit;\n"
                "update t set n = n + 1 where id = 1; commit; update t set n = n + 1 where id = 1; commit;\n"
                "update t set n = n + 1, v = 'oft' where id = 1; commit; update t set n = n + 1 where id = "
                "1; commit;\n"));
        // a second process changes much and dies before it commits; a cache of a few pages
        // makes its engine write the uncommitted versions into the file
        QProcess gfix;
        // Sets the database's page cache to 60 pages, so the second process has to write changed
        // pages into the file before it commits.
        gfix.start(QStringLiteral("gfix"), {QStringLiteral("-buffers"), QStringLiteral("60"),
                                            QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
        ASSERT_TRUE(gfix.waitForFinished(60000));
        // A failing gfix would leave the cache as it was, and the uncommitted versions might never
        // reach the file.
        ASSERT_EQ(gfix.exitCode(), 0);
        QProcess isql;
        // Merged channels put errors and output together into seen, so a failure message shows all
        // isql said.
        isql.setProcessChannelMode(QProcess::MergedChannels);
        isql.start(QStringLiteral("isql-fb"),
                   {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
        ASSERT_TRUE(isql.waitForStarted());
        // Nothing here commits: every 3rd row updated, every 13th deleted, 500 copies inserted and
        // id 1 changed; none of this may appear in the rows read below.
        isql.write(
            "update t set v = 'nie festgeschrieben', n = n * 2 where mod(id, 3) = 0;\n"
            "delete from t where mod(id, 13) = 0;\n"
            "insert into t select id + 10000, 'neu', 0 from t where id < 500;\n"
            "update t set n = 7 where id = 1;\n"
            "select 'BEREIT' from rdb$database;\n");
        // isql runs its input in order, so once the marker's select has answered, all four changes
        // before it have run; each wait gives up after 60 seconds.
        QByteArray seen;
        while (!seen.contains("BEREIT") && isql.waitForReadyRead(60000)) seen += isql.readAll();
        ASSERT_TRUE(seen.contains("BEREIT")) << seen.toStdString();
        // QProcess::kill sends SIGKILL on Unix, so the transaction neither commits nor rolls back
        // and its versions stay in the file.
        isql.kill();
        isql.waitForFinished();
        // At least 15000 rows guards against losing the committed 18181 rows as a whole.
        expectSameRows(kind, path, {"T"}, 15000);
    }
}

// Rows written in three formats (ADD, DROP, ALTER TYPE in between) come out in the current one.
TEST_F(EngineFiles, RecordsOfOlderFormats) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Rows 1 and 2 are in the first format, row 2 NULL but for id; row 3 after adding d and e;
        // row 4 after dropping gone and widening a, b and c. a = 70000 fits only once a is an
        // integer.
        const QString path = create(
            kind,
            QStringLiteral(
                "create table f (id integer, a smallint, b varchar(10), gone integer, c numeric(4,1));\n"
                "insert into f values (1, 1, 'eins', 11, 1.5);\ninsert into f values (2, null, null, null, "
                "null);\ncommit;\n"
                "alter table f add d integer;\nalter table f add e varchar(5) default 'vor' not "
                "null;\ncommit;\n"
                "insert into f values (3, 3, 'drei', 33, 3.5, 30, 'neu');\ncommit;\n"
                "alter table f drop gone;\nalter table f alter a type integer;\nalter table f alter b type "
                "varchar(30);\n"
                "alter table f alter c type numeric(9,3);\ncommit;\n"
                "insert into f values (4, 70000, 'vier mit langem Text', 4.125, 40, 'x');\ncommit;\n"));
        {
            const OldDatabase database(path.toStdString());
            std::set<unsigned> formats;
            // At least three formats follow from the committed alters.
            EXPECT_GE(database.relation("F")->currentFormat, 3u);
        }
        expectSameRows(kind, path, {"F"}, 4);
    }
}

TEST_F(EngineFiles, GeneratorValues) {
    const Kind& kind = kinds[0];
    // g_stepped is created and committed before gen_id raises it by 3, so the reader must find 3;
    // g_big needs more than 32 bits.
    const QString path = create(
        kind, QStringLiteral("create sequence g_zero;\ncreate sequence g_negative;\ncreate sequence g_big;\n"
                             "set generator g_negative to -42;\nset generator g_big to 5000000000;\ncommit;\n"
                             "create sequence g_stepped;\ncommit;\nselect gen_id(g_stepped, 3) from "
                             "rdb$database;\ncommit;\n"));
    const OldDatabase database(path.toStdString());
    const struct {
        const char* name;
        int64_t value;
    } cases[] = {{"G_ZERO", 0}, {"G_NEGATIVE", -42}, {"G_BIG", 5000000000}, {"G_STEPPED", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(database.generatorValue(c.name), c.value);
    }
    // An unknown generator name must throw OldFileError instead of returning a value.
    EXPECT_THROW(database.generatorValue("G_NONE"), OldFileError);
}

// A database of two files: the secondary file is read when it lies beside the first, and its
// absence is an error that names it.
TEST_F(EngineFiles, DatabaseOfTwoFiles) {
    const QString first = m_folder.path(QStringLiteral("two.fdb"));
    const QString second = m_folder.path(QStringLiteral("two.fd2"));
    // The second file begins at page 300; 20000 rows of about 95 bytes come to more than 300 pages
    // of 4 KB, so rows land in both files.
    oldfile::runIsql(
        QStringLiteral("create database '%1' page_size 4096 file '%2' starting at page 300;\n"
                       "create table t (id integer, v varchar(100));\n"
                       "set term ^;\n"
                       "execute block as declare i integer = 0; begin\n"
                       "  while (i < 20000) do begin insert into t values (:i, lpad('', 90, 'x') || :i); "
                       "i = i + 1; end\n"
                       "end^\n"
                       "set term ;^\n"
                       "commit;\n")
            .arg(first, second));
    {
        const OldDatabase database(first.toStdString());
        EXPECT_EQ(database.info().secondaryFiles, std::vector<std::string>{second.toStdString()});
        // pageCount times 4096 equals both files' sizes less one page, so one page of the two
        // files is not counted in pageCount.
        EXPECT_EQ(database.info().pageCount * 4096,
                  uint64_t(QFileInfo(first).size() + QFileInfo(second).size() - 4096));
        uint64_t rows = 0;
        database.scan("T", [&](const OldRecord& record) {
            // Rows come back in insertion order, id equal to the running count.
            EXPECT_EQ(record.integer(0), int64_t(rows));
            ++rows;
        });
        EXPECT_EQ(rows, 20000u);
    }
    ASSERT_TRUE(QFile::rename(second, second + QStringLiteral(".weg")));
    try {
        // Without the second file the constructor must throw; the ADD_FAILURE runs only if it did
        // not.
        OldDatabase database(first.toStdString());
        ADD_FAILURE() << "opened without its second file";
    } catch (const OldFileError& error) {
        // The message must contain Folgedatei followed by the full path of the missing file.
        EXPECT_NE(std::string(error.what()).find("Folgedatei " + second.toStdString()), std::string::npos)
            << error.what();
    }
}

}  // namespace
