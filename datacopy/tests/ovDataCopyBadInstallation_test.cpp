// ovDataCopy on damaged copies of the sample installation: every bad file ends the run with
// the error status and the German failure line, never with a crash, a hang or a success.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "CopyRunChecks.h"
#include "Damage.h"
#include "Installation.h"
#include "MappingTable.h"
#include "MemTableFile.h"
#include "qbLog.h"

namespace {

const copycheck::CopyProgram kProgram{"Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten",
                                      "Die Migration der Orvanto Datenbank wurde erfolgreich durchgeführt",
                                      "ovData.log"};
constexpr int kTimeoutMs = 120000;

// The layout of the sample mapping.dat: header (11 bytes), field count, six descriptions.
constexpr qsizetype kFieldCount = 11;
constexpr qsizetype kFirstNameLength = 15 + 6;
constexpr qsizetype kRecords = 15 + 6 * 8 + 15 + 15 + 15 + 14 + 9 + 15;
constexpr qsizetype kFirstSourceFlag = kRecords;
constexpr qsizetype kFirstSourceCount = kRecords + 1;
constexpr qsizetype kFirstSourceName = kRecords + 5;

using damage::cut;
using damage::encoded;
using damage::FileCase;

const FileCase kFileCases[] = {
    // mapping.dat cut short: the copy would take fewer tables and still end as a success
    {"mapping empty", "mapping.dat", [](const QByteArray&) { return QByteArray(); }, "Mappingdatei"},
    {"mapping 2 bytes", "mapping.dat", [](const QByteArray& b) { return cut(b, 2); }, "Mappingdatei"},
    {"mapping header only", "mapping.dat", [](const QByteArray& b) { return cut(b, 11); }, "Mappingdatei"},
    {"mapping cut in the descriptions", "mapping.dat", [](const QByteArray& b) { return cut(b, 60); },
     "Mappingdatei"},
    {"mapping cut in the first record", "mapping.dat",
     [](const QByteArray& b) { return cut(b, kRecords + 3); }, "Mappingdatei"},
    {"mapping cut in the middle", "mapping.dat", [](const QByteArray& b) { return cut(b, b.size() / 2); },
     "Mappingdatei"},
    {"mapping without its last byte", "mapping.dat", [](const QByteArray& b) { return cut(b, b.size() - 1); },
     "Mappingdatei"},
    // mapping.dat with one bit flipped in its structure or in a table name
    {"mapping field count", "mapping.dat",
     [](const QByteArray& b) { return damage::flipBit(b, kFieldCount, 0); }, "Mappingdatei"},
    {"mapping field name length above 255", "mapping.dat",
     [](const QByteArray& b) { return damage::flipBit(b, kFirstNameLength + 1, 0); },
     "Mappingdatei ist unvollständig oder beschädigt"},
    {"mapping presence flag", "mapping.dat",
     [](const QByteArray& b) { return damage::flipBit(b, kFirstSourceFlag, 0); }, ""},
    {"mapping string length", "mapping.dat",
     [](const QByteArray& b) { return damage::flipBit(b, kFirstSourceCount, 4); }, ""},
    {"mapping string length sign", "mapping.dat",
     [](const QByteArray& b) { return damage::flipBit(b, kFirstSourceCount + 3, 7); }, "Mappingdatei"},
    {"mapping table name", "mapping.dat",
     [](const QByteArray& b) { return damage::flipBit(b, kFirstSourceName, 1); }, "FOKUMENTE"},
    {"mapping is text", "mapping.dat",
     [](const QByteArray&) { return QByteArray("[DOKUMENTE]\r\ndst=DOKUMENTE\r\n"); }, "Mappingdatei"},
    // scripts in an encoding the reader does not expect (no byte-order mark, or UTF-32)
    {"create script in UTF-16 LE without mark", "scripts/ov_create_obj.sql",
     [](const QByteArray& b) { return encoded(b, QStringConverter::Utf16LE, false); }, ""},
    {"index script in UTF-16 BE without mark", "scripts/ov_index.sql",
     [](const QByteArray& b) { return encoded(b, QStringConverter::Utf16BE, false); }, ""},
    {"trigger script in UTF-32 LE with mark", "scripts/ov_trigger.sql",
     [](const QByteArray& b) { return encoded(b, QStringConverter::Utf32LE, true); }, ""},
    {"generator list in UTF-16 LE without mark", "scripts/ov_generators.txt",
     [](const QByteArray& b) { return encoded(b, QStringConverter::Utf16LE, false); }, ""},
    // files in db/ that are no databases
    {"old database is text", "db/ov.fdb", [](const QByteArray&) { return QByteArray("Keine Datenbank\r\n"); },
     ""},
    {"old database is empty", "db/ov.fdb", [](const QByteArray&) { return QByteArray(); }, ""},
    {"old database cut after its first pages", "db/ov.fdb",
     [](const QByteArray& b) { return cut(b, 3 * 4096); }, ""},
    {"old database header zeroed", "db/ov.fdb",
     [](const QByteArray& b) { return QByteArray(1024, '\0') + b.mid(1024); }, ""},
    {"new database is text", "db/ov.db", [](const QByteArray&) { return QByteArray("Keine Datenbank\r\n"); },
     ""},
    {"new database cut after its first pages", "db/ov.db",
     [](const QByteArray& b) { return cut(b, 3 * 8192); }, ""},
};

TEST(DataCopyBadInstallation, DamagedFiles) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        const auto inst = Installation::demo();
        inst->installProgram("ovDataCopy");
        inst->writeFile(c.file, c.damage(damage::readFile(inst->path(c.file))));
        const auto run = inst->run("ovDataCopy", {}, true, kTimeoutMs);
        copycheck::expectFailureMessages(run, kProgram);
        copycheck::expectFailureLog(*inst, kProgram, QString::fromUtf8(c.cause));
    }
}

