#include "ScratchFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "Platform.h"

namespace {

const QString& kPrefix = kScratchPrefix;
// In the temporary folder the scratch folders of other installations lie side by side:
// each names the installation it belongs to.
const QString& kOwnerFile = kScratchOwnerFile;

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

void copyFile(const QString& source, const QString& target) {
    if (!QFile::copy(source, target))
        fail(QStringLiteral("Die Datei %1 kann nicht in den Probelauf-Ordner kopiert werden")
                 .arg(QDir::toNativeSeparators(source)));
}

// The engine's files without the installation's aliases; links are not followed.
void copyEngineFiles(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(from).relativeFilePath(file);
        if (relative == QStringLiteral("databases.conf")) continue;
        QDir().mkpath(QFileInfo(to + relative).absolutePath());
        copyFile(file, to + relative);
    }
}

qint64 freeSpace(const QString& folder) {
    try {
        return Platform::freeDiskSpace(folder);
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

QString ScratchFolder::placeFor(const LauncherFolders& installation) {
    const QString temp = Platform::withTrailingSlash(QDir::tempPath());
    return freeSpace(temp) > freeSpace(installation.db) ? temp : installation.db;
}

ScratchFolder::ScratchFolder(const LauncherFolders& installation) {
    try {
        m_dir.path = Platform::createPrivateFolder(placeFor(installation) + kPrefix);
    } catch (const std::exception& e) {
        fail(QStringLiteral("Der Probelauf-Ordner kann nicht angelegt werden: %1")
                 .arg(QString::fromUtf8(e.what())));
    }
    m_folders = LauncherFolders::forInstallation(m_dir.path);
    m_folders.scripts = installation.scripts;
    {
        QFile owner(m_folders.inst + kOwnerFile);
        if (!owner.open(QIODevice::WriteOnly) || owner.write(installation.inst.toUtf8()) < 0)
            fail(QStringLiteral("Der Probelauf-Ordner %1 kann nicht beschrieben werden").arg(path()));
    }
    QDir().mkpath(m_folders.db);
    copyFile(installation.oldMainDatabase(), m_folders.oldMainDatabase());
    for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"})
        copyFile(installation.db + QStringLiteral("empty/") + QLatin1String(name),
                 m_folders.db + QLatin1String(name));
    copyEngineFiles(installation.inst + QStringLiteral("firebird3/"),
                    m_folders.inst + QStringLiteral("firebird3/"));
    QDir().mkpath(m_folders.inst + QStringLiteral("firebird3"));
    writeAliases();
}

void ScratchFolder::writeAliases() const {
    const QString problem = DatabasesConfProblem(m_folders);
    if (!problem.isEmpty()) fail(problem);
    // The installation's file without the aliases of databases the scratch folder does not
    // hold: the copy programs refuse to run while an alias leads where there is no database.
    QByteArray bytes;
    bool skipping = false;
    for (const QString& line : DatabaseConfLines(m_folders)) {
        const qsizetype equals = line.indexOf(u'=');
        if (!line.startsWith(u' ') && equals > 0) {
            QString path = line.mid(equals + 1);
            if (path.startsWith(u'"')) path = path.mid(1, path.size() - 2);
            skipping = !QFileInfo::exists(path);
        } else if (line.isEmpty() && skipping) {
            skipping = false;
            continue;
        }
        if (!skipping) bytes += QFile::encodeName(line) + "\r\n";
    }
    Platform::replaceFile(m_folders.databasesConf(), bytes);
}

ScratchFolder::~ScratchFolder() = default;

ScratchFolder::OwnedFolder::~OwnedFolder() {
    if (!path.isEmpty()) Platform::removeTree(path);
}

void ScratchFolder::removeLeftovers(const LauncherFolders& installation) {
    for (const QString& place : {installation.db, Platform::withTrailingSlash(QDir::tempPath())}) {
        const QDir folder(place);
        for (const QFileInfo& entry :
             folder.entryInfoList({kPrefix + u'*'}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden)) {
            // Only a private folder of ours can be our leftover: one that somebody else
            // made, or made open to others, is not ours to empty.
            if (!Platform::privateFolderOfThisUser(entry.absoluteFilePath())) continue;
            // Every one in db/ is this installation's, also one killed before it was named.
            if (place != installation.db) {
                // In a folder every user writes to, anybody could put one there that names
                // this installation.
                QFile owner(entry.absoluteFilePath() + u'/' + kOwnerFile);
                if (!owner.open(QIODevice::ReadOnly) ||
                    QString::fromUtf8(owner.readAll()) != installation.inst)
                    continue;
            }
            Platform::removeTree(entry.absoluteFilePath());
        }
    }
}
