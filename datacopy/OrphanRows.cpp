/*
 * Parses an ALTER TABLE … ADD FOREIGN KEY statement into child, columns, parent and optional
 * parent columns. It then builds SQL from those names to find child rows whose non-null reference
 * matches no parent row. DescribeOrphans reports the total through a window count and names up to
 * ten of them. With LeftOutRows it groups the orphans by reference and counts those pointing at a
 * parent key the copy left out. Only plain identifiers are accepted, because every name is spliced
 * into SQL text.
 */
#include "OrphanRows.h"

#include <QRegularExpression>
#include <vector>

#include "CountedNoun.h"
#include "LeftOutRows.h"
#include "TableKey.h"
#include "db/Query.h"
#include "qbDBObj.h"

namespace {

QStringList identifiers(const QString& list) {
    QStringList names;
    // Example: " a, b" gives ["A", "B"].
    for (const QString& part : list.split(u',')) names << part.trimmed().toUpper();
    return names;
}

bool allPlain(const QStringList& names) {
    for (const QString& name : names)
        if (!IsPlainIdentifier(name)) return false;
    // An empty list counts as not plain, so a key without columns is rejected.
    return !names.isEmpty();
}

}  // namespace

std::optional<ForeignKeyDefinition> ParseForeignKey(const QString& statement) {
    // Compiled once. The groups are 1 child table, 2 child columns, 3 parent table and 4 optional
    // parent columns. "alter table VORGANG add foreign key (KUNDEN_ID) references KUNDEN (ID)"
    // gives VORGANG, [KUNDEN_ID], KUNDEN, [ID].
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+(?:CONSTRAINT\\s+\\w+\\s+)?FOREIGN\\s+KEY\\s*"
                       "\\(([^)]*)\\)\\s*REFERENCES\\s+(\\w+)\\s*(?:\\(([^)]*)\\))?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(statement);
    if (!m.hasMatch()) return std::nullopt;
    ForeignKeyDefinition key{m.captured(1).toUpper(), identifiers(m.captured(2)), m.captured(3).toUpper(),
                             m.captured(4).isEmpty() ? QStringList() : identifiers(m.captured(4))};
    // Any name that is not a plain identifier rejects the whole statement, because the names go
    // into queries unquoted.
    if (!IsPlainIdentifier(key.child) || !IsPlainIdentifier(key.parent) || !allPlain(key.columns) ||
        (!key.parentColumns.isEmpty() && !allPlain(key.parentColumns)))
        return std::nullopt;
    return key;
}

namespace {

// How many of the orphans refer to a parent row the table copy left out.
qint64 followingFromLeftOut(db::Connection& connection, db::Transaction* transaction,
                            const ForeignKeyDefinition& key, const QString& where,
                            const QSet<QString>& leftOutKeys) {
    QStringList columns;
    for (const QString& name : key.columns) columns << QStringLiteral("c.") + name;
    db::Query q(connection, transaction);
    // Grouping by the reference counts each distinct parent key once. For example, three orphans
    // pointing at KUNDEN_ID=999 give one row with count 3.
    q.setSql(QStringLiteral("select %1, count(*) from %2 c where %3 group by %1")
                 .arg(columns.join(QStringLiteral(", ")), key.child, where));
    q.open();
    qint64 following = 0;
    for (; !q.eof(); q.next()) {
        std::vector<QVariant> reference;
        for (qsizetype i = 0; i < columns.size(); ++i) reference.push_back(q.field(int(i)).value());
        // The count follows the reference columns, at index columns.size().
        if (leftOutKeys.contains(LeftOutRows::keyText(reference)))
            following += q.field(int(columns.size())).value().toLongLong();
    }
    q.close();
    return following;
}

}  // namespace

std::optional<QString> DescribeOrphans(db::Connection& connection, db::Transaction* transaction,
                                       const ForeignKeyDefinition& key, const LeftOutRows* leftOut) {
    QStringList parentColumns = key.parentColumns;
    // Without a column list after REFERENCES, the key refers to the parent's primary key.
    if (parentColumns.isEmpty()) parentColumns = PrimaryKeyColumns(connection, transaction, key.parent);
    // Column lists of different length cannot be paired, so no description is given.
    if (parentColumns.size() != key.columns.size()) return std::nullopt;
    QStringList childKey = PrimaryKeyColumns(connection, transaction, key.child);

    // A reference with a null column is not checked by the engine either.
    QStringList conditions;
    QStringList matches;
    for (qsizetype i = 0; i < key.columns.size(); ++i) {
        conditions << QStringLiteral("c.%1 is not null").arg(key.columns[i]);
        // The i-th child column is matched to the i-th parent column.
        matches << QStringLiteral("p.%1 = c.%2").arg(parentColumns[i], key.columns[i]);
    }
    QStringList selected;
    for (const QString& name : childKey) selected << QStringLiteral("c.") + name;
    for (const QString& name : key.columns) selected << QStringLiteral("c.") + name;
    // The window's count runs over every orphan before FIRST keeps ten of them.
    db::Query q(connection, transaction);
    // Field 0 holds the total; then come the child's primary key columns, then the reference
    // columns, as the index arithmetic below reads them.
    q.setSql(QStringLiteral("select first 10 count(*) over (), %1 from %2 c where %3 and not exists "
                            "(select 1 from %4 p where %5)")
                 .arg(selected.join(QStringLiteral(", ")), key.child,
                      conditions.join(QStringLiteral(" and ")), key.parent,
                      matches.join(QStringLiteral(" and "))));
    q.open();
    // No row means every non-null reference finds its parent.
    if (q.eof()) {
        q.close();
        return std::nullopt;
    }
    const qint64 count = q.field(0).value().toLongLong();
    QStringList rows;
    for (; !q.eof(); q.next()) {
        std::vector<QVariant> keyValues;
        std::vector<QVariant> refValues;
        for (qsizetype i = 0; i < childKey.size(); ++i) keyValues.push_back(q.field(int(1 + i)).value());
        for (qsizetype i = 0; i < key.columns.size(); ++i)
            refValues.push_back(q.field(int(1 + childKey.size() + i)).value());
        const QString reference = KeyText(key.columns, refValues);
        // Without a primary key on the child, a row is shown by its reference alone.
        rows << (childKey.isEmpty() ? reference
                                    : QStringLiteral("%1 (%2)").arg(KeyText(childKey, keyValues), reference));
    }
    q.close();
    QString text = QStringLiteral("%1 von %2 ohne Bezug in %3, z. B. %4")
                       .arg(RowCountText(count), key.child, key.parent, rows.join(QStringLiteral("; ")));
    // Keys are asked for in the parent columns' order, which is the order of the child's reference
    // values, so the keyText forms line up.
    const QSet<QString> leftOutKeys = leftOut ? leftOut->keys(key.parent, parentColumns) : QSet<QString>();
    if (leftOutKeys.isEmpty()) return text;
    const QString where =
        QStringLiteral("%1 and not exists (select 1 from %2 p where %3)")
            .arg(conditions.join(QStringLiteral(" and ")), key.parent, matches.join(QStringLiteral(" and ")));
    const qint64 following = followingFromLeftOut(connection, transaction, key, where, leftOutKeys);
    const QString cause =
        QStringLiteral("als Folge der in der Tabellenkopie ausgelassenen Datensätze von %1").arg(key.parent);
    // Equal counts say all orphans follow from the left-out rows, a smaller positive count says
    // how many do, and zero adds nothing.
    if (following == count)
        text += QStringLiteral("; alle ") + cause;
    else if (following > 0)
        text += QStringLiteral("; davon %1 ").arg(RowCountText(following)) + cause;
    return text;
}
