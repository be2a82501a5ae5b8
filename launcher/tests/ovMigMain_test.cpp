// The launcher window under Qt's offscreen platform: start-page states, runs of the real
// copy programs on the sample installation, errors, cancel, closing, the log view, the
// update button, and the screenshots of the README.
#include "ovMigMain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <thread>

#include "DatabaseBackup.h"
#include "DbUpdateRun.h"
#include "LauncherTestSupport.h"
#include "LogView.h"
#include "QtMessageBox.h"
#include "RehearsalScratch.h"
#include "Settings.h"
#include "ovMigMsg.h"

using launchertest::readFile;
using launchertest::SampleInstallation;
using launchertest::SmallInstallation;
using launchertest::waitFor;
using launchertest::writeFile;

namespace {

const char kWaits[] = "#!/bin/sh\nexec sleep 600\n";
// The text lblInfo shows after a finished run; it is also sent from outside the run to prove that
// a foreign success message changes nothing.
const QString kSuccess = "Die Migration der Orvanto Datenbanken wurde erfolgreich durchgeführt";

// Each test gets a fresh socket directory, a set of scripted message boxes and at most one window;
// every helper below reads widgets of the current form by object name, so open() must come first.
class Window : public ::testing::Test {
protected:
    // Makes sure a widgets application exists before any window is built, then sets the variables
    // before open() so every program started later sees them.
    void SetUp() override {
        launchertest::ensureWidgetsApplication();
        // The copy programs inherit these: where the window listens, and no start delay.
        qputenv("OV_MIGMSG_SOCKET", QFile::encodeName(m_socketDir.filePath("launcher.sock")));
        qputenv("OV_IMGCOPY_DELAY_MS", "0");
    }
    // The window goes first, while the socket directory (a member, removed only after TearDown)
    // and the variables still exist; OV_FREE_SPACE_BYTES is not cleared here, so the tests that
    // set it unset it themselves.
    void TearDown() override {
        form.reset();
        qunsetenv("OV_MIGMSG_SOCKET");
        qunsetenv("OV_IMGCOPY_DELAY_MS");
    }

    // Opens the window and lets the start-up check run.
    TMigMainForm& open(const QString& root) {
        // The new window is built before an earlier one is destroyed, so the loops below reset
        // form at the end of each case to keep one window at a time.
        form = std::make_unique<TMigMainForm>(root);
        form->show();
        // The start-up check is taken as done once the timer named "Timer" has stopped; EXPECT
        // rather than ASSERT lets a timeout be recorded while the test still returns the form.
        QTimer* timer = form->findChild<QTimer*>("Timer");
        EXPECT_TRUE(waitFor([&] { return !timer->isActive(); }));
        return *form;
    }

    // Finds a widget by object name among all descendants of the form; a missing one fails the
    // test with its name.
    template <class T>
    T* w(const char* name) const {
        T* widget = form->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QPushButton* button(const char* name) const { return w<QPushButton>(name); }
    QString memo() const { return w<QPlainTextEdit>("JvMemo")->toPlainText(); }
    int page() const { return w<QStackedWidget>("PageControl")->currentIndex(); }
    // Texts of the list in row order, so comparisons check both the lines and their order.
    QStringList items(const char* list) const {
        QStringList out;
        auto* l = w<QListWidget>(list);
        for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
        return out;
    }
    // Tests wait on this after starting or cancelling, so results are read only once the status
    // has left Running and both program states have settled at 2.
    bool runEnded() const {
        return form->Status() != RunStatus::Running && form->control().p1State() == 2 &&
               form->control().p2State() == 2;
    }

    // The ready start page of inst, with copy programs that wait until they are killed.
    void openReadyWithWaitingPrograms(const SmallInstallation& inst) {
        // Version 294 with the newer configuration table is the ready state (see StartPageStates):
        // Start enabled, options shown.
        inst.createOldMain(SmallInstallation::Generation::Newer, "294");
        writeFile(inst.path("ovDataCopy"), kWaits, true);
        writeFile(inst.path("ovImgCopy"), kWaits, true);
        open(inst.root());
    }

    // OV_SCREENSHOT_DIR overrides the default folder under the working directory; mkpath creates
    // missing parents and is harmless if the folder exists; grab renders the window even on the
    // offscreen platform.
    void screenshot(const QString& name) const {
        const QString dir =
            qEnvironmentVariable("OV_SCREENSHOT_DIR", QDir::current().filePath("screenshots"));
        QDir().mkpath(dir);
        EXPECT_TRUE(form->grab().save(QDir(dir).filePath(name)));
    }

    // Starts a run whose copy programs wait until they are killed.
    void startWithWaitingPrograms(const SmallInstallation& inst) {
        openReadyWithWaitingPrograms(inst);
        button("StartBtn")->click();
    }

    // Records every message box request; answers are taken from the front of answers, and with
    // none queued the request's default button stands as the answer.
    launchertest::ScriptedMessageBoxes boxes;
    std::unique_ptr<TMigMainForm> form;

private:
    // A QTemporaryDir removed with the fixture, after TearDown has already destroyed the window
    // listening in it.
    QTemporaryDir m_socketDir;
};

}  // namespace

// Fixed names, title, size and button texts of the start page; the maximize button must be absent
// while minimize stays.
TEST_F(Window, ClassTitleAndSize) {
    SmallInstallation inst;
    open(inst.root());
    EXPECT_STREQ(form->metaObject()->className(), "TMigMainForm");
    EXPECT_EQ(form->objectName(), "TMigMainForm");
    EXPECT_EQ(form->windowTitle(), "Orvanto Migration");
    EXPECT_EQ(form->size(), QSize(640, 480));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(button("CancelBtn")->text(), "Abbrechen");
    EXPECT_EQ(button("StartBtn")->text(), "Start");
    EXPECT_EQ(button("SendBtn")->text(), "Senden");
    EXPECT_EQ(button("dbUpdateBtn")->text(), "Datenbank-Update");
    EXPECT_EQ(button("dbUpdateBtn")->size(), QSize(120, 25));
    EXPECT_EQ(button("StartBtn")->size(), QSize(75, 25));
    // databases.conf was written when the window was created
    EXPECT_TRUE(readFile(inst.path("firebird3/databases.conf"))
                    .startsWith("ov_sec=" + QFile::encodeName(inst.root()) + "/db/ov_sec.db\r\n"));
}

// Each case prepares a fresh installation and gives the memo lines expected plus whether Start is
// enabled, the options panel shown and the update button shown.
TEST_F(Window, StartPageStates) {
    const struct {
        const char* name;
        std::function<void(const SmallInstallation&)> prepare;
        std::function<QStringList(const SmallInstallation&)> memo;
        bool start, options, update;
    } cases[] = {
        {"files missing",
         [](const SmallInstallation& i) {
             // Two files removed after the installation is created; the expected memo names
             // mapping.dat first, so the order of lines is the window's own check order, not the
             // order of removal.
             i.createOldMain(SmallInstallation::Generation::Newer, "294");
             QFile::remove(i.path("scripts/ov_trigger.sql"));
             QFile::remove(i.path("mapping.dat"));
         },
         [](const SmallInstallation& i) {
             // One line per missing file, then the closing line that blocks the start.
             return QStringList{"Datei " + i.path("mapping.dat") + " ist nicht vorhanden.",
                                "Datei " + i.path("scripts/ov_trigger.sql") + " ist nicht vorhanden.",
                                "Migration kann nicht gestartet werden"};
         },
         false, false, false},
        {"version 293",
         [](const SmallInstallation& i) { i.createOldMain(SmallInstallation::Generation::Newer, "293"); },
         [](const SmallInstallation&) { return dbUpdateInfos(); }, false, false, true},
        {"version 294",
         [](const SmallInstallation& i) { i.createOldMain(SmallInstallation::Generation::Newer, "294"); },
         [](const SmallInstallation&) { return Infos(); }, true, true, false},
        {"version 294, older configuration table",
         [](const SmallInstallation& i) { i.createOldMain(SmallInstallation::Generation::Older, 294); },
         [](const SmallInstallation&) { return Infos(); }, true, true, false},
    };
    // A fresh installation per case; the window is reset at the end of the body so the next case
    // opens its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallInstallation inst;
        c.prepare(inst);
        open(inst.root());
        // Joined with newlines, so both the number and the order of memo lines must match.
        EXPECT_EQ(memo(), c.memo(inst).join('\n'));
        EXPECT_EQ(button("StartBtn")->isEnabled(), c.start);
        EXPECT_TRUE(button("StartBtn")->isVisible());
        // The options panel shows only when a run can start.
        EXPECT_EQ(w<QWidget>("pnlOpt")->isVisible(), c.options);
        EXPECT_EQ(button("dbUpdateBtn")->isVisible(), c.update);
        // A structure too old can be rehearsed: the update runs on a copy then.
        EXPECT_EQ(button("RehearsalBtn")->isEnabled(), c.start || c.update);
        EXPECT_TRUE(button("RehearsalBtn")->isVisible());
        // Send belongs to the information page only, never to the start page.
        EXPECT_FALSE(button("SendBtn")->isVisible());
        EXPECT_EQ(page(), 0);
        // None of these states asks or reports anything by message box.
        EXPECT_TRUE(boxes.requests.isEmpty());
        form.reset();
    }
}

