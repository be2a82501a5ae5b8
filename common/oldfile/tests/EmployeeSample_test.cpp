// The EMPLOYEE files among the genuine old files against Firebird's sample data as Debian
// ships it (firebird3.0-examples' employee.sql, built here by Firebird 3): every row equal
// but those the sample data changed in November 2012 (Lira and Franc amounts in Euro).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <map>

#include "OldDatabase.h"
#include "OldFileChecks.h"
#include "OldSchema.h"
#include "TestDb.h"

namespace {

const char* const kScript = "/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz";

// A dialect-1 file keeps DATE as a timestamp and NUMERIC(10,2) as DOUBLE PRECISION: its
// values are compared as the dialect-3 sample holds them (the date, two decimal places).
// The sample script ends no text blob with a line break, where the old scripts did, and fills
// no array (the arrays are read by the tests of the genuine files).
std::string asDialect3(const OldFieldInfo& field, std::string value) {
    if (field.dtype == OldDtype::array) return "<array>";
    if (value == oldfile::kNull) return value;
    if (field.dtype == OldDtype::blob && field.subType == 1 && !value.empty() && value.back() == '\n')
        value.pop_back();
    if (field.dtype == OldDtype::timestamp && value.size() > 10 && value.substr(10) == " 00:00:00.0000")
        return value.substr(0, 10);
    if (field.dtype == OldDtype::doublePrecision && field.scale < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", -field.scale, std::stod(value));
        return text;
    }
    return value;
}

TEST(EmployeeSample, OldFilesHoldTheSampleDataButThe2012Changes) {
    if (!QFile::exists(QLatin1String(kScript))) GTEST_SKIP() << "firebird3.0-examples is not installed";
    testdb::Folder folder;
    const QString sample = folder.path(QStringLiteral("employee.fdb"));
    QProcess unzip;
    unzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), QLatin1String(kScript)});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    QString script = QString::fromUtf8(unzip.readAllStandardOutput());
    script.replace(QStringLiteral("create database 'employee.fdb'"),
                   QStringLiteral("create database '%1'").arg(sample));
    oldfile::runIsql(script);

    // rows of the old file that the sample has not, per file and table: the six currencies that
    // became the Euro, the Lira salaries of two jobs, two employees and two salary changes; the
    // dialect-1 file besides holds as DOUBLE PRECISION what its update script computed
    // (86292.9375 where the sample has 86292.94; 78448.125 rounds to 78448.12 there)
    const std::map<std::string, size_t> changed2012 = {
        {"COUNTRY", 6}, {"JOB", 2}, {"EMPLOYEE", 2}, {"SALARY_HISTORY", 2}};
    const std::map<std::string, std::map<std::string, size_t>> expected = {
        {"fdb_2__fbtest20.fdb", changed2012},
        {"Exemplo-Livro-Firemonkey__EMPLOYEE.GDB",
         {{"COUNTRY", 6}, {"JOB", 2}, {"EMPLOYEE", 5}, {"SALARY_HISTORY", 8}}},
        {"fdb__fbtest25.fdb", changed2012},
        {"rfirebird__employee.fdb", {}},
    };
    for (const auto& [file, differing] : expected) {
        SCOPED_TRACE(file);
        const QString path = oldfile::copyOldDatabase(QString::fromStdString(file), folder.path());
        const OldDatabase old(path.toStdString());
        std::map<std::string, size_t> found;
        size_t compared = 0;
        for (const char* table : {"COUNTRY", "JOB", "DEPARTMENT", "EMPLOYEE", "PROJECT", "EMPLOYEE_PROJECT",
                                  "PROJ_DEPT_BUDGET", "SALARY_HISTORY", "CUSTOMER", "SALES"}) {
            SCOPED_TRACE(table);
            auto mine = oldfile::readerRows(old, table);
            auto engine = oldfile::engineRows(sample, 3, QStringLiteral("NONE"), old, table);
            const auto columns = old.relation(table)->columns();
            for (auto* rows : {&mine, &engine})
                for (auto& row : *rows)
                    for (size_t c = 0; c < row.size(); ++c) row[c] = asDialect3(*columns[c], row[c]);
            std::sort(mine.begin(), mine.end());
            std::sort(engine.begin(), engine.end());
            std::vector<oldfile::Row> onlyMine;
            std::set_difference(mine.begin(), mine.end(), engine.begin(), engine.end(),
                                std::back_inserter(onlyMine));
            if (!onlyMine.empty()) found[table] = onlyMine.size();
            compared += mine.size();
        }
        EXPECT_EQ(found, differing);
        EXPECT_GT(compared, 250u);
    }
}

}  // namespace
