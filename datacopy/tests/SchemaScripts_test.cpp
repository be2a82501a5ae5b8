// The script phases of ovDataCopy on copies of the sample installation (SampleBuild.h builds it
// once from demo/), with single script files changed: called directly where a test looks at
// the phases alone, run as the real program where it needs the copied rows, the additional
// updates the data module runs after the phases, or the whole run.
#include "SchemaScripts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "Installation.h"
#include "PhaseTestContext.h"
#include "SampleBuild.h"
#include "TestDb.h"
#include "TextChecks.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "ovMigMsg.h"
#include "qbDBObj.h"

namespace {

// The success and failure lines are taken from PhaseTestContext, so a direct phase run and a run
// of the real program are judged by the same texts.
const QString kSuccess = PhaseTestContext::kSuccess;
const QString kFailure = PhaseTestContext::kFailure;
// The phase announcements are compared character for character with the messages and the log's
// header lines; a text that differs from what a phase sends makes indexOf return -1, and the order
// checks fail.
const QString kGenerators = "Genratoren für Id´s werden gesetzt";
const QString kExceptions = "Rechte für Exceptions werden erteilt";
const QString kPrimaryKeys = "Primärschlüssel werden erstellt";
const QString kIndexes = "Indizies werden erstellt";
const QString kPrepare = "Datenanpassungen werden vorbereitet";
const QString kAdjust = "Datenanpassungen werden durchgeführt";
const QString kDropTemp = "Tempoäre Objekte werden gelöscht";
const QString kForeignKeys = "Fremdschlüssel erstellen";
const QString kTriggers = "Trigger aktivieren";
const QString kAdditional = "Zusätzliche Datenupdates werden durchgeführt";

// The launcher's alias file: the users of ov live in ov_sec.
QByteArray databasesConf(const QString& dbFolder) {
    QString text;
    // ov_sec is a plain line, then ov and ov_img each get a braced block naming ov_sec as their
    // security database, all with CR LF line ends; with a folder "/i/db/" the first alias line
    // reads "ov=/i/db/ov.db".
    text += QString("ov_sec=%1ov_sec.db\r\n\r\n").arg(dbFolder);
    for (const char* alias : {"ov", "ov_img"})
        text += QString("%1=%2%1.db\r\n{\r\n  SecurityDatabase=ov_sec\r\n}\r\n\r\n").arg(alias, dbFolder);
    return text.toUtf8();
}

// Each call reads in a transaction of its own and commits it, so it sees what the program
// committed before; values are trimmed because the Firebird system names it reads are blank-padded
// CHAR columns.
QStringList column(db::Connection& connection, const QString& sql) {
    db::Transaction t(connection, db::Isolation::ReadCommitted);
    db::Query q(connection, &t);
    q.setSql(sql);
    QStringList out;
    for (q.open(); !q.eof(); q.next()) out << q.field(0).asString().trimmed();
    q.close();
    t.commit();
    return out;
}

// The sample is built once for the suite; each test then works on a fresh installation holding
// copies of the sample's databases, mapping and scripts, so a changed script or a failed run never
// reaches the next test.
class SchemaScriptsTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        try {
            // A failing build is kept as text instead of escaping the suite setup, so every test
            // fails in SetUp with that message.
            s_sample = sampleInstallation();
        } catch (const std::exception& e) {
            s_error = QString::fromUtf8(e.what());
        }
    }

    void SetUp() override {
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        // Tests that loop over cases call SetUp again for each case; the new Installation replaces
        // the previous one, so each case starts from unchanged copies.
        inst = std::make_unique<Installation>();
        inst->installProgram("ovDataCopy");
        const QDir sample(s_sample);
        // The old database keeps its name, while the new main and security databases are taken
        // from the sample's db/empty folder.
        const struct {
            const char* from;
            const char* to;
        } copies[] = {{"db/ov.fdb", "db/ov.fdb"},
                      {"db/empty/ov.db", "db/ov.db"},
                      {"db/empty/ov_sec.db", "db/ov_sec.db"},
                      {"mapping.dat", "mapping.dat"}};
        for (const auto& c : copies)
            ASSERT_TRUE(QFile::copy(sample.filePath(c.from), inst->path(c.to))) << c.from;
        // Every script file of the sample is copied, so writeScript only has to replace the one
        // file a test changes.
        for (const QString& name : QDir(sample.filePath("scripts")).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(sample.filePath("scripts/" + name), inst->path("scripts/" + name)));
        inst->writeFile("firebird3/databases.conf", databasesConf(inst->path("db/")));
    }

    void writeScript(const QString& name, const QByteArray& content) {
        inst->writeFile("scripts/" + name, content);
    }
    // The path the program itself forms (it knows its folder without symbolic links).
    QString scriptPath(const QString& name) const {
        // canonicalFilePath resolves symbolic links in the root; a path built with inst->path
        // would not match the program's message wherever the temporary folder is reached through a
        // link.
        return QFileInfo(inst->root()).canonicalFilePath() + "/scripts/" + name;
    }

    Installation::Run run() { return inst->run("ovDataCopy"); }
    // The script phases alone, on the sample's old database and its empty new one.
    Installation::Run runPhases() {
        Installation::Run result;
        // Only RunSchemaScripts runs, through PhaseTestContext, which adds the success line itself
        // if the run is still going; exitCode and crashed keep their defaults, so only results of
        // run() are checked for them.
        result.messages = PhaseTestContext::run<SchemaScripts>(*inst, &SchemaScripts::RunSchemaScripts);
        return result;
    }
    QStringList log() { return unstamped(inst->logLines("ovData.log")); }
    std::unique_ptr<db::Connection> newDb() { return testdb::connectNew(inst->newMain()); }

    static QStringList texts(const Installation::Run& run) {
        QStringList out;
        for (const auto& m : run.messages) out << m.text;
        return out;
    }
    // The status of the first message with this text, or -1 when no message has it, so a missing
    // phase also fails the status check.
    static int statusOf(const Installation::Run& run, const QString& text) {
        for (const auto& m : run.messages)
            if (m.text == text) return m.status;
        return -1;
    }

    std::unique_ptr<Installation> inst;
    static inline QString s_sample;
    static inline QString s_error;
};

