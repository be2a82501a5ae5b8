// The window on Qt's offscreen platform: its form, its rows, the key preview, and a
// picture of it after a run (/tmp/ovDBUpdate-window.png).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "UpdateFolder.h"
#include "ovDBUpdMain.h"
#include "ovDBUpdStr.h"

using namespace updtest;
using namespace ovDBUpdStr;

namespace {

// One QApplication for the whole program, gone before the exit handlers run: Qt's own
// statics do not outlive it.
class ApplicationEnvironment : public ::testing::Environment {
public:
    // argc and argv are static because QApplication keeps referring to them for its whole
    // lifetime; locals would dangle once SetUp returns.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_UpdateWindow";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    // Destroying the application here, in TearDown, ends it before static destructors run.
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

// gtest owns the environment.
[[maybe_unused]] const ::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Item texts in display order, for comparison with whole expected row lists.
QStringList rowsOf(const QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

class UpdaterWindow : public ::testing::Test {
protected:
    // Every test gets the same settings and both update scripts, 292 and 293; tests differ only in
    // the database version they create, or in having none.
    void SetUp() override {
        folder.writeIni(kIni);
        folder.writeScript("upd292.sql", kScript292);
        folder.writeScript("upd293.sql", kScript293);
    }
    UpdateFolder folder;
};

// A database already at 294 leaves nothing to run. Title, fixed 600 by 400 size, missing close
// button and system menu, and the 11 pixel font are all checked before the first show.
TEST_F(UpdaterWindow, FormAndRowsBeforeItIsShown) {
    folder.createDatabase("294");
    TMainFrm form(folder.root(), {folder.database()});
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Datenbank Update");
    EXPECT_EQ(form.size(), QSize(600, 400));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());  // fixed border
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(form.font().pixelSize(), 11);

    QListWidget* list = form.listBox();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The list sits 3 pixels inside each edge: 600 - 2*3 = 594 wide, 400 - 2*3 = 394 high.
    EXPECT_EQ(list->geometry(), QRect(3, 3, 594, 394));
    EXPECT_EQ(list->frameShape(), QFrame::Box);
    EXPECT_EQ(list->frameShadow(), QFrame::Plain);
    // An up-to-date database gives five rows, ending with the close notice, which is both current
    // and selected at index 4.
    EXPECT_EQ(rowsOf(list), QStringList({SConnect().arg(folder.database()), SConnected(),
                                         "Aktuelle Datenbankversion : 294", SUpToDate(), SCloseNotice()}));
    EXPECT_EQ(list->currentRow(), 4);
    EXPECT_TRUE(list->item(4)->isSelected());
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 17);
    EXPECT_EQ(form.exitCode(), 0);
}

// From 292 both scripts run; the wait allows up to two minutes for the status to reach an outcome.
TEST_F(UpdaterWindow, RunThenAnyKeyCloses) {
    folder.createDatabase("292");
    TMainFrm form(folder.root(), {folder.database()});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // StartTimer fires a second after the connect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return IsOutcome(form.updater().status()); }, 120000));
    EXPECT_EQ(form.updater().status(), usDone);
    EXPECT_EQ(storedVersion(folder.database()), "294");
    const QStringList rows = rowsOf(form.listBox());
    // Seven rows: row 4 names the first script as started, and the last row is the close notice,
    // which is also current.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[4], SScriptStarted().arg(folder.path("Scripts/upd292.sql")));
    EXPECT_EQ(rows[6], SCloseNotice());
    EXPECT_EQ(form.listBox()->currentRow(), 6);

    // The picture is only saved for looking at; the test asserts nothing about its content except
    // that saving worked.
    const QString picture = QStringLiteral("/tmp/ovDBUpdate-window.png");
    EXPECT_TRUE(form.grab().save(picture));

    // A modifier alone, sent to the list that has the focus, closes the window.
    form.listBox()->setFocus();
    QTest::keyClick(form.listBox(), Qt::Key_Shift);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.exitCode(), 0);
}

// A key pressed while the updater is still idle closes the window and stops the start timer.
// Waiting 1.5 seconds then shows that no update begins later and the stored version stays 292.
TEST_F(UpdaterWindow, KeyBeforeTheRunClosesWithoutUpdate) {
    folder.createDatabase("292");
    TMainFrm form(folder.root(), {folder.database()});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(form.updater().status(), usIdle);
    QTest::keyClick(&form, Qt::Key_A);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.updater().startTimerActive());
    QTest::qWait(1500);  // past the start timer's interval: nothing runs
    EXPECT_EQ(form.updater().status(), usIdle);
    EXPECT_EQ(form.exitCode(), 0);
    EXPECT_EQ(storedVersion(folder.database()), "292");
}

// Without a database argument the status is an outcome at once. The window stays open at first,
// then closes by itself within the wait and reports exit code 1.
TEST_F(UpdaterWindow, OutcomeClosesAfterFiveTicks) {
    TMainFrm form(folder.root(), {});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.updater().status(), usNoDatabase);
    EXPECT_TRUE(form.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 60000));
    EXPECT_EQ(form.exitCode(), 1);
}

}  // namespace
