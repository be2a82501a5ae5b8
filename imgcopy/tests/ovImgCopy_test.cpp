// The image migration program, run as a process on small installations.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <optional>

#include "CheckReport.h"
#include "CopyRunChecks.h"
#include "Damage.h"
#include "Installation.h"
#include "MemTableFile.h"
#include "StockSelection.h"
#include "TestDb.h"
#include "TextFile.h"
#include "db/BulkLoadWrites.h"
#include "db/Command.h"
#include "db/Query.h"
#include "ovMigMsg.h"

namespace {

// The texts are compared word for word with launcher messages and log lines: the start line, the
// final success and failure lines, and the first line the copy step writes.
const QString kStarted = "Migration der Orvanto Bilderdatenbank gestartet";
const QString kSuccess = "Die Migration der Orvanto Bilderdatenbank wurde erfolgreich durchgeführt";
const QString kFailure = "Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten";
const QString kCopyStarted = "Kopieren der Bilder gestartet";
// Lines 0-4 system information, 5-7 the start header: the run's own lines follow.
constexpr int kFirstStepLine = 8;

// The old layout still has ERFASST_AM, which kNewImages lacks, so the new table receives every
// column except that one; createOld fills it with a constant.
const char* kOldImages =
    "CREATE TABLE IMAGES (IMAGE_ID INTEGER NOT NULL, IMAGE_ART SMALLINT, PARENT_ID INTEGER, "
    "IMAGE BLOB SUB_TYPE 0 SEGMENT SIZE 4096, IMAGE_FILENAME VARCHAR(255), LFDNR SMALLINT, ERFASST_AM "
    "TIMESTAMP)";
// %1 takes an extra column constraint including its leading comma, for example ", CONSTRAINT
// CK_FAIL CHECK (IMAGE_ID <> 15001)"; an empty string leaves the plain layout.
const char* kNewImages =
    "CREATE TABLE IMAGES (IMAGE_ID INTEGER NOT NULL, IMAGE_ART SMALLINT, PARENT_ID INTEGER, "
    "IMAGE BLOB SUB_TYPE BINARY, IMAGE_FILENAME VARCHAR(255), LFDNR SMALLINT%1)";

// One row for createOld. QVariant() fields go in as NULL, and picture keeps NULL (a null array)
// apart from an empty picture (an empty array that is not null).
struct Image {
    int id;
    QVariant art;
    QVariant parent;
    QByteArray picture;  // a null QByteArray is NULL
    QVariant fileName;
    QVariant lfdNr;
};

// One row as the comparison sees it: every column, the picture as its hash.
struct Stored {
    int id;
    QVariant art, parent, fileName, lfdNr;
    QByteArray hash;  // empty: NULL
    // The defaulted comparison covers every field, so two lists are equal only if ids, columns and
    // picture hashes agree row for row in the same order.
    friend bool operator==(const Stored&, const Stored&) = default;
};

// Lets gtest print rows in failure output; only the first 12 hex digits of the hash are shown,
// which keeps each line short.
std::ostream& operator<<(std::ostream& os, const Stored& s) {
    return os << s.id << " art=" << s.art.toString().toStdString()
              << " parent=" << s.parent.toString().toStdString()
              << " name=" << s.fileName.toString().toStdString()
              << " lfdnr=" << s.lfdNr.toString().toStdString()
              << " hash=" << s.hash.toHex().left(12).toStdString();
}

// Ordered by IMAGE_ID so that lists from the old and the new database line up row by row. A NULL
// picture leaves hash empty, while an empty picture still hashes to 64 hex digits; that is how the
// two stay apart.
QList<Stored> storedImages(db::Connection& c) {
    QList<Stored> rows;
    db::Query q(c);
    q.setSql(
        "select image_id, image_art, parent_id, image_filename, lfdnr, image from images order by image_id");
    for (q.open(); !q.eof(); q.next()) {
        Stored s{q.field(0).asInteger(), q.field(1).value(), q.field(2).value(),
                 q.field(3).value(),     q.field(4).value(), {}};
        if (!q.field(5).isNull())
            s.hash = QCryptographicHash::hash(q.field(5).asBytes(), QCryptographicHash::Sha256).toHex();
        rows << s;
    }
    q.close();
    return rows;
}

// Produces deterministic pseudo-random bytes: the seed is spread by one multiply and add, then
// each step of a linear congruential generator contributes its top byte. The same seed and size
// always give the same bytes, so the old and the new copy can be compared without stored fixtures.
QByteArray picture(int seed, int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 7;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// Builds the contents of store.dat as a table from CreateStoreNoTable, with one row per stock
// number. An empty list still yields a table without rows, which the stock-number test treats
// differently from an empty file.
QByteArray storeFile(const QList<int>& stockNumbers) {
    MemTable table = CreateStoreNoTable();
    table.open();
    for (int n : stockNumbers) table.append({n});
    return MemTableFile::save(table);
}

class ImgCopy : public ::testing::Test {
public:
    // Every installation gets the program and the key script copied from the source tree's demo
    // folder; tests that replace inst call SetUp again so the new installation gets both as well.
    void SetUp() override {
        qputenv("OV_IMGCOPY_DELAY_MS", "0");  // the 5 seconds are the launcher's business, not the tests'
        inst->installProgram("ovImgCopy");
        QFile script(QDir(sourceDir()).filePath("demo/scripts/ov_img_keys.sql"));
        // Without the script the key step would fail, so a missing source file stops the test
        // here.
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        inst->writeFile("scripts/ov_img_keys.sql", script.readAll());
    }

    // Creates the old database with the old layout, sets GEN_IMAGE_ID to generator and inserts
    // every image in one transaction. The run is expected to carry the generator value into the
    // new database, for example 1240 in the complete run.
    void createOld(const QList<Image>& images, int generator = 4711) {
        auto old = testdb::connectOld(testdb::createOld(inst->oldImages()));
        testdb::exec(*old, kOldImages);
        testdb::exec(*old, "CREATE GENERATOR GEN_IMAGE_ID");
        testdb::exec(*old, QString("SET GENERATOR GEN_IMAGE_ID TO %1").arg(generator));
        db::Transaction t(*old);
        db::Command insert(*old, &t);
        insert.setSql(
            "insert into images (image_id, image_art, parent_id, image, image_filename, lfdnr, erfasst_am) "
            "values (:ID, :ART, :PARENT, :IMAGE, :NAME, :LFDNR, '2024-03-01')");
        for (const Image& i : images) {
            insert.param("ID") = i.id;
            insert.param("ART") = i.art;
            insert.param("PARENT") = i.parent;
            // A null QByteArray becomes a NULL parameter and an empty one is bound as an empty
            // value, so row 1204 of kSample gets an empty picture and row 1205 gets none.
            insert.param("IMAGE") = i.picture.isNull() ? QVariant() : QVariant(i.picture);
            insert.param("NAME") = i.fileName;
            insert.param("LFDNR") = i.lfdNr;
            insert.execute();
        }
        t.commit();
    }

    // As db/empty/ov_img.db of an installation; extra column constraints go into the table.
    void createNew(const QString& constraint = QString(), bool forcedWrites = true) {
        auto fresh = testdb::connectNew(testdb::createNew(inst->newImages()));
        testdb::exec(*fresh, QString(kNewImages).arg(constraint));
        // The new sequence starts at 0, so a run whose key script never sets it leaves gen_id at
        // 0, which the failing-key test checks.
        testdb::exec(*fresh, "CREATE SEQUENCE GEN_IMAGE_ID");
        // This is the role that the key script's GRANT statements name.
        testdb::exec(*fresh, "CREATE ROLE ORVANTO");
        // Forced writes are switched off only when asked; ForcedWritesComeBackAsTheyWere checks
        // that the run restores the mode found here.
        if (!forcedWrites) db::BulkLoadWrites::setForcedWrites(*fresh, false);
    }

    // Rows 1..count with tiny pictures, made by the engine itself.
    void createOldRows(int count) {
        auto old = testdb::connectOld(testdb::createOld(inst->oldImages()));
        testdb::exec(*old, kOldImages);
        testdb::exec(*old, "CREATE GENERATOR GEN_IMAGE_ID");
        testdb::exec(*old, QString("SET GENERATOR GEN_IMAGE_ID TO %1").arg(count));
        // IMAGE_ART = 1 + mod(i, 4) cycles through 2, 3, 4, 1, PARENT_ID equals the id, and the
        // picture is the short text 'Bild <i>'. The generator equals count, which a full run must
        // carry into the new database.
        testdb::exec(
            *old, QString("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                          "insert into images (image_id, image_art, parent_id, image, image_filename, lfdnr) "
                          "values (:i, 1 + mod(:i, 4), :i, 'Bild ' || :i, 'Bild_' || :i || '.jpg', 1); "
                          "i = i + 1; end end")
                      .arg(count));
    }

    // Collects the launcher messages' texts in the order they arrived, for comparison against
    // whole lists.
    static QStringList texts(const Installation::Run& run) {
        QStringList out;
        for (const auto& m : run.messages) out << m.text;
        return out;
    }

    // The stamped lines of the run, without their date and time.
    QStringList steps() const {
        QStringList out;
        // Cuts off a leading "dd.mm.yyyy - hh:mm:ss "; a line without that stamp, such as the
        // second line of a statement or an engine error text, is kept whole.
        static const QRegularExpression stamp("^\\d\\d\\.\\d\\d\\.\\d{4} - \\d\\d:\\d\\d:\\d\\d (.*)$");
        const QStringList log = inst->logLines("ovImage.log");
        // Skips the system information and the start header, so index 0 is the run's first own
        // line, kCopyStarted on a run that reaches the copy.
        for (qsizetype i = kFirstStepLine; i < log.size(); ++i) {
            const auto m = stamp.match(log[i]);
            out << (m.hasMatch() ? m.captured(1) : log[i]);
        }
        return out;
    }

    // Tests that loop over cases assign a fresh Installation here, which releases the previous
    // one.
    std::unique_ptr<Installation> inst = std::make_unique<Installation>();
};

// Covers a middle-sized picture, one above 65535 bytes, a one-byte picture, an empty and a NULL
// picture, and a row with every nullable column NULL; the non-ASCII file names must survive the
// copy. The picture sizes add up to 4000 + 70000 + 1 + 0 + 300 = 74,301 bytes, the figure in the
// check report.
const QList<Image> kSample = {
    {1201, 1, 101, picture(1, 4000), "Golf4_vorne.jpg", 1},
    {1202, 3, 10001, picture(2, 70000), "Türverkleidung_links.jpg", 2},
    {1203, 3, 10002, picture(3, 1), "Stoßstange_Größe_Ä.png", 1},
    {1204, 2, 10002, QByteArray(""), "leer.png", 1},  // empty, not null
    {1205, 4, 1, QByteArray(), "verloren.jpg", 1},    // no picture
    {1206, QVariant(), QVariant(), picture(4, 300), QVariant(), QVariant()},
};

TEST_F(ImgCopy, CompleteRunCopiesEveryImageUnchanged) {
    // Generator 1240 must reappear both as the SET GENERATOR line and as the new sequence's value.
    createOld(kSample, 1240);
    createNew();
    const auto run = inst->run("ovImgCopy");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.crashed);

    ASSERT_EQ(texts(run), QStringList({kStarted, "6 Bilder kopiert", kSuccess}));
    // Every message, progress included, carries the image copy id; of the three, only the last has
    // the finished status.
    for (const auto& m : run.messages) EXPECT_EQ(m.msgId, MIGMSG_IMG_COPY);
    EXPECT_EQ(run.messages[0].status, msStarted);
    EXPECT_EQ(run.messages[1].status, msStarted);
    EXPECT_EQ(run.messages[2].status, msFinished);

    const QStringList log = inst->logLines("ovImage.log");
    // Guards the indexed reads below and the slice that steps() takes.
    ASSERT_GT(log.size(), kFirstStepLine);
    EXPECT_EQ(log[0], QString(80, '-'));
    EXPECT_EQ(log[1], "Systeminformationen");
    EXPECT_TRUE(log[3].startsWith("Betriebssystem  : "));
    EXPECT_TRUE(log[4].startsWith("Freier Speicher : "));
    EXPECT_EQ(log[5], QString(80, '-'));
    EXPECT_EQ(log[6], kStarted);
    EXPECT_EQ(log[7], QString(80, '-'));
    // After the count line the key script's statements are logged one by one. The SET GENERATOR
    // value follows the old database's generator: 1240 here and 99 in
    // EmptyImageTableStillRunsTheKeyScript.
    EXPECT_EQ(steps(), QStringList({kCopyStarted, "6 Bilder kopiert",
                                    "ALTER TABLE IMAGES ADD CONSTRAINT PK_IMAGES PRIMARY KEY (IMAGE_ID)",
                                    "CREATE INDEX IX_IMAGES_PARENT ON IMAGES (IMAGE_ART, PARENT_ID)",
                                    "GRANT SELECT, INSERT, UPDATE, DELETE ON IMAGES TO ROLE ORVANTO",
                                    "SET GENERATOR GEN_IMAGE_ID TO 1240",
                                    "GRANT USAGE ON GENERATOR GEN_IMAGE_ID TO ORVANTO", kSuccess}));

    auto old = testdb::connectOld(inst->oldImages());
    auto fresh = testdb::connectNew(inst->newImages());
    const QList<Stored> copied = storedImages(*fresh);
    // Both sides are read by the same query, so this compares every column and picture hash of all
    // six rows.
    EXPECT_EQ(copied, storedImages(*old));
    ASSERT_EQ(copied.size(), kSample.size());
    EXPECT_EQ(copied[2].fileName.toString(), "Stoßstange_Größe_Ä.png");
    EXPECT_FALSE(copied[3].hash.isEmpty());  // the empty picture stays an empty picture
    EXPECT_TRUE(copied[4].hash.isEmpty());   // and the missing one stays missing
    EXPECT_FALSE(copied[5].art.isValid());
    EXPECT_FALSE(copied[5].parent.isValid());
    EXPECT_FALSE(copied[5].fileName.isValid());
    EXPECT_FALSE(copied[5].lfdNr.isValid());

    // gen_id with a step of 0 reads the sequence's value without advancing it.
    EXPECT_EQ(testdb::scalar(*fresh, "select gen_id(gen_image_id, 0) from rdb$database").toLongLong(), 1240);
    // Exactly one primary key on IMAGES, the one the key script's ALTER TABLE adds.
    EXPECT_EQ(testdb::scalar(*fresh,
                             "select count(*) from rdb$relation_constraints where rdb$relation_name = "
                             "'IMAGES' and rdb$constraint_type = 'PRIMARY KEY'")
                  .toInt(),
              1);
}

// Pictures travel from the reading thread in parts of four full segments (4 × 65535 bytes):
// sizes on and around those borders arrive whole, and the next row is not mistaken for
// a part of the picture before it.
TEST_F(ImgCopy, PicturesOfAnySizeCrossTheReadingThreadWhole) {
    // The sizes work out to 262139, 262140, 262141, 524280 and 589815 bytes, plus 1 and 0.
    const int part = 4 * 65535;
    QList<Image> images;
    int id = 1;
    for (const int size : {part - 1, part, part + 1, 2 * part, 2 * part + 65535, 1, 0})
        images.append({id++, 1, 100 + id, picture(id, size), QString("bild_%1.jpg").arg(size), 1});
    createOld(images, 10);
    createNew();
    const auto run = inst->run("ovImgCopy");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(texts(run), QStringList({kStarted, "7 Bilder kopiert", kSuccess}));
    auto old = testdb::connectOld(inst->oldImages());
    auto fresh = testdb::connectNew(inst->newImages());
    EXPECT_EQ(storedImages(*fresh), storedImages(*old));
}

// A picture the old database cannot read any more (a page of it overwritten) fails while the
// reading thread is in the middle of it: the run ends with the engine's words and the error
// status, keeps none of the uncommitted rows, runs no key script and does not hang.
TEST_F(ImgCopy, AnUnreadablePictureEndsTheRunWithTheEnginesError) {
    // Makes the picture 200,000 bytes long, so that the 64 bytes taken from offset 100,000 lie
    // well inside it.
    const QByteArray big = picture(9, 200000);
    createOld({{1, 1, 101, picture(8, 3000), "vorher.jpg", 1},
               {2, 1, 102, big, "kaputt.jpg", 1},
               {3, 1, 103, picture(10, 3000), "nachher.jpg", 1}},
              10);
    createNew();
    QByteArray file = damage::readFile(inst->oldImages());
    // Looks up those bytes in the raw file. The assertion rules out -1 (not found) and offset 0.
    const qsizetype at = file.indexOf(big.mid(100000, 64));
    ASSERT_GT(at, 0);
    // Rounds down to a 4096-byte boundary: at = 10000 gives page 8192, and bytes 8192 to 12287 are
    // overwritten with 0x5a.
    const qsizetype page = at / 4096 * 4096;
    file.replace(page, 4096, QByteArray(4096, '\x5a'));
    inst->writeFile("db/ov_img.fdb", file);

    const auto run = inst->run("ovImgCopy");
    const copycheck::CopyProgram program{kFailure, kSuccess, "ovImage.log"};
    copycheck::expectFailureMessages(run, program);
    const QStringList s = steps();
    const qsizetype failure = s.indexOf(kFailure);
    // Requires at least two lines before the failure: kCopyStarted and the engine's error text.
    ASSERT_GT(failure, 1) << s.join('\n').toStdString();
    // No progress line may come before the failure.
    EXPECT_EQ(s.mid(0, failure).filter("Bilder kopiert"), QStringList());
    EXPECT_TRUE(s.mid(0, failure).join('\n').contains("wrong page type")) << s.join('\n').toStdString();
    EXPECT_TRUE(s.filter("ALTER TABLE").isEmpty());
    auto fresh = testdb::connectNew(inst->newImages());
    // Zero rows in the new table: even row 1, read before the damage, is not kept.
    EXPECT_EQ(testdb::scalar(*fresh, "select count(*) from images").toInt(), 0);
    EXPECT_TRUE(ReadTextLines(inst->path("Pruefbericht.txt"))
                    .contains("Bilder: Fehler beim Kopieren, nicht geprüft"));
}

TEST_F(ImgCopy, RunsTheSameWithoutALauncher) {
    createOld(kSample);
    createNew();
    // With the third argument false no launcher messages arrive, so only the log and the database
    // show the outcome.
    const auto run = inst->run("ovImgCopy", {}, false);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.messages.isEmpty());
    const QStringList s = steps();
    ASSERT_FALSE(s.isEmpty());
    EXPECT_EQ(s.last(), kSuccess);
    auto fresh = testdb::connectNew(inst->newImages());
    EXPECT_EQ(storedImages(*fresh).size(), kSample.size());
}