TEST_F(SchemaScriptsTest, SampleInstallationGetsKeysIndexesTriggersGeneratorsAndGrants) {
    const auto r = run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.crashed);
    ASSERT_FALSE(r.messages.isEmpty());
    EXPECT_EQ(r.messages.last().text, kSuccess) << log().join('\n').toStdString();

    const QStringList announced = texts(r);
    qsizetype previous = -1;
    // Each phase must be announced after the one before; previous starts at -1, so a missing first
    // phase (index -1) already fails EXPECT_GT.
    for (const QString& phase : {kGenerators, kExceptions, kPrimaryKeys, kIndexes, kPrepare, kAdjust,
                                 kDropTemp, kForeignKeys, kTriggers}) {
        SCOPED_TRACE(phase.toStdString());
        const qsizetype at = announced.indexOf(phase);
        EXPECT_GT(at, previous);
        EXPECT_EQ(statusOf(r, phase), msStarted);
        previous = at;
    }
    EXPECT_FALSE(announced.contains(kAdditional));  // no ov_additional_updates.sql in the sample

    const QStringList lines = log();
    EXPECT_TRUE(lines.contains("CREATE UNIQUE INDEX IX_SYS_USER_LOGINNAME ON SYS_USER (LOGINNAME)"));
    EXPECT_TRUE(lines.contains("GRANT USAGE ON EXCEPTION E_TYP_UNBEKANNT TO ORVANTO"));

    auto fresh = newDb();
    // The expected counts are what the sample's scripts create; the catalog queries check that the
    // key, index and trigger scripts ran in full, not only that the run ended with the success
    // line.
    EXPECT_EQ(
        column(*fresh,
               "select count(*) from rdb$relation_constraints where rdb$constraint_type = 'PRIMARY KEY'"),
        QStringList({"15"}));
    EXPECT_EQ(
        column(*fresh,
               "select count(*) from rdb$relation_constraints where rdb$constraint_type = 'FOREIGN KEY'"),
        QStringList({"10"}));
    EXPECT_EQ(column(*fresh, "select count(*) from rdb$indices where rdb$index_name starting with 'IX_'"),
              QStringList({"11"}));
    EXPECT_EQ(
        column(*fresh,
               "select count(*) from rdb$triggers where rdb$system_flag = 0 and rdb$trigger_inactive = 0"),
        QStringList({"13"}));
    // No TMP_ procedure may remain once the temporary objects have been dropped.
    EXPECT_TRUE(
        column(*fresh,
               "select rdb$procedure_name from rdb$procedures where rdb$procedure_name starting 'TMP_'")
            .isEmpty());

    // every generator of the list carries its old value and is granted to the role
    QFile list(inst->path("scripts/ov_generators.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QStringList generators = QString::fromLatin1(list.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(generators.size(), 11);
    auto old = testdb::connectOld(inst->oldMain());
    for (const QString& g : generators) {
        SCOPED_TRACE(g.toStdString());
        // Each generator must match its old value and must not be zero, so a generator never set
        // cannot pass merely because both sides read zero.
        EXPECT_EQ(GetGeneratorValue(fresh.get(), g), GetGeneratorValue(old.get(), g));
        EXPECT_NE(GetGeneratorValue(fresh.get(), g), 0);
    }
    const QStringList granted = column(*fresh,
                                       "select rdb$relation_name from rdb$user_privileges "
                                       "where rdb$user = 'ORVANTO' and rdb$user_type = 13 "
                                       "and rdb$privilege = 'G'");
    QSet<QString> want(generators.begin(), generators.end());
    // The grants to the role must be exactly the listed generators plus these three exceptions, no
    // more and no fewer, since the sets are compared whole.
    want.unite({"E_BESTAND_NEGATIV", "E_BENUTZER_GESPERRT", "E_TYP_UNBEKANNT"});
    EXPECT_EQ(QSet<QString>(granted.begin(), granted.end()), want);

    // the triggers work: a new customer takes the next id after the old generator value
    testdb::exec(*fresh, "insert into kunden (name) values ('Neu')");
    EXPECT_EQ(column(*fresh, "select kunden_id from kunden where name = 'Neu'"), QStringList({"1251"}));
}

TEST_F(SchemaScriptsTest, GeneratorStatementsInFileOrderWithOldValues) {
    // Two names, with GEN_LAGER_NR before GEN_KUNDEN_ID against alphabetical order, so the log
    // shows whether the statements follow the file's order.
    writeScript("ov_generators.txt", "GEN_LAGER_NR\r\nGEN_KUNDEN_ID\r\n");
    const auto r = runPhases();
    EXPECT_EQ(r.messages.last().text, kSuccess);
    const QStringList lines = log();
    const qsizetype first = lines.indexOf("SET GENERATOR GEN_LAGER_NR TO 10040");
    ASSERT_GT(first, 0);
    // The window starts three lines before the first SET: the header framed by two 80-dash lines,
    // then each name's SET followed by its GRANT.
    EXPECT_EQ(lines.mid(first - 3, 7),
              QStringList(
                  {QString(80, '-'), kGenerators, QString(80, '-'), "SET GENERATOR GEN_LAGER_NR TO 10040",
                   "GRANT USAGE ON GENERATOR GEN_LAGER_NR TO ORVANTO", "SET GENERATOR GEN_KUNDEN_ID TO 1250",
                   "GRANT USAGE ON GENERATOR GEN_KUNDEN_ID TO ORVANTO"}));
    // Right after the fourth statement comes the next header's dash line, so the phase ran nothing
    // beyond the two names.
    EXPECT_EQ(lines.at(first + 4), QString(80, '-'));
    auto fresh = newDb();
    EXPECT_EQ(GetGeneratorValue(fresh.get(), "GEN_LAGER_NR"), 10040);
    EXPECT_EQ(GetGeneratorValue(fresh.get(), "GEN_KUNDEN_ID"), 1250);
    EXPECT_EQ(GetGeneratorValue(fresh.get(), "GEN_VORGANG_ID"), 0);  // not in the list
}

// Blanks, tabs and stray carriage returns around a name are no part of it.
TEST_F(SchemaScriptsTest, NamesAreTrimmed) {
    const struct {
        const char* name;
        QByteArray generators;
        QByteArray exceptions;
    } cases[] = {
        {"blanks and tabs", "GEN_LAGER_NR \r\n\tGEN_KUNDEN_ID\t\r\n",
         "E_BESTAND_NEGATIV \r\n\tE_TYP_UNBEKANNT\r\n"},
        {"CR before the line end", "GEN_LAGER_NR\r\r\nGEN_KUNDEN_ID\r\r\n",
         "E_BESTAND_NEGATIV\r\r\nE_TYP_UNBEKANNT\r\r\n"},
        {"LF line ends", " GEN_LAGER_NR\n GEN_KUNDEN_ID \n", "E_BESTAND_NEGATIV\r\nE_TYP_UNBEKANNT \n"},
    };
    // Each case starts over from SetUp and replaces both lists; the third case mixes LF-only line
    // ends with leading and trailing blanks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        writeScript("ov_generators.txt", c.generators);
        writeScript("ov_exceptions.txt", c.exceptions);
        const auto r = runPhases();
        ASSERT_FALSE(r.messages.isEmpty());
        EXPECT_EQ(r.messages.last().text, kSuccess);
        const QStringList lines = log();
        EXPECT_TRUE(lines.contains("SET GENERATOR GEN_KUNDEN_ID TO 1250")) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains("GRANT USAGE ON EXCEPTION E_TYP_UNBEKANNT TO ORVANTO"));
        auto fresh = newDb();
        EXPECT_EQ(GetGeneratorValue(fresh.get(), "GEN_LAGER_NR"), 10040);
        EXPECT_EQ(GetGeneratorValue(fresh.get(), "GEN_KUNDEN_ID"), 1250);
        const QStringList granted =
            column(*fresh,
                   "select rdb$relation_name from rdb$user_privileges where rdb$user = 'ORVANTO' "
                   "and rdb$privilege = 'G' and rdb$object_type = 7 order by 1");
        // The grants are compared by exact name in sorted order, so any leftover blank, tab or CR
        // in a name would make the lists differ.
        EXPECT_EQ(granted, (QStringList{"E_BESTAND_NEGATIV", "E_TYP_UNBEKANNT"}));
    }
}