// A database that cannot be read is no reason to run the updater on it.
TEST_F(Window, UnreadableVersionShowsAnErrorBoxAndCannotStart) {
    // A file with the database's name but text contents, so the version check fails to read it.
    SmallInstallation inst;
    writeFile(inst.path("db/ov.fdb"), "keine Datenbank");
    open(inst.root());
    // Exactly one error box with only an Ok button, and then the start page stays blocked.
    ASSERT_EQ(boxes.requests.size(), 1);
    EXPECT_EQ(boxes.requests[0].kind, MessageKind::Error);
    EXPECT_EQ(boxes.requests[0].buttons, QList<MessageButton>({MessageButton::Ok}));
    EXPECT_EQ(memo(), "Migration kann nicht gestartet werden");
    EXPECT_FALSE(button("dbUpdateBtn")->isVisible());
    EXPECT_FALSE(button("StartBtn")->isEnabled());
}

// The age limit is tied to the radio buttons: empty and disabled for all images, enabled and
// preset for selected ones.
TEST_F(Window, ImageOptions) {
    SmallInstallation inst;
    inst.createOldMain(SmallInstallation::Generation::Newer, "294");
    open(inst.root());
    auto* all = w<QRadioButton>("rbAllImages");
    auto* selected = w<QRadioButton>("rbSelectedImages");
    auto* limit = w<QComboBox>("cbImageOption");
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(limit->currentIndex(), -1);
    EXPECT_FALSE(limit->isEnabled());
    EXPECT_EQ(limit->count(), 3);
    EXPECT_EQ(limit->itemText(2), "12 Monate");
    // Choosing selected images presets index 1, the six-month entry.
    selected->click();
    EXPECT_EQ(limit->currentIndex(), 1);
    EXPECT_TRUE(limit->isEnabled());
    // Index 2 is chosen and then dropped by switching to all images, so the third click shows the
    // choice is not remembered.
    limit->setCurrentIndex(2);
    all->click();
    EXPECT_EQ(limit->currentIndex(), -1);
    EXPECT_FALSE(limit->isEnabled());
    selected->click();
    EXPECT_EQ(limit->currentIndex(), 1);  // always starts at 6 months again
}

