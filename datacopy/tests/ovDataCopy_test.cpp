// The data migration program, run as a process on small installations.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <iterator>

#include "CheckReport.h"
#include "CopyRunChecks.h"
#include "Installation.h"
#include "TestDb.h"
#include "TextFile.h"
#include "db/Command.h"
#include "db/Query.h"
#include "ovMigMsg.h"

namespace {

// Each run sends this as its first message with status msStarted, and the log holds it at index 6,
// below the system information block.
const QString kStarted = "Migration der Orvanto Datenbank gestartet";
// The last message of a successful run, and the end of the last log line whether or not a launcher
// is listening.
const QString kSuccess = "Die Migration der Orvanto Datenbank wurde erfolgreich durchgeführt";
// The last message of a failed run, with status msError. The failure tests look for the first log
// line that ends with it.
const QString kFailure = "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten";

// Each test gets an empty Installation in inst, not the demo one, and builds its own old and new
// databases and mapping. Tests that loop over cases replace inst and call SetUp again, so no case
// sees another case's files.
class DataCopy : public ::testing::Test {
public:
    // Runs again after every replacement of inst. It installs the program and then overwrites each
    // of the ten files under scripts/ with an empty one, so a run uses only the tables a test
    // creates itself.
    void SetUp() override {
        inst->installProgram("ovDataCopy");
        // These writes must come after installProgram, or the program's own copies of these files
        // could replace the empty ones.
        for (const char* name : {"ov_primary_keys.sql", "ov_index.sql", "ov_create_obj.sql", "ov_update.sql",
                                 "ov_drop_obj.sql", "ov_foreign_keys.sql", "ov_trigger.sql",
                                 "ov_generators.txt", "ov_exceptions.txt", "ov_fieldnames.txt"})
            inst->writeFile(QString("scripts/") + name, "");
    }

    // Old LAGER with three rows, empty KUNDE; the new side renames BEZ to BEZEICHNUNG.
    void createSampleDatabases() {
        {
            // createOld makes the file and connectOld opens it. The braces end the old connection
            // at 473, after its commit and before the new database is made.
            auto old = testdb::connectOld(testdb::createOld(inst->oldMain()));
            testdb::exec(*old,
                         "create table lager (lager_nr integer, bez varchar(40), notiz blob sub_type 1, "
                         "bild blob sub_type 0, preis numeric(15,2), datum date)");
            testdb::exec(*old, "create table kunde (kd_nr integer, name varchar(40))");
            // Row 1 fills every column except BILD. The checks at 534-537 read it back.
            testdb::exec(*old,
                         "insert into lager values (1, 'Stoßfänger vorn', 'Kratzer über dem Kennzeichen', "
                         "null, 149.9, '2024-03-01')");
            // Row 2 has only its key. It shows that a null varchar stays null while a null memo
            // arrives as an empty text (539-542).
            testdb::exec(*old, "insert into lager values (2, null, null, null, null, null)");
            // The blob is bound as a parameter because the literal holds a \0 byte. The explicit
            // length 10 keeps the bytes after it, which a plain char* constructor would drop.
            db::execute(*old, "insert into lager values (3, 'Tür', 'ÄÖÜäöüß', :B, 0, '2023-12-31')",
                        {{"B", QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10)}});
            // Without this commit the three rows would not be visible to the program's own
            // connection, and LAGER would copy 0 rows instead of 3.
            old->defaultTransaction().commit();
        }
        // The new LAGER names BEZ as BEZEICHNUNG, uses text/binary blob subtypes, and turns the
        // old date into a timestamp. The mapping has to bridge each of these differences.
        auto fresh = testdb::connectNew(testdb::createNew(inst->newMain()));
        testdb::exec(
            *fresh,
            "create table lager (lager_nr integer, bezeichnung varchar(40), notiz blob sub_type text, "
            "bild blob sub_type binary, preis numeric(15,2), datum timestamp)");
        // KUNDE is left empty on both sides, so the test also covers a table whose copy writes 0
        // rows.
        testdb::exec(*fresh, "create table kunde (kd_nr integer, name varchar(40))");
    }

    // Each entry holds the source table, the destination table, a label, and old=new column pairs.
    // Messages use the label ("Tabelle Kunden"), while the log uses the table name ("Tabelle
    // KUNDE"), as 514-528 check.
    void writeSampleMapping() {
        inst->writeMapping({
            {"LAGER",
             "LAGER",
             "Lager",
             {"LAGER_NR=LAGER_NR", "BEZ=BEZEICHNUNG", "NOTIZ=NOTIZ", "BILD=BILD", "PREIS=PREIS",
              "DATUM=DATUM"}},
            {"KUNDE", "KUNDE", "Kunden", {"KD_NR=KD_NR", "NAME=NAME"}},
        });
    }

    // Keeps the order of the messages, so index arithmetic on the result, as at 514-518, follows
    // the order in which the program sent them.
    static QStringList texts(const Installation::Run& run) {
        QStringList out;
        for (const auto& m : run.messages) out << m.text;
        return out;
    }

    // A default-constructed Installation, with no sample data.
    std::unique_ptr<Installation> inst = std::make_unique<Installation>();
};