TEST_F(SchemaScriptsTest, EmptyGeneratorListSucceeds) {
    // An empty file is no error, unlike an empty line inside the list (see the next test): the
    // phase succeeds and sets nothing, so GEN_KUNDEN_ID stays 0.
    writeScript("ov_generators.txt", "");
    const auto r = runPhases();
    EXPECT_EQ(r.messages.last().text, kSuccess);
    EXPECT_TRUE(log().filter("SET GENERATOR").isEmpty());
    auto fresh = newDb();
    EXPECT_EQ(GetGeneratorValue(fresh.get(), "GEN_KUNDEN_ID"), 0);
}

// A bad line ends the run before the next phase; nothing of a refused name reaches the database.
TEST_F(SchemaScriptsTest, BadNameListsFailThePhase) {
    const QString generatorLines = "^(SET GENERATOR|GRANT USAGE ON GENERATOR) ";
    const QString exceptionLines = "^GRANT USAGE ON EXCEPTION ";
    const struct {
        const char* name;
        const char* file;
        QByteArray content;
        QString loggedError;  // a log line that must be there
        QString statements;   // pattern of the phase's statement lines
        QStringList ran;      // statements logged (and run) by the phase
        qint32 lagerNr;       // GEN_LAGER_NR afterwards
        QString nextPhase;    // must not be announced
    } cases[] = {
        {"empty generator line",
         "ov_generators.txt",
         "GEN_LAGER_NR\r\n\r\nGEN_KUNDEN_ID\r\n",
         "Ungültiger Generatorname: ",
         generatorLines,
         {},
         0,
         kExceptions},
        {"generator name with a statement",
         "ov_generators.txt",
         "GEN_LAGER_NR TO 5; DROP TABLE LAGER\r\n",
         "Ungültiger Generatorname: GEN_LAGER_NR TO 5; DROP TABLE LAGER",
         generatorLines,
         {},
         0,
         kExceptions},
        {"exception name with a statement",
         "ov_exceptions.txt",
         "E_TYP_UNBEKANNT TO PUBLIC; DROP TABLE LAGER\r\n",
         "Ungültiger Exceptionname: E_TYP_UNBEKANNT TO PUBLIC; DROP TABLE LAGER",
         exceptionLines,
         {},
         10040,
         kPrimaryKeys},
        {"empty exception line",
         "ov_exceptions.txt",
         "E_BESTAND_NEGATIV\r\n\r\nE_TYP_UNBEKANNT\r\n",
         "GRANT USAGE ON EXCEPTION  TO ORVANTO",
         exceptionLines,
         // before it ran, and again from the error handler
         {"GRANT USAGE ON EXCEPTION E_BESTAND_NEGATIV TO ORVANTO", "GRANT USAGE ON EXCEPTION  TO ORVANTO",
          "GRANT USAGE ON EXCEPTION  TO ORVANTO"},
         10040,
         kPrimaryKeys},
    };
    // The generator cases show that the whole list is checked before any statement runs: even the
    // valid GEN_LAGER_NR above the bad line is never set (lagerNr 0); the exception cases run
    // after the generators succeeded, hence 10040.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        writeScript(c.file, c.content);
        const auto r = runPhases();
        ASSERT_FALSE(r.messages.isEmpty());
        EXPECT_EQ(r.messages.last().text, kFailure);
        EXPECT_EQ(r.messages.last().status, msError);
        EXPECT_FALSE(texts(r).contains(c.nextPhase));
        const QStringList lines = log();
        EXPECT_TRUE(lines.contains(c.loggedError)) << lines.join('\n').toStdString();
        // An empty exception line passes the name check and fails only in the database: its
        // statement with two blanks is logged before it runs and again by the error handler, after
        // the grant for E_BESTAND_NEGATIV.
        EXPECT_EQ(lines.filter(QRegularExpression(c.statements)), c.ran);
        EXPECT_EQ(lines.last(), kFailure);
        auto fresh = newDb();
        EXPECT_EQ(GetGeneratorValue(fresh.get(), "GEN_LAGER_NR"), c.lagerNr);
        // LAGER still exists in every case: the DROP TABLE after the semicolon never reached the
        // database.
        EXPECT_EQ(column(*fresh, "select count(*) from rdb$relations where rdb$relation_name = 'LAGER'"),
                  QStringList({"1"}));
        // what ran before the failing statement is committed
        const QStringList granted =
            column(*fresh,
                   "select rdb$relation_name from rdb$user_privileges where rdb$user = 'ORVANTO' "
                   "and rdb$privilege = 'G' and rdb$object_type = 7");
        // Only the empty exception line case ran a grant before failing, and that grant stays
        // committed.
        EXPECT_EQ(granted, c.ran.isEmpty() ? QStringList() : QStringList({"E_BESTAND_NEGATIV"}));
    }
}

