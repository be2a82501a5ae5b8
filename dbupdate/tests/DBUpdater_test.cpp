/*
 * Drives DBUpdater through its whole life against real databases built by UpdateFolder. Each test
 * writes a settings file, scripts and a database at a chosen version, and constructs the updater
 * with a FakeView. It calls FormCreate for the version gate and then, if the gate left it idle,
 * StartTimerTimer for the script run. Results are checked in three places: the rows the view
 * received, the stamped lines of dbupd.log read back through logFile, and the database itself via
 * storedVersion and columnValues. The fixture holds the updater in a member, so the view's
 * onProcess callback can reach it during a run and a test can release it with reset().
 */
#include "DBUpdater.h"

#include <gtest/gtest.h>

#include "Installation.h"
#include "MessageBox.h"
#include "UpdateFolder.h"
#include "ovDBUpdStr.h"

using namespace updtest;
using namespace ovDBUpdStr;

namespace {

// Eighty hyphens: the rule line that frames each part of the error block walked by
// checkErrorBlock.
const QString kSeparator(80, u'-');

// Answers every message box with DefaultAnswer so nothing waits for a click, and keeps each text
// for the test to compare; only the unwritable-log tests install it, through
// ScopedMessageBoxPresenter.
struct RecordingBoxes : MessageBoxPresenter {
    MessageButton present(const MessageRequest& request) override {
        shown << request.text;
        return DefaultAnswer(request);
    }
    QStringList shown;
};

class Updater : public ::testing::Test {
protected:
    void SetUp() override { ensureTestApplication(); }

    // Replaces any earlier updater. FormCreate runs the version gate, so on return the status is
    // already an outcome or usIdle; root() ends in "/", which the updater receives as its folder.
    DBUpdater& start(const QStringList& args) {
        updater = std::make_unique<DBUpdater>(view, folder.root(), args);
        updater->FormCreate();
        return *updater;
    }
    DBUpdater& startOnDatabase() { return start({folder.database()}); }
    // The gate must leave the updater idle; the start timer's tick is then fired by hand and runs
    // every script synchronously, so the caller sees the finished run.
    DBUpdater& run() {
        DBUpdater& u = startOnDatabase();
        EXPECT_EQ(u.status(), usIdle);
        u.StartTimerTimer();
        return u;
    }
    QString script(const QString& name) const { return folder.path(QStringLiteral("Scripts/") + name); }
    // Names in key order, so a test can see which scripts' inserts survived and in what sequence.
    QStringList lager() const {
        return columnValues(folder.database(), "select BEZEICHNUNG from LAGER order by LAGER_NR");
    }