// Records count only from the copy programs the window started; another process that
// knows the socket (a copy program started by hand, another installation's) changes nothing.
TEST_F(Window, ProgressRecordsThroughTheSocketOnlyFromTheStartedPrograms) {
    // The window must ignore messages from processes it did not start and take them from the one
    // it did.
    SmallInstallation inst;
    inst.createOldMain(SmallInstallation::Generation::Newer, "294");
    // Stand-ins that send what a copy program would, as the process the window started.
    const QString helper = QDir(QCoreApplication::applicationDirPath()).filePath("ovcommon_test_helper");
    writeFile(inst.path("ovDataCopy"),
              ("#!/bin/sh\nexec '" + helper +
               "' send 30000 3 fremd 10012 1 A 10012 1 'Größe ÄÖÜ' 10112 1 5/10 10012 3 Fehler\n")
                  .toUtf8(),
              true);
    // The image copy only waits, so any failure seen later comes from the data copy's messages.
    writeFile(inst.path("ovImgCopy"), kWaits, true);
    open(inst.root());
    // Sent from this process, which the window did not start.
    const auto sendFromOutside = [](const QString& text, qint32 id, quint8 status) {
        bool done = false;
        std::thread sender([&] {
            SendMigMessage(text, id, status);
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        sender.join();
    };
    // A start, a finish with the success text and an error, none of which may touch the lists, the
    // status, the image status or the page.
    sendFromOutside("fremd", MIGMSG_DATA_COPY, msStarted);
    sendFromOutside(kSuccess, MIGMSG_IMG_COPY, msFinished);
    sendFromOutside("Fehler", MIGMSG_IMG_COPY, msError);
    EXPECT_TRUE(items("lbProcess1").isEmpty());
    EXPECT_TRUE(items("lbProcess2").isEmpty());
    EXPECT_EQ(form->Status(), RunStatus::Start);
    EXPECT_EQ(form->control().imgStatus(), 0);
    EXPECT_EQ(page(), 0);

    // Only now are the programs started; of what the helper sends, only A, Größe ÄÖÜ and Fehler
    // end up as lines, with the umlauts intact.
    button("StartBtn")->click();
    ASSERT_TRUE(waitFor([&] { return runEnded(); }));
    EXPECT_EQ(items("lbProcess1"), QStringList({"A", "Größe ÄÖÜ", "Fehler"}));
    // The last line added is the current row.
    EXPECT_EQ(w<QListWidget>("lbProcess1")->currentRow(), 2);
    EXPECT_TRUE(items("lbProcess2").isEmpty());
    // The error ends the run as Failed on the information page with the data-copy summary;
    // runEnded also covers the image copy, which by itself would sleep for ten minutes, so the
    // error stops it too.
    EXPECT_EQ(form->Status(), RunStatus::Failed);
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(w<QLabel>("lblInfo")->text(),
              "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten");
    // Once the programs have ended, their process ids count no more.
    sendFromOutside("danach", MIGMSG_DATA_COPY, msStarted);
    EXPECT_EQ(items("lbProcess1"), QStringList({"A", "Größe ÄÖÜ", "Fehler"}));
}

// The bars under the captions: hidden until a program reports, then the share done and, once
// the rate is steady, the remaining time. The clock is the test's, so the minutes are known.
TEST_F(Window, ProgressBarsWithPercentageAndRemainingTime) {
    // The test's own clock, captured by reference, so each step sets the elapsed time in
    // milliseconds.
    SmallInstallation inst;
    openReadyWithWaitingPrograms(inst);
    qint64 now = 0;
    form->control().setClock([&] { return now; });
    button("StartBtn")->click();
    // The progress rows stay hidden until the first record of each program arrives.
    ASSERT_EQ(form->Status(), RunStatus::Running);
    for (const char* row : {"pnlProgress1", "pnlProgress2"})
        EXPECT_FALSE(w<QWidget>(row)->isVisible()) << row;

    // Messages are fed through WMCopyData directly, without the socket, so the clock alone decides
    // the rates.
    form->WMCopyData(MIGMSG_DATA_COPY, msStarted, "Migration der Orvanto Datenbank gestartet");
    form->WMCopyData(MIGMSG_DATA_PROGRESS, msStarted, "0/240000");
    form->WMCopyData(MIGMSG_DATA_COPY, msStarted, "Tabelle Lagerbestände wird kopiert...");
    form->WMCopyData(MIGMSG_IMG_COPY, msStarted, "Migration der Orvanto Bilderdatenbank gestartet");
    form->WMCopyData(MIGMSG_IMG_PROGRESS, msStarted, "0/5000");
    EXPECT_TRUE(w<QWidget>("pnlProgress1")->isVisible());
    EXPECT_TRUE(w<QWidget>("pnlProgress2")->isVisible());
    // At time zero there is no rate, so no remaining time.
    EXPECT_EQ(w<QLabel>("lblRemaining1")->text(), "");

    now = 5000;  // too early for a rate
    form->WMCopyData(MIGMSG_DATA_PROGRESS, msStarted, "20000/240000");
    // 20,000 of 240,000 is 8.3 %, shown as 8; five seconds are still too short for an estimate.
    EXPECT_EQ(w<QProgressBar>("pbProcess1")->value(), 8);
    EXPECT_EQ(w<QLabel>("lblRemaining1")->text(), "");

    now = 120000;  // 108,000 rows in two minutes: 132,000 more take 2.44 minutes
    // The rate runs from time zero: 900 rows a second leave 146.7 s, 2.44 minutes, shown as 3, so
    // the minutes are rounded up.
    form->WMCopyData(MIGMSG_DATA_PROGRESS, msStarted, "108000/240000");
    // 500 of 5,000 images in 120 s leave 4,500 for 1,080 s, exactly 18 minutes, shown unchanged.
    form->WMCopyData(MIGMSG_IMG_PROGRESS, msStarted, "500/5000");
    EXPECT_EQ(w<QProgressBar>("pbProcess1")->value(), 45);
    EXPECT_EQ(w<QProgressBar>("pbProcess1")->text(), "45 %");
    EXPECT_EQ(w<QLabel>("lblRemaining1")->text(), "noch etwa 3 Minuten");
    EXPECT_EQ(w<QProgressBar>("pbProcess2")->value(), 10);
    EXPECT_EQ(w<QLabel>("lblRemaining2")->text(), "noch etwa 18 Minuten");
    EXPECT_EQ(items("lbProcess1").size(), 2);  // the records add no lines
    EXPECT_EQ(items("lbProcess2").size(), 1);
    screenshot("launcher-progress.png");
    // Points at a fifth and at four fifths of the bar's width: at 45 % the first lies in the
    // filled part and the second beyond it.
    const QImage shot = form->grab().toImage();
    const QProgressBar* bar = w<QProgressBar>("pbProcess1");
    const QPoint filled = bar->mapTo(form.get(), QPoint(bar->width() / 5, bar->height() / 2));
    const QPoint empty = bar->mapTo(form.get(), QPoint(bar->width() * 4 / 5, bar->height() / 2));
    EXPECT_NE(shot.pixel(filled), shot.pixel(empty));  // the bar is drawn part filled

    now = 130000;
    // Once complete, the bar reads 100 and the remaining time is cleared; the window has not grown
    // to fit the rows.
    form->WMCopyData(MIGMSG_DATA_PROGRESS, msStarted, "240000/240000");
    EXPECT_EQ(w<QProgressBar>("pbProcess1")->value(), 100);
    EXPECT_EQ(w<QLabel>("lblRemaining1")->text(), "");
    EXPECT_EQ(form->size(), QSize(640, 480));
}

// A disk too small for the new databases: asked first, "Nein" is the default and keeps the start page.
TEST_F(Window, ShortSpaceQuestionBothAnswers) {
    // The free-space check runs on each click of Start, so the variable set after open() is still
    // read.
    SmallInstallation inst;
    openReadyWithWaitingPrograms(inst);
    qputenv("OV_FREE_SPACE_BYTES", "0");
    // Nothing queued: the box answers with its default, No.
    button("StartBtn")->click();  // no scripted answer: the default button
    ASSERT_EQ(boxes.requests.size(), 1);
    const MessageRequest& question = boxes.requests[0];
    EXPECT_EQ(question.title, "Zu wenig Speicherplatz");
    EXPECT_TRUE(
        question.text.startsWith("Auf dem Datenträger der Installation sind nur noch 0 MB frei; die neuen "
                                 "Datenbanken brauchen voraussichtlich etwa "))
        << question.text.toStdString();
    EXPECT_TRUE(question.text.endsWith(" MB.\n\nSoll die Migration trotzdem gestartet werden?"));
    EXPECT_EQ(question.buttons, QList<MessageButton>({MessageButton::Yes, MessageButton::No}));
    EXPECT_EQ(question.defaultButton, MessageButton::No);
    EXPECT_EQ(form->Status(), RunStatus::Start);
    EXPECT_EQ(page(), 0);
    EXPECT_TRUE(button("StartBtn")->isEnabled());
    // The No answer started nothing.
    EXPECT_EQ(form->control().p1State(), 0);

    // The question comes again on the second start and this time is answered Yes; the variable is
    // cleared only after the click has read it.
    boxes.answers = {MessageButton::Yes};
    button("StartBtn")->click();
    qunsetenv("OV_FREE_SPACE_BYTES");
    EXPECT_EQ(boxes.requests.size(), 2);
    EXPECT_EQ(form->Status(), RunStatus::Running);
    EXPECT_EQ(page(), 1);
    // The run is under way and the data copy's state has moved to 1.
    EXPECT_EQ(form->control().p1State(), 1);
}

TEST_F(Window, CancelNoChangesNothingYesStopsBoth) {
    // Both programs only wait, so the run lasts until cancelled.
    SmallInstallation inst;
    startWithWaitingPrograms(inst);
    ASSERT_EQ(form->Status(), RunStatus::Running);
    EXPECT_EQ(page(), 1);
    EXPECT_FALSE(button("StartBtn")->isVisible());
    EXPECT_TRUE(button("CancelBtn")->isVisible());

    // No leaves both programs running and the window on the running page.
    boxes.answers = {MessageButton::No};
    button("CancelBtn")->click();
    ASSERT_EQ(boxes.requests.size(), 1);
    EXPECT_EQ(boxes.requests[0].kind, MessageKind::Confirmation);
    EXPECT_EQ(boxes.requests[0].title, "Bestätigen");
    EXPECT_EQ(boxes.requests[0].text,
              "Wollen sie die Anpassung der Orvanto Datenbanken wirklich abbrechen ?");
    EXPECT_EQ(boxes.requests[0].buttons, QList<MessageButton>({MessageButton::Yes, MessageButton::No}));
    EXPECT_EQ(form->Status(), RunStatus::Running);
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(form->control().p1State(), 1);
    EXPECT_EQ(form->control().p2State(), 1);
    EXPECT_TRUE(form->isVisible());

    // Status switches to Cancelled at once; the programs end later, hence the wait.
    boxes.answers = {MessageButton::Yes};
    button("CancelBtn")->click();
    EXPECT_EQ(form->Status(), RunStatus::Cancelled);
    ASSERT_TRUE(waitFor([&] { return runEnded(); }));
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(w<QLabel>("lblInfo")->text(),
              "Die Migration der Orvanto Datenbanken wurde vom Benutzer abgebrochen");
    // After a cancel the information page shows neither the log panel nor Send, and the cancel
    // button becomes the close button, with the ampersand marking its shortcut key.
    EXPECT_FALSE(w<QWidget>("pnlLog")->isVisible());
    EXPECT_FALSE(button("SendBtn")->isVisible());
    EXPECT_EQ(button("CancelBtn")->text(), "S&chließen");
    // now the button closes without a question
    button("CancelBtn")->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(boxes.requests.size(), 2);
}

// SIGTERM acts as "Abbrechen" answered with "Ja", and then the window closes.
TEST_F(Window, SigtermCancelsARunningMigrationWithoutAQuestionAndCloses) {
    // The signal is delivered to this very process, where the window turns it into a cancel.
    SmallInstallation inst;
    startWithWaitingPrograms(inst);
    ASSERT_EQ(form->Status(), RunStatus::Running);
    ::raise(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return !form->isVisible(); }, 20000));
    EXPECT_EQ(form->Status(), RunStatus::Cancelled);
    // 143 is 128 plus the signal number of SIGTERM, the shell's convention for a signal's exit
    // code.
    EXPECT_EQ(form->exitCode(), 143);
    EXPECT_TRUE(waitFor([&] { return runEnded(); }, 20000));
    EXPECT_TRUE(boxes.requests.isEmpty());
}

