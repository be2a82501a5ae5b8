// A rehearsal's table copy: a row with a value that does not convert, or that the engine
// refuses, is left out and listed with its table, column, key and value; the copy goes on
// with the next row. The engine undoes a failed insert by itself (every statement runs
// under its own savepoint), so the rows before it stay in the transaction and are
// committed with their block as in a real run.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "qbDBObj.h"

class LeftOutRows;
class ProblemList;
namespace db {
class Table;
}

class RowProblems final {
public:
    // table: the old table's name; keyNames: the columns of the key values the rows carry;
    // sourceNames: the old column of each pair of the field map. leftOut, when given, learns
    // every row left out.
    RowProblems(ProblemList& problems, QString table, QStringList keyNames, QStringList sourceNames,
                LeftOutRows* leftOut = nullptr);

    // Inserts the row as WriteRecord does; false, with the row listed, when it could not be.
    bool write(db::Table& dest, const std::vector<FieldPair>& fieldMap, const std::vector<QVariant>& values,
               const std::vector<QVariant>& key);

private:
    ProblemList& m_problems;
    QString m_table;
    QStringList m_keyNames;
    QStringList m_sourceNames;
    LeftOutRows* m_leftOut;
};
