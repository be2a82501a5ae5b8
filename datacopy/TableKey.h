// The columns that name a row of a table: its primary key, read from the database's
// metadata. A rehearsal lists a row it had to leave out by them.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace db {
class Connection;
class Transaction;
}  // namespace db

// The primary key's columns in key order; empty when the table has none. table is a plain
// identifier (upper case, as the metadata keeps it).
QStringList PrimaryKeyColumns(db::Connection& connection, db::Transaction* transaction, const QString& table);

// "LAGER_NR=3" or "A=1, B=x" for the values of names.
QString KeyText(const QStringList& names, const std::vector<QVariant>& values);

// A value as a problem list shows it: quoted, shortened when long.
QString ShownValue(const QVariant& value);
