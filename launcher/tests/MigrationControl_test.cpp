// The run's state machine with stand-in copy programs: small scripts that either end at
// once or wait until they are killed. Progress records are handed in as the message
// server would.
#include "MigrationControl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <optional>

#include "CheckReport.h"
#include "LauncherTestSupport.h"
#include "MigProgress.h"
#include "TextFile.h"
#include "ovMigMsg.h"

using launchertest::readFile;
using launchertest::waitFor;
using launchertest::writeFile;

namespace {

// Both scripts write their argument count to a file named after themselves plus .args, so a test
// can see that a program started and how many arguments it got. kWaits then becomes sleep 600
// through exec, so the process lives until it is killed. kEnds exits 0 at once.
const char kWaits[] = "#!/bin/sh\necho \"$#\" > \"$0.args\"\nexec sleep 600\n";
const char kEnds[] = "#!/bin/sh\necho \"$#\" > \"$0.args\"\nexit 0\n";

// Records each call the control makes on the view, in order, so tests can count and inspect them.
// pages gains one entry per ShowPage, which makes pages.size() the number of page switches.
class RecordingView final : public MigrationView {
public:
    int imageOption() const override { return option; }
    void AddProgressLine(int program, const QString& text) override { lines[program] << text; }
    // Counts every load even when it then throws, so a test can check that the load happened and
    // how the control copes with its failure.
    void LoadDataLog() override {
        ++logLoads;
        if (failLogLoad) throw std::runtime_error("log unreadable");
    }
    void ShowPage(const PageState& state) override { pages << state; }
    void ShowError(const QString& text) override { errors << text; }
    void ShowProgress(int program, const ProgressState& state) override { progress[program] << state; }
    // Keeps the question text and answers with startWithShortSpace, which is false unless a test
    // sets it.
    bool ConfirmShortSpace(const QString& text) override {
        spaceQuestions << text;
        return startWithShortSpace;
    }

    int option = -1;
    QMap<int, QStringList> lines;
    QList<PageState> pages;
    QStringList errors;
    QMap<int, QList<ProgressState>> progress;
    QStringList spaceQuestions;
    bool startWithShortSpace = false;
    int logLoads = 0;
    bool failLogLoad = false;
};

// Members are built in declaration order, so inst and view exist before control's initializer uses
// them, and control is destroyed first.
class Control : public ::testing::Test {
protected:
    void SetUp() override { launchertest::ensureWidgetsApplication(); }

    void programs(const char* dataCopy, const char* imgCopy) {
        writeFile(inst.path("ovDataCopy"), dataCopy, true);
        writeFile(inst.path("ovImgCopy"), imgCopy, true);
    }
    // SetStatus(Start) is the request and Running is the state once both programs were started. A
    // failing ASSERT here only leaves start(); the calling test goes on.
    void start() {
        control.SetStatus(RunStatus::Start);
        ASSERT_EQ(control.Status(), RunStatus::Running);
    }
    // As the tests below read them, state 2 means a program has ended, 1 that it runs and 0 that
    // it was not started. The result is whatever waitFor reports.
    bool bothEnded() {
        return waitFor([&] { return control.p1State() == 2 && control.p2State() == 2; });
    }

    launchertest::SmallInstallation inst;
    RecordingView view;
    MigrationControl control{LauncherFolders::forInstallation(inst.root()), view};
};

}  // namespace

TEST_F(Control, StartCreatesEmptyLogsAndStartsBothProgramsWithoutArguments) {
    programs(kWaits, kWaits);
    // Old logs with content must come out empty, not removed, once the run starts.
    writeFile(inst.path("ovData.log"), "old data log");
    writeFile(inst.path("ovImage.log"), "old image log");
    start();
    // Both states are 1 as soon as SetStatus returns, before either script has written its .args
    // file.
    EXPECT_EQ(control.p1State(), 1);
    EXPECT_EQ(control.p2State(), 1);
    ASSERT_EQ(view.pages.size(), 1);
    EXPECT_EQ(view.pages[0].page, 1);
    EXPECT_FALSE(view.pages[0].startVisible);
    EXPECT_TRUE(QFileInfo::exists(inst.path("ovData.log")));
    EXPECT_EQ(QFileInfo(inst.path("ovData.log")).size(), 0);
    EXPECT_EQ(QFileInfo(inst.path("ovImage.log")).size(), 0);
    // The scripts write .args only after they start, so the test waits instead of reading at once.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(inst.path("ovImgCopy.args")); }));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(inst.path("ovDataCopy.args")); }));
    EXPECT_EQ(readFile(inst.path("ovDataCopy.args")), "0\n");
    EXPECT_EQ(readFile(inst.path("ovImgCopy.args")), "0\n");
    // A running migration refuses to let the window close.
    EXPECT_FALSE(control.FormCloseQuery());
}

