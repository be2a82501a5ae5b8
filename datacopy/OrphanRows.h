// Why a foreign key could not be built on existing data: the rows of the child table whose
// reference finds no row in the parent, counted and the first ten named by their key, with
// one query built from the ALTER TABLE ... FOREIGN KEY statement itself. Firebird cannot
// create a foreign key inactive, so the definition is read from the statement rather than
// from the engine's metadata.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class LeftOutRows;
namespace db {
class Connection;
class Transaction;
}  // namespace db

struct ForeignKeyDefinition {
    QString child;
    QStringList columns;
    QString parent;
    QStringList parentColumns;  // empty: the parent's primary key
};

// Nothing when the statement adds no foreign key (or names anything but plain identifiers).
std::optional<ForeignKeyDefinition> ParseForeignKey(const QString& statement);

// "3 Datensätze von VORGANG ohne Bezug in KUNDEN, z. B. VRG_ID=7 (KUNDEN_ID=999); ..." or
// nothing when every reference finds its row (the key failed for another reason). With
// leftOut, the orphans whose parent the table copy left out are said to follow from that:
// "; alle als Folge …" or "; davon 2 Datensätze als Folge …". Throws db::DbError.
std::optional<QString> DescribeOrphans(db::Connection& connection, db::Transaction* transaction,
                                       const ForeignKeyDefinition& key, const LeftOutRows* leftOut = nullptr);
