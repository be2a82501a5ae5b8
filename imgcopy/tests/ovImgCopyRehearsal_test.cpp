// ovImgCopy in rehearsal mode (OV_REHEARSAL_DIR), run as a process on copies of the sample
// installation: every picture is read whole, one the old database cannot read is listed with
// its key and left out while the others are copied, and the installation stays as it was.
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include "Damage.h"
#include "Installation.h"
#include "RehearsalScratch.h"
#include "TestDb.h"
#include "db/Command.h"
#include "db/Transaction.h"
#include "ovMigMsg.h"

namespace {

// Bytes that never repeat a run of 64, so the test finds the picture's pages in the file.
QByteArray noise(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(4711);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

struct Rehearsal {
    Installation::Run run;
    RehearsalScratch::Problems problems;
    int copied = -1;  // rows in the scratch folder's new image table
};

Rehearsal rehearse(Installation& inst) {
    RehearsalScratch scratch(inst);
    const QMap<QString, QByteArray> before = FolderChecksums(inst.root());
    Rehearsal r{inst.run("ovImgCopy"), scratch.problems("Probelauf-Bilder.teil")};
    const QMap<QString, QByteArray> after = FolderChecksums(inst.root());
    EXPECT_EQ(after.keys(), before.keys());
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << "changed: " << it.key().toStdString();
    auto fresh = testdb::connectNew(scratch.path("db/ov_img.db"));
    r.copied = testdb::scalar(*fresh, "select count(*) from images").toInt();
    return r;
}

class ImgCopyRehearsal : public ::testing::Test {
public:
    void SetUp() override {
        qputenv("OV_IMGCOPY_DELAY_MS", "0");
        inst = Installation::demo();
        inst->installProgram("ovImgCopy");
        auto old = testdb::connectOld(inst->oldImages());
        sampleRows = testdb::scalar(*old, "select count(*) from images").toInt();
    }

    std::unique_ptr<Installation> inst;
    int sampleRows = 0;
};

}  // namespace

TEST_F(ImgCopyRehearsal, ACleanInstallationHasNoProblems) {
    const Rehearsal r = rehearse(*inst);
    ASSERT_FALSE(r.run.messages.isEmpty());
    EXPECT_EQ(r.run.messages.last().status, msFinished) << r.run.messages.last().text.toStdString();
    EXPECT_EQ(r.problems.count, 0) << r.problems.entries.join('\n').toStdString();
    EXPECT_EQ(r.problems.phases, QStringList({"Verbindungsaufbau", "Bilder", "Bildschlüssel"}));
    EXPECT_EQ(r.problems.reached, QStringList({"Bilder", "Prüfung"}));
    EXPECT_EQ(r.copied, sampleRows);
}

// A picture with a page overwritten: listed by its key, the rows around it copied.
TEST_F(ImgCopyRehearsal, AnUnreadablePictureIsListedWithItsKeyAndTheRunGoesOn) {
    const QByteArray big = noise(200000);
    {
        auto old = testdb::connectOld(inst->oldImages());
        db::execute(*old,
                    "insert into images (image_id, image_art, parent_id, image, image_filename, lfdnr) "
                    "values (99001, 3, 10001, :B, 'kaputt.jpg', 9)",
                    {{"B", big}});
        old->defaultTransaction().commit();
    }
    QByteArray file = damage::readFile(inst->oldImages());
    const qsizetype at = file.indexOf(big.mid(100000, 64));
    ASSERT_GT(at, 0);
    file.replace(at / 4096 * 4096, 4096, QByteArray(4096, '\x5a'));
    inst->writeFile("db/ov_img.fdb", file);

    const Rehearsal r = rehearse(*inst);
    ASSERT_FALSE(r.run.messages.isEmpty());
    EXPECT_EQ(r.run.messages.last().status, msFinished) << r.run.messages.last().text.toStdString();
    ASSERT_EQ(r.problems.count, 1) << r.problems.entries.join('\n').toStdString();
    EXPECT_TRUE(r.problems.entries[0].startsWith("Bilder\tBild IMAGE_ID=99001 (PARENT_ID=10001, kaputt.jpg)"))
        << r.problems.entries[0].toStdString();
    EXPECT_TRUE(r.problems.entries[0].contains("wrong page type")) << r.problems.entries[0].toStdString();
    EXPECT_EQ(r.copied, sampleRows);
}
