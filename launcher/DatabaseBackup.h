// Keeps the result of an earlier migration from being overwritten: every start of the
// launcher puts fresh empty databases into db/, and the databases of a migration that
// completed are first moved aside under a name with the date and time. Those of a run
// that did not complete are simply replaced.
#pragma once

#include <QDateTime>
#include <QString>

// True when the two files have the same bytes. A missing file equals nothing.
bool SameFileContents(const QString& pathA, const QString& pathB);

// Opens the database at path and closes it again. Throws std::runtime_error with the
// engine's text if that fails: the file is in use by another program, or no database.
void CheckDatabaseCanBeOpened(const QString& path);

// True when the last line of the log at logPath that is not empty is the success line of
// the copy program whose database is called databaseTitle ("Orvanto Datenbank").
bool MigrationCompleted(const QString& logPath, const QString& databaseTitle);

// "ov.db" at 11.12.2024 14:03:05 becomes "ov_2024-12-11_14-03-05.db" in the same folder
// ("_2", "_3", ... appended to the stamp if that name is taken).
QString KeptDatabaseName(const QString& path, const QDateTime& stamp);

// Renames the file at path to KeptDatabaseName, takes other users' access away and
// returns the new path. Throws
// std::runtime_error if the rename fails; the file is then where it was.
QString KeepDatabase(const QString& path, const QDateTime& stamp);
