// The run both copy programs share, on real folders, a real log and a real database: where a
// run and a rehearsal write, how a script's statements and errors reach the log, and how the
// run ends.
#include "CopyRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "Installation.h"
#include "MigProgress.h"
#include "ProblemList.h"
#include "Settings.h"
#include "TestDb.h"
#include "TextChecks.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "ovMigMsg.h"

namespace {

// The step table the test kind hands to its progress reporting.
constexpr ProgressStep kSteps[] = {{"Connect", 400}, {"EndOfRun", 600}};

// A data-copy kind writing "ovTest.log" and the data part of the report; its database name is the
// one the log's closing lines repeat.
CopyRun::Kind testKind() {
    return {MIGMSG_DATA_COPY,
            MIGMSG_DATA_PROGRESS,
            QStringLiteral("Orvanto Testdatenbank"),
            QStringLiteral("ovTest.log"),
            kProblemFileData,
            ReportPart::Data,
            kSteps};
}

// Log lines with their date and time stamps removed, so they compare with plain texts.
QStringList logLines(const QString& path) { return unstamped(logFileLines(path)); }

class CopyRunTest : public ::testing::Test {
protected:
    // Each test starts with default settings and no progress socket, then creates the installation
    // and scratch folders.
    void SetUp() override {
        ensureTestApplication();
        Settings::setCurrent(Settings());
        qunsetenv("OV_MIGMSG_SOCKET");  // the progress texts go nowhere
        ASSERT_TRUE(QDir().mkpath(app()));
        ASSERT_TRUE(QDir().mkpath(scratch()));
    }

    QString app() const { return dir.path("inst"); }
    QString scratch() const { return dir.path("probe"); }

