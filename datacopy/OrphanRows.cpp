#include "OrphanRows.h"

#include <QRegularExpression>
#include <vector>

#include "TableKey.h"
#include "db/Query.h"
#include "qbDBObj.h"

namespace {

QStringList identifiers(const QString& list) {
    QStringList names;
    for (const QString& part : list.split(u',')) names << part.trimmed().toUpper();
    return names;
}

bool allPlain(const QStringList& names) {
    for (const QString& name : names)
        if (!IsPlainIdentifier(name)) return false;
    return !names.isEmpty();
}

}  // namespace

std::optional<ForeignKeyDefinition> ParseForeignKey(const QString& statement) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+(?:CONSTRAINT\\s+\\w+\\s+)?FOREIGN\\s+KEY\\s*"
                       "\\(([^)]*)\\)\\s*REFERENCES\\s+(\\w+)\\s*(?:\\(([^)]*)\\))?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(statement);
    if (!m.hasMatch()) return std::nullopt;
    ForeignKeyDefinition key{m.captured(1).toUpper(), identifiers(m.captured(2)), m.captured(3).toUpper(),
                             m.captured(4).isEmpty() ? QStringList() : identifiers(m.captured(4))};
    if (!IsPlainIdentifier(key.child) || !IsPlainIdentifier(key.parent) || !allPlain(key.columns) ||
        (!key.parentColumns.isEmpty() && !allPlain(key.parentColumns)))
        return std::nullopt;
    return key;
}

std::optional<QString> DescribeOrphans(db::Connection& connection, db::Transaction* transaction,
                                       const ForeignKeyDefinition& key) {
    QStringList parentColumns = key.parentColumns;
    if (parentColumns.isEmpty()) parentColumns = PrimaryKeyColumns(connection, transaction, key.parent);
    if (parentColumns.size() != key.columns.size()) return std::nullopt;
    QStringList childKey = PrimaryKeyColumns(connection, transaction, key.child);

    // A reference with a null column is not checked by the engine either.
    QStringList conditions;
    QStringList matches;
    for (qsizetype i = 0; i < key.columns.size(); ++i) {
        conditions << QStringLiteral("c.%1 is not null").arg(key.columns[i]);
        matches << QStringLiteral("p.%1 = c.%2").arg(parentColumns[i], key.columns[i]);
    }
    QStringList selected;
    for (const QString& name : childKey) selected << QStringLiteral("c.") + name;
    for (const QString& name : key.columns) selected << QStringLiteral("c.") + name;
    // The window's count runs over every orphan before FIRST keeps ten of them.
    db::Query q(connection, transaction);
    q.setSql(QStringLiteral("select first 10 count(*) over (), %1 from %2 c where %3 and not exists "
                            "(select 1 from %4 p where %5)")
                 .arg(selected.join(QStringLiteral(", ")), key.child,
                      conditions.join(QStringLiteral(" and ")), key.parent,
                      matches.join(QStringLiteral(" and "))));
    q.open();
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
        rows << (childKey.isEmpty() ? reference
                                    : QStringLiteral("%1 (%2)").arg(KeyText(childKey, keyValues), reference));
    }
    q.close();
    return QStringLiteral("%1 Datensätze von %2 ohne Bezug in %3, z. B. %4")
        .arg(count)
        .arg(key.child, key.parent, rows.join(QStringLiteral("; ")));
}