TEST_F(Control, ProgressLinesGoToTheirOwnList) {
    programs(kWaits, kWaits);
    start();
    // Data records go to list 1 and image records to list 2. An empty text still adds a line, and
    // the last record's status is kept for each program.
    control.WMCopyData(MIGMSG_DATA_COPY, msStarted, "A");
    control.WMCopyData(MIGMSG_IMG_COPY, msStarted, "Bilder kopieren ÄÖÜß");
    control.WMCopyData(MIGMSG_DATA_COPY, msStarted, "");
    EXPECT_EQ(view.lines[1], QStringList({"A", ""}));
    EXPECT_EQ(view.lines[2], QStringList({"Bilder kopieren ÄÖÜß"}));
    EXPECT_EQ(control.dataStatus(), msStarted);
    EXPECT_EQ(control.imgStatus(), msStarted);
}

TEST_F(Control, AnUnknownIdChangesNothing) {
    programs(kWaits, kWaits);
    start();
    // Ids that match neither program are dropped entirely, even an error or a finish record: no
    // line, no status, no page, and the run keeps going.
    control.WMCopyData(30000, msError, "fremd");
    control.WMCopyData(0, msFinished, "fremd");
    EXPECT_TRUE(view.lines.isEmpty());
    EXPECT_EQ(control.Status(), RunStatus::Running);
    EXPECT_EQ(control.dataStatus(), 0);
    EXPECT_EQ(control.imgStatus(), 0);
    EXPECT_EQ(view.pages.size(), 1);
}

TEST_F(Control, ShortSpaceIsAskedAndARefusalStartsNothing) {
    programs(kEnds, kEnds);
    writeFile(inst.path("db/ov_img.fdb"),
              QByteArray(3 * 1024 * 1024, 'x'));  // with ov.fdb: needs more than 3 MB
    // The free space is taken from this variable, 1 MiB here, which the question states as 1 MB.
    qputenv("OV_FREE_SPACE_BYTES", QByteArray::number(1024 * 1024));
    control.SetStatus(RunStatus::Start);
    ASSERT_EQ(view.spaceQuestions.size(), 1);
    EXPECT_TRUE(view.spaceQuestions[0].startsWith(
        "Auf dem Datenträger der Installation sind nur noch 1 MB frei; die neuen Datenbanken brauchen "
        "voraussichtlich etwa "))
        << view.spaceQuestions[0].toStdString();
    // A refusal leaves everything as it was before Start: no programs, no logs created and no
    // page.
    EXPECT_EQ(control.Status(), RunStatus::Start);
    EXPECT_EQ(control.p1State(), 0);
    EXPECT_EQ(control.p2State(), 0);
    EXPECT_FALSE(QFileInfo::exists(inst.path("ovData.log")));
    EXPECT_TRUE(view.pages.isEmpty());

    view.startWithShortSpace = true;
    // The same control, asked again and now answered yes, starts the run. The question count shows
    // it was asked a second time.
    control.SetStatus(RunStatus::Start);
    EXPECT_EQ(view.spaceQuestions.size(), 2);
    EXPECT_EQ(control.Status(), RunStatus::Running);
    EXPECT_TRUE(bothEnded());

    // Enough space: nobody is asked.
    qputenv("OV_FREE_SPACE_BYTES", QByteArray::number(64 * 1024 * 1024));
    // A second control on the same view: spaceQuestions keeps its two entries, so an unchanged
    // count proves no new question was asked.
    MigrationControl again{LauncherFolders::forInstallation(inst.root()), view};
    again.SetStatus(RunStatus::Start);
    // Unset right after the start so no later code in this process sees the override.
    qunsetenv("OV_FREE_SPACE_BYTES");
    EXPECT_EQ(view.spaceQuestions.size(), 2);
    EXPECT_EQ(again.Status(), RunStatus::Running);
    EXPECT_TRUE(waitFor([&] { return !again.processesRunning(); }));
}

