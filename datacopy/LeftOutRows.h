// The rows a rehearsal's table copy left out for a problem, by new table, with the values they
// would have carried in their new columns. A foreign key then finds no parent for the children
// of such a row: those orphans follow from the problem already listed, and say so.
#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <vector>

class LeftOutRows final {
public:
    // One row of table: columns[i] would have held values[i].
    void add(const QString& table, const QStringList& columns, const std::vector<QVariant>& values);
    bool any(const QString& table) const;
    // The keys (the values of columns, in their order) of the rows of table left out; a row
    // without all of these columns has none.
    QSet<QString> keys(const QString& table, const QStringList& columns) const;
    // The form in which keys() holds a key.
    static QString keyText(const std::vector<QVariant>& values);

private:
    std::map<QString, std::vector<QMap<QString, QVariant>>> m_rows;  // by table, upper case
};
