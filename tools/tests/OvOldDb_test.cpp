// ovOldDb as support runs it: its three outputs on genuine old files, its exit codes and
// German errors, --help and --version.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

#include "OldFileChecks.h"
#include "TestDb.h"

namespace {

// exitCode stays -1 when the process times out or crashes, so every expected exit code fails then.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ToolRun ovOldDb(const QStringList& arguments) {
    QProcess process;
    // The binary is looked up in OV_BIN_DIR only.
    process.start(QDir(qEnvironmentVariable("OV_BIN_DIR")).filePath(QStringLiteral("ovOldDb")), arguments);
    ToolRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

// A command line that must fail: its exit code and a part of its message on standard error.
struct FailingRun {
    const char* name;
    QStringList arguments;
    int exitCode;
    std::string err;
};

class OvOldDb : public ::testing::Test {
protected:
    // Each test works on a copy in its own temporary folder; the lift test later compares the copy
    // with the file it came from.
    QString copy(const char* name) { return oldfile::copyOldDatabase(QLatin1String(name), m_folder.path()); }
    testdb::Folder m_folder;
};

TEST_F(OvOldDb, TablesPrintsOneLinePerUserTableSortedByName) {
    const ToolRun run = ovOldDb({QStringLiteral("--tables"), copy("CORE-302__OFI2.FDB")});
    EXPECT_EQ(run.exitCode, 0);
    // The exact output: names sorted, a tab, the row count, and nothing on stderr.
    EXPECT_EQ(run.out, "APPROVE\t96\nCOMPLAINTS\t99\nOFI_TYPE\t9\nRESPONSE\t99\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(OvOldDb, OverviewAndCsv) {
    const QString file = copy("rfirebird__employee.fdb");
    const ToolRun overview = ovOldDb({file});
    EXPECT_EQ(overview.exitCode, 0);
    // Header fields, one table line and one generator line are searched anywhere in the overview
    // output.
    for (const char* line : {"ODS:              12.0", "Seitengröße:      8192", "Dialekt:          3",
                             "Plattform:        Windows amd64", "  EMPLOYEE\t42 Zeilen", "  EMP_NO_GEN\t145"})
        EXPECT_NE(overview.out.find(line), std::string::npos) << line;

    const ToolRun csv = ovOldDb({file, QStringLiteral("EMPLOYEE")});
    EXPECT_EQ(csv.exitCode, 0);
    // Keeps everything up to the second newline: the header line and the first data row.
    EXPECT_EQ(
        csv.out.substr(0, csv.out.find('\n', csv.out.find('\n') + 1) + 1),
        "EMP_NO,FIRST_NAME,LAST_NAME,PHONE_EXT,HIRE_DATE,DEPT_NO,JOB_CODE,JOB_GRADE,JOB_COUNTRY,SALARY\n"
        "2,Robert,Nelson,250,1988-12-28 00:00:00.0000,600,VP,2,USA,105900.00\n");
    // 43 newlines are the header plus 42 rows, matching EMPLOYEE's 42 rows in the overview.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 43);
    // a text blob as text, quoted; an array as its bytes
    const ToolRun job = ovOldDb({file, QStringLiteral("JOB")});
    // The text blob column starts with a quote, since writeBlob always quotes text.
    EXPECT_NE(job.out.find("\"No specific requirements."), std::string::npos) << job.out.substr(0, 400);
}

TEST_F(OvOldDb, ExitCodesAndGermanErrors) {
    const QString refused = copy("CORE-6528__broken.fdb");
    const QString good = copy("CORE-302__OFI2.FDB");
    // Exit code 1 is for unreadable or refused files and unknown tables, 2 for command-line
    // errors. The empty message part of "three arguments" is found in any stderr, so only its exit
    // code counts.
    const FailingRun cases[] = {
        {"refused file",
         {refused},
         1,
         "Fehler: Datei " + refused.toStdString() + ": hat die Struktur ODS 13.0"},
        {"missing file", {m_folder.path(QStringLiteral("fehlt.fdb"))}, 1, "kann nicht gelesen werden"},
        {"unknown table", {good, QStringLiteral("GIBTESNICHT")}, 1, "hat keine Tabelle GIBTESNICHT"},
        {"no file", {}, 2, "es fehlt die Datei"},
        {"--tables with a table",
         {QStringLiteral("--tables"), good, QStringLiteral("APPROVE")},
         2,
         "--tables"},
        {"unknown option", {QStringLiteral("--alles"), good}, 2, "--alles"},
        {"three arguments", {good, QStringLiteral("A"), QStringLiteral("B")}, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = ovOldDb(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // A failure after the arguments were accepted must not leave partial output on stdout.
        if (c.exitCode == 1) EXPECT_EQ(run.out, "");
    }
}

TEST_F(OvOldDb, LiftBuildsTheNewDatabaseOrLeavesNothing) {
    const QString old = copy("CORE-302__OFI2.FDB");
    const QString lifted = m_folder.path(QStringLiteral("neu.fdb"));
    const ToolRun run = ovOldDb({QStringLiteral("--lift"), old, lifted});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The 303 rows are 96 + 99 + 9 + 99, the four table counts of the --tables test.
    for (const char* line : {"Übertragen: Tabelle COMPLAINTS", "Hinweis: Domäne TXT_BLOB", "WINDOWS-1252",
                             "Fortschritt: 100 %\n", "Fertig: 303 Zeilen in "})
        EXPECT_NE(run.err.find(line), std::string::npos) << line << '\n' << run.err;
    {
        // The connection lives only in this block, so it is closed before the failing lifts run.
        auto c = testdb::connectOld(lifted);
        EXPECT_EQ(testdb::scalar(*c, QStringLiteral("select count(*) from COMPLAINTS")).toInt(), 99);
    }

    const QString refused = copy("CORE-6528__broken.fdb");
    const QString truncated = m_folder.path(QStringLiteral("kurz.fdb"));
    QFile::copy(old, truncated);
    // The truncated copy keeps a third of the old file's bytes.
    QFile(truncated).resize(QFileInfo(old).size() / 3);
    const QString target = m_folder.path(QStringLiteral("ziel.fdb"));
    // Each failing lift must leave target absent; "target exists" aims at lifted, which must then
    // survive untouched.
    const FailingRun cases[] = {
        {"refused file", {QStringLiteral("--lift"), refused, target}, 1, "hat die Struktur ODS 13.0"},
        {"truncated file", {QStringLiteral("--lift"), truncated, target}, 1, "Fehler: "},
        {"target exists", {QStringLiteral("--lift"), old, lifted}, 1, "existiert bereits"},
        {"target folder missing",
         {QStringLiteral("--lift"), old, m_folder.path(QStringLiteral("fehlt/ziel.fdb"))},
         1,
         "konnte nicht aufgebaut werden"},
        {"unknown code page",
         {QStringLiteral("--lift"), QStringLiteral("--codepage"), QStringLiteral("KEINE"), old, target},
         1,
         "Codepage"},
        {"one file", {QStringLiteral("--lift"), old}, 2, "--lift"},
        {"with --tables", {QStringLiteral("--lift"), QStringLiteral("--tables"), old, target}, 2, "--tables"},
        {"code page without --lift", {QStringLiteral("--codepage=WINDOWS-1252"), old}, 2, "--codepage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun failed = ovOldDb(c.arguments);
        EXPECT_EQ(failed.exitCode, c.exitCode);
        EXPECT_NE(failed.err.find(c.err), std::string::npos) << failed.err;
        EXPECT_FALSE(QFile::exists(target));
    }
    // The existing target was not touched, and the old file never is.
    EXPECT_TRUE(QFile::exists(lifted));
    // A byte comparison with the file in oldDatabasesFolder shows that the lift left the copy
    // unchanged.
    QFile a(old), b(QDir(oldfile::oldDatabasesFolder()).filePath(QStringLiteral("CORE-302__OFI2.FDB")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll());
}

TEST_F(OvOldDb, HelpAndVersion) {
    const ToolRun help = ovOldDb({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // --help answers on stdout with exit code 0 and names every option and the return-value
    // section.
    for (const char* part : {"--tables", "--lift", "--codepage", "Rückgabewerte"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const ToolRun version = ovOldDb({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("ovOldDb"), std::string::npos) << version.out;
}

}  // namespace