    // Members are destroyed in reverse order, so updater goes first, before the view and folder it
    // was constructed with.
    UpdateFolder folder;
    FakeView view;
    std::unique_ptr<DBUpdater> updater;
};

// --- version gate ------------------------------------------------------------------------

TEST_F(Updater, DatabaseAtVersionIsUpToDate) {
    folder.writeIni(kIni);
    folder.createDatabase("294");
    DBUpdater& u = startOnDatabase();
    // The gate's four rows for a current database; the view then gets SCloseNotice as a fifth row,
    // which the log omits.
    const QStringList expected = {SConnect().arg(folder.database()), SConnected(),
                                  "Aktuelle Datenbankversion : 294", SUpToDate()};
    EXPECT_EQ(u.status(), usUpToDate);
    EXPECT_EQ(u.exitCode(), 0);
    EXPECT_EQ(view.rows, expected + QStringList{SCloseNotice()});
    EXPECT_EQ(unstamped(folder.logFile()), expected);  // the closing notice is not logged
    EXPECT_TRUE(u.closeTimerActive());
    // the start timer runs whatever the gate decided; its one tick changes nothing
    EXPECT_TRUE(u.startTimerActive());
    u.StartTimerTimer();
    EXPECT_FALSE(u.startTimerActive());
    EXPECT_EQ(u.status(), usUpToDate);
    // Still the five rows from the gate: the tick on an up-to-date updater added none.
    EXPECT_EQ(view.rows.size(), 5);
    EXPECT_EQ(storedVersion(folder.database()), "294");
}

// Each case builds its own folder, database and updater; a stored version that is no number reads
// as 0 and therefore falls below MIN_VERSION 290.
TEST_F(Updater, GateDecisions) {
    const struct {
        const char* name;
        QByteArray ini;  // null: no dbUpd.Ini
        const char* version;
        Generation generation;
        TUpdateStatus want;
        QString lastText;  // the gate's last row before the closing notice (or the last row)
    } cases[] = {
        {"equal to MIN_VERSION runs", "[COMMON]\nVERSION=294\nMIN_VERSION=292\n", "292", Generation::Newer,
         usIdle, "Neue Datenbankverion : 294"},
        {"MIN_VERSION above VERSION", "[COMMON]\nVERSION=290\nMIN_VERSION=300\n", "295", Generation::Newer,
         usTooOld, STooOld().arg(295).arg(300)},
        {"below MIN_VERSION", kIni, "280", Generation::Newer, usTooOld, STooOld().arg(280).arg(290)},
        {"above VERSION", kIni, "300", Generation::Newer, usUpToDate, SUpToDate()},
        {"no settings file", QByteArray(), "5", Generation::Newer, usUpToDate, SUpToDate()},
        {"hexadecimal settings", "[common]\nversion=$126\nmin_version=0x124\n", "292", Generation::Newer,
         usIdle, "Neue Datenbankverion : 294"},
        {"entry is no number", kIni, "zweihundert", Generation::Newer, usTooOld, STooOld().arg(0).arg(290)},
        {"older generation", kIni, "293", Generation::Older, usIdle, "Neue Datenbankverion : 294"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFolder f;
        // A default-constructed QByteArray is null while one built from a literal is not, so only
        // the "no settings file" case skips writing dbUpd.Ini.
        if (!c.ini.isNull()) f.writeIni(c.ini);
        f.createDatabase(c.version, c.generation);
        FakeView v;
        DBUpdater u(v, f.root(), {f.database()});
        u.FormCreate();
        EXPECT_EQ(u.status(), c.want);
        // Of the statuses in the table only usTooOld gives exit code 1; usIdle and usUpToDate give
        // 0.
        EXPECT_EQ(u.exitCode(), c.want == usTooOld ? 1 : 0);
        ASSERT_GE(v.rows.size(), 4);
        // After an outcome the close notice is the last row, so the gate's own last text sits at
        // size-2; for usIdle nothing follows it. Example: "equal to MIN_VERSION runs" gives
        // connect, connected, "Aktuelle Datenbankversion : 292", "Neue Datenbankverion : 294", so
        // index 3 is checked.
        EXPECT_EQ(v.rows.value(IsOutcome(c.want) ? v.rows.size() - 2 : v.rows.size() - 1), c.lastText);
        // the log is written at an outcome, and only then
        EXPECT_EQ(f.hasLog(), IsOutcome(c.want));
        // The gate leaves the start timer on whatever it decided; only the close timer depends on
        // the outcome.
        EXPECT_EQ(u.startTimerActive(), true);
        EXPECT_EQ(u.closeTimerActive(), IsOutcome(c.want));
    }
}

TEST_F(Updater, NoDatabase) {
    folder.writeIni(kIni);
    // The real database lies in a folder whose name holds a blank; an unquoted command
    // line hands over only the part before the blank.
    UpdateFolder blank(folder.path("Orvanto Migration"));
    // The real database exists under a path with a blank, so the split-argument case fails for its
    // splitting and not for a missing file.
    blank.createDatabase("292");
    ASSERT_TRUE(QFileInfo(blank.database()).isFile());
    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        {"no argument", {}},
        {"empty argument", {""}},
        {"no such file", {folder.path("db/ov.fdb")}},
        {"a folder", {folder.path("Scripts")}},
        {"path split at its blank", {folder.path("Orvanto"), "Migration/db/ov.fdb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike GateDecisions the folder is shared by all cases, so the previous case's log is
        // removed and logFile shows only this case's line.
        QFile::remove(folder.path("dbupd.log"));
        FakeView v;
        DBUpdater u(v, folder.root(), c.args);
        u.FormCreate();
        EXPECT_EQ(u.status(), usNoDatabase);
        EXPECT_EQ(u.exitCode(), 1);
        EXPECT_EQ(v.rows, QStringList({SNoDatabase(), SCloseNotice()}));
        EXPECT_EQ(unstamped(folder.logFile()), QStringList({SNoDatabase()}));
        // A missing database stops the start timer, unlike the up-to-date and too-old outcomes,
        // which leave it running.
        EXPECT_FALSE(u.startTimerActive());
        EXPECT_TRUE(u.closeTimerActive());
    }
}

TEST_F(Updater, ConnectionErrorIsOneLine) {
    folder.writeIni(kIni);
    // A text file at the database's path makes the connect itself fail.
    folder.write("db/ov.fdb", "Dies ist keine Datenbank\r\n");
    DBUpdater& u = startOnDatabase();
    EXPECT_EQ(u.status(), usFailed);
    EXPECT_EQ(u.exitCode(), 1);
    // Exactly three rows: the connect line, the error, and the close notice; no "connected" row
    // appears.
    ASSERT_EQ(view.rows.size(), 3);
    EXPECT_EQ(view.rows[0], SConnect().arg(folder.database()));
    EXPECT_FALSE(view.rows[1].isEmpty());
    // However many lines the server's message has, it reaches the view as one row.
    EXPECT_FALSE(view.rows[1].contains(u'\n'));
    EXPECT_EQ(view.rows[2], SCloseNotice());
    // The log holds the same two lines without the close notice.
    EXPECT_EQ(unstamped(folder.logFile()), view.rows.mid(0, 2));
    EXPECT_FALSE(u.startTimerActive());
}

TEST_F(Updater, GateErrorCountsAsConnectError) {
    folder.writeIni(kIni);
    // An older-generation database, so the gate reads its version through READ_CFGINTVALUE;
    // dropping that procedure makes the gate's query fail after a successful connect.
    folder.createDatabase("292", Generation::Older);
    {
        // The connection is released at the closing brace, before the updater opens the database.
        auto c = testdb::connectOld(folder.database());
        testdb::exec(*c, "drop procedure READ_CFGINTVALUE");
    }
    DBUpdater& u = startOnDatabase();
    EXPECT_EQ(u.status(), usFailed);
    EXPECT_EQ(u.exitCode(), 1);
    // The failure comes after the two connect rows, so the error is the third row and names the
    // missing procedure.
    ASSERT_EQ(view.rows.size(), 4);
    EXPECT_EQ(view.rows[1], SConnected());
    EXPECT_TRUE(view.rows[2].contains("READ_CFGINTVALUE")) << view.rows[2].toStdString();
    EXPECT_FALSE(u.startTimerActive());
}

// --- update run ----------------------------------------------------------------------------

TEST_F(Updater, TwoScriptsInOrder) {
    folder.writeIni(kIni);
    folder.writeScript("upd292.sql", kScript292);
    folder.writeScript("upd293.sql", kScript293);
    folder.createDatabase("292");
    DBUpdater& u = run();
    EXPECT_EQ(u.status(), usDone);
    EXPECT_EQ(u.exitCode(), 0);
    // Each script raises the stored version with WRITE_CONFIG, so after upd292 and upd293 the
    // updater reports 294.
    EXPECT_EQ(u.dbVersion(), 294);
    const QString s292 = script("upd292.sql");
    const QString s293 = script("upd293.sql");
    // The view shows only when each script started; the matching SScriptDone lines go to the log
    // alone, as the next expectation shows.
    EXPECT_EQ(view.rows,
              QStringList({SConnect().arg(folder.database()), SConnected(), "Aktuelle Datenbankversion : 292",
                           "Neue Datenbankverion : 294", SScriptStarted().arg(s292),
                           SScriptStarted().arg(s293), SCloseNotice()}));
    EXPECT_EQ(unstamped(folder.logFile()),
              QStringList({SConnect().arg(folder.database()), SConnected(), "Aktuelle Datenbankversion : 292",
                           "Neue Datenbankverion : 294", SScriptStarted().arg(s292), SScriptDone().arg(s292),
                           SScriptStarted().arg(s293), SScriptDone().arg(s293)}));
    EXPECT_EQ(storedVersion(folder.database()), "294");
    // the script's bytes reach the ISO8859_1 database unchanged
    EXPECT_EQ(lager(), QStringList({QStringLiteral("Tür vorne links"), "Haube"}));
    // LAGER_ANZAHL is the procedure created inside kScript293's SET TERM block; it counts LAGER,
    // which holds two rows after both scripts.
    EXPECT_EQ(columnValues(folder.database(), "select ANZAHL from LAGER_ANZAHL"), QStringList({"2"}));
}

// A settings file that is there but names no target version must not let a database pass
// the gate as current: the launcher would migrate an old structure.
TEST_F(Updater, DamagedSettingsFail) {
    const struct {
        const char* name;
        QByteArray ini;
    } cases[] = {
        {"version is no number", "[COMMON]\nVERSION=zwei9vier\nMIN_VERSION=290\n"},
        {"no version", "[COMMON]\nMIN_VERSION=290\n"},
        {"no section", "VERSION=294\n"},
        {"UTF-16 without mark",
         QByteArray("[\0C\0O\0M\0M\0O\0N\0]\0\n\0V\0E\0R\0S\0I\0O\0N\0=\0002\0009\0004\0", 40)},
    };
    // Every damaged file must stop at the gate with usFailed and leave the database at 292.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFolder f;
        f.writeIni(c.ini);
        f.createDatabase("292", Generation::Newer);
        FakeView v;
        DBUpdater u(v, f.root(), {f.database()});
        u.FormCreate();
        EXPECT_EQ(u.status(), usFailed);
        EXPECT_EQ(u.exitCode(), 1);
        // The first row names dbUpd.Ini under the root, so the settings are judged before any
        // connect row is shown.
        EXPECT_EQ(v.rows.value(0), SIniNoVersion().arg(QDir(f.root()).filePath("dbUpd.Ini")));
        EXPECT_TRUE(f.hasLog());
        EXPECT_FALSE(u.startTimerActive());
        EXPECT_EQ(storedVersion(f.database()), "292");
    }
}

TEST_F(Updater, MissingKeyStopsAfterTheCommittedStep) {
    // Only key 292 is listed, so once upd292.sql raises the version to 293 there is no entry for
    // the next step.
    folder.writeIni("[COMMON]\nVERSION=294\nMIN_VERSION=290\n[SCRIPT]\n292=upd292.sql\n");
    folder.writeScript("upd292.sql", kScript292);
    folder.writeScript("upd293.sql", kScript293);
    folder.createDatabase("292");
    DBUpdater& u = run();
    EXPECT_EQ(u.status(), usFailed);
    EXPECT_EQ(u.exitCode(), 1);
    const QStringList log = unstamped(folder.logFile());
    // With no key the missing-script message gets the Scripts folder with nothing after its "/".
    EXPECT_EQ(log.last(), SScriptMissing().arg(folder.path("Scripts/")));
    EXPECT_EQ(log.value(log.size() - 2), SScriptDone().arg(script("upd292.sql")));
    // 293 shows upd292.sql was committed before the run stopped, and only its insert is in LAGER.
    EXPECT_EQ(storedVersion(folder.database()), "293");
    EXPECT_EQ(lager(), QStringList({QStringLiteral("Tür vorne links")}));
}

// The settings name upd293.sql but the file is never written; here the message names the full
// missing path.
TEST_F(Updater, MissingScriptFile) {
    folder.writeIni(kIni);
    folder.writeScript("upd292.sql", kScript292);
    folder.createDatabase("292");
    DBUpdater& u = run();
    EXPECT_EQ(u.status(), usFailed);
    EXPECT_EQ(unstamped(folder.logFile()).last(), SScriptMissing().arg(script("upd293.sql")));
    EXPECT_EQ(storedVersion(folder.database()), "293");
}

// A script that is there but cannot be read fails the run: a later step would give the
// database the new version with this one missing. (The tests run as root, who reads any file
// whatever its permissions; reading this one fails with an I/O error.)
TEST_F(Updater, UnreadableScriptStopsTheRun) {
    folder.writeIni(kIni);
    ASSERT_TRUE(QFile::link("/proc/self/mem", script("upd292.sql")));
    folder.writeScript("upd293.sql", kScript293);
    folder.createDatabase("292");
    DBUpdater& u = run();
    EXPECT_EQ(u.status(), usFailed);
    EXPECT_EQ(u.exitCode(), 1);
    const QStringList log = unstamped(folder.logFile());
    EXPECT_EQ(log.last(), QStringLiteral("Datei %1 konnte nicht geöffnet werden").arg(script("upd292.sql")));
    // No log line mentions upd293.sql at all, not even its start.
    EXPECT_TRUE(log.filter(script("upd293.sql")).isEmpty()) << "a later script ran";
    // Neither script changed anything: the version stays 292 and kScript293's procedure does not
    // exist.
    EXPECT_EQ(storedVersion(folder.database()), "292");
    EXPECT_TRUE(
        columnValues(folder.database(),
                     "select count(*) from rdb$procedures where rdb$procedure_name = 'LAGER_ANZAHL'") ==
        QStringList{"0"});
}

// The scripts' text reaches the database in its code page: "€" lands as the byte 0x80. What the
// code page cannot hold is refused, naming the script and the line, before any statement runs.
TEST_F(Updater, ScriptTextInTheCodePage) {
    const struct {
        const char* name;
        QByteArray script;
        QByteArray stored;  // bytes of LAGER 1 afterwards, when the script ran
        const char* error;  // the log's last line, when it was refused
    } cases[] = {
        {"Windows-1252 bytes",
         "INSERT INTO LAGER VALUES (1, '5 \x80 \x84Rabatt\x93');\r\n"
         "EXECUTE PROCEDURE WRITE_CONFIG(10100, '293');\r\n",
         "5 \x80 \x84Rabatt\x93", nullptr},
        {"UTF-8 with mark",
         "\xEF\xBB\xBFINSERT INTO LAGER VALUES (1, 'T\xC3\xBCr 5 \xE2\x82\xAC');\r\n"
         "EXECUTE PROCEDURE WRITE_CONFIG(10100, '293');\r\n",
         "T\xFCr 5 \x80", nullptr},
        {"character the code page lacks",
         "\xEF\xBB\xBF"
         "EXECUTE PROCEDURE WRITE_CONFIG(10100, '293');\r\n"
         "INSERT INTO LAGER VALUES (1, '\xC5\x81\xC3\xB3"
         "d\xC5\xBA');\r\n",
         {},
         "Zeile 2: Das Zeichen „?“ (U+0141) ist in der Codepage WINDOWS-1252 nicht darstellbar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFolder f;
        // Target 293 with a single script, so each case runs only upd292.sql.
        f.writeIni("[COMMON]\nVERSION=293\nMIN_VERSION=290\n[SCRIPT]\n292=upd292.sql\n");
        f.writeScript("upd292.sql", c.script);
        f.createDatabase("292");
        FakeView v;
        DBUpdater u(v, f.root(), {f.database()});
        u.FormCreate();
        u.StartTimerTimer();
        const QStringList log = unstamped(f.logFile());
        // A null error marks a script that is expected to run; otherwise the refusal text is
        // checked.
        if (c.error) {
            EXPECT_EQ(u.exitCode(), 1);
            // The refusal line is "Script <path>, " followed by the line number and the character
            // that cannot be held.
            EXPECT_EQ(log.last(), QStringLiteral("Script %1, ").arg(f.path("Scripts/upd292.sql")) +
                                      QString::fromUtf8(c.error));
            EXPECT_EQ(storedVersion(f.database()), "292");  // nothing of the script ran
        } else {
            EXPECT_EQ(u.exitCode(), 0) << log.join('\n').toStdString();
            // Casting to octets returns the raw bytes, and fromLatin1 turns each byte into one
            // character, so the comparison is byte for byte.
            EXPECT_EQ(columnValues(f.database(),
                                   "select cast(BEZEICHNUNG as varchar(80) character set octets) from LAGER"),
                      QStringList{QString::fromLatin1(c.stored)});
        }
    }
}

// Checks the error block that ends `lines` and returns its statement lines.
QStringList checkErrorBlock(const QStringList& lines, const QString& scriptFile, int sqlCode) {
    // The last match is used, so when several blocks were logged the newest one is checked.
    const qsizetype start = lines.lastIndexOf(QStringLiteral(" Datei : ") + scriptFile);
    EXPECT_GE(start, 2);
    // Returning early keeps start-2 from going below zero; the caller's comparison then fails on
    // the empty list.
    if (start < 2) return {};
    QStringList block = lines.mid(start - 2);
    // value() yields an empty string beyond the end, so a block that is too short fails these
    // checks instead of indexing out of range.
    EXPECT_EQ(block.value(0), "");
    EXPECT_EQ(block.value(1), kSeparator);
    EXPECT_EQ(block.value(3), kSeparator);
    EXPECT_TRUE(block.value(4).startsWith("Fehlercode : 3355")) << block.value(4).toStdString();
    EXPECT_EQ(block.value(5), kSeparator);
    EXPECT_EQ(block.value(6), "");
    EXPECT_EQ(block.value(7), "Fehlercodes");
    // Error codes start at index 8, one per line, up to the first empty line.
    qsizetype i = 8;
    while (i < block.size() && !block[i].isEmpty()) {
        bool number = false;
        // toLong with an ok flag: a line that is not a whole number fails the check.
        block[i].toLong(&number);
        EXPECT_TRUE(number) << block[i].toStdString();
        ++i;
    }
    EXPECT_GT(i, 8);  // at least one code
    EXPECT_EQ(block.value(i + 1), kSeparator);
    EXPECT_EQ(block.value(i + 2), "ISC-Fehlermeldung");
    EXPECT_EQ(block.value(i + 3), kSeparator);
    // Skips the blank, rule, "ISC-Fehlermeldung" heading and rule to reach the first message line.
    i += 4;
    const qsizetype messageStart = i;
    while (i < block.size() && block[i] != kSeparator) ++i;
    EXPECT_GT(i, messageStart);  // the message has lines
    EXPECT_EQ(block.value(i + 1), "SQL-Fehlermeldung");
    EXPECT_EQ(block.value(i + 2), kSeparator);
    EXPECT_EQ(block.value(i + 3), "");
    // The SQL code stands alone on its line, for example -204 in the callers here.
    EXPECT_EQ(block.value(i + 4), QString::number(sqlCode));
    i += 5;
    while (i < block.size() && !block[i].isEmpty()) ++i;  // the SQL message
    EXPECT_EQ(block.value(i + 1), kSeparator);
    EXPECT_EQ(block.value(i + 2), "Script");
    EXPECT_EQ(block.value(i + 3), kSeparator);
    EXPECT_EQ(block.value(i + 4), "");
    EXPECT_EQ(block.value(block.size() - 2), "");
    EXPECT_EQ(block.value(block.size() - 1), kSeparator);
    // The statement lines lie between the blank after the "Script" heading and the closing blank
    // and rule. For a block of n lines they are indexes i+5 to n-3; for the multi-line insert
    // below they are its two lines without the ";".
    return block.mid(i + 5, block.size() - 2 - (i + 5));
}

TEST_F(Updater, FailingThirdStatementRollsBackItsScript) {
    folder.writeIni(kIni);
    // The failing statement spans two lines and follows WRITE_CONFIG, so a rollback must undo both
    // the first insert and the version.
    folder.writeScript("upd292.sql",
                       "INSERT INTO LAGER VALUES (1, 'A');\n"
                       "EXECUTE PROCEDURE WRITE_CONFIG(10100, '293');\n"
                       "INSERT INTO LAGER_FEHLT\n  VALUES (3, 'C');\n"
                       "INSERT INTO LAGER VALUES (4, 'D');\n");
    folder.writeScript("upd293.sql", kScript293);
    folder.createDatabase("292");
    DBUpdater& u = run();
    EXPECT_EQ(u.status(), usFailed);
    EXPECT_EQ(u.exitCode(), 1);
    const QStringList file = folder.logFile();
    EXPECT_EQ(checkErrorBlock(file, script("upd292.sql"), -204),
              QStringList({"INSERT INTO LAGER_FEHLT", "  VALUES (3, 'C')"}));
    // every code of the status vector: Dynamic SQL Error, SQL error code, Table unknown
    const qsizetype codes = file.lastIndexOf("Fehlercodes");
    ASSERT_GT(codes, 0);
    EXPECT_EQ(file.mid(codes + 1, 3), (QStringList{"335544569", "335544436", "335544580"}));
    // the SQLSTATE closes the SQL part of the block
    const qsizetype scriptHeading = file.lastIndexOf("Script");
    ASSERT_GT(scriptHeading, 2);
    // Going back from the "Script" heading: rule at -1, blank at -2, SQLSTATE at -3.
    EXPECT_EQ(file.mid(scriptHeading - 3, 2), (QStringList{"SQLSTATE = 42S02", ""}));
    // After the file was written the error's text was logged in memory only.
    EXPECT_EQ(u.logLines().mid(0, file.size()), file);
    // Exactly one line more in memory than in the file, and it carries the error text naming
    // LAGER_FEHLT.
    ASSERT_EQ(u.logLines().size(), file.size() + 1);
    EXPECT_TRUE(unstamped(u.logLines().last()).contains("LAGER_FEHLT")) << u.logLines().last().toStdString();
    // Insert A and the version write were rolled back with the rest of the script.
    EXPECT_TRUE(lager().isEmpty());
    EXPECT_EQ(storedVersion(folder.database()), "292");
    EXPECT_FALSE(view.rows.contains(SScriptStarted().arg(script("upd293.sql"))));
}

TEST_F(Updater, AutoDdlKeepsWhatRanBeforeTheFailure) {
    folder.writeIni(kIni);
    folder.writeScript("upd292.sql",
                       "SET AUTODDL ON;\n"
                       "INSERT INTO LAGER VALUES (1, 'A');\n"
                       "INSERT INTO LAGER VALUES (2, 'B');\n"
                       "INSERT INTO LAGER_FEHLT VALUES (3, 'C');\n");
    folder.createDatabase("292");
    DBUpdater& u = run();
    EXPECT_EQ(u.status(), usFailed);
    // With AUTODDL on, A and B stay although the third insert failed, whereas
    // FailingThirdStatementRollsBackItsScript loses its first insert.
    EXPECT_EQ(lager(), QStringList({"A", "B"}));
}

TEST_F(Updater, IgnoredErrorStillEndsAsFailed) {
    folder.writeIni(kIni);
    // IGNOREEXCEPTCNT 1 lets one error pass, so the script goes on to insert B and store 293.
    folder.writeScript("upd292.sql",
                       "SET IGNOREEXCEPTCNT 1;\n"
                       "INSERT INTO LAGER VALUES (1, 'A');\n"
                       "INSERT INTO LAGER_FEHLT VALUES (3, 'C');\n"
                       "INSERT INTO LAGER VALUES (2, 'B');\n"
                       "EXECUTE PROCEDURE WRITE_CONFIG(10100, '293');\n");
    folder.writeScript("upd293.sql", kScript293);
    folder.createDatabase("292");
    DBUpdater& u = run();
    EXPECT_EQ(u.status(), usFailed);
    EXPECT_EQ(u.exitCode(), 1);
    // the script ran on and was committed; the run stopped after it
    EXPECT_EQ(lager(), QStringList({"A", "B"}));
    EXPECT_EQ(storedVersion(folder.database()), "293");
    EXPECT_FALSE(view.rows.contains(SScriptStarted().arg(script("upd293.sql"))));
    const QStringList file = folder.logFile();
    EXPECT_EQ(checkErrorBlock(file, script("upd292.sql"), -204),
              QStringList({"INSERT INTO LAGER_FEHLT VALUES (3, 'C')"}));
    // the success line came after the file was written
    ASSERT_EQ(u.logLines().size(), file.size() + 1);
    EXPECT_EQ(unstamped(u.logLines().last()), SScriptDone().arg(script("upd292.sql")));
}

TEST_F(Updater, SecondErrorDoesNotWriteTheLogAgain) {
    folder.writeIni(kIni);
    folder.writeScript("upd292.sql",
                       "SET IGNOREEXCEPTCNT 2;\n"
                       "INSERT INTO LAGER_EINS VALUES (1);\n"
                       "INSERT INTO LAGER_ZWEI VALUES (2);\n");
    folder.createDatabase("292");
    DBUpdater& u = run();
    EXPECT_EQ(u.status(), usFailed);
    // Both errors are logged in memory, but the file was written once, at the first, and the close
    // notice was shown once.
    EXPECT_EQ(u.logLines().filter(" Datei : ").size(), 2);
    const QStringList file = folder.logFile();
    EXPECT_EQ(file.filter(" Datei : ").size(), 1);
    EXPECT_EQ(checkErrorBlock(file, script("upd292.sql"), -204),
              QStringList({"INSERT INTO LAGER_EINS VALUES (1)"}));
    EXPECT_EQ(view.rows.filter(SCloseNotice()).size(), 1);
}

TEST_F(Updater, ScriptWithoutStatementsSucceeds) {
    folder.writeIni("[COMMON]\nVERSION=294\nMIN_VERSION=290\n[SCRIPT]\n292=leer.sql\n293=kommentar.sql\n");
    folder.writeScript("leer.sql", "");
    // A comment, a line comment and a lone ";" give no statement, so the script runs nothing and
    // succeeds.
    folder.writeScript("kommentar.sql", "/* nichts zu tun */\r\n-- auch hier nicht\r\n;\r\n");
    folder.createDatabase("292");
    DBUpdater& u = run();
    EXPECT_EQ(u.status(), usDone);
    EXPECT_EQ(u.exitCode(), 0);
    const QStringList log = unstamped(folder.logFile());
    EXPECT_TRUE(log.contains(SScriptDone().arg(script("leer.sql"))));
    EXPECT_TRUE(log.contains(SScriptDone().arg(script("kommentar.sql"))));
    EXPECT_EQ(storedVersion(folder.database()), "292");  // only scripts change the version
}

TEST_F(Updater, CommitErrorGoesThroughTheErrorHandler) {
    // A unique index is built when the transaction commits, so the duplicates fail there.
    folder.writeIni(kIni);
    folder.writeScript("upd292.sql",
                       "INSERT INTO LAGER VALUES (1, 'A');\n"
                       "INSERT INTO LAGER VALUES (2, 'A');\n"
                       "CREATE UNIQUE INDEX IX_LAGER_BEZ ON LAGER (BEZEICHNUNG);\n");
    folder.createDatabase("292");
    DBUpdater& u = run();
    EXPECT_EQ(u.status(), usFailed);
    const QStringList file = folder.logFile();
    const qsizetype start = file.lastIndexOf(" Datei : " + script("upd292.sql"));
    ASSERT_GE(start, 0);
    // The block ends with an empty statement part, since the failure came at commit and not at a
    // statement.
    EXPECT_EQ(file.mid(file.size() - 5), QStringList({"Script", kSeparator, "", "", kSeparator}));
    // Both inserts were rolled back with the failed commit.
    EXPECT_TRUE(lager().isEmpty());
}

// --- keys, timers, log failures ------------------------------------------------------------

TEST_F(Updater, KeysAreIgnoredWhileTheRunIsOn) {
    folder.writeIni(kIni);
    folder.writeScript("upd292.sql", kScript292);
    folder.writeScript("upd293.sql", kScript293);
    folder.createDatabase("292");
    int keysDuringRun = 0;
    // Called on each ProcessMessages; while the status is usRunning it presses a key, which must
    // not close the window.
    view.onProcess = [&] {
        if (updater && updater->status() == usRunning) {
            ++keysDuringRun;
            updater->FormKeyDown();
        }
    };
    DBUpdater& u = run();
    // At least one key press really happened during the run.
    EXPECT_GT(keysDuringRun, 0);
    EXPECT_EQ(view.closed, 0);
    EXPECT_EQ(u.status(), usDone);
    // Once the run is over, a key closes the window and leaves exit code 0.
    u.FormKeyDown();
    EXPECT_EQ(view.closed, 1);
    EXPECT_EQ(u.exitCode(), 0);
}

TEST_F(Updater, KeyBeforeTheRunClosesWithNothingUpdated) {
    folder.writeIni(kIni);
    folder.writeScript("upd292.sql", kScript292);
    folder.writeScript("upd293.sql", kScript293);
    folder.createDatabase("292");
    DBUpdater& u = startOnDatabase();
    // A key while idle, before the start tick, closes with exit 0 and writes no log, since no
    // outcome was reached.
    u.FormKeyDown();
    EXPECT_EQ(view.closed, 1);
    EXPECT_EQ(u.exitCode(), 0);
    EXPECT_EQ(u.status(), usIdle);
    EXPECT_FALSE(folder.hasLog());
    // The updater is destroyed before the database is read.
    updater.reset();
    EXPECT_EQ(storedVersion(folder.database()), "292");
}

TEST_F(Updater, KeyAfterAnOutcomeKeepsItsExitCode) {
    folder.writeIni(kIni);
    folder.createDatabase("280");
    DBUpdater& u = startOnDatabase();
    ASSERT_EQ(u.status(), usTooOld);
    u.FormKeyDown();
    EXPECT_EQ(view.closed, 1);
    // The key closes the window but leaves the too-old outcome's exit code 1.
    EXPECT_EQ(u.exitCode(), 1);
}

TEST_F(Updater, WindowClosesAtTheFifthTick) {
    folder.writeIni(kIni);
    folder.createDatabase("294");
    DBUpdater& u = startOnDatabase();
    ASSERT_TRUE(u.closeTimerActive());
    // Four close-timer ticks leave the window open and the timer running; the fifth closes it and
    // stops the timer.
    for (int tick = 1; tick <= 4; ++tick) {
        SCOPED_TRACE(tick);
        u.CloseTimerTimer();
        EXPECT_EQ(view.closed, 0);
        EXPECT_TRUE(u.closeTimerActive());
    }
    u.CloseTimerTimer();
    EXPECT_EQ(view.closed, 1);
    EXPECT_FALSE(u.closeTimerActive());
}

TEST_F(Updater, UnwritableLogStillEndsWithTheOutcome) {
    // A directory at the log's path makes writing the log file fail.
    QDir().mkpath(folder.path("dbupd.log"));  // a folder where the file should be
    RecordingBoxes boxes;
    ScopedMessageBoxPresenter scoped(boxes);
    // No arguments, so the outcome is usNoDatabase; the failed log write is shown in exactly one
    // box.
    DBUpdater& u = start({});
    EXPECT_EQ(u.status(), usNoDatabase);
    EXPECT_EQ(u.exitCode(), 1);
    EXPECT_TRUE(u.closeTimerActive());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0], SLogNotWritten().arg(folder.path("dbupd.log")));
}

TEST_F(Updater, UnwritableLogAfterARun) {
    folder.writeIni(kIni);
    folder.writeScript("upd292.sql", kScript292);
    folder.writeScript("upd293.sql", kScript293);
    folder.createDatabase("292");
    QDir().mkpath(folder.path("dbupd.log"));
    RecordingBoxes boxes;
    ScopedMessageBoxPresenter scoped(boxes);
    DBUpdater& u = run();
    EXPECT_EQ(u.status(), usDone);
    EXPECT_EQ(u.exitCode(), 0);
    EXPECT_TRUE(u.closeTimerActive());
    // One box for the whole run, although many lines were logged, and the scripts' work is kept.
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(storedVersion(folder.database()), "294");
}

}  // namespace