// A signal while a question waits (real dialogs, as on a display): the question closes as
// "Nein", a running migration is cancelled, and the window closes with the signal's code.
TEST_F(Window, ASignalClosesAnOpenQuestionAsNoAndEndsTheWindow) {
    // Each case raises a signal while a different question is open and expects that signal's exit
    // code.
    const struct {
        const char* name;
        bool running;  // the cancel question of a run, else the space question before it
        int signalNumber;
        int exitCode;
        quint8 status;
    } cases[] = {
        {"space question, SIGTERM", false, SIGTERM, 143, RunStatus::Start},
        {"cancel question, SIGINT", true, SIGINT, 130, RunStatus::Cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallInstallation inst;
        // Both cases start from the ready page whose programs only wait.
        openReadyWithWaitingPrograms(inst);
        if (c.running) button("StartBtn")->click();
        ASSERT_EQ(form->Status(), c.running ? RunStatus::Running : RunStatus::Start);
        // Real dialogs replace the scripted boxes for the rest of this iteration, since the
        // presenter is scoped to it.
        QtMessageBox dialogs;
        ScopedMessageBoxPresenter scope(dialogs);
        if (!c.running) qputenv("OV_FREE_SPACE_BYTES", "0");
        // Once the question is on the screen, the signal comes; a question still open much
        // later is closed by hand, so a failure cannot hang the test.
        bool raised = false;
        // The poll fires every 10 ms, also inside the dialog's own event loop, and raises the
        // signal once, as soon as a modal widget is up.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!raised && QApplication::activeModalWidget()) {
                raised = true;
                ::raise(c.signalNumber);
            }
        });
        poll.start(10);
        // With the form as context, this safety close is dropped when the form is destroyed at the
        // end of the case.
        QTimer::singleShot(60000, form.get(), [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        // click() blocks in the dialog until it closes.
        button(c.running ? "CancelBtn" : "StartBtn")->click();  // returns once the question is closed
        // Stopped so it cannot fire again once the question is gone.
        poll.stop();
        qunsetenv("OV_FREE_SPACE_BYTES");
        EXPECT_TRUE(raised);
        // No question is left open after the signal.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(waitFor([&] { return !form->isVisible(); }, 20000));
        EXPECT_EQ(form->exitCode(), c.exitCode);
        EXPECT_EQ(form->Status(), c.status);
        if (c.running)
            EXPECT_TRUE(waitFor([&] { return runEnded(); }, 20000));
        else
            EXPECT_EQ(form->control().p1State(), 0);  // "Nein": nothing started
        form.reset();
    }
}

// Closing is refused while a run goes on, and the two process panels share the running panel's
// height at any window size.
TEST_F(Window, CloseIsRefusedWhileRunningAndPanelsKeepEqualHeight) {
    SmallInstallation inst;
    startWithWaitingPrograms(inst);
    ASSERT_EQ(form->Status(), RunStatus::Running);

    // close() returns false and shows no box.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(boxes.requests.isEmpty());  // refused without a word

    auto* running = w<QWidget>("pnlRunning");
    // Odd heights test the integer division, and the last size brings the window back down.
    for (const QSize size : {QSize(640, 480), QSize(800, 601), QSize(500, 333), QSize(640, 480)}) {
        SCOPED_TRACE(size.height());
        form->resize(size);
        // Lets the layouts apply the resize before the heights are read.
        QCoreApplication::processEvents();
        // Each panel gets half of pnlRunning minus 4, with 4 between them; a pnlRunning 301 high
        // gives 150 - 4 = 146 for each.
        const int want = running->height() / 2 - 4;
        EXPECT_EQ(w<QWidget>("Process1Panel")->height(), want);
        EXPECT_EQ(w<QWidget>("Process2Panel")->height(), want);
        auto* upper = w<QWidget>("Process1Panel");
        EXPECT_EQ(w<QWidget>("Process2Panel")->y(), upper->y() + upper->height() + 4);
    }

    // Once cancelled and ended, the window closes.
    boxes.answers = {MessageButton::Yes};
    button("CancelBtn")->click();
    ASSERT_TRUE(waitFor([&] { return runEnded(); }));
    EXPECT_TRUE(form->close());
}

TEST_F(Window, ProgramThatCannotStartShowsTheErrorAndKeepsTheStartPage) {
    // The image copy is removed only after the start-up check, so the failure comes from starting
    // it, not from the check.
    SmallInstallation inst;
    inst.createOldMain(SmallInstallation::Generation::Newer, "294");
    writeFile(inst.path("ovDataCopy"), kWaits, true);
    open(inst.root());
    QFile::remove(inst.path("ovImgCopy"));
    button("StartBtn")->click();
    ASSERT_EQ(boxes.requests.size(), 1);
    EXPECT_EQ(boxes.requests[0].kind, MessageKind::Error);
    // The error text names the program that could not be started.
    EXPECT_NE(boxes.requests[0].text.indexOf("ovImgCopy"), -1);
    EXPECT_EQ(form->Status(), RunStatus::Start);
    EXPECT_EQ(page(), 0);
    EXPECT_TRUE(form->close());  // status 0: the data copy is ended with the window
}

