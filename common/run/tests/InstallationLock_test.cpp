// The lock of an installation folder; another process's hold is tested with the real
// launcher in the launcher's process tests.
#include "InstallationLock.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>
#include <stdexcept>

TEST(InstallationLock, OneHolderPerFolderUntilItIsGone) {
    QTemporaryDir first;
    QTemporaryDir other;
    std::optional<InstallationLock> lock;
    lock.emplace(first.path());
    EXPECT_TRUE(QFileInfo::exists(first.filePath("ovMigStart.lock")));
    try {
        InstallationLock second(first.path());
        ADD_FAILURE() << "a second lock on the same folder";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf("läuft bereits eine Migration"), -1) << e.what();
    }
    EXPECT_NO_THROW(InstallationLock{other.path()});  // another folder is free
    lock.reset();
    EXPECT_NO_THROW(InstallationLock{first.path()});  // the file stays; the lock does not
}

TEST(InstallationLock, AFolderWithoutTheFileThatCannotHoldItIsAnError) {
    QTemporaryDir dir;
    try {
        InstallationLock lock(dir.filePath("gibt-es-nicht"));
        ADD_FAILURE() << "locked in a missing folder";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf("Die Sperrdatei"), -1) << e.what();
    }
}
