#include "InstallationLock.h"

#include <sys/file.h>

#include <QDir>
#include <stdexcept>

InstallationLock::InstallationLock(const QString& instFolder) {
    const QString path = lockFilePath(instFolder);
    // Close-on-exec: a mail program or an updater that outlives the launcher must not keep
    // the folder locked. Owner only: anybody who can open the file can lock it and so block
    // every start.
    int openError = 0;
    m_fd = Platform::openForWriting(path, Platform::kOwnerOnly, false, &openError);
    if (!m_fd.valid())
        throw std::runtime_error(QStringLiteral("Die Sperrdatei %1 kann nicht erzeugt werden: %2")
                                     .arg(QDir::toNativeSeparators(path), Platform::openErrorText(openError))
                                     .toStdString());
    if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0) return;
    const int error = errno;
    if (error == EWOULDBLOCK)
        throw std::runtime_error(
            QStringLiteral("Im Ordner %1 läuft bereits eine Migration der Orvanto Datenbanken. Warten Sie, "
                           "bis sie beendet ist; ein zweiter Start im selben Ordner ist nicht möglich.")
                .arg(QDir::toNativeSeparators(QDir::cleanPath(instFolder)))
                .toStdString());
    throw std::runtime_error(
        QStringLiteral("Die Sperrdatei %1 kann nicht gesperrt werden: %2")
            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error)))
            .toStdString());
}

QString InstallationLock::lockFilePath(const QString& instFolder) {
    return QDir(instFolder).filePath(QStringLiteral("ovMigStart.lock"));
}