// Progress records move only the bars: no list line, no recorded status, not even an error byte.
TEST_F(Control, ProgressRecordsGoToTheBarsOnly) {
    programs(kWaits, kWaits);
    start();
    qint64 now = 0;
    // The injected clock lets the test set the time of each record. now is captured by reference,
    // so changing it moves the clock.
    control.setClock([&] { return now; });
    control.WMCopyData(MIGMSG_DATA_PROGRESS, msStarted, "0/1000");
    now = 60000;
    control.WMCopyData(MIGMSG_DATA_PROGRESS, msError, "100/1000");
    control.WMCopyData(MIGMSG_IMG_PROGRESS, msFinished, "3/4");
    control.WMCopyData(MIGMSG_IMG_PROGRESS, msStarted, "Bilder");  // no count: dropped
    EXPECT_TRUE(view.lines.isEmpty());
    // 3/4 gives 75 and 100/1000 gives 10, as whole percentages of the count. The first record of a
    // bar carries -1 as its second value. After 60000 clock units at 10 percent, the data bar
    // shows 9.
    EXPECT_EQ(view.progress[1], (QList<ProgressState>{{0, -1}, {10, 9}}));
    EXPECT_EQ(view.progress[2], (QList<ProgressState>{{75, -1}}));
    EXPECT_EQ(control.Status(), RunStatus::Running);
    EXPECT_EQ(control.dataStatus(), 0);
    EXPECT_EQ(control.imgStatus(), 0);
    EXPECT_EQ(view.pages.size(), 1);
}

TEST_F(Control, SuccessOfOneProgramIsOnlyRecorded) {
    programs(kEnds, kWaits);
    start();
    // Only the finish record of the data copy arrives and its script ends, yet the image copy,
    // still running, keeps the run at Running on the first page.
    control.WMCopyData(MIGMSG_DATA_COPY, msFinished, "fertig");
    ASSERT_TRUE(waitFor([&] { return control.p1State() == 2; }));
    EXPECT_EQ(control.dataStatus(), msFinished);
    EXPECT_EQ(control.Status(), RunStatus::Running);
    EXPECT_EQ(control.p2State(), 1);
    EXPECT_EQ(view.pages.size(), 1);
}

TEST_F(Control, BothEndingFinishesTheRunWithTheDataLog) {
    programs(kEnds, kEnds);
    start();
    // What the programs' ends write: their parts of the report, with success.
    for (const ReportPart part : {ReportPart::Data, ReportPart::Images})
        WriteReportPart(inst.root() + '/', part, ReportSection{{"gleich"}, 0, true, PartEnd::Succeeded, {}});
    control.WMCopyData(MIGMSG_DATA_COPY, msFinished,
                       "Die Migration der Orvanto Datenbank wurde erfolgreich durchgeführt");
    control.WMCopyData(MIGMSG_IMG_COPY, msFinished, "ok");
    ASSERT_TRUE(bothEnded());
    EXPECT_EQ(control.Status(), RunStatus::Finished);
    // A finished run loads the data log exactly once; a failed run does not load it at all, as
    // AnErrorOfEitherProgramStopsBoth checks.
    EXPECT_EQ(view.logLoads, 1);
    ASSERT_EQ(view.pages.size(), 2);
    EXPECT_EQ(view.pages[1].page, 2);
    // The control builds the summary and does not copy it from the record: the record says
    // Datenbank, the page says Datenbanken.
    EXPECT_EQ(view.pages[1].info, "Die Migration der Orvanto Datenbanken wurde erfolgreich durchgeführt");
    EXPECT_TRUE(view.pages[1].sendVisible);
    // Once the run has finished, the window may close.
    EXPECT_TRUE(control.FormCloseQuery());
}

