// Tests of the old-file reader: a table's rows as the reader gives them and as the engine
// gives them, in one text form per value, so the two can be compared value by value; the
// genuine old files of tests/old-databases, copied for a test; isql runs.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "OldDatabase.h"

namespace oldfile {

using Row = std::vector<std::string>;

inline const std::string kNull = "<NULL>";

// Every committed row of the table, in storage order: integers with their scale, doubles
// in their shortest exact form, dates and times as ISO text, CHAR/VARCHAR and blob contents
// as their stored bytes (CHAR without its trailing blanks, as the database layer gives it).
// Stored columns in field-position order.
std::vector<Row> readerRows(const OldDatabase& database, const std::string& table);
// The same columns of the same table through the engine (`select ... from TABLE`, no order),
// connected with the given dialect and character set so text arrives as stored.
std::vector<Row> engineRows(const QString& path, int dialect, const QString& charset,
                            const OldDatabase& reference, const std::string& table);

// A copy of tests/old-databases/NAME in folder (read-only files stay untouched).
QString copyOldDatabase(const QString& name, const QString& folder);
// The folder of the genuine old files in the source tree.
QString oldDatabasesFolder();

// Runs isql-fb (embedded engine) with the script on stdin; throws with its output when it fails.
QString runIsql(const QString& script, const QStringList& arguments = {});

}  // namespace oldfile
