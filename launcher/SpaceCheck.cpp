/*
 * Estimates how much disk space the new databases will need and compares it with the free space of
 * the folder they will go to. NeededSpace turns the old databases' sizes and the image share into
 * one figure. ImageShare gets that share from store.dat and the old main database. The three Check
 * functions each add what their own case copies on top. The text functions put a SpaceCheck's two
 * figures into the sentences for the window.
 */
#include "SpaceCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "MemTableFile.h"
#include "OldDatabase.h"
#include "Platform.h"
#include "ReadableSize.h"
#include "db/Query.h"

namespace {

// A free space that cannot be found out counts as enough.
qint64 freeSpaceOr(const QString& folder, qint64 needed) {
    try {
        return Platform::freeDiskSpace(folder);
    } catch (const std::exception&) {
        // Returning exactly the need makes enough() true, because available >= needed holds.
        return needed;
    }
}

}  // namespace

qint64 NeededSpace(qint64 mainBytes, qint64 imageBytes, double imageShare) {
    const qint64 bytes = mainBytes + std::llround(double(imageBytes) * std::clamp(imageShare, 0.0, 1.0));
    // Adds a tenth, rounded up. Example: main 1000, images 500, share 0.4 gives 1000 + 200 = 1200,
    // then (1200 + 9) / 10 = 120, so 1320.
    return bytes + (bytes + 9) / 10;
}

double ImageShare(const LauncherFolders& folders, int imageOption) {
    // A negative option keeps every image, so there is nothing to read.
    if (imageOption < 0) return 1.0;
    try {
        QFile store(folders.inst + QStringLiteral("store.dat"));
        if (!store.open(QIODevice::ReadOnly)) return 1.0;
        const QByteArray list = store.readAll();
        // A damaged list makes the image copy fail; for the estimate it means every image.
        if (!MemTableFile::isComplete(list)) return 1.0;
        const qsizetype selected = MemTableFile::loadAsIs(list).recordCount();
        db::Connection ovFB15;
        ConnectOldDatabase(ovFB15, folders.oldMainDatabase());
        db::Query all(ovFB15);
        all.setSql(QStringLiteral("select count(*) from lager"));
        all.open();
        // An empty result counts as no stock, which leads to a share of 1 below.
        const qint64 stock = all.eof() ? 0 : all.field(0).asInt64();
        all.close();
        ovFB15.disconnect();
        // When store.dat lists more numbers than lager holds, the share is capped at 1. Example:
        // 300 listed of 1200 gives 0.25.
        return stock > 0 ? std::min(1.0, double(selected) / double(stock)) : 1.0;
    } catch (const std::exception&) {
        return 1.0;
    }
}

SpaceCheck CheckSpace(const LauncherFolders& folders, int imageOption) {
    SpaceCheck space;
    space.needed = NeededSpace(QFileInfo(folders.oldMainDatabase()).size(),
                               QFileInfo(folders.db + QStringLiteral("ov_img.fdb")).size(),
                               ImageShare(folders, imageOption));
    space.available = freeSpaceOr(folders.db, space.needed);
    return space;
}

SpaceCheck CheckRehearsalSpace(const LauncherFolders& installation, const LauncherFolders& scratch,
                               int imageOption) {
    // Taken from the installation, because the scratch folder has no copy of the old image
    // database yet. That copy is added once more on top of NeededSpace.
    const qint64 images = QFileInfo(installation.db + QStringLiteral("ov_img.fdb")).size();
    SpaceCheck space;
    space.needed =
        NeededSpace(QFileInfo(scratch.oldMainDatabase()).size(), images, ImageShare(scratch, imageOption)) +
        images;
    space.available = freeSpaceOr(scratch.db, space.needed);
    return space;
}

SpaceCheck CheckScratchSpace(const LauncherFolders& installation, const QString& place) {
    const qint64 main = QFileInfo(installation.oldMainDatabase()).size();
    const qint64 images = QFileInfo(installation.db + QStringLiteral("ov_img.fdb")).size();
    qint64 empty = 0;
    for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"})
        empty += QFileInfo(installation.db + QStringLiteral("empty/") + QLatin1String(name)).size();
    SpaceCheck space;
    // Share 1.0, since no image selection exists before anything is copied.
    space.needed = main + images + empty + NeededSpace(main, images, 1.0);
    space.available = freeSpaceOr(place, space.needed);
    return space;
}

QString ScratchSpaceText(const SpaceCheck& space, const QString& place) {
    return QStringLiteral(
               "Der Probelauf legt seine Kopien der Datenbanken im Ordner %1 an: dort sind %2 frei, "
               "gebraucht werden voraussichtlich etwa %3.")
        .arg(QDir::toNativeSeparators(place), ReadableSize(space.available), ReadableSize(space.needed));
}

QString ShortScratchSpaceText(const SpaceCheck& space, const QString& place) {
    return QStringLiteral(
               "Zu wenig Platz für den Probelauf: im Ordner %1 sind nur noch %2 frei; seine Kopien der "
               "Datenbanken brauchen voraussichtlich etwa %3.")
        .arg(QDir::toNativeSeparators(place), ReadableSize(space.available), ReadableSize(space.needed));
}

QString ShortSpaceText(const SpaceCheck& space) {
    return QStringLiteral(
               "Auf dem Datenträger der Installation sind nur noch %1 frei; die neuen Datenbanken "
               "brauchen voraussichtlich etwa %2.")
        .arg(ReadableSize(space.available), ReadableSize(space.needed));
}