// The third of four index statements names a missing column; the fourth must never run, and the
// first two must stay.
TEST_F(SchemaScriptsTest, FailingStatementIsLoggedInOrderAndEndsTheRun) {
    writeScript("ov_index.sql",
                "CREATE INDEX IX_EINS ON KUNDEN (NAME);\n"
                "CREATE INDEX IX_ZWEI ON LAGER (TEILENUMMER);\n"
                "CREATE INDEX IX_DREI\n  ON LAGER (GIBT_ES_NICHT);\n"
                "CREATE INDEX IX_VIER ON LAGER (LAGERORT);\n");
    const auto r = runPhases();
    ASSERT_FALSE(r.messages.isEmpty());
    EXPECT_EQ(r.messages.last().text, kFailure);
    const QStringList announced = texts(r);
    EXPECT_FALSE(announced.contains(kPrepare));
    EXPECT_FALSE(announced.contains(kForeignKeys));
    EXPECT_FALSE(announced.contains(kTriggers));
    // One error gives two failure lines: the new connection's error handler and the script
    // runner's error handler each call fail(), as PhaseTestContext wires them.
    EXPECT_EQ(announced.count(kFailure), 2);

    // statement, message, status, message and statement again, status again
    const QStringList lines = log();
    const qsizetype header = lines.indexOf(kIndexes);
    ASSERT_GT(header, 0);
    // The tail starts after the index header and its closing dash line; the statement that spans
    // two source lines is logged as two lines.
    const QStringList tail = lines.mid(header + 2);
    ASSERT_GE(tail.size(), 8);
    EXPECT_EQ(tail.mid(0, 4), QStringList({"CREATE INDEX IX_EINS ON KUNDEN (NAME)",
                                           "CREATE INDEX IX_ZWEI ON LAGER (TEILENUMMER)",
                                           "CREATE INDEX IX_DREI", "  ON LAGER (GIBT_ES_NICHT)"}));
    // The first failure line closes the connection handler's message; the second, at the very end,
    // follows the script handler's identical message and the failed statement, trimmed.
    const qsizetype status1 = tail.indexOf(kFailure);
    const qsizetype status2 = tail.lastIndexOf(kFailure);
    ASSERT_GT(status1, 4);
    EXPECT_EQ(status2, tail.size() - 1);
    const QStringList message = tail.mid(4, status1 - 4);
    EXPECT_TRUE(message.join('\n').contains("IX_DREI")) << message.join('\n').toStdString();
    EXPECT_EQ(tail.mid(status1 + 1, message.size()), message);
    EXPECT_EQ(tail.mid(status1 + 1 + message.size()),
              QStringList({"CREATE INDEX IX_DREI", "  ON LAGER (GIBT_ES_NICHT)", kFailure}));

    auto fresh = newDb();
    // IX_VIER is absent while IX_EINS and IX_ZWEI remain, and the primary keys of the earlier
    // phase are still in place.
    EXPECT_EQ(column(*fresh,
                     "select trim(rdb$index_name) from rdb$indices where rdb$index_name starting 'IX_' "
                     "order by 1"),
              QStringList({"IX_EINS", "IX_ZWEI"}));
    EXPECT_EQ(
        column(*fresh,
               "select count(*) from rdb$relation_constraints where rdb$constraint_type = 'PRIMARY KEY'"),
        QStringList({"15"}));
}