    testdb::Folder dir;
};

// A real run writes its log and databases under the installation folder, a rehearsal under the
// scratch folder; scripts come from the installation in both. Both logs are deleted first so that
// the missing log in the other folder proves something. Only a rehearsal has a problem list.
TEST_F(CopyRunTest, RealRunAndRehearsalWriteWhereTheyBelong) {
    for (const bool rehearsal : {false, true}) {
        SCOPED_TRACE(rehearsal ? "rehearsal" : "real run");
        const QString writes = (rehearsal ? scratch() : app()) + "/";
        const QString other = (rehearsal ? app() : scratch()) + "/";
        for (const QString& folder : {writes, other}) QFile::remove(folder + "ovTest.log");
        std::optional<RehearsalFolder> folder;
        if (rehearsal) folder.emplace(scratch());
        // An empty terminate hook: this test never ends the run, so the hook is never called.
        const std::function<void()> terminate;
        CopyRun run(testKind(), app(), folder, terminate);

        EXPECT_EQ(run.appFolder(), app() + "/");
        EXPECT_EQ(run.writeFolder(), writes);
        EXPECT_EQ(run.databaseFolder(), writes + "db/");
        EXPECT_EQ(run.scriptFolder(), app() + "/scripts/");
        EXPECT_EQ(run.migrationDB(), QStringLiteral("Orvanto Testdatenbank"));
        EXPECT_EQ(run.status(), 0);
        EXPECT_EQ(run.rehearsal().has_value(), rehearsal);
        EXPECT_EQ(run.problems() != nullptr, rehearsal);
        // the log, emptied, opens with the system block, and only where the run writes
        EXPECT_FALSE(QFile::exists(other + "ovTest.log"));
        const QStringList lines = logLines(writes + "ovTest.log");
        EXPECT_TRUE(lines.contains(QStringLiteral("Systeminformationen"))) << lines.join('|').toStdString();
    }
}

// A missing old database is reported as false, listed once as a problem and not copied. Once it
// exists, it is copied into the scratch folder and the list stays at one entry.
TEST_F(CopyRunTest, ARehearsalWithoutTheOldDatabaseListsIt) {
    const std::function<void()> terminate;
    CopyRun run(testKind(), app(), RehearsalFolder(scratch()), terminate);
    EXPECT_FALSE(run.provideOldDatabase(QStringLiteral("ov.fdb")));
    ASSERT_NE(run.problems(), nullptr);
    EXPECT_EQ(run.problems()->count(), 1);
    EXPECT_FALSE(QFile::exists(scratch() + "/db/ov.fdb"));

    ASSERT_TRUE(QDir().mkpath(app() + "/db"));
    testdb::createOld(app() + "/db/ov.fdb");
    EXPECT_TRUE(run.provideOldDatabase(QStringLiteral("ov.fdb")));
    EXPECT_TRUE(QFile::exists(scratch() + "/db/ov.fdb"));
    EXPECT_EQ(run.problems()->count(), 1);
}

// guarded runs the step and hands whatever escapes it to the handler as a std::exception;
// something that is not one, like the thrown 42, arrives with the text "Unbekannter Fehler".
TEST_F(CopyRunTest, GuardedHandsOnWhateverEscapes) {
    const struct {
        const char* name;
        std::function<void()> step;
        const char* failure;  // nullptr: nothing escapes
    } cases[] = {
        {"nothing", [] {}, nullptr},
        {"an exception", [] { throw std::runtime_error("Tabelle fehlt"); }, "Tabelle fehlt"},
        {"no exception", [] { throw 42; }, "Unbekannter Fehler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList failures;
        CopyRun::guarded(c.step, [&](const std::exception& e) { failures << QString::fromUtf8(e.what()); });
        if (c.failure)
            EXPECT_EQ(failures, QStringList{QString::fromUtf8(c.failure)});
        else
            EXPECT_TRUE(failures.isEmpty());
    }
}

// Asking for the start runs the given function once, with the status already set. Asking for
// success or error writes the closing line to the log and calls terminate once; a rehearsal uses
// its own wording that never claims a migration.
TEST_F(CopyRunTest, StatusStartsTheRunOrEndsIt) {
    const struct {
        const char* name;
        quint8 asked;
        bool rehearsal;
        bool started;
        const char* closing;  // the log's last line, nullptr: no end yet
    } cases[] = {
        {"start", msStarted, false, true, nullptr},
        {"success", msFinished, false, false,
         "Die Migration der Orvanto Testdatenbank wurde erfolgreich durchgeführt"},
        {"error", msError, false, false,
         "Bei der Migration der Orvanto Testdatenbank ist ein Fehler aufgetreten"},
        // A rehearsal migrated nothing, whatever it found: it never says so.
        {"rehearsal at its end", msFinished, true, false,
         "Der Probelauf der Orvanto Testdatenbank ist beendet"},
        {"rehearsal stopped", msError, true, false,
         "Beim Probelauf der Orvanto Testdatenbank ist ein Fehler aufgetreten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int terminations = 0;
        const std::function<void()> terminate = [&] { ++terminations; };
        std::optional<RehearsalFolder> folder;
        if (c.rehearsal) folder.emplace(scratch());
        CopyRun run(testKind(), app(), folder, terminate);
        int starts = 0;
        run.switchTo(c.asked, [&] {
            ++starts;
            EXPECT_EQ(run.status(), msStarted);  // set before what it sets going
        });
        EXPECT_EQ(run.status(), c.asked);
        EXPECT_EQ(starts, c.started ? 1 : 0);
        EXPECT_EQ(terminations, c.closing ? 1 : 0);
        // A rehearsal's log lies in the scratch folder.
        const QStringList lines = logLines((c.rehearsal ? scratch() : app()) + "/ovTest.log");
        ASSERT_FALSE(lines.isEmpty());
        // Without an end the last line must not be a closing line.
        if (c.closing)
            EXPECT_EQ(lines.last(), QString::fromUtf8(c.closing));
        else
            EXPECT_FALSE(lines.last().startsWith(QStringLiteral("Die Migration der")));
    }
}

// A script of three inserts whose middle one fails. A real run stops at the error and calls its
// failure hook, leaving only row 1; a rehearsal passes over it and also inserts 3. The note hook
// hears each error in both. Without status 1, or while held back, no statement runs.
TEST_F(CopyRunTest, ScriptStatementsAndErrorsInTheLog) {
    const QString bad = QStringLiteral("insert into nowhere (i) values (2)");
    const struct {
        const char* name;
        bool rehearsal;
        bool started;     // status 1 while the script runs
        bool halted;      // the data module holds the statements back
        QList<int> rows;  // what the script left in the table
        int failures;     // the real run's failure hook
        int notes;        // the hook every error reaches
        int logged;       // lines of the failing statement in the log
    } cases[] = {
        {"real run: the first error stops the script", false, true, false, {1}, 1, 1, 2},
        {"rehearsal: the error is passed over", true, true, false, {1, 3}, 0, 1, 2},
        {"no statement once the run is over", false, false, false, {}, 0, 0, 0},
        {"no statement while held back", false, true, true, {}, 0, 0, 0},
    };
    // Numbers a new database file for each case, so no case sees rows of another.
    int database = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto conn = testdb::connectNew(testdb::createNew(dir.path(QString("script%1.fdb").arg(++database))));
        testdb::exec(*conn, "create table t (i integer)");
        db::Transaction transaction(*conn);
        ScriptRunner runner(*conn, &transaction);
        runner.add("insert into t (i) values (1);\n" + bad + ";\ninsert into t (i) values (3);");

        std::optional<RehearsalFolder> folder;
        if (c.rehearsal) folder.emplace(scratch());
        const std::function<void()> terminate;
        CopyRun run(testKind(), app(), folder, terminate);
        int failures = 0;
        int notes = 0;
        run.attachScript(
            runner, {[&] { return c.halted; }, [&](const db::DbError&) { ++notes; }, [&] { ++failures; }});
        if (c.started)
            run.switchTo(msStarted, [&] { runner.execute(); });
        else
            runner.execute();
        // Commits what the runner left open, so the rows can be read below.
        if (transaction.isActive()) transaction.commit();

        QList<int> rows;
        // A transaction of its own, read-committed, sees what the script's transaction committed.
        db::Transaction read(*conn, db::Isolation::ReadCommitted);
        db::Query q(*conn, &read);
        q.setSql("select i from t order by i");
        for (q.open(); !q.eof(); q.next()) rows << q.field(0).asInteger();
        q.close();
        read.commit();
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(failures, c.failures);
        EXPECT_EQ(notes, c.notes);

        // The write folder points to the right log for both real run and rehearsal.
        const QStringList lines = logLines(run.writeFolder() + "ovTest.log");
        EXPECT_EQ(lines.count(bad), c.logged) << lines.join('|').toStdString();
        // A good statement appears in the log exactly when its row was inserted.
        EXPECT_EQ(lines.contains(QStringLiteral("insert into t (i) values (1)")), !c.rows.isEmpty());
        EXPECT_EQ(lines.contains(QStringLiteral("insert into t (i) values (3)")), c.rows.contains(3));
    }
}

}  // namespace
