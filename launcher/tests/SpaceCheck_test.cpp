/*
 * Tests turn byte counts into size texts and estimate the space the new databases need from the
 * old main and image database sizes and an image share. They derive that share from store.dat
 * against the LAGER table, and compare the need with free space, which OV_FREE_SPACE_BYTES
 * replaces when set.
 */
#include "SpaceCheck.h"

#include <gtest/gtest.h>

#include "LauncherTestSupport.h"
#include "ReadableSize.h"
#include "StoreList.h"

using launchertest::SmallInstallation;
using launchertest::writeFile;

// Below one gigabyte a size is whole megabytes rounded half up, so 524288 bytes reads 1 MB. From
// 1073741824 bytes on it is gigabytes with one decimal and a decimal comma, e.g. 8160437862 reads
// 7,6 GB, and 5 TiB stays 5120,0 GB.
TEST(ReadableSize, MegabytesAndGigabytes) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 MB"},
        {524288, "1 MB"},  // half a megabyte rounds up
        {1048576, "1 MB"},
        {500LL * 1048576, "500 MB"},
        {1023LL * 1048576, "1023 MB"},
        {1073741824LL, "1,0 GB"},
        {8160437862LL, "7,6 GB"},
        {5LL * 1099511627776LL, "5120,0 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ReadableSize(c.bytes), QString::fromUtf8(c.text));
    }
}

TEST(SpaceCheck, NeedFromTheOldDatabasesAndTheImageShare) {
    // The expected values fit (main + images × share) × 1.1 with the share capped at 1: (1000 +
    // 2000 × 0.5) × 1.1 = 2200, and a share of 7 gives the same 3300 as 1.
    const struct {
        qint64 main, images;
        double share;
        qint64 needed;
    } cases[] = {
        {1000, 2000, 1.0, 3300}, {1000, 2000, 0.5, 2200},
        {1000, 2000, 0.0, 1100}, {1000, 2000, 7.0, 3300},  // a share past 1 counts as all
        {0, 0, 1.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        EXPECT_EQ(NeededSpace(c.main, c.images, c.share), c.needed);
    }
}

TEST(SpaceCheck, ImageShareFromTheStockList) {
    SmallInstallation inst;
    inst.createOldMain(SmallInstallation::Generation::Newer, "294");
    {
        auto c = testdb::connectOld(inst.path("db/ov.fdb"));
        testdb::exec(*c, "create table LAGER (LAGER_NR integer not null)");
        for (int n = 1; n <= 8; ++n) testdb::exec(*c, QString("insert into LAGER values (%1)").arg(n));
        c->defaultTransaction().commit();
    }
    const LauncherFolders folders = LauncherFolders::forInstallation(inst.root());
    // With -1 the share stays 1.0 even once store.dat exists. With 0, two stores listed against
    // the eight LAGER rows give 0.25, and an unreadable store.dat gives 1.0.
    EXPECT_EQ(ImageShare(folders, -1), 1.0);
    EXPECT_EQ(ImageShare(folders, 0), 1.0);  // no store.dat
    writeFile(inst.path("store.dat"), StoreFileBytes({1, 2}));
    EXPECT_EQ(ImageShare(folders, -1), 1.0);
    EXPECT_EQ(ImageShare(folders, 0), 0.25);
    writeFile(inst.path("store.dat"), "kaputt");
    EXPECT_EQ(ImageShare(folders, 1), 1.0);
}

TEST(SpaceCheck, FakedFreeSpaceAndTheText) {
    SmallInstallation inst;
    writeFile(inst.path("db/ov.fdb"), QByteArray(2 * 1048576, 'm'));
    writeFile(inst.path("db/ov_img.fdb"), QByteArray(3 * 1048576, 'i'));
    const LauncherFolders folders = LauncherFolders::forInstallation(inst.root());
    qputenv("OV_FREE_SPACE_BYTES", "1048576");
    const SpaceCheck shortOf = CheckSpace(folders, -1);
    qputenv("OV_FREE_SPACE_BYTES", "1073741824");
    const SpaceCheck plenty = CheckSpace(folders, -1);
    qunsetenv("OV_FREE_SPACE_BYTES");
    const SpaceCheck real = CheckSpace(folders, -1);
    // Need is 2 MiB + 3 MiB at share 1.0 times 1.1, about 5.5 MiB, which the text rounds to 6 MB
    // against 1 MB free.
    EXPECT_EQ(shortOf.needed, NeededSpace(2 * 1048576, 3 * 1048576, 1.0));
    EXPECT_FALSE(shortOf.enough());
    EXPECT_TRUE(plenty.enough());
    EXPECT_GT(real.available, 0);
    EXPECT_EQ(ShortSpaceText(shortOf),
              "Auf dem Datenträger der Installation sind nur noch 1 MB frei; die neuen Datenbanken "
              "brauchen voraussichtlich etwa 6 MB.");
}