TEST_F(Window, LogViewShowsMissingEmptyAndCodePageFiles) {
    // Shows how the log view treats a missing file, an empty one, one in a single-byte code page,
    // a reread and the launcher's own report.
    SmallInstallation inst;
    inst.createOldMain(SmallInstallation::Generation::Newer, "294");
    // Both programs exit at once, without writing any log.
    writeFile(inst.path("ovDataCopy"), "#!/bin/sh\nexit 0\n", true);
    writeFile(inst.path("ovImgCopy"), "#!/bin/sh\nexit 0\n", true);
    // An earlier run's report, written in a single-byte code page rather than UTF-8.
    writeFile(inst.path("Pruefbericht.txt"),
              "Alle Daten wurden vollst\xe4ndig \xfc"
              "bernommen\r\n");  // an earlier run's
    open(inst.root());
    button("StartBtn")->click();
    ASSERT_TRUE(waitFor([&] { return runEnded(); }));
    // Neither program wrote its log: the data log is shown empty, not as missing.
    EXPECT_EQ(page(), 2);
    auto* log = w<QPlainTextEdit>("LogFile");
    EXPECT_EQ(log->toPlainText(), "");
    // The data log's button is the one selected when the information page opens.
    EXPECT_TRUE(w<QToolButton>("LoadLogBtn")->isChecked());

    QFile::remove(inst.path("ovImage.log"));
    w<QToolButton>("LogImgLogBtn")->click();
    // A missing log shows this text, whereas the missing data log above showed empty: the missing
    // text appears only for a file that is absent here.
    EXPECT_EQ(log->toPlainText(), "Logdatei konnte nicht erstellt werden");
    EXPECT_TRUE(w<QToolButton>("LogImgLogBtn")->isChecked());
    EXPECT_FALSE(w<QToolButton>("LoadLogBtn")->isChecked());

    // Single-byte umlauts are shown as ä, and the closing CRLF leaves no trailing line.
    writeFile(inst.path("ovData.log"), "Tabelle Vorg\xe4nge: 12 Datens\xe4tze\r\n");
    w<QToolButton>("LoadLogBtn")->click();
    EXPECT_EQ(log->toPlainText(), "Tabelle Vorgänge: 12 Datensätze");
    // pressed again while down: stays down and reads the file anew
    writeFile(inst.path("ovData.log"), "neu\r\n");
    // Clicking the checked button again keeps it checked and reads the file anew, so the view
    // reflects the file's present contents.
    w<QToolButton>("LoadLogBtn")->click();
    EXPECT_TRUE(w<QToolButton>("LoadLogBtn")->isChecked());
    EXPECT_EQ(log->toPlainText(), "neu");
    // Neither program got to its check, and the report of the earlier run went at the start:
    // the launcher's own report of this run says so.
    w<QToolButton>("ReportBtn")->click();
    EXPECT_TRUE(w<QToolButton>("ReportBtn")->isChecked());
    EXPECT_FALSE(log->toPlainText().contains("vollständig übernommen")) << log->toPlainText().toStdString();
    EXPECT_TRUE(log->toPlainText().endsWith("Die Migration wurde nicht vollständig durchgeführt"))
        << log->toPlainText().toStdString();
}

TEST_F(Window, SendAttachesTheLogsThatExist) {
    SmallInstallation inst;
    inst.createOldMain(SmallInstallation::Generation::Newer, "294");
    writeFile(inst.path("ovDataCopy"), "#!/bin/sh\nexit 0\n", true);
    writeFile(inst.path("ovImgCopy"), "#!/bin/sh\nexit 0\n", true);
    // The process-wide settings are swapped for this test and put back at its end.
    const Settings previous = Settings::current();
    Settings s = previous;
    s.mailCommand = inst.path("mailer");
    Settings::setCurrent(s);
    writeFile(inst.path("mailer"),
              "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> \"$0.args\"\nexit 3\n", true);

    open(inst.root());
    button("StartBtn")->click();
    ASSERT_TRUE(waitFor([&] { return runEnded(); }));
    ASSERT_TRUE(button("SendBtn")->isVisible());
    // Removed before Send, so the mail must leave out the image log.
    QFile::remove(inst.path("ovImage.log"));
    button("SendBtn")->click();
    // The stand-in ends like xdg-email without a mail program: an error box with its code.
    ASSERT_TRUE(waitFor([&] { return boxes.requests.size() == 1; }));
    EXPECT_EQ(boxes.requests[0].kind, MessageKind::Error);
    EXPECT_NE(boxes.requests[0].text.indexOf("3"), -1);
    // The log and the launcher's own report (neither stand-in wrote a part) go as copies of
    // what was read: the mail program may read them at any time.
    const QString args = QString::fromUtf8(readFile(inst.path("mailer.args")));
    // Anchored at both ends, so the arguments are exactly a subject, two attachments with absolute
    // paths, and the support address last.
    const QRegularExpressionMatch sent =
        QRegularExpression(
            "^--subject\nSupport\n--attach\n(/[^\n]*/ovData\\.log)\n--attach\n"
            "(/[^\n]*/Pruefbericht\\.txt)\n" +
            QRegularExpression::escape(s.supportAddress) + "\n$")
            .match(args);
    ASSERT_TRUE(sent.hasMatch()) << args.toStdString();
    // Compared by content, since the attached paths are copies of the installation's files.
    EXPECT_EQ(readFile(sent.captured(1)), readFile(inst.path("ovData.log")));
    EXPECT_EQ(readFile(sent.captured(2)), readFile(inst.path("Pruefbericht.txt")));
    Settings::setCurrent(previous);
}

TEST_F(Window, AliasFileThatCannotBeWrittenIsShownAndTheCheckStillRuns) {
    // The alias file's folder is removed, so writing databases.conf fails while the window is
    // created.
    SmallInstallation inst;
    inst.createOldMain(SmallInstallation::Generation::Newer, "294");
    QDir(inst.path("firebird3")).removeRecursively();
    open(inst.root());
    // One error box naming the file; the start-up check still runs and leaves Start enabled.
    ASSERT_EQ(boxes.requests.size(), 1);
    EXPECT_EQ(boxes.requests[0].kind, MessageKind::Error);
    EXPECT_NE(boxes.requests[0].text.indexOf("databases.conf"), -1) << boxes.requests[0].text.toStdString();
    EXPECT_TRUE(button("StartBtn")->isEnabled());  // the file list does not name databases.conf
    // The window does not create the folder again.
    EXPECT_FALSE(QFileInfo::exists(inst.path("firebird3")));
}

// ---------------------------------------------------------------- update button