TEST_F(SchemaScriptsTest, AfterAFailedPreparationTheAdjustmentsRunNothing) {
    // The create script uses ^ as terminator; its second object, a procedure whose body updates a
    // missing table, makes the preparation fail after TMP_EINS was created.
    writeScript("ov_create_obj.sql",
                "CREATE TABLE TMP_EINS (I INTEGER)^\n"
                "CREATE PROCEDURE TMP_KAPUTT AS BEGIN UPDATE GIBT_ES_NICHT SET X = 1; END^\n");
    writeScript("ov_update.sql", "CREATE TABLE MARKE_UPDATE (I INTEGER);\n");
    writeScript("ov_drop_obj.sql", "CREATE TABLE MARKE_DROP (I INTEGER);\n");
    const auto r = runPhases();
    ASSERT_FALSE(r.messages.isEmpty());
    EXPECT_EQ(statusOf(r, kPrepare), msStarted);
    const QStringList announced = texts(r);
    const qsizetype adjust = announced.indexOf(kAdjust);
    ASSERT_GT(adjust, 0);
    // The adjustment and drop phases are still announced, but with status msError, and their
    // statements are skipped because the run no longer goes on.
    EXPECT_EQ(r.messages[adjust].status, msError);
    ASSERT_EQ(announced.value(adjust + 1), kDropTemp);
    EXPECT_EQ(r.messages[adjust + 1].status, msError);
    EXPECT_FALSE(announced.contains(kForeignKeys));
    EXPECT_EQ(r.messages.last().text, kDropTemp);  // nothing sets the status again after the skipped steps
    EXPECT_GT(announced.indexOf(kFailure), announced.indexOf(kPrepare));
    EXPECT_LT(announced.indexOf(kFailure), adjust);

    const QStringList lines = log();
    // Neither marker statement was logged or run, and TMP_EINS stays in the database because
    // nothing dropped it.
    EXPECT_TRUE(lines.filter("MARKE_").isEmpty());
    EXPECT_TRUE(lines.contains("CREATE TABLE TMP_EINS (I INTEGER)"));
    auto fresh = newDb();
    EXPECT_EQ(column(*fresh,
                     "select trim(rdb$relation_name) from rdb$relations where rdb$relation_name starting "
                     "'MARKE_' or rdb$relation_name starting 'TMP_'"),
              QStringList({"TMP_EINS"}));
}