TEST_F(DataCopy, CopiesEveryMappedRowOfTheTablePhase) {
    createSampleDatabases();
    writeSampleMapping();
    const auto run = inst->run("ovDataCopy");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.crashed);
    ASSERT_GE(run.messages.size(), 2);
    // Every message of this program carries the one id MIGMSG_DATA_COPY, the start line included.
    for (const auto& m : run.messages) EXPECT_EQ(m.msgId, MIGMSG_DATA_COPY);
    EXPECT_EQ(run.messages.first().text, kStarted);
    EXPECT_EQ(run.messages.first().status, msStarted);
    // tables in order of their source names, labels in the messages
    const QStringList t = texts(run);
    // KUNDE is copied before LAGER even though the mapping lists LAGER first, because tables go in
    // order of their source names.
    const qsizetype kunde = t.indexOf("Tabelle Kunden wird kopiert...");
    ASSERT_GE(kunde, 0);
    EXPECT_EQ(t.value(kunde + 1), "0 Datensätze in Tabelle Kunden geschrieben");
    EXPECT_EQ(t.value(kunde + 2), "Tabelle Lager wird kopiert...");
    EXPECT_EQ(t.value(kunde + 3), "3 Datensätze in Tabelle Lager geschrieben");

    // The log opens with a fixed block: a line of 80 dashes, the title "Systeminformationen",
    // operating system and free memory at indexes 3 and 4, then the start line at 6.
    const QStringList log = inst->logLines("ovData.log");
    ASSERT_GE(log.size(), 9);
    EXPECT_EQ(log[0], QString(80, '-'));
    EXPECT_EQ(log[1], "Systeminformationen");
    EXPECT_TRUE(log[3].startsWith("Betriebssystem  : "));
    EXPECT_TRUE(log[4].startsWith("Freier Speicher : "));
    EXPECT_EQ(log[6], kStarted);
    // The leading space keeps the count a whole token, so for example "13 Datensätze" would not
    // match " 3 Datensätze" at 528.
    EXPECT_EQ(log.filter(" 0 Datensätze in Tabelle KUNDE geschrieben").size(), 1);
    EXPECT_EQ(log.filter(" 3 Datensätze in Tabelle LAGER geschrieben").size(), 1);

    auto fresh = testdb::connectNew(inst->newMain());
    db::Query q(*fresh);
    // Ordering by the key puts rows 1, 2 and 3 in that order, matching the two next() calls at 538
    // and 543.
    q.setSql("select lager_nr, bezeichnung, notiz, bild, preis, datum from lager order by lager_nr");
    q.open();
    EXPECT_EQ(q.field(1).asString(), "Stoßfänger vorn");
    EXPECT_EQ(q.field(2).asString(), "Kratzer über dem Kennzeichen");
    // Row 1 had a null BILD, and a null blob stays null.
    EXPECT_TRUE(q.field(3).isNull());
    EXPECT_DOUBLE_EQ(q.field(4).asDouble(), 149.9);
    q.next();
    EXPECT_TRUE(q.field(1).isNull());   // null text stays null
    EXPECT_FALSE(q.field(2).isNull());  // a null memo arrives as an empty text
    EXPECT_EQ(q.field(2).asString(), "");
    EXPECT_TRUE(q.field(4).isNull());
    q.next();
    // The umlauts of row 3's memo must come through unchanged from the old side to the new one.
    EXPECT_EQ(q.field(2).asString(), "ÄÖÜäöüß");
    // The blob must arrive byte for byte, the bytes after the \0 included.
    EXPECT_EQ(q.field(3).asBytes(), QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10));
}

// The whole run on the sample installation, once with a launcher listening and once without.
TEST(DataCopyDemo, CompleteRunOnTheSampleInstallation) {
    // With a launcher listening, the messages reach run.messages. Without one, no message arrives,
    // yet the log must still end with the success line.
    for (const bool listen : {true, false}) {
        SCOPED_TRACE(listen ? "with launcher" : "without launcher");
        auto inst = Installation::demo();
        inst->installProgram("ovDataCopy");
        // The third argument says whether a launcher listens for the run's messages.
        const auto run = inst->run("ovDataCopy", {}, listen);
        EXPECT_EQ(run.exitCode, 0);
        const QStringList log = inst->logLines("ovData.log");
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.last().endsWith(kSuccess)) << log.join('\n').toStdString();
        if (listen) {
            ASSERT_GE(run.messages.size(), 2);
            EXPECT_EQ(run.messages.first().text, kStarted);
            EXPECT_EQ(run.messages.last().text, kSuccess);
            EXPECT_EQ(run.messages.last().status, msFinished);
            // Every message before the last one has status msStarted. Only the closing success
            // line is msFinished.
            for (const auto& m : run.messages.mid(0, run.messages.size() - 1)) EXPECT_EQ(m.status, msStarted);
        } else {
            EXPECT_TRUE(run.messages.isEmpty());
        }
        // every copied table holds the rows of its source
        auto old = testdb::connectOld(inst->oldMain());
        auto fresh = testdb::connectNew(inst->newMain());
        // For each of these tables the copy must hold exactly as many rows as its source. Counts
        // alone do not show contents, so the blobs of DOKUMENTE are compared one by one below.
        for (const char* table : {"KUNDEN", "LAGER", "VORGANG", "VORGANG_POS", "DOKUMENTE"}) {
            SCOPED_TRACE(table);
            const QString count = QString("select count(*) from %1").arg(table);
            EXPECT_EQ(testdb::scalar(*fresh, count).toInt(), testdb::scalar(*old, count).toInt());
        }
        // The old column INHALT became DATEI_INHALT on the new side. Both queries sort by DOK_ID,
        // so each step pairs the same document.
        db::Query a(*old), b(*fresh);
        a.setSql("select dok_id, inhalt from dokumente order by dok_id");
        b.setSql("select dok_id, datei_inhalt from dokumente order by dok_id");
        int blobs = 0;
        // The loop stops as soon as either side runs out. 585 then requires both to end together,
        // which means the two row counts are equal.
        for (a.open(), b.open(); !a.eof() && !b.eof(); a.next(), b.next()) {
            EXPECT_EQ(a.field(1).isNull(), b.field(1).isNull());
            EXPECT_EQ(a.field(1).asBytes(), b.field(1).asBytes());
            blobs += a.field(1).isNull() ? 0 : 1;
        }
        EXPECT_TRUE(a.eof() && b.eof());
        // At least one non-null blob must have been compared, or an all-null column would pass
        // without checking any bytes.
        EXPECT_GT(blobs, 0);
    }
}

