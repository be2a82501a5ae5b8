// ovDataCopy on damaged copies of the sample installation: every bad file ends the run with
// the error status and the German failure line, never with a crash, a hang or a success.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <functional>

#include "Damage.h"
#include "Installation.h"
#include "ovMigMsg.h"
#include "qbLog.h"

namespace {

const QString kFailure = "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten";
const QString kSuccess = "Die Migration der Orvanto Datenbank wurde erfolgreich durchgeführt";
constexpr int kTimeoutMs = 120000;

// The first message with the error status is the failure text; later ones (headings of
// phases that skip all their work) carry the error status as well; none is a success.
void expectErrorStatus(const Installation::Run& run) {
    qsizetype first = -1;
    for (qsizetype i = 0; i < run.messages.size(); ++i) {
        const auto& m = run.messages[i];
        EXPECT_NE(m.status, msFinished) << m.text.toStdString();
        if (first < 0 && m.status == msError) first = i;
        if (first >= 0) EXPECT_EQ(m.status, msError) << m.text.toStdString();
    }
    ASSERT_GE(first, 0) << "no message with the error status";
    EXPECT_EQ(run.messages[first].text, kFailure);
}

// The layout of the sample mapping.dat: header (11 bytes), field count, six descriptions.
constexpr qsizetype kFieldCount = 11;
constexpr qsizetype kFirstNameLength = 15 + 6;
constexpr qsizetype kRecords = 15 + 6 * 8 + 15 + 15 + 15 + 14 + 9 + 15;
constexpr qsizetype kFirstSourceFlag = kRecords;
constexpr qsizetype kFirstSourceCount = kRecords + 1;
constexpr qsizetype kFirstSourceName = kRecords + 5;

void expectFailureMessages(const Installation::Run& run) {
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.messages.isEmpty());
    expectErrorStatus(run);
}

// The log holds the failure line, a line before it that says why (cause, when given), and
// no success line.
void expectFailureLog(const Installation& inst, const QString& cause) {
    const QStringList log = inst.logLines("ovData.log");
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.filter(kSuccess).isEmpty());
    const qsizetype failure =
        log.indexOf(QRegularExpression(".* - .* " + QRegularExpression::escape(kFailure)));
    ASSERT_GT(failure, 7) << log.join('\n').toStdString();  // system information and start header first
    // a line of its own says why, before the first failure line
    if (!cause.isEmpty())
        EXPECT_FALSE(log.mid(0, failure).filter(cause).isEmpty()) << log.join('\n').toStdString();
    else
        EXPECT_NE(log[failure - 1], QString(80, '-')) << "no cause before the failure line";
}

struct FileCase {
    const char* name;
    const char* file;  // relative to the installation folder
    std::function<QByteArray(const QByteArray&)> damage;
    const char* cause;  // a text the log holds before the failure line; "" for the engine's own
};

QByteArray cut(const QByteArray& b, qsizetype n) { return b.left(n); }

QByteArray utf16(const QByteArray& text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
    return encoder.encode(QString::fromLatin1(text));
}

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
     [](const QByteArray& b) { return utf16(b, QStringConverter::Utf16LE); }, ""},
    {"index script in UTF-16 BE without mark", "scripts/ov_index.sql",
     [](const QByteArray& b) { return utf16(b, QStringConverter::Utf16BE); }, ""},
    {"trigger script in UTF-32 LE with mark", "scripts/ov_trigger.sql",
     [](const QByteArray& b) {
         QStringEncoder encoder(QStringConverter::Utf32LE, QStringConverter::Flag::WriteBom);
         return QByteArray(encoder.encode(QString::fromLatin1(b)));
     },
     ""},
    {"generator list in UTF-16 LE without mark", "scripts/ov_generators.txt",
     [](const QByteArray& b) { return utf16(b, QStringConverter::Utf16LE); }, ""},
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
        const auto inst = damage::sampleCopy();
        inst->installProgram("ovDataCopy");
        inst->writeFile(c.file, c.damage(damage::readFile(inst->path(c.file))));
        const auto run = inst->run("ovDataCopy", {}, true, kTimeoutMs);
        expectFailureMessages(run);
        expectFailureLog(*inst, QString::fromUtf8(c.cause));
    }
}

// Without a log there is nowhere to write the run to: the program says why on standard
// error and in a progress message, reports the error status and starts no work.
void expectNoLogFailure(const Installation::Run& run) {
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.messages.size(), 2);
    for (const auto& m : run.messages) EXPECT_EQ(m.status, msError);
    EXPECT_EQ(run.messages.last().text, kFailure);
    EXPECT_TRUE(run.messages.first().text.contains("kann nicht erstellt werden"))
        << run.messages.first().text.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.err).contains("ovData.log")) << run.err.toStdString();
}

TEST(DataCopyBadInstallation, ReadOnlyFolder) {
    const auto inst = damage::sampleCopy();
    inst->installProgram("ovDataCopy");
    QFile::remove(inst->path("ovData.log"));
    QString why;
    const auto run = damage::runWithReadOnlyFolder(*inst, "ovDataCopy", {}, &why);
    if (!run) GTEST_SKIP() << why.toStdString();
    expectNoLogFailure(*run);
    EXPECT_FALSE(QFile::exists(inst->path("ovData.log")));
}

TEST(DataCopyBadInstallation, LogHeldOpenElsewhere) {
    const auto inst = damage::sampleCopy();
    inst->installProgram("ovDataCopy");
    const TqbLogFile holder(inst->path("ovData.log"));  // the lock of a copy program still running
    const auto run = inst->run("ovDataCopy", {}, true, kTimeoutMs);
    expectNoLogFailure(run);
    EXPECT_TRUE(run.messages.first().text.contains("anderen Prozess"))
        << run.messages.first().text.toStdString();
}

}  // namespace
