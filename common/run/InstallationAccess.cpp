/*
 * Walks a fixed list of installation paths, asks Platform::othersMayChange about each, and turns
 * every non-empty answer into one German line naming the path and the reason; an empty result
 * means no path was reported.
 */
#include "InstallationAccess.h"

#include <QDir>
#include <QFileInfo>

#include "Platform.h"

namespace {

// Relative to the installation folder; "" is the folder itself.
const char* const kGuardedPaths[] = {
    "",
    "db",
    "db/empty",
    "firebird3",
    "firebird3/firebird.conf",
    "firebird3/intl",
    "firebird3/intl/fbintl.conf",
    "firebird3/intl/libfbintl.so",
    "scripts",
    "Scripts",
    "ovMigStart",
    "ovDataCopy",
    "ovImgCopy",
    "ovDBUpdate",
    "mapping.dat",
    "ovmig.ini",
};

}  // namespace

QStringList InstallationAccessProblems(const QString& instFolder) {
    const QDir inst(instFolder);
    QStringList lines;
    for (const char* relative : kGuardedPaths) {
        // The empty entry stands for the folder itself as an absolute path; the others are joined
        // to the folder, so "db/empty" becomes instFolder/db/empty. A path counts as a folder only
        // when QFileInfo sees a directory; anything else is called a file.
        const QString path = *relative ? inst.filePath(QString::fromLatin1(relative)) : inst.absolutePath();
        const QString problem = Platform::othersMayChange(path);
        if (problem.isEmpty()) continue;
        const QString kind =
            QFileInfo(path).isDir() ? QStringLiteral("Der Ordner") : QStringLiteral("Die Datei");
        lines << QStringLiteral(
                     "%1 %2 %3; die Migration wird deshalb nicht ausgeführt (Ordner und Dateien der "
                     "Installation darf nur der Benutzer oder root besitzen und beschreiben).")
                     .arg(kind, QDir::toNativeSeparators(path), problem);
    }
    return lines;
}
