// The reader on database files that old engines wrote (tests/old-databases): every table's
// committed rows and blobs as COUNTS.tsv lists them, header facts as MANIFEST.tsv lists them,
// every value and blob of every relation decoded, the files to refuse refused with the
// version found, and the ODS 10.0 file equal to what Firebird 3 restores from its backup.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <map>
#include <set>

#include "OldDatabase.h"
#include "OldFileChecks.h"
#include "OldValueText.h"
#include "TestDb.h"

namespace {

// Reads a tab-separated file from the old-databases folder into lines of cells, skipping the first
// line and blank lines.
std::vector<std::vector<std::string>> readTsv(const QString& name) {
    QFile file(oldfile::oldDatabasesFolder() + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    std::vector<std::vector<std::string>> lines;
    bool first = true;
    while (!file.atEnd()) {
        // trimmed() drops the line break but also trailing tabs, so an empty last cell is lost and
        // that line is one cell shorter.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (first || line.isEmpty()) {
            first = false;
            continue;
        }
        std::vector<std::string> cells;
        for (const QString& cell : line.split(QLatin1Char('\t'))) cells.push_back(cell.toStdString());
        lines.push_back(cells);
    }
    return lines;
}

// Columns used below: 0 file name, 1 ODS version, 2 page size, 3 platform key, 4 dialect, 6
// creation time, 9 verdict ("read", or starting with "refuse").
std::vector<std::vector<std::string>> manifest() { return readTsv(QStringLiteral("MANIFEST.tsv")); }

class GenuineFiles : public ::testing::Test {
protected:
    // Tests open what copyOldDatabase returns for the name in the fixture's folder, not the file
    // in the old-databases folder.
    QString copy(const std::string& name) {
        return oldfile::copyOldDatabase(QString::fromStdString(name), m_folder.path());
    }
    testdb::Folder m_folder;
};

TEST_F(GenuineFiles, EveryTableHasTheCommittedRowsAndBlobsOfTheCounts) {
    // File name to table name to (rows, non-empty blobs), from columns 0 to 3 of COUNTS.tsv.
    std::map<std::string, std::map<std::string, std::pair<uint64_t, uint64_t>>> expected;
    for (const auto& cells : readTsv(QStringLiteral("COUNTS.tsv")))
        expected[cells.at(0)][cells.at(1)] = {std::stoull(cells.at(2)), std::stoull(cells.at(3))};
    size_t filesRead = 0;
    for (const auto& line : manifest()) {
        if (line.at(9) != "read") continue;
        SCOPED_TRACE(line.at(0));
        ++filesRead;
        const OldDatabase database(copy(line.at(0)).toStdString());
        std::map<std::string, std::pair<uint64_t, uint64_t>> found;
        for (const OldRelationInfo& relation : database.relations()) {
            // System tables and views are skipped, so found must match the file's COUNTS entries
            // exactly, with no table more or fewer.
            if (relation.system || relation.view) continue;
            uint64_t rows = 0, blobs = 0;
            database.scan(relation, [&](const OldRecord& record) {
                ++rows;
                // Blobs and arrays count alike, but only stored fields whose value is neither NULL
                // nor an empty id.
                for (const OldFieldInfo& field : relation.fields)
                    if (field.stored() && (field.dtype == OldDtype::blob || field.dtype == OldDtype::array) &&
                        !record.isNull(field.id) && !record.blob(field.id).empty)
                        ++blobs;
            });
            found[relation.name] = {rows, blobs};
        }
        // operator[] yields an empty map for a file missing from COUNTS.tsv, so such a file must
        // have no user tables.
        EXPECT_EQ(found, expected[line.at(0)]);
    }
    // Exactly twelve manifest lines are marked read.
    EXPECT_EQ(filesRead, 12u);
}

TEST_F(GenuineFiles, HeaderFactsAreThoseOfTheManifest) {
    const std::map<std::string, std::string> platforms = {{"linux_i386", "Linux x86"},
                                                          {"windows_i386", "Windows x86"},
                                                          {"linux_amd64", "Linux amd64"},
                                                          {"windows_amd64", "Windows amd64"},
                                                          {"cpu 1 os 0", "Windows amd64"}};
    for (const auto& line : manifest()) {
        if (line.at(9) != "read") continue;
        SCOPED_TRACE(line.at(0));
        const OldDatabase database(copy(line.at(0)).toStdString());
        const OldDatabaseInfo& info = database.info();
        EXPECT_EQ(std::to_string(info.odsMajor) + "." + std::to_string(info.odsMinor), line.at(1));
        EXPECT_EQ(std::to_string(info.pageSize), line.at(2));
        // at() throws on a platform key not in the table above, failing the test.
        EXPECT_EQ(platforms.at(line.at(3)), info.platform);
        EXPECT_EQ(std::to_string(info.dialect), line.at(4));
        // the creation time of the manifest, to the second
        EXPECT_EQ(oldDateText(info.created.days) + " " + oldTimeText(info.created.fraction).substr(0, 8),
                  line.at(6).substr(0, 19));
        EXPECT_GT(info.nextTransaction, info.oldestTransaction);
        // Measured on the file in the old-databases folder, not the copy: its size must be exactly
        // pageCount pages.
        EXPECT_EQ(
            info.pageCount * info.pageSize,
            uint64_t(
                QFileInfo(oldfile::oldDatabasesFolder() + "/" + QString::fromStdString(line.at(0))).size()));
    }
}

TEST_F(GenuineFiles, EveryValueAndBlobOfEveryRelationDecodes) {
    for (const auto& line : manifest()) {
        if (line.at(9) != "read") continue;
        SCOPED_TRACE(line.at(0));
        const OldDatabase database(copy(line.at(0)).toStdString());
        uint64_t values = 0;
        for (const OldRelationInfo& relation : database.relations()) {
            SCOPED_TRACE(relation.name);
            database.scan(relation, [&](const OldRecord& record) {
                // Each record image must have the relation's record length, whatever format it was
                // written in.
                EXPECT_EQ(record.image().size(), relation.recordLength);
                for (const OldFieldInfo& field : relation.fields) {
                    if (!field.stored() || record.isNull(field.id)) continue;
                    ++values;
                    if (field.dtype != OldDtype::blob && field.dtype != OldDtype::array) {
                        (void)oldFieldText(record, field.id, 0);
                        continue;
                    }
                    // Blobs and arrays are read part by part; the summed lengths must equal the
                    // stated length, and for segmented blobs the parts must match the segment
                    // count.
                    const OldBlobId id = record.blob(field.id);
                    if (id.empty) continue;
                    OldBlob blob = database.openBlob(id);
                    uint64_t length = 0;
                    uint32_t parts = 0;
                    std::string part;
                    while (blob.next(part)) length += part.size(), ++parts;
                    EXPECT_EQ(length, blob.length());
                    if (blob.kind() == OldBlob::Kind::Segmented) EXPECT_EQ(parts, blob.segmentCount());
                }
            });
        }
        // A file whose relations yield no non-NULL value fails.
        EXPECT_GT(values, 0u);
    }
}

TEST_F(GenuineFiles, FilesToRefuseAreRefusedNamingFileAndVersion) {
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"CORE-6528__broken.fdb", "ODS 13.0"},
        {"Delphi__employee.ib", "InterBase 7 oder neuer (ODS 15.0"},
        {"DBD-InterBase__test.gdb", "ODS 8.0"},
        {"CORE-3235__11854_corrupted26-12.gdb", "(Seite 3, Tabelle RDB$PAGES)"},
    };
    size_t refused = 0;
    // rfind at position 0 tests whether column 9 begins with "refuse"; the manifest must list
    // exactly the four cases below.
    for (const auto& line : manifest()) refused += line.at(9).rfind("refuse", 0) == 0;
    EXPECT_EQ(refused, std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = copy(c.file);
        try {
            OldDatabase database(path.toStdString());
            ADD_FAILURE() << "opened";
        } catch (const OldFileError& error) {
            // The message must name the copy's full path and the expected text of its case.
            EXPECT_NE(std::string(error.what()).find(path.toStdString()), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

TEST_F(GenuineFiles, GeneratorsAndMetadataOfTheEmployeeFiles) {
    for (const char* file : {"fdb_2__fbtest20.fdb", "Exemplo-Livro-Firemonkey__EMPLOYEE.GDB",
                             "fdb__fbtest25.fdb", "rfirebird__employee.fdb"}) {
        SCOPED_TRACE(file);
        const OldDatabase database(copy(file).toStdString());
        EXPECT_EQ(database.generatorValue("EMP_NO_GEN"), 145);
        EXPECT_EQ(database.generatorValue("CUST_NO_GEN"), 1015);
        EXPECT_EQ(database.primaryKey("EMPLOYEE"), std::vector<std::string>{"EMP_NO"});
        EXPECT_EQ(database.primaryKey("EMPLOYEE_PROJECT"), (std::vector<std::string>{"EMP_NO", "PROJ_ID"}));
        // Stays false if EMPLOYEE has no NAMEX index or its fields differ from LAST_NAME,
        // FIRST_NAME.
        bool namex = false;
        for (const OldIndexInfo& index : database.indexes("EMPLOYEE"))
            if (index.name == "NAMEX")
                namex = index.fields == std::vector<std::string>{"LAST_NAME", "FIRST_NAME"};
        EXPECT_TRUE(namex);
        const OldRelationInfo* employee = database.relation("EMPLOYEE");
        ASSERT_TRUE(employee);
        std::vector<std::string> columns;
        for (const OldFieldInfo* field : employee->columns()) columns.push_back(field->name);
        // FULL_NAME is computed, not stored
        EXPECT_EQ(columns,
                  (std::vector<std::string>{"EMP_NO", "FIRST_NAME", "LAST_NAME", "PHONE_EXT", "HIRE_DATE",
                                            "DEPT_NO", "JOB_CODE", "JOB_GRADE", "JOB_COUNTRY", "SALARY"}));
        // Dialect 1 keeps SALARY as double precision, dialect 3 as a 64-bit integer.
        EXPECT_EQ(employee->field("SALARY")->dtype,
                  database.info().dialect == 1 ? OldDtype::doublePrecision : OldDtype::int64);
    }
}

TEST_F(GenuineFiles, TransactionsLeftActiveOrInLimboShowNothing) {
    const OldDatabase limbo(copy("CORE-6140__C5930_A.FDB").toStdString());
    // The limbo file's header must report 255 transactions in limbo.
    EXPECT_EQ(limbo.info().limboTransactions, 255u);
    // the versions are there, but none of them was committed
    const OldDatabase partial(copy("CORE-895__db_partially_restored.fdb").toStdString());
    // Neither table may yield a row, since none of their versions was committed.
    for (const char* table : {"CSO_CONTAINER_SOURCE", "ISO_ITEM_SOURCE"}) {
        uint64_t rows = 0;
        partial.scan(table, [&](const OldRecord&) { ++rows; });
        EXPECT_EQ(rows, 0u) << table;
    }
}

// The InterBase 6 message database against Firebird 3's restore of its backup: every row of
// every table equal (the restore writes the rows in another order, so both sides are sorted).
TEST_F(GenuineFiles, Ods10FileEqualsTheRestoredBackup) {
    const QString backup = copy("archived-cvs-interbase__msg.gbak");
    const QString restored = m_folder.path(QStringLiteral("restored.fdb"));
    QProcess gbak;
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    // gbak -c restores the backup into a new file; the restore gets up to ten minutes.
    gbak.start(QStringLiteral("gbak"),
               {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), backup, restored});
    ASSERT_TRUE(gbak.waitForFinished(600000));
    ASSERT_EQ(gbak.exitCode(), 0) << gbak.readAll().toStdString();
    const OldDatabase old(copy("archived-cvs-interbase__msg.gdb").toStdString());
    size_t tables = 0, rows = 0;
    for (const OldRelationInfo& relation : old.relations()) {
        if (relation.system || relation.view) continue;
        SCOPED_TRACE(relation.name);
        ++tables;
        auto mine = oldfile::readerRows(old, relation.name);
        // Read as dialect 1 with ISO8859_1.
        auto engine = oldfile::engineRows(restored, 1, QStringLiteral("ISO8859_1"), old, relation.name);
        std::sort(mine.begin(), mine.end());
        std::sort(engine.begin(), engine.end());
        EXPECT_EQ(mine.size(), engine.size());
        EXPECT_TRUE(mine == engine);
        // Reports only the first differing row after sorting, each differing column of it, then
        // stops.
        if (mine != engine)
            for (size_t i = 0; i < std::min(mine.size(), engine.size()); ++i)
                if (mine[i] != engine[i]) {
                    for (size_t c = 0; c < mine[i].size(); ++c)
                        if (mine[i][c] != engine[i][c])
                            ADD_FAILURE() << "row " << i << " column " << c << ": " << mine[i][c] << " | "
                                          << engine[i][c];
                    break;
                }
        rows += mine.size();
    }
    // The message file must have eight user tables with 11571 rows in all.
    EXPECT_EQ(tables, 8u);
    EXPECT_EQ(rows, 11571u);
}

}  // namespace