// Each failure: status 3 last, the error's own text in the log before the first status-3 line.
TEST_F(DataCopy, FailuresEndWithStatusThreeAfterTheirMessage) {
    // prepare builds the broken installation. expectedLine is matched as a substring of the log
    // lines between the start block and the first failure line.
    struct Case {
        const char* name;
        std::function<void(DataCopy&)> prepare;
        QString expectedLine;  // a log line (or part of it) that must precede the first status line
    };
    // "mapping missing" creates the databases but writes no mapping, so the program stops at
    // opening the mapping file.
    const Case cases[] = {
        {"mapping missing", [](DataCopy& t) { t.createSampleDatabases(); },
         "Mappingdatei konnte nicht geöffnet werden"},
        {"old database missing",
         [](DataCopy& t) {
             t.createSampleDatabases();
             t.writeSampleMapping();
             QFile::remove(t.inst->oldMain());
         },
         "ov.fdb"},
        {"new database missing",
         [](DataCopy& t) {
             t.createSampleDatabases();
             t.writeSampleMapping();
             QFile::remove(t.inst->newMain());
         },
         "for file \"ov\""},
        {"destination table missing",
         [](DataCopy& t) {
             t.createSampleDatabases();
             t.inst->writeMapping({{"KUNDE", "KUNDEN_NEU", "Kunden", {"KD_NR=KD_NR"}}});
         },
         "KUNDEN_NEU"},
        // table names go into SQL text: anything but a plain identifier is a damaged mapping
        {"source table name no identifier",
         [](DataCopy& t) {
             t.createSampleDatabases();
             t.inst->writeMapping({{"KUNDE", "KUNDE", "Kunden", {"KD_NR=KD_NR"}},
                                   {"LAGER; delete from kunde", "LAGER", "Lager", {"LAGER_NR=LAGER_NR"}}});
         },
         "Ungültiger Tabellenname in der Mappingdatei: \"LAGER; delete from kunde\""},
        {"destination table name no identifier",
         [](DataCopy& t) {
             t.createSampleDatabases();
             t.inst->writeMapping({{"KUNDE", "\"KUNDE\"", "Kunden", {"KD_NR=KD_NR"}}});
         },
         "Mappingdatei ist unvollständig oder beschädigt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh installation for each case, followed by SetUp at 638 to reinstall the program
        // and empty the scripts, so no case sees files left by an earlier one.
        inst = std::make_unique<Installation>();  // every case on its own installation
        SetUp();
        c.prepare(*this);
        const auto run = inst->run("ovDataCopy");
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_GE(run.messages.size(), 2);
        EXPECT_EQ(run.messages.first().text, kStarted);
        EXPECT_EQ(run.messages.last().text, kFailure);
        EXPECT_EQ(run.messages.last().status, msError);
        // No case may start a table copy; each one fails before "wird kopiert" is ever sent.
        EXPECT_TRUE(texts(run).filter("wird kopiert").isEmpty());
        const QStringList log = inst->logLines("ovData.log");
        // Finds the first line that ends with the failure text after a " - " separator, which
        // rules out a bare message text.
        const qsizetype firstError =
            log.indexOf(QRegularExpression(".* - .* " + QRegularExpression::escape(kFailure)));
        ASSERT_GT(firstError, 7);
        const QString before = log.mid(7, firstError - 7).join('\n');
        EXPECT_TRUE(before.contains(c.expectedLine)) << before.toStdString();
    }
}

// A copy error is told once, in one order: the table, the engine's message, the closing line.
TEST_F(DataCopy, MissingDestinationTableIsToldOnceInOrder) {
    createSampleDatabases();
    // KUNDE fails because KUNDEN_NEU does not exist. LAGER comes after it in name order, so 672
    // can check that the run stopped there.
    inst->writeMapping({{"KUNDE", "KUNDEN_NEU", "Kunden", {"KD_NR=KD_NR"}},
                        {"LAGER", "LAGER", "Lager", {"LAGER_NR=LAGER_NR"}}});
    const auto run = inst->run("ovDataCopy");
    // Drops the first eight lines, so the table's own error line must be the first of what is left
    // (own == 0).
    const QStringList log = inst->logLines("ovData.log").mid(8);
    // the engine's message spans several lines: it stands between the fixed lines
    const qsizetype own =
        log.indexOf(QRegularExpression(".* Fehler beim Kopieren der Daten von Tabelle KUNDE"));
    ASSERT_EQ(own, 0) << log.join('\n').toStdString();
    // The failure line appears once in the tail, so the failure is not reported twice.
    EXPECT_EQ(log.filter(QRegularExpression(".* " + kFailure)).size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log.last().endsWith(kFailure)) << log.join('\n').toStdString();
    // Everything between the table's line and the closing line is the engine's message, which may
    // span several lines.
    const QString message = log.mid(1, log.size() - 2).join('\n');
    EXPECT_TRUE(message.contains("KUNDEN_NEU")) << message.toStdString();
    // KUNDEN_NEU appears in only one line. The table's own line names KUNDE, so the engine's text
    // is not repeated.
    EXPECT_EQ(log.filter("KUNDEN_NEU").size(), 1);
    EXPECT_TRUE(texts(run).filter("Lager").isEmpty());  // no further table opened
    // Exactly one message carries msError, so the error is not sent twice.
    EXPECT_EQ(std::count_if(run.messages.begin(), run.messages.end(),
                            [](const MigMessageLine& m) { return m.status == msError; }),
              1);
}

// The old program's ANSI text (Windows-1252, 0x80-0x9F included) arrives as its characters;
// numbers written as text convert. (Only the table phase: the later ones need the full schema.)
TEST_F(DataCopy, OldTextAndNumbersWrittenAsText) {
    // Bytes from the 0x80-0x9F range of Windows-1252. wantName at 717 is the text the copy must
    // produce from them.
    const QByteArray customer(
        "M\xFCller \x84"
        "Autoteile\x93 \x96 5 \x80 Rabatt");
    // The bracketed bytes at the end have no character in Windows-1252. 718 expects each of them
    // as the code point with the same number.
    const QByteArray marks(
        "\x82\x83\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x94\x95\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"
        "[\x81\x8D\x8F\x90\x9D]");
    {
        auto old = testdb::connectOld(testdb::createOld(inst->oldMain()));
        testdb::exec(
            *old,
            "create table kunde (kd_nr integer, name varchar(60), kurz char(60), notiz blob sub_type 1, "
            "nr_text varchar(10), betrag_text varchar(10))");
        // The memo joins both texts with CRLF. 721 checks that the line break and both conversions
        // survive in one value.
        db::execute(*old, "insert into kunde values (1, :N, :K, :M, '1234', '12.50')",
                    {{"N", customer}, {"K", marks}, {"M", customer + "\r\n" + marks}});
        // Row 2 sends nulls for the texts and negative numbers as text, which must convert to -5
        // and -0.5 at 725-726.
        db::execute(*old, "insert into kunde values (2, null, null, null, '-5', '-0.5')");
        old->defaultTransaction().commit();
        auto fresh = testdb::connectNew(testdb::createNew(inst->newMain()));
        testdb::exec(*fresh,
                     "create table kunde (kd_nr integer, name varchar(60), kurz char(60), "
                     "notiz blob sub_type text, nummer integer, betrag numeric(15,2))");
    }
    // NR_TEXT=NUMMER and BETRAG_TEXT=BETRAG move text columns into an integer and a numeric column
    // under new names.
    inst->writeMapping(
        {{"KUNDE",
          "KUNDE",
          "Kunden",
          {"KD_NR=KD_NR", "NAME=NAME", "KURZ=KURZ", "NOTIZ=NOTIZ", "NR_TEXT=NUMMER", "BETRAG_TEXT=BETRAG"}}});
    const auto run = inst->run("ovDataCopy");
    ASSERT_FALSE(run.messages.isEmpty());
    const QStringList log = inst->logLines("ovData.log");
    // ASSERT rather than EXPECT, because the field reads below would be meaningless if the table
    // had not been copied.
    ASSERT_EQ(log.filter(" 2 Datensätze in Tabelle KUNDE geschrieben").size(), 1)
        << log.join('\n').toStdString();

    auto fresh = testdb::connectNew(inst->newMain());
    db::Query q(*fresh);
    q.setSql("select name, kurz, notiz, nummer, betrag from kunde order by kd_nr");
    q.open();
    const QString wantName = QString::fromUtf8("Müller „Autoteile“ – 5 € Rabatt");
    const QString wantMarks = QString::fromUtf8("‚ƒ…†‡ˆ‰Š‹ŒŽ‘’”•—˜™š›œžŸ[\u0081\u008D\u008F\u0090\u009D]");
    EXPECT_EQ(q.field(0).asString(), wantName);
    EXPECT_EQ(q.field(1).asString(), wantMarks);
    EXPECT_EQ(q.field(2).asString(), wantName + "\r\n" + wantMarks);
    // The text '1234' must arrive as an integer value, not as a string that only looks equal.
    EXPECT_EQ(q.field(3).value(), QVariant(1234));
    EXPECT_DOUBLE_EQ(q.field(4).asDouble(), 12.5);
    q.next();
    EXPECT_EQ(q.field(3).value(), QVariant(-5));
    EXPECT_DOUBLE_EQ(q.field(4).asDouble(), -0.5);
}

// A value that has no meaning in its new column ends the run as a copy error does: the table
// and the column with the value in the log, no row of the table kept.
TEST_F(DataCopy, ValuesThatDoNotConvertFailTheRun) {
    // Each case pairs an old text column with a new typed column and a value that cannot be
    // converted. line is the end of the log line that names the column and the value.
    const struct {
        const char* name;
        const char* oldColumn;
        const char* newColumn;
        const char* value;
        const char* line;
    } cases[] = {
        {"text onto a number", "varchar(10)", "numeric(15,2)", "abc",
         "Spalte WERT: der Wert \"abc\" ist keine Zahl"},
        {"empty text onto a number", "varchar(10)", "integer", "",
         "Spalte WERT: der Wert \"\" ist keine Zahl"},
        {"text onto a date", "varchar(20)", "date", "kein Datum",
         "Spalte WERT: der Wert \"kein Datum\" ist kein Datum"},
        {"impossible date", "varchar(20)", "timestamp", "31.02.2024",
         "Spalte WERT: der Wert \"31.02.2024\" ist kein Zeitpunkt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inst = std::make_unique<Installation>();
        SetUp();
        {
            auto old = testdb::connectOld(testdb::createOld(inst->oldMain()));
            testdb::exec(*old, QString("create table daten (nr integer, wert %1)").arg(c.oldColumn));
            // Row 1 is null and converts without trouble. Row 2 holds the bad value, so the
            // failure comes after a row that was already written.
            db::execute(*old, "insert into daten values (1, null)");
            db::execute(*old, "insert into daten values (2, :W)", {{"W", QString::fromUtf8(c.value)}});
            old->defaultTransaction().commit();
            auto fresh = testdb::connectNew(testdb::createNew(inst->newMain()));
            testdb::exec(*fresh, QString("create table daten (nr integer, wert %1)").arg(c.newColumn));
        }
        inst->writeMapping({{"DATEN", "DATEN", "Daten", {"NR=NR", "WERT=WERT"}}});
        const auto run = inst->run("ovDataCopy");
        ASSERT_FALSE(run.messages.isEmpty());
        EXPECT_EQ(run.messages.last().text, kFailure);
        EXPECT_EQ(run.messages.last().status, msError);
        const QStringList log = inst->logLines("ovData.log");
        const qsizetype copyError =
            log.indexOf(QRegularExpression(".* Fehler beim Kopieren der Daten von Tabelle DATEN$"));
        ASSERT_GT(copyError, 0) << log.join('\n').toStdString();
        EXPECT_TRUE(log.value(copyError + 1).endsWith(QString::fromUtf8(c.line)))
            << log.value(copyError + 1).toStdString();
        EXPECT_FALSE(log.filter(QString::fromUtf8(c.line)).isEmpty());
        auto fresh = testdb::connectNew(inst->newMain());
        // Not even the valid row 1 is kept. The table's inserts go back as a whole, since the
        // failure comes before any commit.
        EXPECT_EQ(testdb::scalar(*fresh, "select count(*) from daten").toInt(), 0);
    }
}

// 12,000 rows commit after rows 5,000 and 10,000 and at the end: a failing row shows it.
// The old database is read on a thread of its own; an error there (a row that cannot be
// fetched) must reach the run where a copy that reads a row and then writes it meets it:
// moving on to row 5,001 fails before the commit after row 5,000, so those rows go back too.
TEST_F(DataCopy, CommitsEveryFiveThousandRows) {
    // failingRow is the row that fails (0 for none) and kept is the row count expected in the new
    // TEILE. whileReading makes the row fail while it is fetched from the old database rather than
    // while it is inserted.
    const struct {
        int failingRow;
        int kept;
        bool whileReading;
    } cases[] = {{7000, 5000, false}, {10001, 10000, false}, {12000, 10000, false}, {0, 12000, false},
                 {7000, 5000, true},  {5001, 0, true},       {2, 0, true}};  // 0: no failing row
    // Trace: {7000, 5000, false} commits rows 1-5000 and loses 5001-6999 when row 7000 fails.
    // {12000, 10000} fails on the last row, before the closing commit. {5001, 0, true} fails to
    // fetch row 5001 before the commit after row 5000 is made, so nothing stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failingRow << (c.whileReading ? " lesend" : " schreibend"));
        inst = std::make_unique<Installation>();
        SetUp();
        {
            auto old = testdb::connectOld(testdb::createOld(inst->oldMain()));
            testdb::exec(*old, "create table teile (nr integer, code varchar(10))");
            // ZZZ sorts after TEILE and TEILE_V, so it is copied last. Its one row shows at 823
            // whether the run went on past TEILE.
            testdb::exec(*old, "create table zzz (nr integer)");
            testdb::exec(*old, "insert into zzz values (1)");
            // In writing mode the failing row gets 'zu lang!', eight characters for the new
            // varchar(4). In reading mode the argument is 0, so every code is 'ok'.
            testdb::exec(*old,
                         QString("execute block as declare i integer = 1; begin while (i <= 12000) do begin "
                                 "insert into teile values (:i, iif(:i = %1, 'zu lang!', 'ok')); "
                                 "i = i + 1; end end")
                             .arg(c.whileReading ? 0 : c.failingRow));
            // fetching the failing row divides by zero
            testdb::exec(*old, QString("create view teile_v (nr, code, q) as select nr, code, 1 / (nr - %1) "
                                       "from teile order by nr")
                                   .arg(c.whileReading ? c.failingRow : 0));
        }
        {
            auto fresh = testdb::connectNew(testdb::createNew(inst->newMain()));
            testdb::exec(*fresh, "create table teile (nr integer, code varchar(4), q double precision)");
            testdb::exec(*fresh, "create table zzz (nr integer)");
        }
        // Reading mode copies from the view, so its division runs while the old database is read,
        // on the reader's thread.
        const QString source = c.whileReading ? "TEILE_V" : "TEILE";
        inst->writeMapping(
            {{source, "TEILE", "Teile", {"NR=NR", "CODE=CODE", "Q=Q"}}, {"ZZZ", "ZZZ", "Letzte", {"NR=NR"}}});
        const auto run = inst->run("ovDataCopy");
        auto fresh = testdb::connectNew(inst->newMain());
        const QStringList log = inst->logLines("ovData.log");
        EXPECT_EQ(testdb::scalar(*fresh, "select count(*) from teile").toInt(), c.kept)
            << log.join('\n').toStdString();
        // max(nr) equal to the count shows the rows kept are the first ones, without gaps.
        EXPECT_EQ(testdb::scalar(*fresh, "select max(nr) from teile").toInt(), c.kept);
        const bool failed = c.failingRow != 0;
        // After any failure ZZZ stays empty, because the run does not reach the next table.
        EXPECT_EQ(testdb::scalar(*fresh, "select count(*) from zzz").toInt(), failed ? 0 : 1);
        ASSERT_FALSE(run.messages.isEmpty());
        if (!failed) continue;
        EXPECT_EQ(run.messages.last().status, msError);
        // A failed table sends no row count message.
        EXPECT_TRUE(texts(run).filter("Datensätze in Tabelle").isEmpty());
        if (!c.whileReading) continue;
        // the table, the reader's error once, the closing line once, as for any failed table
        const QStringList lines = log.mid(8);
        const qsizetype own =
            lines.indexOf(QRegularExpression(".* Fehler beim Kopieren der Daten von Tabelle " + source));
        ASSERT_GE(own, 0) << log.join('\n').toStdString();
        EXPECT_EQ(lines.filter(QRegularExpression(".* " + kFailure)).size(), 1)
            << log.join('\n').toStdString();
        EXPECT_TRUE(lines.last().endsWith(kFailure));
        EXPECT_EQ(lines.filter("divide by zero").size(), 1) << log.join('\n').toStdString();
        EXPECT_TRUE(lines.mid(own + 1).join('\n').contains("divide by zero"));
    }
}

// The check of the table copy: a trigger that a test puts into the empty new database
// changes what arrives, between the copy's insert and the check.
const copycheck::CopyProgram kDataCopy{kFailure, kSuccess, "ovData.log"};

// Extends DataCopy with databases in which a trigger on the new side can change rows between the
// program's insert and its check, and with a reader for the check's part of Pruefbericht.txt.
class CopyCheck : public DataCopy {
public:
    // ARTIKEL holds every kind of value, NULLs, empty texts and empty blobs; LAGER comes
    // after it, so a difference in ARTIKEL must not keep LAGER from being checked. The new
    // side widens some columns as a real target database does.
    void createDatabases(const QString& trigger) {
        // The new database first: the engine lets go of a file only a moment after the last detach.
        {
            auto fresh = testdb::connectNew(testdb::createNew(inst->newMain()));
            testdb::exec(*fresh,
                         "create table artikel (id integer, bez varchar(60), kurz char(10), "
                         "notiz blob sub_type text, bild blob sub_type binary, preis numeric(18,2), "
                         "menge double precision, datum timestamp, geaendert timestamp, anzahl integer)");
            // LAGER_NR widens from integer to bigint. The check must still report LAGER as equal
            // when no trigger is set.
            testdb::exec(*fresh, "create table lager (lager_nr bigint, name varchar(20))");
            // The trigger is any single statement; an empty string skips it.
            // AFailedCopyLeavesItsTableInTheReport passes an exception definition here instead of
            // a trigger.
            if (!trigger.isEmpty()) testdb::exec(*fresh, trigger);
        }
        {
            auto old = testdb::connectOld(testdb::createOld(inst->oldMain()));
            testdb::exec(*old,
                         "create table artikel (id integer, bez varchar(40), kurz char(6), "
                         "notiz blob sub_type 1, bild blob sub_type 0, preis numeric(15,2), "
                         "menge double precision, datum date, geaendert timestamp, anzahl smallint)");
            testdb::exec(*old, "create table lager (lager_nr integer, name varchar(20))");
            // Row 1 fills every type, row 2 holds empty texts and an empty blob, and row 3 holds
            // only its key. A check must tell empty values from the nulls of row 3.
            db::execute(*old,
                        "insert into artikel values (1, 'Tür hinten', 'ÄB', 'Notiz über Öl', :B, 12.34, 0.1, "
                        "'2024-02-29', '2024-02-29 13:45:12', 7)",
                        {{"B", QByteArray("\xff\xd8\0\x01 Bild", 9)}});
            db::execute(*old, "insert into artikel values (2, '', '', :N, :B, 0, -2.5, null, null, 0)",
                        {{"N", QString("")}, {"B", QByteArray("")}});
            testdb::exec(*old, "insert into artikel (id) values (3)");
            old->defaultTransaction().commit();
            testdb::exec(*old, "insert into lager values (10, 'Halle 1')");
            testdb::exec(*old, "insert into lager values (11, null)");
        }
        // ARTIKEL sorts before LAGER, so a difference found in ARTIKEL comes first and LAGER must
        // still be checked after it.
        inst->writeMapping({
            {"ARTIKEL",
             "ARTIKEL",
             "Artikel",
             {"ID=ID", "BEZ=BEZ", "KURZ=KURZ", "NOTIZ=NOTIZ", "BILD=BILD", "PREIS=PREIS", "MENGE=MENGE",
              "DATUM=DATUM", "GEAENDERT=GEAENDERT", "ANZAHL=ANZAHL"}},
            {"LAGER", "LAGER", "Lager", {"LAGER_NR=LAGER_NR", "NAME=NAME"}},
        });
    }

    // The data copy's section of the report: its lines between the title and the duration.
    QStringList dataSection() const {
        // Returns an empty list when the report has no line reading exactly "Orvanto Datenbank".
        // Without a duration line, it collects up to the end of the report.
        const QStringList report = ReadTextLines(inst->path("Pruefbericht.txt"));
        const qsizetype title = report.indexOf("Orvanto Datenbank");
        if (title < 0) return {};
        QStringList lines;
        for (qsizetype i = title + 1; i < report.size() && !report[i].startsWith("Dauer der Prüfung: "); ++i)
            lines << report[i];
        return lines;
    }
};

TEST_F(CopyCheck, CleanCopyFindsEveryTableEqual) {
    // No trigger, so every value arrives as the insert sent it.
    createDatabases({});
    const auto run = inst->run("ovDataCopy");  // the later phases fail here: they find none of their tables
    EXPECT_FALSE(inst->logLines("ovData.log").filter(" 2 Datensätze in Tabelle LAGER geschrieben").isEmpty());
    // Exact equality also checks that the check prints no extra line.
    EXPECT_EQ(dataSection(), QStringList({"Tabelle ARTIKEL: alt 3 Zeilen, neu 3 Zeilen, gleich",
                                          "Tabelle LAGER: alt 2 Zeilen, neu 2 Zeilen, gleich"}));
    const QStringList report = ReadTextLines(inst->path("Pruefbericht.txt"));
    ASSERT_GE(report.size(), 4);
    EXPECT_EQ(report[0], "Prüfbericht der Migration der Orvanto Datenbanken");
    EXPECT_TRUE(report[1].startsWith("Erstellt am ")) << report[1].toStdString();
    // The old database's full path follows "Alte Datenbank: ", and details in parentheses come
    // after it.
    EXPECT_TRUE(report[2].startsWith("Alte Datenbank: " + inst->oldMain() + " (")) << report[2].toStdString();
    // The image copy did not run here and the later phases failed: the report cannot say "complete".
    EXPECT_TRUE(report.contains("nicht geprüft: das Programm hat seine Prüfung nicht abgeschlossen"));
    // Only the last line is compared with kReportIncomplete, because the report cannot claim
    // completeness after the later phases failed.
    EXPECT_EQ(report.last(), kReportIncomplete);
    // A check that finds no difference writes nothing to the log.
    EXPECT_TRUE(inst->logLines("ovData.log").filter("Prüfung").isEmpty());
}

// Values the copy converts on their way into the new column: the check compares what the
// column holds with what the insert sent, so a correct conversion is always "gleich".
TEST_F(CopyCheck, ConvertedValuesCompareAsTheyWereStored) {
    const struct {
        const char* name;
        const char* oldType;
        const char* newType;
        QVariant value;  // bound through the old database's connection
    } cases[] = {
        {"net price from a gross one", "numeric(15,2)", "numeric(15,2)", 20 / 1.19},
        {"more digits than the scale", "double precision", "numeric(15,2)", 1234.56789},
        {"half-way value", "double precision", "numeric(15,2)", 0.125},
        {"half-way negative", "double precision", "numeric(15,2)", -2.675},
        {"double onto an integer", "double precision", "integer", 2.5},
        {"double onto a double", "double precision", "double precision", 1.0 / 3.0},
        {"date kept as text", "varchar(20)", "date", QString("01.03.1970")},
        {"timestamp kept as text", "varchar(30)", "timestamp", QString("2024-02-29 13:45:12.3456")},
        {"ISO date as text onto a timestamp", "varchar(20)", "timestamp", QString("1999-12-31")},
        {"number kept as text", "varchar(20)", "numeric(9,3)", QString(" 12.34567 ")},
        {"number as text onto a double", "varchar(20)", "double precision", QString("1e-3")},
        {"Windows-1252 text", "varchar(20)", "varchar(20)", QByteArray("Preis 5 \x80, \x84Tür\x93", 17)},
        {"fixed-length text onto a longer one", "char(4)", "char(10)", QString("Öl")},
        {"memo", "blob sub_type 1", "blob sub_type text", QString("Notiz über Öl\r\nzweite Zeile")},
        {"text onto a memo", "varchar(40)", "blob sub_type text", QString("Kratzer ä")},
        {"binary blob", "blob sub_type 0", "blob sub_type binary", QByteArray("\xff\xd8\0\x01 Bild", 9)},
        {"date onto a timestamp", "date", "timestamp", QDate(2023, 12, 31)},
    };
    // One column a case, all in one table and one run: the verdict names a column that differs.
    QStringList oldColumns, newColumns, mapLines, marks;
    QVariantMap values;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // For example, i = 0 yields "V0 numeric(15,2)" on the old side, "V0 numeric(15,2)" on the
        // new side, the mapping "V0=V0", and the marker ":V0" bound to 20 / 1.19.
        const QString column = QString("V%1").arg(i);
        oldColumns << column + ' ' + cases[i].oldType;
        newColumns << column + ' ' + cases[i].newType;
        mapLines << column + '=' + column;
        marks << ':' + column;
        values[column] = cases[i].value;
    }
    {
        auto fresh = testdb::connectNew(testdb::createNew(inst->newMain()));
        testdb::exec(*fresh, QString("create table wert (id integer, %1)").arg(newColumns.join(", ")));
    }
    {
        auto old = testdb::connectOld(testdb::createOld(inst->oldMain()));
        testdb::exec(*old, QString("create table wert (id integer, %1)").arg(oldColumns.join(", ")));
        // The values are bound by name through the old connection, so each one reaches its column
        // in the old table's own type.
        db::execute(*old, QString("insert into wert values (1, %1)").arg(marks.join(", ")), values);
        // Row 2 leaves every V column null, so each conversion is also checked on a null.
        testdb::exec(*old, "insert into wert (id) values (2)");
        old->defaultTransaction().commit();
    }
    inst->writeMapping({{"WERT", "WERT", "Werte", QStringList{"ID=ID"} + mapLines}});
    const auto run = inst->run("ovDataCopy");  // the later phases fail: they find none of their tables
    const QStringList section = dataSection();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The word boundaries keep V1 from matching inside V10 to V16.
        EXPECT_FALSE(section.join(' ').contains(QRegularExpression(QString("\\bV%1\\b").arg(i))))
            << section.join('\n').toStdString();
    }
    EXPECT_EQ(section, QStringList({"Tabelle WERT: alt 2 Zeilen, neu 2 Zeilen, gleich"}))
        << inst->logLines("ovData.log").join('\n').toStdString();
    EXPECT_TRUE(inst->logLines("ovData.log").filter("Prüfung").isEmpty());
}