// Success records alone do not make a successful run: the summary agrees with the report.
TEST_F(Control, TheSummaryFollowsTheReportNotTheRecordsAlone) {
    const struct {
        const char* name;
        std::optional<PartEnd> data, images;  // none: the part is missing
        const char* info;
    } cases[] = {
        {"data part missing", std::nullopt, PartEnd::Succeeded,
         "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten"},
        {"data copy killed after its check", PartEnd::Running, PartEnd::Succeeded,
         "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten"},
        {"image check found a difference", PartEnd::Succeeded, PartEnd::Deviations,
         "Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten"},
        {"both proved", PartEnd::Succeeded, PartEnd::Succeeded,
         "Die Migration der Orvanto Datenbanken wurde erfolgreich durchgeführt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingView caseView;
        // Each case has its own view and control on the fixture's installation, so page counts
        // start at zero, and the scripts are written again each time.
        MigrationControl caseControl{LauncherFolders::forInstallation(inst.root()), caseView};
        programs(kEnds, kEnds);
        caseControl.SetStatus(RunStatus::Start);
        ASSERT_EQ(caseControl.Status(), RunStatus::Running);
        // Removes what earlier cases or the start left of the report, so only this case's parts
        // decide the summary.
        RemoveReport(inst.root() + '/');
        if (c.data)
            WriteReportPart(inst.root() + '/', ReportPart::Data, ReportSection{{}, 0, true, *c.data, {}});
        if (c.images)
            WriteReportPart(inst.root() + '/', ReportPart::Images,
                            ReportSection{{}, 0, *c.images == PartEnd::Succeeded, *c.images, {}});
        // records as a stray or forged sender could send them
        caseControl.WMCopyData(MIGMSG_DATA_COPY, msFinished, "ok");
        caseControl.WMCopyData(MIGMSG_IMG_COPY, msFinished, "ok");
        ASSERT_TRUE(waitFor([&] { return caseControl.p1State() == 2 && caseControl.p2State() == 2; }));
        ASSERT_EQ(caseView.pages.size(), 2);
        // Every case sends finish records for both programs, yet only the report parts decide. A
        // missing or still-running data part, or an image part with deviations, names its
        // database.
        EXPECT_EQ(caseView.pages[1].info, c.info);
    }
}

TEST_F(Control, ProgramsEndingWithoutSuccessStillFinishTheRun) {
    programs(kEnds, kEnds);
    start();
    // No records are sent here; the scripts only exit.
    ASSERT_TRUE(bothEnded());
    EXPECT_EQ(control.Status(), RunStatus::Finished);
    ASSERT_EQ(view.pages.size(), 2);
    // Neither reported success or an error: both are named.
    EXPECT_EQ(view.pages[1].info, "Bei der Migration der Orvanto Datenbanken ist ein Fehler aufgetreten");
    // The launcher's report says so too, though neither program wrote a part.
    const QStringList report = ReadTextLines(inst.root() + "/Pruefbericht.txt");
    ASSERT_FALSE(report.isEmpty());
    // The last report line is kReportIncomplete, and each program gets exactly one line saying it
    // did not run to its end.
    EXPECT_EQ(report.last(), kReportIncomplete);
    EXPECT_EQ(
        report.filter(QRegularExpression("^ov(Data|Img)Copy wurde nicht bis zu seinem Ende ausgeführt$"))
            .size(),
        2)
        << report.join('\n').toStdString();
}

// The data copy dies without a word while the image copy succeeds: the summary and the report
// name the data copy.
TEST_F(Control, ADataCopyThatDiesIsNamedBesideASuccessfulImageCopy) {
    programs(kEnds, kEnds);
    start();
    // Only the image part is written; the data copy leaves neither a part nor a record.
    WriteReportPart(inst.root() + '/', ReportPart::Images,
                    ReportSection{{}, 0, true, PartEnd::Succeeded, {}});
    control.WMCopyData(MIGMSG_IMG_COPY, msFinished,
                       "Die Migration der Orvanto Bilderdatenbank wurde erfolgreich durchgeführt");
    ASSERT_TRUE(bothEnded());
    EXPECT_EQ(control.Status(), RunStatus::Finished);
    ASSERT_EQ(view.pages.size(), 2);
    EXPECT_EQ(view.pages[1].info, "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten");
    const QStringList report = ReadTextLines(inst.root() + "/Pruefbericht.txt");
    ASSERT_FALSE(report.isEmpty());
    EXPECT_EQ(report.last(), kReportIncomplete);
    EXPECT_TRUE(report.contains("ovDataCopy wurde nicht bis zu seinem Ende ausgeführt"))
        << report.join('\n').toStdString();
    // The image copy is not named anywhere in the report.
    EXPECT_TRUE(report.filter("ovImgCopy").isEmpty()) << report.join('\n').toStdString();
}

// The report built after the run cannot be written: the error is told, and the run ends all the same.
TEST_F(Control, AReportThatCannotBeWrittenAtTheEndStillEndsTheRun) {
    programs(kWaits, kWaits);
    start();
    // Removing the file must succeed, which shows the start created Pruefbericht.txt. A folder
    // with a subfolder then takes its name.
    ASSERT_TRUE(QFile::remove(inst.path("Pruefbericht.txt")));
    ASSERT_TRUE(QDir().mkpath(inst.path("Pruefbericht.txt/belegt")));  // nothing can take its place
    // FormClose ends the running programs here, since the kWaits scripts would otherwise sleep for
    // 600 seconds; the test then waits for both ends.
    control.FormClose();
    ASSERT_TRUE(bothEnded());
    EXPECT_EQ(control.Status(), RunStatus::Finished);
    ASSERT_EQ(view.pages.size(), 2);
    // Despite the failed write the run ends as Finished on the information page, and exactly one
    // error names the report file.
    EXPECT_EQ(view.pages[1].page, LauncherPage::Info);
    EXPECT_EQ(view.errors.filter("Pruefbericht.txt").size(), 1) << view.errors.join('\n').toStdString();
}

TEST_F(Control, AnErrorOfEitherProgramStopsBoth) {
    const struct {
        const char* name;
        qint32 id;
        const char* summary;
    } cases[] = {
        {"image copy", MIGMSG_IMG_COPY,
         "Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten"},
        {"data copy", MIGMSG_DATA_COPY, "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own installation, view and control, which hide the fixture's, so the
        // killed programs of one case cannot reach the next.
        launchertest::SmallInstallation inst;
        writeFile(inst.path("ovDataCopy"), kWaits, true);
        writeFile(inst.path("ovImgCopy"), kWaits, true);
        RecordingView view;
        MigrationControl control(LauncherFolders::forInstallation(inst.root()), view);
        control.SetStatus(RunStatus::Start);
        // An error record switches to Failed and page 2 within this call, while both programs are
        // still being stopped.
        control.WMCopyData(c.id, msError, "Fehler");
        EXPECT_EQ(control.Status(), RunStatus::Failed);
        ASSERT_EQ(view.pages.size(), 2);
        EXPECT_EQ(view.pages[1].page, 2);
        EXPECT_EQ(view.pages[1].info, c.summary);
        EXPECT_TRUE(view.pages[1].logVisible);
        EXPECT_EQ(view.logLoads, 0);  // the view stays empty until a log button is pressed
        ASSERT_TRUE(waitFor([&] { return control.p1State() == 2 && control.p2State() == 2; }));
        // the ends of the killed programs change nothing more
        EXPECT_EQ(control.Status(), RunStatus::Failed);
        EXPECT_EQ(view.pages.size(), 2);
    }
}

TEST_F(Control, CancelStopsBothAndShowsTheCancelText) {
    programs(kWaits, kWaits);
    start();
    // Cancel shows the closing page at once, with send and log hidden, while the programs are
    // still being stopped.
    control.SetStatus(RunStatus::Cancelled);
    ASSERT_EQ(view.pages.size(), 2);
    EXPECT_EQ(view.pages[1].info, "Die Migration der Orvanto Datenbanken wurde vom Benutzer abgebrochen");
    EXPECT_FALSE(view.pages[1].sendVisible);
    EXPECT_FALSE(view.pages[1].logVisible);
    EXPECT_EQ(control.p1State(), 1);  // until the runner reports the end
    ASSERT_TRUE(bothEnded());
    EXPECT_EQ(control.Status(), RunStatus::Cancelled);
    // Their later ends keep the status at Cancelled and add no page.
    EXPECT_EQ(view.pages.size(), 2);
}

TEST_F(Control, AnErrorFromAProgramStartedByHandSwitchesTheStartPage) {
    // No run was started. A started record leaves the status at Start, an error switches it to
    // Failed, and the single page shown carries the failure summary.
    control.WMCopyData(MIGMSG_DATA_COPY, msStarted, "von Hand gestartet");
    EXPECT_EQ(control.Status(), RunStatus::Start);
    control.WMCopyData(MIGMSG_DATA_COPY, msError, "Fehler");
    EXPECT_EQ(control.Status(), RunStatus::Failed);
    ASSERT_EQ(view.pages.size(), 1);
    EXPECT_EQ(view.pages[0].info, "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten");
}

TEST_F(Control, AProgramThatCannotStartLeavesTheStartPage) {
    writeFile(inst.path("ovDataCopy"), kWaits, true);
    QFile::remove(inst.path("ovImgCopy"));
    // Without ovImgCopy the start throws std::runtime_error, leaving the status at Start and no
    // page shown.
    EXPECT_THROW(control.SetStatus(RunStatus::Start), std::runtime_error);
    EXPECT_EQ(control.Status(), RunStatus::Start);
    EXPECT_TRUE(view.pages.isEmpty());
    // the data copy started before the failing step keeps running
    EXPECT_EQ(control.p1State(), 1);
    EXPECT_EQ(control.p2State(), 0);
    // With the status still at Start the window may close, although the data copy still runs.
    EXPECT_TRUE(control.FormCloseQuery());
}

TEST_F(Control, LogsThatCannotBeCreatedStartNothing) {
    programs(kWaits, kWaits);
    QDir().mkpath(inst.path("ovImage.log"));  // a folder in its place
    // The log files are created before any program starts, so a failed log creation throws with
    // both states still at 0.
    EXPECT_THROW(control.SetStatus(RunStatus::Start), std::runtime_error);
    EXPECT_EQ(control.Status(), RunStatus::Start);
    EXPECT_EQ(control.p1State(), 0);
    EXPECT_EQ(control.p2State(), 0);
}

TEST_F(Control, AnUnreadableDataLogKeepsTheRunningPage) {
    programs(kEnds, kEnds);
    // The exception text from LoadDataLog reaches ShowError unchanged, and the page stays at 1
    // although the status is Finished.
    view.failLogLoad = true;
    start();
    ASSERT_TRUE(bothEnded());
    EXPECT_EQ(control.Status(), RunStatus::Finished);
    EXPECT_EQ(view.errors, QStringList({"log unreadable"}));
    ASSERT_EQ(view.pages.size(), 1);
    EXPECT_EQ(view.pages[0].page, 1);
    EXPECT_TRUE(control.FormCloseQuery());
}

TEST_F(Control, TheImageOptionReachesTheStockList) {
    inst.createOldMain(launchertest::SmallInstallation::Generation::Newer, "294");
    {
        auto c = testdb::connectOld(inst.path("db/ov.fdb"));
        testdb::exec(*c, "create table LAGER (LAGER_NR integer, ANZAHL integer)");
        testdb::exec(*c, "insert into LAGER values (7, 0)");
    }
    programs(kEnds, kEnds);
    writeFile(inst.path("store.dat"), "stale");
    view.option = -1;
    start();
    // The view returns -1 through imageOption. The control writes store.dat during the start,
    // replacing the stale content before either program has ended.
    EXPECT_EQ(QFileInfo(inst.path("store.dat")).size(), 37);  // the header and stock number 7
    ASSERT_TRUE(bothEnded());
}