TEST_F(Window, UpdateButtonWithAStandInUpdater) {
    enum class After { Ready, UpdateNeeded, Closed };
    const struct {
        const char* name;
        const char* script;  // what the stand-in does besides recording its argument
        After after;
    } cases[] = {
        // only the version read anew counts, not the exit code
        {"exit 0, version raised", "cp \"$0.new\" \"$1\"\nexit 0\n", After::Ready},
        {"exit 0, version unchanged", "exit 0\n", After::UpdateNeeded},
        {"exit 1", "exit 1\n", After::Closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallInstallation inst;
        inst.createOldMain(SmallInstallation::Generation::Newer, "293");
        SmallInstallation current;
        current.createOldMain(SmallInstallation::Generation::Newer, "294");
        ASSERT_TRUE(QFile::copy(current.path("db/ov.fdb"), inst.path("ovDBUpdate.new")));
        writeFile(inst.path("ovDBUpdate"),
                  QByteArray("#!/bin/sh\necho \"$1\" > \"$0.args\"\necho Ausgabe\n") + c.script, true);
        open(inst.root());
        ASSERT_TRUE(button("dbUpdateBtn")->isVisible());
        button("dbUpdateBtn")->click();
        ASSERT_TRUE(waitFor([&] { return !form->updateRunning(); }));
        // The updater is given the absolute path of the installation's main database.
        EXPECT_EQ(readFile(inst.path("ovDBUpdate.args")), (inst.path("db/ov.fdb") + "\n").toUtf8());
        // An exit code of 1 ends with an error box and the window hidden, Start staying disabled.
        if (c.after == After::Closed) {
            ASSERT_EQ(boxes.requests.size(), 1);
            EXPECT_EQ(boxes.requests[0].kind, MessageKind::Error);
            EXPECT_EQ(boxes.requests[0].title, "Fehler");
            EXPECT_EQ(boxes.requests[0].text,
                      "Beim Datenbankupdate ist ein Fehler aufgetreten. Das Programm wird beendet.");
            EXPECT_FALSE(form->isVisible());
            EXPECT_FALSE(button("StartBtn")->isEnabled());
        } else {
            // With exit 0 and no new version the update page stays, with its memo again.
            const bool ready = c.after == After::Ready;
            EXPECT_TRUE(boxes.requests.isEmpty());
            EXPECT_EQ(button("StartBtn")->isEnabled(), ready);
            EXPECT_EQ(w<QWidget>("pnlOpt")->isVisible(), ready);
            EXPECT_EQ(button("dbUpdateBtn")->isVisible(), !ready);
            EXPECT_EQ(memo(), (ready ? Infos() : dbUpdateInfos()).join('\n'));
            EXPECT_TRUE(form->isVisible());
        }
        // Requests from this case must not count in the next.
        boxes.requests.clear();
        form.reset();
    }
}

TEST_F(Window, UpdateButtonWithoutAnUpdaterShowsTheErrorAndStaysOnTheUpdatePage) {
    // No updater program exists: the click reports an error and the update page stays usable for
    // another try.
    SmallInstallation inst;
    inst.createOldMain(SmallInstallation::Generation::Newer, "293");
    open(inst.root());
    button("dbUpdateBtn")->click();
    ASSERT_EQ(boxes.requests.size(), 1);
    EXPECT_EQ(boxes.requests[0].kind, MessageKind::Error);
    EXPECT_TRUE(button("dbUpdateBtn")->isVisible());
    EXPECT_TRUE(button("dbUpdateBtn")->isEnabled());
    EXPECT_FALSE(button("StartBtn")->isEnabled());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Window, UpdateButtonRunsTheRealUpdaterInAFolderWithABlank) {
    // Runs only when the real updater has been built.
    if (!SampleInstallation::available("ovDBUpdate")) GTEST_SKIP() << "ovDBUpdate is not built";
    // The second argument names the installation's folder with a blank in it, so the updater must
    // take its path as one argument.
    SampleInstallation inst({"--version", "293"}, "Orvanto Migration");
    open(inst.root());
    ASSERT_TRUE(button("dbUpdateBtn")->isVisible());
    button("dbUpdateBtn")->click();
    // Waits for either outcome, so a failure ends the wait with the box's text shown.
    ASSERT_TRUE(waitFor([&] { return button("StartBtn")->isEnabled() || !boxes.requests.isEmpty(); }));
    EXPECT_TRUE(boxes.requests.isEmpty()) << boxes.requests.value(0).text.toStdString();
    EXPECT_TRUE(w<QWidget>("pnlOpt")->isVisible());
    EXPECT_FALSE(button("dbUpdateBtn")->isVisible());
    // The database file itself now reads as current.
    EXPECT_TRUE(CheckDBVersion(inst.path("db/ov.fdb")).current);
}

TEST_F(Window, UpdateButtonWithTheRealUpdaterOnAVersionTooOldForIt) {
    if (!SampleInstallation::available("ovDBUpdate")) GTEST_SKIP() << "ovDBUpdate is not built";
    // Below the updater's lowest version (dbUpd.Ini of the sample): it ends with exit code 1.
    SampleInstallation inst({"--version", "250"});
    open(inst.root());
    ASSERT_TRUE(button("dbUpdateBtn")->isVisible());
    button("dbUpdateBtn")->click();
    ASSERT_TRUE(waitFor([&] { return !boxes.requests.isEmpty(); }));
    EXPECT_EQ(boxes.requests[0].text, kDbUpdateFailed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(CheckDBVersion(inst.path("db/ov.fdb")).current);
}

// ------------------------------------------------------------------ real runs

TEST_F(Window, StartRunsBothCopyProgramsToTheInformationPage) {
    // Runs only when the real image copy has been built.
    if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    SampleInstallation inst;
    open(inst.root());
    ASSERT_TRUE(button("StartBtn")->isEnabled()) << memo().toStdString();
    // Selected images preset the six-month limit, which the size of store.dat below depends on.
    w<QRadioButton>("rbSelectedImages")->click();
    screenshot("launcher-start.png");

    button("StartBtn")->click();
    ASSERT_EQ(form->Status(), RunStatus::Running);
    EXPECT_EQ(page(), 1);
    // The running page once both lists show some progress.
    bool grabbed = false;
    // Grabs the running page once both lists have shown enough lines and the bars, then keeps
    // waiting until the run has ended.
    ASSERT_TRUE(waitFor([&] {
        if (!grabbed && form->Status() == RunStatus::Running && items("lbProcess1").size() >= 12 &&
            items("lbProcess2").size() >= 2 && w<QWidget>("pnlProgress1")->isVisible() &&
            w<QWidget>("pnlProgress2")->isVisible()) {
            screenshot("launcher-running.png");
            grabbed = true;
        }
        return runEnded();
    }));
    EXPECT_TRUE(grabbed);
    // On failure the data copy's lines explain why.
    ASSERT_EQ(form->Status(), RunStatus::Finished) << items("lbProcess1").join('\n').toStdString();
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(w<QLabel>("lblInfo")->text(), kSuccess);
    EXPECT_EQ(items("lbProcess1").first(), "Migration der Orvanto Datenbank gestartet");
    EXPECT_EQ(items("lbProcess1").last(),
              "Die Migration der Orvanto Datenbank wurde erfolgreich durchgeführt");
    EXPECT_EQ(items("lbProcess2").last(),
              "Die Migration der Orvanto Bilderdatenbank wurde erfolgreich durchgeführt");
    const QString dataLog = LogViewText(inst.path("ovData.log"));
    EXPECT_NE(dataLog.indexOf("Datensätze"), -1);
    // The data log is shown as soon as the information page opens, as the log view reads it.
    EXPECT_EQ(w<QPlainTextEdit>("LogFile")->toPlainText(), dataLog);
    EXPECT_TRUE(w<QToolButton>("LoadLogBtn")->isChecked());
    EXPECT_TRUE(button("SendBtn")->isVisible());
    EXPECT_FALSE(button("StartBtn")->isVisible());
    EXPECT_EQ(button("CancelBtn")->text(), "S&chließen");
    EXPECT_TRUE(boxes.requests.isEmpty());
    // 6 months: the sample's selection (see demo/README.md) has 15 stock numbers
    EXPECT_EQ(QFileInfo(inst.path("store.dat")).size(), 32 + 5 * 15);
    screenshot("launcher-info.png");
    EXPECT_EQ(form->size(), QSize(640, 480));  // no page pushes the window larger

    w<QToolButton>("LogImgLogBtn")->click();
    EXPECT_EQ(w<QPlainTextEdit>("LogFile")->toPlainText(), LogViewText(inst.path("ovImage.log")));
    w<QToolButton>("ReportBtn")->click();
    const QString report = w<QPlainTextEdit>("LogFile")->toPlainText();
    EXPECT_EQ(report, LogViewText(inst.path("Pruefbericht.txt")));
    EXPECT_TRUE(report.endsWith("\nAlle Daten wurden vollständig übernommen")) << report.toStdString();
    screenshot("launcher-report.png");
    EXPECT_TRUE(form->close());
    form.reset();

    // A second start keeps the migrated databases and still prepares fresh empty ones.
    open(inst.root());
    EXPECT_TRUE(button("StartBtn")->isEnabled());
    // Each earlier run's databases are kept under a name with an underscore and a year beginning
    // with 20.
    const QStringList kept = QDir(inst.path("db")).entryList({"ov_20*.db", "ov_img_20*.db", "ov_sec_20*.db"});
    EXPECT_EQ(kept.size(), 3) << kept.join(' ').toStdString();
    for (const QString& name : kept) {
        SCOPED_TRACE(name.toStdString());
        // The empty template's name is the part before "_20": a kept ov_img_20… .db maps to
        // db/empty/ov_img.db.
        const QString empty = inst.path("db/empty/" + name.left(name.indexOf("_20")) + ".db");
        // Each kept database differs from its empty template, can be opened and is named in the
        // memo.
        EXPECT_FALSE(SameFileContents(empty, inst.path("db/" + name)));
        EXPECT_NO_THROW(CheckDatabaseCanBeOpened(inst.path("db/" + name)));
        EXPECT_NE(memo().indexOf(name), -1) << memo().toStdString();
    }
    EXPECT_TRUE(memo().startsWith(Infos().join('\n')));
    // The working databases are again identical to the empty templates, ready for the next run.
    for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(
            SameFileContents(inst.path(QString("db/empty/") + name), inst.path(QString("db/") + name)));
    }
}

// The rehearsal from the window: the button beside Start, the information page with the
// rehearsal's report selected, the mail with it attached, and the installation as it was
// after the start-up check.
TEST_F(Window, RehearsalButtonRunsToItsReportAndChangesNothing) {
    // Runs only when the real image copy has been built.
    if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    SampleInstallation inst;
    const Settings previous = Settings::current();
    Settings s = previous;
    s.mailCommand = inst.path("mailer");
    Settings::setCurrent(s);
    writeFile(inst.path("mailer"), "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> \"$0.args\"\n", true);
    open(inst.root());
    ASSERT_TRUE(button("RehearsalBtn")->isEnabled()) << memo().toStdString();
    EXPECT_TRUE(button("RehearsalBtn")->isVisible());
    screenshot("launcher-rehearsal-start.png");
    // Checksums of every file before the rehearsal.
    QMap<QString, QByteArray> before = FolderChecksums(inst.root());

    button("RehearsalBtn")->click();
    ASSERT_TRUE(waitFor([&] { return page() == 2 && runEnded(); }));
    EXPECT_EQ(w<QLabel>("lblInfo")->text(), "Der Probelauf ist beendet.\nKeine Probleme gefunden");
    EXPECT_TRUE(w<QToolButton>("RehearsalReportBtn")->isChecked());
    const QString report = w<QPlainTextEdit>("LogFile")->toPlainText();
    EXPECT_EQ(report, LogViewText(inst.path("Probelauf.txt")));
    EXPECT_TRUE(report.endsWith("\nKeine Probleme gefunden")) << report.toStdString();
    EXPECT_FALSE(button("StartBtn")->isVisible());
    EXPECT_FALSE(button("RehearsalBtn")->isVisible());
    EXPECT_TRUE(boxes.requests.isEmpty());
    screenshot("launcher-rehearsal-info.png");
    QMap<QString, QByteArray> after = FolderChecksums(inst.root());
    // The rehearsal's report is the only file it may add to the installation.
    after.remove("Probelauf.txt");
    EXPECT_EQ(after, before);

    ASSERT_TRUE(button("SendBtn")->isVisible());
    button("SendBtn")->click();
    // The support address is the last argument, so once it is in the file the whole call has been
    // recorded.
    ASSERT_TRUE(
        waitFor([&] { return readFile(inst.path("mailer.args")).contains(s.supportAddress.toUtf8()); }));
    const QRegularExpressionMatch attachedReport =
        QRegularExpression("--attach\n(/[^\n]*/Probelauf\\.txt)\n")
            .match(QString::fromUtf8(readFile(inst.path("mailer.args"))));
    ASSERT_TRUE(attachedReport.hasMatch());
    // The attached report is a copy with the same contents as the installation's Probelauf.txt.
    EXPECT_EQ(readFile(attachedReport.captured(1)), readFile(inst.path("Probelauf.txt")));
    Settings::setCurrent(previous);
}

// No control of a rehearsal's pages acts on the installation: every button of the running page
// and of the information page is pressed (the update button, hidden there, by its handler as
// well), and the whole installation keeps its checksums. The information page shows and mails
// the rehearsal's own logs, not those of an earlier run; "Zur Startseite" leads back to the
// start page as it was, for a real run or another rehearsal.
TEST_F(Window, NoControlOfARehearsalActsOnTheInstallation) {
    // Runs only when both real programs have been built.
    if (!SampleInstallation::available("ovImgCopy") || !SampleInstallation::available("ovDBUpdate"))
        GTEST_SKIP() << "the programs are not built";
    const struct {
        const char* name;
        QStringList options;
        // The second case's installation is old enough to need the update, which the rehearsal
        // runs on a copy.
        bool update;  // the structure is too old: the update button is on the start page
    } cases[] = {
        {"ready", {}, false},
        {"structure too old", {"--version", "292", "--old-config"}, true},
    };
    const Settings previous = Settings::current();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleInstallation inst(c.options);
        // The mailer and its argument file live outside the installation, so they never change its
        // checksums.
        QTemporaryDir mailDir;
        Settings s = previous;
        s.mailCommand = mailDir.filePath("mailer");
        Settings::setCurrent(s);
        writeFile(s.mailCommand, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> \"$0.args\"\n", true);
        // What an earlier real run left: never to be shown or mailed as the rehearsal's.
        for (const char* name : {"ovData.log", "ovImage.log", "Pruefbericht.txt"})
            writeFile(inst.path(name), "Altes Protokoll eines früheren Laufs\r\n");
        open(inst.root());
        ASSERT_TRUE(button("RehearsalBtn")->isEnabled()) << memo().toStdString();
        EXPECT_EQ(button("dbUpdateBtn")->isVisible(), c.update);
        const QString startMemo = memo();
        // Probelauf.txt is left out, as the rehearsal writes it into the installation.
        const auto checksums = [&] {
            QMap<QString, QByteArray> sums = FolderChecksums(inst.root());
            sums.remove("Probelauf.txt");
            return sums;
        };
        const QMap<QString, QByteArray> before = checksums();
        // Back is skipped, as it would leave the page, and Cancel is pressed only while running,
        // with No queued for its question; any other visible button is pressed in the order
        // findChildren returns.
        const auto pressEveryButton = [&](const char* pageName) {
            SCOPED_TRACE(pageName);
            for (QPushButton* b : form->findChildren<QPushButton*>()) {
                if (!b->isVisible() || b->objectName() == "BackBtn") continue;
                if (b->objectName() == "CancelBtn") {
                    if (form->Status() != RunStatus::Running) continue;  // it would close the window
                    boxes.answers << MessageButton::No;
                }
                b->click();
            }
            // Hidden here, and never to act beside a rehearsal even when asked directly.
            button("dbUpdateBtn")->click();
            form->dbUpdateBtnClick();
            EXPECT_FALSE(form->updateRunning());
            EXPECT_FALSE(button("dbUpdateBtn")->isVisible());
        };

        // The image copy waits a moment: long enough to press the running page's buttons.
        qputenv("OV_IMGCOPY_DELAY_MS", "3000");
        button("RehearsalBtn")->click();
        qputenv("OV_IMGCOPY_DELAY_MS", "0");
        ASSERT_EQ(page(), 1);
        EXPECT_EQ(w<QLabel>("Process1PanelCaption")->text(), "Probelauf: Orvanto Datenbank");
        EXPECT_EQ(w<QLabel>("Process2PanelCaption")->text(), "Probelauf: Orvanto Bilderdatenbank");
        pressEveryButton("running page");
        EXPECT_EQ(form->Status(), RunStatus::Running);  // the question was answered "Nein"
        ASSERT_TRUE(waitFor([&] { return page() == 2 && runEnded(); }));
        // A rehearsal may report neither success nor a share copied.
        for (const char* list : {"lbProcess1", "lbProcess2"})
            for (const QString& line : items(list)) {
                EXPECT_FALSE(line.contains("erfolgreich durchgeführt")) << line.toStdString();
                EXPECT_FALSE(line.contains("% kopiert")) << line.toStdString();
            }
        EXPECT_TRUE(w<QLabel>("lblInfo")->text().startsWith("Der Probelauf ist beendet.\n"));
        EXPECT_TRUE(button("BackBtn")->isVisible());

        // The rehearsal's own logs, each from its own run.
        const struct {
            const char* button;
            const char* contains;
        } logs[] = {
            {"LoadLogBtn", "Der Probelauf der Orvanto Datenbank ist beendet"},
            {"LogImgLogBtn", "Der Probelauf der Orvanto Bilderdatenbank ist beendet"},
            {"ReportBtn", "Orvanto Bilderdatenbank"},
            {"RehearsalReportBtn", "Probelauf der Migration der Orvanto Datenbanken"},
        };
        // Each log button must show the rehearsal's own file, neither the old one nor the missing
        // text.
        for (const auto& l : logs) {
            SCOPED_TRACE(l.button);
            w<QToolButton>(l.button)->click();
            const QString shown = w<QPlainTextEdit>("LogFile")->toPlainText();
            EXPECT_TRUE(shown.contains(QString::fromUtf8(l.contains))) << shown.toStdString();
            EXPECT_FALSE(shown.contains("Altes Protokoll")) << shown.toStdString();
            EXPECT_FALSE(shown.contains(kLogMissing)) << shown.toStdString();
        }
        // Pressing Send on the information page writes the argument file awaited next.
        pressEveryButton("information page");
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(s.mailCommand + ".args"); }));
        const QStringList attached = QString::fromUtf8(readFile(s.mailCommand + ".args")).split('\n');
        // The mail takes copies of what it read: the installation's Probelauf.txt, and the
        // rehearsal's own logs, never the installation's old ones.
        const auto copyOf = [&](const char* name) {
            const QStringList found =
                attached.filter(QRegularExpression("/" + QRegularExpression::escape(name) + "$"));
            EXPECT_EQ(found.size(), 1) << name << " " << attached.join(' ').toStdString();
            return found.isEmpty() ? QByteArray() : readFile(found.first());
        };
        EXPECT_EQ(copyOf("Probelauf.txt"), readFile(inst.path("Probelauf.txt")));
        for (const char* name : {"ovData.log", "ovImage.log", "Pruefbericht.txt"}) {
            // The installation's own log paths are never attached, only copies of what the
            // rehearsal wrote.
            EXPECT_FALSE(attached.contains(inst.path(name))) << name;
            EXPECT_FALSE(copyOf(name).contains("Altes Protokoll")) << name;
        }
        EXPECT_EQ(checksums(), before);

        // Back to the start page as it was: nothing changed, a real run or another rehearsal next.
        button("BackBtn")->click();
        EXPECT_EQ(page(), 0);
        EXPECT_EQ(form->Status(), RunStatus::Start);
        EXPECT_TRUE(memo().startsWith(startMemo)) << memo().toStdString();
        EXPECT_TRUE(memo().contains("Letzter Probelauf: ")) << memo().toStdString();
        EXPECT_EQ(button("StartBtn")->isEnabled(), !c.update);
        EXPECT_TRUE(button("RehearsalBtn")->isVisible());
        EXPECT_TRUE(button("RehearsalBtn")->isEnabled());
        EXPECT_EQ(button("dbUpdateBtn")->isVisible(), c.update);
        EXPECT_FALSE(button("BackBtn")->isVisible());
        EXPECT_FALSE(button("SendBtn")->isVisible());
        EXPECT_EQ(button("CancelBtn")->text(), "Abbrechen");
        EXPECT_EQ(checksums(), before);
        // With the old structure, a second rehearsal still leaves the database's version
        // unchanged.
        if (c.update) {
            button("RehearsalBtn")->click();
            ASSERT_TRUE(waitFor([&] { return page() == 2 && runEnded(); }));
            EXPECT_TRUE(w<QLabel>("lblInfo")->text().startsWith("Der Probelauf ist beendet.\n"));
            EXPECT_EQ(checksums(), before);
            EXPECT_FALSE(CheckDBVersion(inst.path("db/ov.fdb")).current);
        } else {
            // Otherwise a real run follows and ends in success, its lines and caption free of
            // rehearsal text.
            button("StartBtn")->click();
            ASSERT_TRUE(waitFor([&] { return page() == 2 && runEnded(); }));
            EXPECT_EQ(w<QLabel>("lblInfo")->text(), kSuccess);
            EXPECT_TRUE(items("lbProcess1").filter("Probelauf").isEmpty())
                << items("lbProcess1").join('\n').toStdString();
            EXPECT_EQ(w<QLabel>("Process1PanelCaption")->text(), "Orvanto Datenbank");
        }
        form.reset();
    }
    Settings::setCurrent(previous);
}

