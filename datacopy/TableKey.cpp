/*
 * Reads a table's primary key from the engine's system tables and turns key values and single
 * values into the short texts that a problem list shows.
 */
#include "TableKey.h"

#include "db/Query.h"

QStringList PrimaryKeyColumns(db::Connection& connection, db::Transaction* transaction,
                              const QString& table) {
    db::Query q(connection, transaction);
    // Names in the system tables are padded to a fixed width, hence the trim. A quote in the table
    // name is doubled so that it cannot end the literal.
    q.setSql(QStringLiteral("select trim(s.rdb$field_name) from rdb$relation_constraints c "
                            "join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name "
                            "where c.rdb$relation_name = '%1' and c.rdb$constraint_type = 'PRIMARY KEY' "
                            "order by s.rdb$field_position")
                 .arg(QString(table).replace(u'\'', QStringLiteral("''"))));
    QStringList names;
    for (q.open(); !q.eof(); q.next()) names << q.field(0).asString();
    q.close();
    return names;
}

QString KeyText(const QStringList& names, const std::vector<QVariant>& values) {
    QStringList parts;
    // Stops at the shorter list: names {A, B} with values {1, null} give "A=1, B=NULL".
    for (qsizetype i = 0; i < names.size() && size_t(i) < values.size(); ++i) {
        const QVariant& v = values[size_t(i)];
        parts << QStringLiteral("%1=%2").arg(names[i], v.isNull() ? QStringLiteral("NULL") : v.toString());
    }
    return parts.join(QStringLiteral(", "));
}

QString ShownValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QStringLiteral("NULL");
    // A byte array is read as Latin-1, one character per byte, so any byte content converts.
    QString text =
        value.typeId() == QMetaType::QByteArray ? QString::fromLatin1(value.toByteArray()) : value.toString();
    constexpr qsizetype kShown = 60;
    // Example: a 70-character value shows as its first 60 characters and an ellipsis, all inside
    // quotes.
    if (text.size() > kShown) text = text.left(kShown) + QStringLiteral("…");
    return u'"' + text + u'"';
}