// The database keeps its own write mode: forced writes go off for the copy only.
TEST_F(ImgCopy, ForcedWritesComeBackAsTheyWere) {
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "forced writes on" : "forced writes off");
        // Each mode needs a fresh installation, so SetUp has to run again for it.
        inst = std::make_unique<Installation>();
        SetUp();
        createOld(kSample);
        createNew(QString(), before);
        const auto run = inst->run("ovImgCopy");
        ASSERT_FALSE(run.messages.isEmpty());
        EXPECT_EQ(run.messages.last().status, msFinished);
        auto fresh = testdb::connectNew(inst->newImages());
        // Whichever mode the database had before the run, on or off, it has again afterwards.
        EXPECT_EQ(db::BulkLoadWrites::forcedWrites(*fresh), before);
    }
}

TEST_F(ImgCopy, StockNumbersSelectPartImagesOnly) {
    // Rows 1, 2, 6 and 7 have art 3, and only these are filtered by PARENT_ID against the list.
    // Rows of other arts and row 8 with NULL art go through in every case, and row 7 with a NULL
    // parent is dropped whenever the list holds numbers.
    const QList<Image> images = {
        {1, 3, 7, picture(1, 10), "teil7.jpg", 1},
        {2, 3, 6, picture(2, 10), "teil6.jpg", 1},
        {3, 1, 6, picture(3, 10), "fahrzeug.jpg", 1},
        {4, 2, 6, picture(4, 10), "dokument.png", 1},
        {5, 4, 6, picture(5, 10), "logo.png", 1},
        {6, 3, 5, picture(6, 10), "teil5.jpg", 1},
        {7, 3, QVariant(), picture(7, 10), "ohne.jpg", 1},
        {8, QVariant(), 6, picture(8, 10), "ohne_art.jpg", 1},
    };
    const struct {
        const char* name;
        std::optional<QByteArray> storeDat;
        QList<int> copied;
    } cases[] = {
        {"no store.dat", std::nullopt, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"store.dat without numbers", storeFile({}), {1, 2, 3, 4, 5, 6, 7, 8}},
        {"stock numbers 5 and 7", storeFile({5, 7}), {1, 3, 4, 5, 6, 8}},
        {"stock number 6 only", storeFile({6}), {2, 3, 4, 5, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inst = std::make_unique<Installation>();
        SetUp();
        createOld(images);
        createNew();
        // The std::nullopt case writes no store.dat at all, unlike storeFile({}), which writes a
        // table without rows; both copy all eight rows.
        if (c.storeDat) inst->writeFile("store.dat", *c.storeDat);
        const auto run = inst->run("ovImgCopy");
        // every row read counts, also those left out
        EXPECT_EQ(texts(run), QStringList({kStarted, "8 Bilder kopiert", kSuccess}));
        auto fresh = testdb::connectNew(inst->newImages());
        QList<int> ids;
        for (const Stored& s : storedImages(*fresh)) ids << s.id;
        // For {5, 7}, rows 1 (parent 7) and 6 (parent 5) stay, while 2 (parent 6) and 7 (NULL
        // parent) are dropped.
        EXPECT_EQ(ids, c.copied);
    }
}

// A list that cannot be read must not turn into "copy every image".
TEST_F(ImgCopy, UnreadableStoreDatEndsTheRunBeforeTheCopy) {
    // A valid file with its last 3 bytes cut off serves as the "cut short" case.
    const QByteArray good = storeFile({5, 7});
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not a table", "LAGER_NR\r\n5\r\n7\r\n"},
        {"cut short", good.left(good.size() - 3)},
        {"empty file", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inst = std::make_unique<Installation>();
        SetUp();
        createOld(kSample);
        createNew();
        inst->writeFile("store.dat", c.bytes);
        const auto run = inst->run("ovImgCopy");
        EXPECT_EQ(texts(run), QStringList({kStarted, kFailure}));
        ASSERT_FALSE(run.messages.isEmpty());
        EXPECT_EQ(run.messages.last().status, msError);
        const QStringList s = steps();
        // Exactly two lines, the error naming store.dat and the failure line, so kCopyStarted
        // never appears.
        ASSERT_EQ(s.size(), 2) << s.join('\n').toStdString();
        EXPECT_TRUE(s[0].contains(inst->path("store.dat"))) << s[0].toStdString();
        EXPECT_EQ(s[1], kFailure);
        auto fresh = testdb::connectNew(inst->newImages());
        EXPECT_TRUE(storedImages(*fresh).isEmpty());
    }
}

// 25,000 rows: progress and commit-retaining after rows 10,000 and 20,000, the final
// commit at the end; a failing row shows which blocks were committed.
TEST_F(ImgCopy, CommitsEveryTenThousandRowsRead) {
    // Worked cases: with failing row 15001, block 1 to 10000 is committed and rows 10001 to 15000
    // are lost, so 10000 rows remain. With row 25000 failing inside the last, uncommitted block,
    // 20000 remain.
    const struct {
        int failingRow;
        int kept;
        QStringList progress;
    } cases[] = {
        {0, 25000, {"10000 Bilder kopiert", "20000 Bilder kopiert", "25000 Bilder kopiert"}},
        {15001, 10000, {"10000 Bilder kopiert"}},
        {20001, 20000, {"10000 Bilder kopiert", "20000 Bilder kopiert"}},
        {25000, 20000, {"10000 Bilder kopiert", "20000 Bilder kopiert"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingRow);
        inst = std::make_unique<Installation>();
        SetUp();
        createOldRows(25000);
        // CK_FAIL rejects only the row with that id, so the insert fails exactly there.
        createNew(c.failingRow ? QString(", CONSTRAINT CK_FAIL CHECK (IMAGE_ID <> %1)").arg(c.failingRow)
                               : "");
        const auto run = inst->run("ovImgCopy");
        EXPECT_EQ(texts(run).filter("Bilder kopiert"), c.progress);
        ASSERT_FALSE(run.messages.isEmpty());
        EXPECT_EQ(run.messages.last().status, c.failingRow ? msError : msFinished);
        auto fresh = testdb::connectNew(inst->newImages());
        EXPECT_EQ(testdb::scalar(*fresh, "select count(*) from images").toInt(), c.kept);
        // With unique positive ids, count and maximum id can only both equal kept if ids 1 to kept
        // are exactly the rows kept.
        EXPECT_EQ(testdb::scalar(*fresh, "select max(image_id) from images").toInt(), c.kept);
        if (c.failingRow) {
            const QStringList s = steps();
            const qsizetype status = s.indexOf(kFailure);
            ASSERT_GT(status, 0);
            EXPECT_TRUE(s.mid(0, status).join('\n').contains("CK_FAIL")) << s.join('\n').toStdString();
            EXPECT_TRUE(s.filter("ALTER TABLE").isEmpty());  // no key script after a failed copy
        } else {
            // After a full run the sequence holds the old generator value, which equals the row
            // count.
            EXPECT_EQ(testdb::scalar(*fresh, "select gen_id(gen_image_id, 0) from rdb$database").toInt(),
                      25000);
        }
    }
}

TEST_F(ImgCopy, EmptyImageTableStillRunsTheKeyScript) {
    // No rows at all, yet generator 99 and the index from the key script must still arrive.
    createOld({}, 99);
    createNew();
    const auto run = inst->run("ovImgCopy");
    EXPECT_EQ(texts(run), QStringList({kStarted, "0 Bilder kopiert", kSuccess}));
    EXPECT_TRUE(steps().contains("SET GENERATOR GEN_IMAGE_ID TO 99"));
    auto fresh = testdb::connectNew(inst->newImages());
    EXPECT_EQ(testdb::scalar(*fresh, "select gen_id(gen_image_id, 0) from rdb$database").toInt(), 99);
    EXPECT_EQ(
        testdb::scalar(*fresh, "select count(*) from rdb$indices where rdb$index_name = 'IX_IMAGES_PARENT'")
            .toInt(),
        1);
}

TEST_F(ImgCopy, MissingKeyScriptKeepsTheImages) {
    createOld(kSample);
    createNew();
    // Removes the script that SetUp copied in, after SetUp has run.
    QFile::remove(inst->path("scripts/ov_img_keys.sql"));
    const auto run = inst->run("ovImgCopy");
    EXPECT_EQ(texts(run), QStringList({kStarted, "6 Bilder kopiert", kFailure}));
    EXPECT_EQ(run.messages.last().status, msError);
    EXPECT_EQ(steps(),
              QStringList({kCopyStarted, "6 Bilder kopiert",
                           "Datei " + inst->path("scripts/ov_img_keys.sql") + " konnte nicht geöffnet werden",
                           kFailure}));
    auto fresh = testdb::connectNew(inst->newImages());
    // The copied rows stay although the run ends in failure.
    EXPECT_EQ(storedImages(*fresh).size(), kSample.size());
}

TEST_F(ImgCopy, FailingKeyStatementCommitsWhatRanBeforeIt) {
    createOld(kSample, 555);
    createNew();
    // the first statement over two lines: in the log as two whole CR LF lines
    inst->writeFile("scripts/ov_img_keys.sql",
                    "CREATE INDEX IX_A\r\n  ON IMAGES (LFDNR);\n"
                    "  CREATE INDEX IX_B ON KEINE_TABELLE (X)  ;\n"
                    "CREATE INDEX IX_C ON IMAGES (PARENT_ID);\n");
    const auto run = inst->run("ovImgCopy");
    EXPECT_EQ(texts(run), QStringList({kStarted, "6 Bilder kopiert", kFailure}));
    const QStringList s = steps();
    const qsizetype statement = s.indexOf("CREATE INDEX IX_B ON KEINE_TABELLE (X)");
    ASSERT_GE(statement, 0) << s.join('\n').toStdString();
    // the statement before it runs, then the error's text, then the statement once more
    EXPECT_EQ(s.mid(2, 2), QStringList({"CREATE INDEX IX_A", "  ON IMAGES (LFDNR)"}));
    // Index 4 comes right after the two lines of IX_A, with the leading blanks and the blanks
    // before ';' gone.
    EXPECT_EQ(statement, 4);
    const qsizetype again = s.lastIndexOf("CREATE INDEX IX_B ON KEINE_TABELLE (X)");
    ASSERT_GT(again, statement + 1);
    // The engine's error text lies between the two mentions of IX_B.
    EXPECT_TRUE(s.mid(statement + 1, again - statement - 1).join(QChar(10)).contains("IX_B failed"))
        << s.join(QChar(10)).toStdString();
    // Only the failure line follows the repeat, so IX_C never runs.
    EXPECT_EQ(s.mid(again + 1), QStringList({kFailure}));
    EXPECT_TRUE(s.filter("IX_C").isEmpty());

    auto fresh = testdb::connectNew(inst->newImages());
    auto indexes = [&](const char* name) {
        return testdb::scalar(
                   *fresh, QString("select count(*) from rdb$indices where rdb$index_name = '%1'").arg(name))
            .toInt();
    };
    // IX_A stays, because what ran before the failing statement is committed.
    EXPECT_EQ(indexes("IX_A"), 1);
    EXPECT_EQ(indexes("IX_C"), 0);
    // the generator lines come after the failure and never ran
    EXPECT_EQ(testdb::scalar(*fresh, "select gen_id(gen_image_id, 0) from rdb$database").toInt(), 0);
    EXPECT_EQ(storedImages(*fresh).size(), kSample.size());
}

// Each failure to open a database: its message in the log (after the box on standard
// error), then status 3; nothing copied.
TEST_F(ImgCopy, MissingDatabasesEndTheRunWithStatusThree) {
    const struct {
        const char* name;
        std::function<void(ImgCopy&)> remove;
        QString expected;
    } cases[] = {
        {"old database missing", [](ImgCopy& t) { QFile::remove(t.inst->oldImages()); }, "ov_img.fdb"},
        {"new database missing", [](ImgCopy& t) { QFile::remove(t.inst->newImages()); }, "ov_img"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inst = std::make_unique<Installation>();
        SetUp();
        createOld(kSample);
        createNew();
        // Removes one database after both were created, so that only opening it fails.
        c.remove(*this);
        const auto run = inst->run("ovImgCopy");
        // The process still exits with 0; the failure shows as the error status of the last
        // message.
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(texts(run), QStringList({kStarted, kFailure}));
        EXPECT_EQ(run.messages.last().status, msError);
        const QStringList s = steps();
        ASSERT_GE(s.size(), 2);
        EXPECT_EQ(s.last(), kFailure);
        const QString error = s.mid(0, s.size() - 1).join('\n');
        EXPECT_TRUE(error.contains(c.expected)) << error.toStdString();
        // The copy never starts.
        EXPECT_FALSE(s.contains(kCopyStarted));
        // the box went to standard error and was answered there: the run did not wait
        const QString err = QString::fromLocal8Bit(run.err);
        EXPECT_TRUE(err.contains("Fehler: Migration der Orvanto Bilderdatenbank")) << err.toStdString();
        EXPECT_TRUE(err.contains(c.expected));
    }
}

// The check of the copy: the new table against the images the copy wrote. A trigger in the
// empty new database changes what arrives, between the copy's insert and the check.
TEST_F(ImgCopy, CheckFindsWhatChangedBetweenCopyAndCheck) {
    // Each trigger targets one row of kSample: a same-size overwrite of 1201's picture with 4000
    // 'x', deleting 1201 after its insert, or renaming 1203. Deleting 1201 removes 4000 bytes, so
    // the report shows 70.301 instead of 74.301 in German digit grouping, while the 74.301 bytes
    // written stay.
    const struct {
        const char* name;
        QString trigger;
        QString reportLine;
        QString logLine;  // empty: the run succeeds
    } cases[] = {
        {"nothing changed", "", "Bilder: 6 ausgewählt, 6 kopiert, 74.301 Bytes, gleich", ""},
        {"bytes of one image changed, same size",
         "create trigger t_images for images before insert as begin "
         "if (new.image_id = 1201) then new.image = lpad('', 4000, 'x'); end",
         "Bilder: 6 ausgewählt, 6 kopiert, 74.301 Bytes, Bilddaten verschieden",
         "Prüfung der Bilder: Bilddaten verschieden (6 Bilder ausgewählt, 6 gefunden)"},
        {"an image removed",
         "create trigger t_images for images after insert as begin "
         "if (new.image_id = 1201) then delete from images where image_id = 1201; end",
         "Bilder: 6 ausgewählt, 5 kopiert, 70.301 Bytes, Anzahl verschieden, Gesamtgröße verschieden "
         "(74.301 Bytes geschrieben), Bilddaten verschieden, Inhalt verschieden in Spalten IMAGE_ID, "
         "IMAGE_ART, "
         "PARENT_ID, IMAGE_FILENAME, LFDNR",
         "Prüfung der Bilder: Anzahl verschieden"},
        {"a file name changed",
         "create trigger t_images for images before insert as begin "
         "if (new.image_id = 1203) then new.image_filename = 'anders.png'; end",
         "Bilder: 6 ausgewählt, 6 kopiert, 74.301 Bytes, Inhalt verschieden in Spalte IMAGE_FILENAME",
         "Prüfung der Bilder: Inhalt verschieden in Spalte IMAGE_FILENAME"},
    };
    const copycheck::CopyProgram program{kFailure, kSuccess, "ovImage.log"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inst = std::make_unique<Installation>();
        SetUp();
        createOld(kSample);
        createNew();
        // The connection goes out of scope at the end of this block, before the run starts.
        if (!c.trigger.isEmpty()) {
            auto fresh = testdb::connectNew(inst->newImages());
            testdb::exec(*fresh, c.trigger);
        }
        const auto run = inst->run("ovImgCopy");
        if (c.logLine.isEmpty()) {
            ASSERT_FALSE(run.messages.isEmpty());
            EXPECT_EQ(run.messages.last().text, kSuccess);
        } else {
            copycheck::expectFailureMessages(run, program);
            copycheck::expectFailureLog(*inst, program, c.logLine);
        }
        const QStringList report = ReadTextLines(inst->path("Pruefbericht.txt"));
        // The image section starts at this title; the next two lines are the result and the
        // duration of the check.
        const qsizetype title = report.indexOf("Orvanto Bilderdatenbank");
        ASSERT_GE(title, 0) << report.join('\n').toStdString();
        EXPECT_EQ(report.value(title + 1), c.reportLine);
        EXPECT_TRUE(report.value(title + 2).startsWith("Dauer der Prüfung: "));
        EXPECT_TRUE(report.value(2).startsWith("Alte Datenbank: ")) << report.value(2).toStdString();
        // The text from " (" on is cut off before comparing, leaving only the path.
        EXPECT_EQ(report.value(3).section(" (", 0, 0), "Alte Bilderdatenbank: " + inst->oldImages());
        // The data copy's section is missing here: a difference decides the last line all the same.
        EXPECT_EQ(report.last(), c.logLine.isEmpty() ? kReportIncomplete : kReportDeviations);
    }
}

// The sample installation: every image without store.dat, and with the list of every stock
// number (what "Alle Bilder übernehmen" writes) all but the one of a stock number that is gone.
TEST(ImgCopyDemo, SampleInstallation) {
    qputenv("OV_IMGCOPY_DELAY_MS", "0");
    for (const bool withList : {false, true}) {
        SCOPED_TRACE(withList ? "every stock number listed" : "no store.dat");
        auto inst = Installation::demo();
        inst->installProgram("ovImgCopy");
        if (withList) {
            auto main = testdb::connectOld(inst->oldMain());
            QList<int> numbers;
            db::Query q(*main);
            q.setSql("select lager_nr from lager");
            for (q.open(); !q.eof(); q.next()) numbers << q.field(0).asInteger();
            q.close();
            // Disconnects before the run, so no connection from the test is open while it runs.
            main->disconnect();
            inst->writeFile("store.dat", storeFile(numbers));
        }
        const auto run = inst->run("ovImgCopy");
        ASSERT_FALSE(run.messages.isEmpty());
        EXPECT_EQ(run.messages.last().text, kSuccess);
        auto old = testdb::connectOld(inst->oldImages());
        auto fresh = testdb::connectNew(inst->newImages());
        QList<Stored> expected = storedImages(*old);
        // When the list is written, only row 1212 is dropped from the expected rows.
        if (withList) expected.removeIf([](const Stored& s) { return s.id == 1212; });
        EXPECT_EQ(storedImages(*fresh), expected);
        // The sequence holds 1240 in both cases, with and without the list.
        EXPECT_EQ(testdb::scalar(*fresh, "select gen_id(gen_image_id, 0) from rdb$database").toInt(), 1240);
    }
}

}  // namespace
