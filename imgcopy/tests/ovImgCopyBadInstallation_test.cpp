// ovImgCopy on damaged copies of the sample installation: every bad file ends the run with
// the error status and the German failure line, never with a crash, a hang or a success.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "CopyRunChecks.h"
#include "Damage.h"
#include "Installation.h"
#include "MemTableFile.h"
#include "qbLog.h"

namespace {

const copycheck::CopyProgram kProgram{
    "Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten",
    "Die Migration der Orvanto Bilderdatenbank wurde erfolgreich durchgeführt", "ovImage.log"};
constexpr int kTimeoutMs = 120000;

// The layout of store.dat: header (11 bytes), field count, the one description of
// LAGER_NR (size, type, name length, "LAGER_NR" and a zero byte), then 5 bytes per number.
constexpr qsizetype kFieldCount = 11;
constexpr qsizetype kType = 19;
constexpr qsizetype kNameLength = 21;
constexpr qsizetype kName = 23;
constexpr qsizetype kRecords = 32;

class ImgCopyBad : public ::testing::Test {
public:
    static void SetUpTestSuite() { qputenv("OV_IMGCOPY_DELAY_MS", "0"); }

    // A fresh sample installation with the program and a store.dat of three stock numbers.
    static std::unique_ptr<Installation> installation() {
        auto inst = Installation::demo();
        inst->installProgram("ovImgCopy");
        MemTable store({{QStringLiteral("LAGER_NR"), MemFieldType::Int32, 4}});
        store.open();
        for (int number : {1001, 1002, 1003}) store.append({number});
        MemTableFile::saveFile(store, inst->path("store.dat"));
        return inst;
    }
};

using damage::cut;
using damage::encoded;
using damage::FileCase;

const char kBadList[] = "keine gültige Lagernummernliste";

const FileCase kFileCases[] = {
    // store.dat cut short: a broken selection must not turn into "every image" or "fewer images"
    {"store empty", "store.dat", [](const QByteArray&) { return QByteArray(); }, kBadList},
    {"store 2 bytes", "store.dat", [](const QByteArray& b) { return cut(b, 2); }, kBadList},
    {"store header only", "store.dat", [](const QByteArray& b) { return cut(b, 11); }, kBadList},
    {"store cut in the description", "store.dat", [](const QByteArray& b) { return cut(b, 20); }, kBadList},
    {"store cut in the first number", "store.dat", [](const QByteArray& b) { return cut(b, kRecords + 2); },
     kBadList},
    {"store without its last byte", "store.dat", [](const QByteArray& b) { return cut(b, b.size() - 1); },
     kBadList},
    // store.dat with one bit flipped in its structure
    {"store field count", "store.dat", [](const QByteArray& b) { return damage::flipBit(b, kFieldCount, 1); },
     kBadList},
    {"store type code", "store.dat", [](const QByteArray& b) { return damage::flipBit(b, kType, 0); },
     kBadList},
    {"store name length above 255", "store.dat",
     [](const QByteArray& b) { return damage::flipBit(b, kNameLength + 1, 0); }, kBadList},
    {"store field name", "store.dat", [](const QByteArray& b) { return damage::flipBit(b, kName, 1); },
     kBadList},
    {"store presence flag", "store.dat", [](const QByteArray& b) { return damage::flipBit(b, kRecords, 0); },
     kBadList},
    {"store is text", "store.dat", [](const QByteArray&) { return QByteArray("1001\r\n1002\r\n"); },
     kBadList},
    // the key script in an encoding the reader does not expect
    {"key script in UTF-16 LE without mark", "scripts/ov_img_keys.sql",
     [](const QByteArray& b) { return encoded(b, QStringConverter::Utf16LE, false); }, ""},
    {"key script in UTF-16 BE without mark", "scripts/ov_img_keys.sql",
     [](const QByteArray& b) { return encoded(b, QStringConverter::Utf16BE, false); }, ""},
    {"key script in UTF-32 LE with mark", "scripts/ov_img_keys.sql",
     [](const QByteArray& b) { return encoded(b, QStringConverter::Utf32LE, true); }, ""},
    // files in db/ that are no databases
    {"old database is text", "db/ov_img.fdb",
     [](const QByteArray&) { return QByteArray("Keine Datenbank\r\n"); }, ""},
    {"old database is empty", "db/ov_img.fdb", [](const QByteArray&) { return QByteArray(); }, ""},
    {"old database cut after its first pages", "db/ov_img.fdb",
     [](const QByteArray& b) { return cut(b, 3 * 4096); }, ""},
    {"old database header zeroed", "db/ov_img.fdb",
     [](const QByteArray& b) { return QByteArray(1024, '\0') + b.mid(1024); }, ""},
    {"new database is text", "db/ov_img.db",
     [](const QByteArray&) { return QByteArray("Keine Datenbank\r\n"); }, ""},
    {"new database cut after its first pages", "db/ov_img.db",
     [](const QByteArray& b) { return cut(b, 3 * 8192); }, ""},
};

TEST_F(ImgCopyBad, DamagedFiles) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        const auto inst = installation();
        inst->writeFile(c.file, c.damage(damage::readFile(inst->path(c.file))));
        const auto run = inst->run("ovImgCopy", {}, true, kTimeoutMs);
        copycheck::expectFailureMessages(run, kProgram);
        copycheck::expectFailureLog(*inst, kProgram, QString::fromUtf8(c.cause));
    }
}