// Each case removes one script; the log names the file by the path the program forms, followed
// directly by the failure line; ov_trigger.sql belongs to the last phase, so there is no next
// phase to look for.
TEST_F(SchemaScriptsTest, MissingFilesFailTheirPhaseWithTheFullPath) {
    const struct {
        const char* file;
        QString nextPhase;  // not announced after the failure
    } cases[] = {
        {"ov_generators.txt", kExceptions},
        {"ov_exceptions.txt", kPrimaryKeys},
        {"ov_primary_keys.sql", kIndexes},
        {"ov_foreign_keys.sql", kTriggers},
        {"ov_trigger.sql", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        ASSERT_TRUE(QFile::remove(inst->path(QString("scripts/") + c.file)));
        const auto r = runPhases();
        ASSERT_FALSE(r.messages.isEmpty());
        EXPECT_EQ(r.messages.last().text, kFailure);
        if (!c.nextPhase.isEmpty()) EXPECT_FALSE(texts(r).contains(c.nextPhase));
        const QStringList lines = log();
        const QString expected = QString("Datei %1 konnte nicht geöffnet werden").arg(scriptPath(c.file));
        const qsizetype at = lines.indexOf(expected);
        ASSERT_GT(at, 0) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.value(at + 1), kFailure);
    }
}

