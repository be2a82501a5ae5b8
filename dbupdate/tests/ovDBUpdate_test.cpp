// The real program, started the way the launcher starts it: the database path as its
// own argument, output channels read; the exit code is the answer.
#include <gtest/gtest.h>

#include "Installation.h"
#include "UpdateFolder.h"
#include "ovDBUpdStr.h"

using namespace updtest;
using namespace ovDBUpdStr;

namespace {

// Each test starts from an installed program with the same settings and two scripts. Only the
// database version, the arguments or a replaced script differ.
class UpdaterProgram : public ::testing::Test {
protected:
    void SetUp() override {
        inst.installProgram("ovDBUpdate");
        inst.writeFile("dbUpd.Ini", kIni);
        inst.writeFile("Scripts/upd292.sql", kScript292);
        inst.writeFile("Scripts/upd293.sql", kScript293);
    }
    // Every run must finish without a crash and write nothing to standard output or standard
    // error; results come only through the log file and the exit code.
    Installation::Run run(const QStringList& args) {
        Installation::Run r = inst.run("ovDBUpdate", args, false);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.out, QByteArray());  // nothing on standard output
        EXPECT_EQ(r.err, QByteArray());  // nor on standard error
        return r;
    }
    Installation inst;
};

// From 292 both scripts run, giving eight log lines that start with the connect line for the
// database path and end with the done line for upd293.sql.
TEST_F(UpdaterProgram, UpdatesFrom292To294) {
    createDatabase(inst.oldMain(), "292");
    const Installation::Run r = run({inst.oldMain()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(storedVersion(inst.oldMain()), "294");
    const QStringList log = unstamped(inst.logLines("dbupd.log"));
    ASSERT_EQ(log.size(), 8);
    EXPECT_EQ(log[0], SConnect().arg(inst.oldMain()));
    EXPECT_EQ(log[7], SScriptDone().arg(inst.path("Scripts/upd293.sql")));
}

// Exactly four lines: connecting, connected, the stored version and the up-to-date notice, with no
// script line.
TEST_F(UpdaterProgram, UpToDate) {
    createDatabase(inst.oldMain(), "294");
    const Installation::Run r = run({inst.oldMain()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(unstamped(inst.logLines("dbupd.log")),
              QStringList({SConnect().arg(inst.oldMain()), SConnected(), "Aktuelle Datenbankversion : 294",
                           SUpToDate()}));
}

// Version 100 is below the minimum the test expects (290). The run fails with the too-old line
// last and leaves the stored version untouched.
TEST_F(UpdaterProgram, TooOld) {
    createDatabase(inst.oldMain(), "100");
    EXPECT_EQ(run({inst.oldMain()}).exitCode, 1);
    EXPECT_EQ(unstamped(inst.logLines("dbupd.log")).last(), STooOld().arg(100).arg(290));
    EXPECT_EQ(storedVersion(inst.oldMain()), "100");
}

// The second case passes a path split at its blank into two arguments. Both cases must leave
// exactly one log line, so each run replaces the previous log.
TEST_F(UpdaterProgram, NoDatabase) {
    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        {"no argument", {}},
        {"unquoted path with a blank", {inst.path("Orvanto"), "Migration/db/ov.fdb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.args).exitCode, 1);
        EXPECT_EQ(unstamped(inst.logLines("dbupd.log")), QStringList({SNoDatabase()}));
    }
}

// The second script now fails on its drop statement. Version 293 afterwards shows that the first
// script's result stayed in the database.
TEST_F(UpdaterProgram, FailedScript) {
    createDatabase(inst.oldMain(), "292");
    inst.writeFile("Scripts/upd293.sql", "INSERT INTO LAGER VALUES (9, 'X');\nDROP TABLE GIBT_ES_NICHT;\n");
    EXPECT_EQ(run({inst.oldMain()}).exitCode, 1);
    const QStringList log = inst.logLines("dbupd.log");
    // value() returns an empty string for an index out of range, so a short log fails the
    // comparison instead of crashing; the raw log is used here because the statement line carries
    // no stamp.
    EXPECT_EQ(log.value(log.size() - 3), "DROP TABLE GIBT_ES_NICHT");
    EXPECT_EQ(storedVersion(inst.oldMain()), "293");
}

}  // namespace
