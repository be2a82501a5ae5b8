// What the launcher does before the user may press Start: fresh empty databases in db/,
// the check of every required file, and the structure version of the old main
// database. The outcome decides the state of the start page.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

#include "LauncherFolders.h"

enum class StartPage { Checking, CannotStart, UpdateNeeded, Ready };

inline constexpr int kRequiredStructureVersion = 294;

inline const QString kCannotStart = QStringLiteral("Migration kann nicht gestartet werden");

class StartupCheck {
public:
    using LineSink = std::function<void(const QString&)>;

    // AddInfoLine receives every line for the information memo as it arises.
    StartupCheck(LauncherFolders folders, LineSink AddInfoLine);

    // The whole check: whether databases.conf can name the database folder, the files
    // (CheckFiles without its copies), CheckDBVersion, and only then the copies. An error
    // of the version check goes to showError and ends the check (cannot start) with no
    // file changed. A database to be replaced that cannot be opened, a source that cannot
    // be opened and a destination that cannot be created are thrown (the page stays in
    // Checking, no file changed by the first two).
    StartPage run(const LineSink& showError);

    // Checks the required files, then copies the three empty databases into db/ (moving
    // aside those of a completed migration); true when nothing failed. Copies nothing when
    // a file is missing or a symbolic link stands where a new database belongs, and throws
    // before it changes anything if a database to be replaced cannot be opened.
    bool CheckFiles();

    // The same check of the files for a rehearsal, which copies nothing into db/: the empty
    // databases must be there to be copied, the new ones in db/ are not asked for.
    bool CheckFilesUnchanged();

    // Byte copy that replaces ADest, never through a symbolic link; the copy gets the
    // source's permissions without those of other users. A failure while copying writes the error and
    // "Fehler beim Erzeugen der Datei ..." to the memo and returns false; a source that
    // cannot be opened or a destination that cannot be created throws std::runtime_error.
    bool CopyDBFile(const QString& ASource, const QString& ADest);

    // The memo lines about databases moved aside in this check (also sent to AddInfoLine).
    const QStringList& keptDatabases() const { return m_kept; }

    // The stamp in the names of databases moved aside; the current time if unset.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    // Each empty database's template in db/empty/ and its place in db/, in copying order.
    QList<std::pair<QString, QString>> emptyDatabases() const;
    // Reports every missing file and every link where a new database belongs, then opens
    // the templates and the databases to be replaced; changes nothing.
    bool filesReady();
    // Keeps the databases of a completed run aside and copies the templates over the others.
    bool copyEmptyDatabases();
    // Says which of the required files are missing, leaving out those in skipped; true when
    // none is.
    bool requiredFilesPresent(const QStringList& skipped);
    void keepIfCompleted(const QString& source, const QString& dest);

    LauncherFolders m_folders;
    LineSink m_addInfoLine;
    QStringList m_kept;
};

struct VersionCheck {
    bool current = false;  // entry 10100 is at least kRequiredStructureVersion
    QString error;         // the error's text when the database could not be read
};

// The start page for the outcome of a version check; an error goes to showError and
// means the migration cannot start.
StartPage PageForVersion(const VersionCheck& version, const StartupCheck::LineSink& showError);

// Reads configuration entry 10100 of the old main database through SYS_CONFIG when that
// table exists (exact name), else through SYS_CFG. A missing row or null value is too old.
VersionCheck CheckDBVersion(const QString& oldDatabasePath);
