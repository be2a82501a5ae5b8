// Keeps the result of an earlier migration from being overwritten: every start of the
// launcher puts fresh empty databases into db/, and a database that already holds rows
// is first moved aside under a name with the date and time.
#pragma once

#include <QDateTime>
#include <QString>

// True when the two files have the same bytes. A missing file equals nothing.
bool SameFileContents(const QString& pathA, const QString& pathB);

// True when any table of the database at path, apart from the engine's own (RDB$, MON$,
// SEC$), has a row. A file that cannot be opened or read as a database counts as holding
// data: it is better kept than lost.
bool DatabaseHoldsData(const QString& path);

// "ov.db" at 11.12.2024 14:03:05 becomes "ov_2024-12-11_14-03-05.db" in the same folder
// ("_2", "_3", ... appended to the stamp if that name is taken).
QString KeptDatabaseName(const QString& path, const QDateTime& stamp);

// Renames the file at path to KeptDatabaseName and returns the new path. Throws
// std::runtime_error if the rename fails; the file is then where it was.
QString KeepDatabase(const QString& path, const QDateTime& stamp);