// 20 MB of records a byte or a null number each would make millions of rows: such a list is
// refused from its layout and its bytes before a row is made, and the program stays small.
TEST_F(ImgCopyBad, HostileStoreListsAreRefusedWithinBoundedMemory) {
    const auto header = [](qint16 type, qint32 size) {
        MemTable table({{QStringLiteral("LAGER_NR"), type, size}});
        table.open();
        return MemTableFile::save(table);
    };
    constexpr qsizetype kSize = 20 * 1024 * 1024;
    constexpr qint64 kLimit = 100 * 1024 * 1024;
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"numbers of no bytes", header(MemFieldType::Int32, 0) + QByteArray(kSize, '\1')},
        {"numbers as text, all null", header(MemFieldType::String, 10) + QByteArray(kSize, '\0')},
        {"the launcher's layout, every number null",
         header(MemFieldType::Int32, 4) + QByteArray(kSize, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inst = installation();
        inst->writeFile("store.dat", c.bytes);
        const Installation::MeasuredRun run = inst->runMeasured("ovImgCopy");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_GT(run.peakBytes, 0);
        EXPECT_LT(run.peakBytes, kLimit) << run.peakBytes / (1024 * 1024) << " MB";
        copycheck::expectFailureLog(*inst, kProgram, kBadList);
    }
}

TEST_F(ImgCopyBad, ReadOnlyFolder) {
    const auto inst = installation();
    QFile::remove(inst->path("ovImage.log"));
    QString why;
    const auto run = damage::runWithReadOnlyFolder(*inst, "ovImgCopy", {}, &why);
    if (!run) GTEST_SKIP() << why.toStdString();
    copycheck::expectNoLogFailure(*run, kProgram);
    EXPECT_FALSE(QFile::exists(inst->path("ovImage.log")));
}

TEST_F(ImgCopyBad, LogHeldOpenElsewhere) {
    const auto inst = installation();
    const TqbLogFile holder(inst->path("ovImage.log"));  // the lock of a copy program still running
    const auto run = inst->run("ovImgCopy", {}, true, kTimeoutMs);
    copycheck::expectNoLogFailure(run, kProgram);
    EXPECT_TRUE(run.messages.first().text.contains("anderen Prozess"))
        << run.messages.first().text.toStdString();
}

// A disk that fills up under the log: the run cannot report success, the final status still
// goes out, the message before it says why, and the program ends cleanly.
TEST(ImgCopyBadInstallation, LogOnAFullDisk) {
    const auto inst = Installation::demo();
    inst->installProgram("ovImgCopy");
    // a key script long enough to fill the log's disk with its statements
    QByteArray keys;
    for (int i = 0; i < 100; ++i) keys += "SET GENERATOR GEN_IMAGE_ID TO 0;\r\n";
    inst->writeFile("scripts/ov_img_keys.sql",
                    keys + damage::readFile(inst->path("scripts/ov_img_keys.sql")));
    QString why;
    const auto run = damage::runWithFullLogDisk(*inst, "ovImgCopy", "ovImage.log", &why);
    if (!run) GTEST_SKIP() << why.toStdString();
    copycheck::expectLogWriteFailure(*run, kProgram);
}

}  // namespace
