/*
 * Gives each test a prebuilt sample installation by caching builds in a folder beside the test
 * binaries. inputsKey digests everything a build depends on into a short key. sampleInstallation
 * names the cache folder after the date and that key, and runs tools/make-install.sh when the
 * folder is absent. copySampleInstallation then copies the cached result into a test's own folder.
 */
#include "SampleBuild.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <stdexcept>

#include "Installation.h"

namespace {

const char* const kPrograms[] = {"ovMigStart", "ovDataCopy", "ovImgCopy", "ovDBUpdate", "ovmapc"};

// Everything the build reads: sources by content, programs by size and time (a rebuild
// changes both, and they are large).
QByteArray inputsKey(const QStringList& builderArgs) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(builderArgs.join(u'\n').toUtf8());
    QStringList sources = {QDir(sourceDir()).filePath("tools/make-install.sh")};
    QDirIterator demo(QDir(sourceDir()).filePath("demo"), QDir::Files | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (demo.hasNext()) sources << demo.next();
    // Sorting fixes the order however the iterator lists the directory, so equal inputs give an
    // equal key.
    sources.sort();
    for (const QString& path : sources) {
        QFile f(path);
        // The path is hashed too, so renaming a file changes the key; an unreadable file
        // contributes only its path.
        hash.addData(path.toUtf8());
        if (f.open(QIODevice::ReadOnly)) hash.addData(f.readAll());
    }
    for (const char* program : kPrograms) {
        const QFileInfo info(QDir(binDir()).filePath(program));
        hash.addData(QStringLiteral("%1 %2 %3")
                         .arg(info.filePath())
                         .arg(info.size())
                         .arg(info.lastModified().toMSecsSinceEpoch())
                         .toUtf8());
    }
    // The first 16 hex characters, that is 64 bits of the SHA-1 digest.
    return hash.result().toHex().left(16);
}

}  // namespace

QString sampleInstallation(const QStringList& builderArgs) {
    const QDir cache(QDir::cleanPath(binDir() + "/../tests/sample-installation"));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString name = today + u'-' + QString::fromLatin1(inputsKey(builderArgs));
    // mapping.dat is taken as the mark of a finished build.
    if (QFileInfo::exists(cache.filePath(name + "/mapping.dat"))) return cache.filePath(name);

    // Builds of earlier days are stale; a build still running elsewhere has a dot in its name.
    for (const QString& old : cache.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!old.startsWith(today) && !old.contains(u'.')) QDir(cache.filePath(old)).removeRecursively();
    // Built under a name of its own and renamed when complete: tests may run side by side.
    const QString building =
        cache.filePath(name + u'.' + QString::number(QCoreApplication::applicationPid()));
    // Clears whatever an earlier process with the same id left under this name.
    QDir(building).removeRecursively();
    cache.mkpath(".");
    QProcess build;
    build.setProcessChannelMode(QProcess::MergedChannels);
    build.start("bash", QStringList{QDir(sourceDir()).filePath("tools/make-install.sh"), binDir(), building} +
                            builderArgs);
    // The builder gets at most 600000 ms, ten minutes; a timeout, crash or non-zero exit discards
    // the partial folder.
    if (!build.waitForFinished(600000) || build.exitStatus() != QProcess::NormalExit ||
        build.exitCode() != 0) {
        const QByteArray output = build.readAll();
        QDir(building).removeRecursively();
        throw std::runtime_error("tools/make-install.sh failed (ovmapc must be built):\n" +
                                 output.toStdString());
    }
    // Renaming fails when the final folder already exists because another process finished first;
    // that build is used and this one is dropped.
    if (!QDir().rename(building, cache.filePath(name)))
        QDir(building).removeRecursively();  // another was faster
    return cache.filePath(name);
}

void copySampleInstallation(const QString& target, const QStringList& builderArgs) {
    const QString source = sampleInstallation(builderArgs);
    QDir().mkpath(target);
    QProcess cp;
    // Copying "source/." takes the folder's contents, hidden files included, and -a keeps modes
    // and times.
    cp.start("cp", {"-a", source + "/.", target + "/"});
    if (!cp.waitForFinished(-1) || cp.exitStatus() != QProcess::NormalExit || cp.exitCode() != 0)
        throw std::runtime_error("cannot copy the sample installation to " + target.toStdString());
}