// Whichever program fails, both are stopped, and the summary names the one that failed.
TEST_F(Window, AnErrorOfEitherProgramStopsBothAndShowsTheSummary) {
    if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    const struct {
        const char* name;
        // Removed after the start-up check, so Start is enabled and the program fails only while
        // running.
        const char* removeAfterCheck;  // makes that program fail
        const char* imgDelay;
        const char* summary;
    } cases[] = {
        // The image copy waits its usual 5 s: the data copy's error arrives while it waits.
        {"data copy", "mapping.dat", "5000",
         "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten"},
        {"image copy", "db/ov_img.fdb", "0",
         "Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the window exists, so the image copy started from it inherits the delay.
        qputenv("OV_IMGCOPY_DELAY_MS", c.imgDelay);
        SampleInstallation inst;
        open(inst.root());
        ASSERT_TRUE(button("StartBtn")->isEnabled());
        ASSERT_TRUE(QFile::remove(inst.path(c.removeAfterCheck)));
        button("StartBtn")->click();
        ASSERT_TRUE(waitFor([&] { return runEnded(); }));
        EXPECT_EQ(form->Status(), RunStatus::Failed);
        EXPECT_EQ(page(), 2);
        EXPECT_EQ(w<QLabel>("lblInfo")->text(), c.summary);
        // After a failure the log view stays empty until a log button is pressed, while a finished
        // run shows the data log at once.
        EXPECT_EQ(w<QPlainTextEdit>("LogFile")->toPlainText(), "");  // until a log button is pressed
        EXPECT_TRUE(button("SendBtn")->isVisible());
        EXPECT_TRUE(w<QWidget>("pnlLog")->isVisible());
        EXPECT_TRUE(boxes.requests.isEmpty());
        // the failing program logged its error before it reported it
        const QString log = LogViewText(
            inst.path(QString(c.removeAfterCheck) == "mapping.dat" ? "ovData.log" : "ovImage.log"));
        EXPECT_FALSE(log.isEmpty());
        form.reset();
    }
}
