// The image copy's progress records on the sample installation: they count the whole run
// and reach the total only at its end; the images counted for the copy's share are exactly
// the images it writes.
#include <gtest/gtest.h>

#include "ImageCount.h"
#include "Installation.h"
#include "MemTableFile.h"
#include "MigProgress.h"
#include "ProgressChecks.h"
#include "StockSelection.h"
#include "TestDb.h"
#include "ovMigMsg.h"

namespace {

// Serializes the stock numbers with the table writer, in the same form the program reads as
// store.dat.
QByteArray storeFile(const QList<int>& stockNumbers) {
    MemTable table = CreateStoreNoTable();
    table.open();
    for (int n : stockNumbers) table.append({n});
    return MemTableFile::save(table);
}

}  // namespace

TEST(ImageProgress, CountedSelectionIsExactlyWhatIsCopied) {
    const struct {
        const char* name;
        std::optional<QList<int>> stock;
    } cases[] = {
        {"no store.dat", std::nullopt},
        {"in stock", QList<int>{10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10009, 10020}},
        {"one stock number", QList<int>{10002}},
    };
    auto inst = Installation::demo();
    inst->installProgram("ovImgCopy");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh new databases and with no store.dat, so a case's list never
        // carries over to the next.
        inst->prepareNewDatabases();
        QFile::remove(inst->path("store.dat"));
        if (c.stock) inst->writeFile("store.dat", storeFile(*c.stock));
        const auto run = inst->run("ovImgCopy");
        ASSERT_FALSE(run.messages.isEmpty());
        // On failure, the run's log is printed to explain it.
        ASSERT_EQ(run.messages.last().status, msFinished)
            << inst->logLines("ovImage.log").join('\n').toStdString();

        // Progress must cover the whole run and reach its total only at the end.
        CheckProgressOfASuccessfulRun(run, MIGMSG_IMG_PROGRESS);

        auto copied = testdb::connectNew(inst->newImages());
        const qint64 images = testdb::scalar(*copied, "select count(*) from images").toLongLong();
        // The expected selection is read back from store.dat the way the program reads it; without
        // the file, the table is never opened.
        MemTable store = CreateStoreNoTable();
        if (c.stock) {
            store.open();
            LoadStoreFile(inst->path("store.dat"), store);
        }
        ImageFilter filter;
        filter.assign(store);
        auto old = testdb::connectOld(inst->oldImages());
        // The old rows that the same filter keeps must equal the rows actually written to the new
        // images table.
        EXPECT_EQ(CountSelectedImages(*old, filter), images);
    }
}