// Two old tables into one new table: one check after the second copy, against the rows of
// both, naming both old tables; a difference in either is still found.
TEST_F(CopyCheck, SeveralOldTablesIntoOneNewTable) {
    // The unchanged pass must report "gleich", while the changed pass must find the one altered
    // name among the rows of both sources.
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "a row of the second copy changed" : "unchanged");
        inst = std::make_unique<Installation>();
        SetUp();
        {
            auto fresh = testdb::connectNew(testdb::createNew(inst->newMain()));
            // HERKUNFT defaults to 'A' and TEIL_A has no such column, so its rows take the
            // default. TEIL_B has no PREIS, so its prices stay null.
            testdb::exec(*fresh,
                         "create table teil (id integer, name varchar(20), herkunft char(1) default 'A', "
                         "preis numeric(15,2))");
            // The trigger renames only id 12, a row that came from TEIL_B, so a difference in the
            // second copy must still be found.
            if (changed)
                testdb::exec(*fresh,
                             "create trigger t_teil for teil before insert as begin "
                             "if (new.id = 12) then new.name = 'anders'; end");
        }
        {
            auto old = testdb::connectOld(testdb::createOld(inst->oldMain()));
            testdb::exec(*old, "create table teil_a (id integer, name varchar(20), preis numeric(15,2))");
            testdb::exec(*old, "create table teil_b (nr integer, bez varchar(20), herkunft char(1))");
            testdb::exec(*old, "insert into teil_a values (1, 'Tür', 16.8067226890756)");
            testdb::exec(*old, "insert into teil_a values (2, 'Haube', null)");
            testdb::exec(*old, "insert into teil_b values (11, 'Spiegel', 'B')");
            testdb::exec(*old, "insert into teil_b values (12, 'Tür', 'B')");
            testdb::exec(*old, "insert into teil_b values (13, null, null)");
            old->defaultTransaction().commit();
        }
        inst->writeMapping({
            {"TEIL_A", "TEIL", "Teile", {"ID=ID", "NAME=NAME", "PREIS=PREIS"}},
            {"TEIL_B", "TEIL", "Teile", {"NR=ID", "BEZ=NAME", "HERKUNFT=HERKUNFT"}},
        });
        // The expected totals: 2 rows from TEIL_A plus 3 from TEIL_B give the 5 rows on both
        // sides.
        const auto run = inst->run("ovDataCopy");
        EXPECT_EQ(
            dataSection(),
            QStringList({changed ? "Tabelle TEIL_A, TEIL_B (neu TEIL): alt 5 Zeilen, neu 5 Zeilen, "
                                   "Inhalt verschieden in Spalte NAME"
                                 : "Tabelle TEIL_A, TEIL_B (neu TEIL): alt 5 Zeilen, neu 5 Zeilen, gleich"}))
            << inst->logLines("ovData.log").join('\n').toStdString();
    }
}

