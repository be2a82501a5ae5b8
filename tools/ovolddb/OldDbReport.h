// What ovOldDb prints of an old database file: the overview (header, tables with their
// committed rows, generators), the list of tables with their row counts, a table as CSV.
#pragma once

#include <ostream>
#include <string>

#include "OldDatabase.h"

namespace OldDbReport {

// The user tables (no views, no system tables) sorted by name, each with its row count.
void printTables(const OldDatabase& database, std::ostream& out);
// Header facts, every user table with its rows, every user generator with its value.
void printOverview(const OldDatabase& database, std::ostream& out);
// A header line of the column names, then every committed row; UTF-8, RFC 4180 quoting,
// NULL as an empty field, text blobs as text, other blobs as hexadecimal digits.
void printCsv(const OldDatabase& database, const std::string& table, std::ostream& out);

}  // namespace OldDbReport
