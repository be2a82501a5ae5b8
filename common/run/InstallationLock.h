// One launcher per installation folder: an exclusive lock on a file in the folder, held
// for the life of the object. A second launcher in the same folder fails to take it
// before it touches any database; launchers of other folders are not affected.
#pragma once

#include <QString>

#include "Platform.h"

class InstallationLock final {
public:
    // Takes the lock on instFolder + "ovMigStart.lock", creating the file if needed.
    // Throws std::runtime_error with a German text when another process holds the lock
    // (a migration is running in that folder) or the file cannot be opened.
    explicit InstallationLock(const QString& instFolder);
    InstallationLock(const InstallationLock&) = delete;
    InstallationLock& operator=(const InstallationLock&) = delete;

    static QString lockFilePath(const QString& instFolder);

private:
    Platform::UniqueFd m_fd;  // closing it releases the lock
};
