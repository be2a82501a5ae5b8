// The updater run with a stand-in updater that records its arguments.
#include "DbUpdateRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include "LauncherTestSupport.h"

using launchertest::readFile;
using launchertest::waitFor;
using launchertest::writeFile;

namespace {

// One argument per line, output on both channels, then the exit code of UPDATE_EXIT.
const char kUpdater[] =
    "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
    "echo $$ > \"$(dirname \"$0\")/pid.txt\"\n"
    "echo viel Ausgabe; echo Fehlerausgabe >&2\n"
    "[ -n \"$UPDATE_WAIT\" ] && exec sleep 600\nexit ${UPDATE_EXIT:-0}\n";

}  // namespace

// The program and the database path are kept as two separate items, so the updater gets the path
// as one argument whatever it contains: installation "/M" gives program "/M/ovDBUpdate" and the
// single argument "/M/db/ov.fdb".
TEST(DbUpdateCommand, ProgramAndDatabaseAsSeparateArguments) {
    const LauncherFolders f = LauncherFolders::forInstallation("/M");
    const UpdateCommand c = DbUpdateCommand(f);
    EXPECT_EQ(c.program, "/M/ovDBUpdate");
    EXPECT_EQ(c.arguments, QStringList({"/M/db/ov.fdb"}));
}

TEST(DbUpdateRun, ExitCodeAndArgumentsEvenWithABlankInThePath) {
    launchertest::ensureWidgetsApplication();
    const struct {
        const char* name;
        const char* folder;
        const char* exit;
        int want;
    } cases[] = {
        {"success", "inst", "0", 0},
        {"failure", "inst", "1", 1},
        {"blank in the folder", "Orvanto Migration", "0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testdb::Folder dir;
        const QString inst = dir.path(c.folder);
        writeFile(inst + "/ovDBUpdate", kUpdater, true);
        qputenv("UPDATE_EXIT", c.exit);
        DbUpdateRun run(LauncherFolders::forInstallation(inst));
        QSignalSpy finished(&run, &DbUpdateRun::finished);
        run.start();
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.want);
        EXPECT_EQ(readFile(inst + "/args.txt"), (inst + "/db/ov.fdb\n").toUtf8());
        // Once finished has been emitted, running() reports false.
        EXPECT_FALSE(run.running());
    }
    qunsetenv("UPDATE_EXIT");
}

// With no updater at the installation's path, start() throws instead of emitting finished, and no
// run is left marked as running.
TEST(DbUpdateRun, MissingUpdaterCannotStart) {
    launchertest::ensureWidgetsApplication();
    testdb::Folder dir;
    DbUpdateRun run(LauncherFolders::forInstallation(dir.path()));
    EXPECT_THROW(run.start(), std::runtime_error);
    EXPECT_FALSE(run.running());
}

TEST(DbUpdateRun, ASecondStartWhileRunningIsRefused) {
    launchertest::ensureWidgetsApplication();
    testdb::Folder dir;
    writeFile(dir.path("ovDBUpdate"), kUpdater, true);
    qputenv("UPDATE_WAIT", "1");
    DbUpdateRun run(LauncherFolders::forInstallation(dir.path()));
    QSignalSpy finished(&run, &DbUpdateRun::finished);
    run.start();
    qunsetenv("UPDATE_WAIT");
    EXPECT_TRUE(run.running());
    // The refused second start throws and leaves the first run going.
    EXPECT_THROW(run.start(), std::runtime_error);
    EXPECT_TRUE(run.running());
    // A crash (here: killed from outside) counts as a failure.
    ASSERT_TRUE(waitFor([&] { return readFile(dir.path("pid.txt")).endsWith('\n'); }));
    QProcess::execute("kill", {"-KILL", QString::fromLatin1(readFile(dir.path("pid.txt")).trimmed())});
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    // A run ended by a signal reports -1 instead of an exit code.
    EXPECT_EQ(finished.at(0).at(0).toInt(), -1);
}

TEST(DbUpdateRun, WithoutADisplayTheUpdaterIsDrawnOffscreenWhenAsked) {
    launchertest::ensureWidgetsApplication();
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        testdb::Folder dir;
        writeFile(dir.path("ovDBUpdate"), "#!/bin/sh\necho \"[$QT_QPA_PLATFORM]\" > \"$0.env\"\n", true);
        DbUpdateRun run(LauncherFolders::forInstallation(dir.path()));
        run.setRenderOffscreenWithoutDisplay(asked);
        QSignalSpy finished(&run, &DbUpdateRun::finished);
        run.start();
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
        EXPECT_EQ(readFile(dir.path("ovDBUpdate.env")), asked ? "[offscreen]\n" : "[]\n");
    }
    // The saved values are put back only if they were set before.
    if (!display.isEmpty()) qputenv("DISPLAY", display);
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
}