// A script may end the transaction itself; the program's commit afterwards still works.
TEST_F(SchemaScriptsTest, CommitInsideAScript) {
    // The script commits twice itself; both updates must survive, so the program's own commit
    // after the script must neither fail nor undo them.
    writeScript("ov_update.sql",
                "UPDATE KUNDEN SET ORT = 'Eins' WHERE KUNDEN_ID = 1001;\n"
                "COMMIT;\n"
                "UPDATE KUNDEN SET ORT = 'Zwei' WHERE KUNDEN_ID = 1002;\n"
                "COMMIT WORK;\n");
    const auto r = run();
    EXPECT_EQ(r.messages.last().text, kSuccess) << log().join('\n').toStdString();
    auto fresh = newDb();
    EXPECT_EQ(column(*fresh, "select ort from kunden where kunden_id in (1001, 1002) order by kunden_id"),
              QStringList({"Eins", "Zwei"}));
}

TEST_F(SchemaScriptsTest, AdditionalUpdatesRunLast) {
    const struct {
        const char* name;
        QByteArray script;
        QString last;
    } cases[] = {
        {"succeeding", "UPDATE KUNDEN SET ORT = 'Zusatz' WHERE KUNDEN_ID = 1003;\n", kSuccess},
        {"failing",
         "UPDATE KUNDEN SET ORT = 'Zusatz' WHERE KUNDEN_ID = 1003;\nUPDATE GIBT_ES_NICHT SET X = 1;\n",
         kFailure},
    };
    // In both cases the additional updates are announced after the triggers phase; in the failing
    // one the update before the bad statement still ends up in the database, although the run ends
    // with the failure line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        writeScript("ov_additional_updates.sql", c.script);
        const auto r = run();
        ASSERT_GE(r.messages.size(), 2);
        EXPECT_EQ(r.messages.last().text, c.last);
        EXPECT_GT(texts(r).indexOf(kAdditional), texts(r).indexOf(kTriggers));
        EXPECT_TRUE(log().contains("UPDATE KUNDEN SET ORT = 'Zusatz' WHERE KUNDEN_ID = 1003"));
        auto fresh = newDb();
        EXPECT_EQ(column(*fresh, "select ort from kunden where kunden_id = 1003"), QStringList({"Zusatz"}));
    }
}

}  // namespace