// 20 MB of records a byte or two each would make millions of rows of six values: such a
// mapping is refused from its layout and its records before a row is made, and the program
// stays small.
TEST(DataCopyBadInstallation, HostileMappingsAreRefusedWithinBoundedMemory) {
    const auto header = [](const QList<MemField>& fields) {
        MemTable table(fields);
        table.open();
        return MemTableFile::save(table);
    };
    const MemField source{MappingTable::SrcTableName, MemFieldType::String, 35};
    const MemField dest{MappingTable::DstTableName, MemFieldType::String, 35};
    constexpr qsizetype kSize = 20 * 1024 * 1024;
    constexpr qint64 kLimit = 100 * 1024 * 1024;
    const struct {
        const char* name;
        QByteArray bytes;
        const char* cause;
    } cases[] = {
        {"one null source name a record", header({source}) + QByteArray(kSize, '\0'),
         "kein Feld DST_TABLE_NAME"},
        {"a flag of no bytes a record",
         header({{MappingTable::SpecialTable, MemFieldType::Boolean, 0}}) + QByteArray(kSize, '\1'),
         "kein Feld SRC_TABLE_NAME"},
        {"both names null", header({source, dest}) + QByteArray(kSize, '\0'),
         "Datensatz 1 nennt keine Tabelle"},
        {"the mapping's layout, every value null", header(MappingTable::fields()) + QByteArray(kSize, '\0'),
         "Datensatz 1 nennt keine Tabelle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inst = Installation::demo();
        inst->installProgram("ovDataCopy");
        inst->writeFile("mapping.dat", c.bytes);
        const Installation::MeasuredRun run = inst->runMeasured("ovDataCopy");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_GT(run.peakBytes, 0);
        EXPECT_LT(run.peakBytes, kLimit) << run.peakBytes / (1024 * 1024) << " MB";
        copycheck::expectFailureLog(*inst, kProgram, QString::fromUtf8(c.cause));
        EXPECT_FALSE(
            inst->logLines("ovData.log").filter("/mapping.dat kann nicht verwendet werden").isEmpty());
    }
}

TEST(DataCopyBadInstallation, ReadOnlyFolder) {
    const auto inst = Installation::demo();
    inst->installProgram("ovDataCopy");
    QFile::remove(inst->path("ovData.log"));
    QString why;
    const auto run = damage::runWithReadOnlyFolder(*inst, "ovDataCopy", {}, &why);
    if (!run) GTEST_SKIP() << why.toStdString();
    copycheck::expectNoLogFailure(*run, kProgram);
    EXPECT_FALSE(QFile::exists(inst->path("ovData.log")));
}

TEST(DataCopyBadInstallation, LogHeldOpenElsewhere) {
    const auto inst = Installation::demo();
    inst->installProgram("ovDataCopy");
    const TqbLogFile holder(inst->path("ovData.log"));  // the lock of a copy program still running
    const auto run = inst->run("ovDataCopy", {}, true, kTimeoutMs);
    copycheck::expectNoLogFailure(run, kProgram);
    EXPECT_TRUE(run.messages.first().text.contains("anderen Prozess"))
        << run.messages.first().text.toStdString();
}

// A disk that fills up under the log: the run cannot report success, the final status still
// goes out, the message before it says why, and the program ends cleanly.
TEST(DataCopyBadInstallation, LogOnAFullDisk) {
    const auto inst = Installation::demo();
    inst->installProgram("ovDataCopy");
    QString why;
    const auto run = damage::runWithFullLogDisk(*inst, "ovDataCopy", "ovData.log", &why);
    if (!run) GTEST_SKIP() << why.toStdString();
    copycheck::expectLogWriteFailure(*run, kProgram);
}

}  // namespace
