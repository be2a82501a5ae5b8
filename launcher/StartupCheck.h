// What the launcher does before the user may press Start: fresh empty databases in db/,
// the check of every required file, and the structure version of the old main
// database. The outcome decides the state of the start page.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "LauncherFolders.h"

enum class StartPage { Checking, CannotStart, UpdateNeeded, Ready };

inline constexpr int kRequiredStructureVersion = 294;

class StartupCheck {
public:
    using LineSink = std::function<void(const QString&)>;

    // AddInfoLine receives every line for the information memo as it arises.
    StartupCheck(LauncherFolders folders, LineSink AddInfoLine);

    // The whole check: CheckFiles, then (if it passed) CheckDBVersion. An error of the
    // version check goes to showError and counts as too old. Errors in opening a source
    // or creating a destination database are thrown (the page stays in Checking).
    StartPage run(const LineSink& showError);

    // Copies the three empty databases into db/ (moving aside any that holds data) and
    // checks the required files; true when nothing failed.
    bool CheckFiles();

    // Byte copy that replaces ADest. A failure while copying writes the error and
    // "Fehler beim Erzeugen der Datei ..." to the memo and returns false; a source that
    // cannot be opened or a destination that cannot be created throws std::runtime_error.
    bool CopyDBFile(const QString& ASource, const QString& ADest);

    // The memo lines about databases moved aside in this check (also sent to AddInfoLine).
    const QStringList& keptDatabases() const { return m_kept; }

    // The stamp in the names of databases moved aside; the current time if unset.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    void keepIfHoldingData(const QString& source, const QString& dest);

    LauncherFolders m_folders;
    LineSink m_addInfoLine;
    QStringList m_kept;
};

struct VersionCheck {
    bool current = false;  // entry 10100 is at least kRequiredStructureVersion
    QString error;         // the error's text when the database could not be read
};

// Reads configuration entry 10100 of the old main database through SYS_CONFIG when that
// table exists (exact name), else through SYS_CFG. A missing row or null value is too old.
VersionCheck CheckDBVersion(const QString& oldDatabasePath);