TEST_F(CopyCheck, ChangesBetweenCopyAndCheckFailTheRun) {
    const struct {
        const char* name;
        QString trigger;
        QString reportLine;
        QString logLine;
    } cases[] = {
        {"a value changed",
         "create trigger t_artikel for artikel before insert as begin "
         "if (new.id = 1) then new.preis = 12.35; end",
         "Tabelle ARTIKEL: alt 3 Zeilen, neu 3 Zeilen, Inhalt verschieden in Spalte PREIS",
         "Prüfung der Tabelle ARTIKEL: Inhalt verschieden in Spalte PREIS (3 Datensätze geschrieben, 3 "
         "gefunden)"},
        {"a row removed",
         "create trigger t_artikel for artikel after insert as begin "
         "if (new.id = 2) then delete from artikel where id = 2; end",
         "Tabelle ARTIKEL: alt 3 Zeilen, neu 2 Zeilen, Zeilenzahl verschieden",
         "Prüfung der Tabelle ARTIKEL: Zeilenzahl verschieden (3 Datensätze geschrieben, 2 gefunden)"},
        {"blob bytes changed",
         "create trigger t_artikel for artikel before insert as begin "
         "if (new.id = 1) then new.bild = 'anders'; end",
         "Tabelle ARTIKEL: alt 3 Zeilen, neu 3 Zeilen, Inhalt verschieden in Spalte BILD",
         "Prüfung der Tabelle ARTIKEL: Inhalt verschieden in Spalte BILD (3 Datensätze geschrieben, 3 "
         "gefunden)"},
        {"NULL became an empty text",
         "create trigger t_artikel for artikel before insert as begin "
         "if (new.id = 3) then new.bez = ''; end",
         "Tabelle ARTIKEL: alt 3 Zeilen, neu 3 Zeilen, Inhalt verschieden in Spalte BEZ",
         "Prüfung der Tabelle ARTIKEL: Inhalt verschieden in Spalte BEZ (3 Datensätze geschrieben, 3 "
         "gefunden)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new installation for each trigger, since a trigger left in the new database would
        // change the next case.
        inst = std::make_unique<Installation>();
        SetUp();
        // The trigger goes in with the new tables, before the run makes its inserts.
        createDatabases(c.trigger);
        const auto run = inst->run("ovDataCopy");
        copycheck::expectFailureMessages(run, kDataCopy);
        copycheck::expectFailureLog(*inst, kDataCopy, c.logLine);
        // LAGER, after the table that differs, is still copied and checked.
        EXPECT_EQ(dataSection(),
                  QStringList({c.reportLine, "Tabelle LAGER: alt 2 Zeilen, neu 2 Zeilen, gleich"}));
        // The later phases fail here too (they find none of their tables): a failure besides
        // the difference makes the data copy's part a failed one.
        EXPECT_EQ(ReadTextLines(inst->path("Pruefbericht.txt")).last(), kReportIncomplete);
    }
}

// Three old tables into one new table, the second copy failing: the report's line names the new
// table and all its old ones, and the rows the first copy wrote (committed, in the new table).
TEST_F(CopyCheck, AFailedSecondCopyIntoATableNamesAllItsSources) {
    {
        auto fresh = testdb::connectNew(testdb::createNew(inst->newMain()));
        // The exception e_nein is defined before the trigger that raises it.
        testdb::exec(*fresh, "create exception e_nein 'nein'");
        testdb::exec(*fresh, "create table teil (id integer, name varchar(20))");
        // Id 12 exists only in TEIL_B, so TEIL_A's copy succeeds and TEIL_B's fails. TEIL_C is
        // never reached.
        testdb::exec(*fresh,
                     "create trigger t_teil for teil before insert as begin "
                     "if (new.id = 12) then exception e_nein; end");
    }
    {
        auto old = testdb::connectOld(testdb::createOld(inst->oldMain()));
        testdb::exec(*old, "create table teil_a (id integer, name varchar(20))");
        testdb::exec(*old, "create table teil_b (nr integer, bez varchar(20))");
        testdb::exec(*old, "create table teil_c (nr integer, bez varchar(20))");
        testdb::exec(*old, "insert into teil_a values (1, 'Tür')");
        testdb::exec(*old, "insert into teil_a values (2, 'Haube')");
        testdb::exec(*old, "insert into teil_b values (11, 'Spiegel')");
        testdb::exec(*old, "insert into teil_b values (12, 'Tür')");
        testdb::exec(*old, "insert into teil_c values (21, 'Sitz')");
        old->defaultTransaction().commit();
    }
    inst->writeMapping({
        {"TEIL_A", "TEIL", "Teile", {"ID=ID", "NAME=NAME"}},
        {"TEIL_B", "TEIL", "Teile", {"NR=ID", "BEZ=NAME"}},
        {"TEIL_C", "TEIL", "Teile", {"NR=ID", "BEZ=NAME"}},
    });
    const auto run = inst->run("ovDataCopy");
    copycheck::expectFailureMessages(run, kDataCopy);
    // The line names all three sources even though TEIL_C never ran, and it counts the 2 rows
    // written from TEIL_A.
    EXPECT_EQ(
        dataSection(),
        QStringList({"Tabelle TEIL_A, TEIL_B, TEIL_C (neu TEIL): Fehler beim Kopieren von TEIL_B, nicht "
                     "geprüft (aus TEIL_A 2 Zeilen geschrieben)"}))
        << inst->logLines("ovData.log").join('\n').toStdString();
    auto fresh = testdb::connectNew(inst->newMain());
    // Rows 1 and 2 from TEIL_A stay in TEIL, since that copy was committed before TEIL_B failed.
    EXPECT_EQ(testdb::scalar(*fresh, "select count(*) from teil where id in (1, 2)").toInt(), 2);
    EXPECT_EQ(ReadTextLines(inst->path("Pruefbericht.txt")).last(), kReportIncomplete);
}

TEST_F(CopyCheck, AFailedCopyLeavesItsTableInTheReport) {
    // The argument runs as the single statement after the new tables are made, which here defines
    // the exception raised by the trigger at 1115.
    createDatabases("create exception e_nein 'nein'");
    {
        // The new database already exists, so this connection only opens it to add the trigger.
        auto fresh = testdb::connectNew(inst->newMain());
        // LAGER_NR 11 is the second LAGER row. ARTIKEL comes before LAGER and is copied and
        // checked normally.
        testdb::exec(*fresh,
                     "create trigger t_lager for lager before insert as begin "
                     "if (new.lager_nr = 11) then exception e_nein; end");
    }
    const auto run = inst->run("ovDataCopy");
    copycheck::expectFailureMessages(run, kDataCopy);
    EXPECT_EQ(dataSection(), QStringList({"Tabelle ARTIKEL: alt 3 Zeilen, neu 3 Zeilen, gleich",
                                          "Tabelle LAGER: Fehler beim Kopieren, nicht geprüft"}));
    const QStringList report = ReadTextLines(inst->path("Pruefbericht.txt"));
    EXPECT_EQ(report.last(), kReportIncomplete);
    // The report names the program's failure in exactly one line.
    EXPECT_EQ(report.filter("ovDataCopy ist mit einem Fehler beendet worden: ").size(), 1)
        << report.join('\n').toStdString();
}

}  // namespace
