// The launcher's view of an installation folder: its three working folders and the
// built-in lists that name the files of a migration (required files, the alias file of
// the new server, the two information texts of the start page).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct LauncherFolders {
    QString inst;     // the installation folder, ending with "/"
    QString db;       // inst + "db/"
    QString scripts;  // inst + "scripts/"

    // folder may be relative and may or may not end with "/".
    static LauncherFolders forInstallation(const QString& folder);

    QString oldMainDatabase() const { return db + QStringLiteral("ov.fdb"); }
    QString databasesConf() const { return inst + QStringLiteral("firebird3/databases.conf"); }
};

// Why the launcher cannot work in the installation folder whose path has these bytes, in
// German; empty when it can. A path that is not UTF-8 has no name in Qt (the program's
// folder would come back empty and the run would work in "/"); a colon or a backslash the
// engine reads as the start of a server name or of a network path.
QString InstallationFolderProblem(const QByteArray& folder);

// Replaces every occurrence of macro, in any letter case.
QString ReplaceMacro(const QString& text, const QString& macro, const QString& value);

// The 19 files a migration needs, with the folder macros replaced.
QStringList RequiredFiles(const LauncherFolders& folders);

// The 21 lines of databases.conf with the database folder filled in. A path with a
// character that the file's syntax gives a meaning of its own ("#" starts a comment, braces
// a block) or a control character is written between double quotes; other lines are
// exactly the template's.
QStringList DatabaseConfLines(const LauncherFolders& folders);

// Why databases.conf cannot name the database folder, in German; empty when it can. The
// syntax has no way to write a double quote, "$(" (a macro, even between quotes) or a
// line break.
QString DatabasesConfProblem(const LauncherFolders& folders);

// Writes databases.conf: CR LF after every line, no byte-order mark, the paths in the file
// system's encoding. The file is replaced in one step (written beside it, then renamed),
// so a reader never sees half of it. The firebird3 folder is not created. Throws
// std::runtime_error naming the file, or with DatabasesConfProblem.
void WriteDatabasesConf(const LauncherFolders& folders);

// The start page's texts when everything is ready, and when the structure is too old.
QStringList Infos();
QStringList dbUpdateInfos();
