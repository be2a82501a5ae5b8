// dbchecksum: a digest of a database's content, one line per user table and generator,
// so that two states of a database can be compared with diff. Opens the database with
// read-only transactions only.
//
//   dbchecksum [--dialect 1|3] [--charset NAME] <database path or alias>
//
// Line per table: "TABLE <name> <rows> <sha256>", where the digest is taken over the
// sorted digests of the rows: rows carry no order of their own (no table needs a key).
// Line per generator: "GENERATOR <name> <value>". FIREBIRD must name a Firebird root
// whose intl/ holds the character sets (an installation's firebird3 folder does).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "EngineLockFolder.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace {

// A value's bytes for the row digest: the kind and null state are part of it, so that
// NULL, '' and 0 differ.
QByteArray valueBytes(const db::Field& field) {
    if (field.isNull()) return QByteArrayLiteral("N");
    const QVariant v = field.value();
    switch (field.kind()) {
        case db::FieldKind::Blob:
        case db::FieldKind::Memo:
        case db::FieldKind::WideMemo:
            return "B" + field.asBytes();
        case db::FieldKind::Float:
            return "F" + QByteArray::number(v.toDouble(), 'g', 17);
        case db::FieldKind::Date:
            return "D" + v.toDate().toString(Qt::ISODate).toLatin1();
        case db::FieldKind::Time:
            return "T" + v.toTime().toString(Qt::ISODateWithMs).toLatin1();
        case db::FieldKind::Timestamp:
            return "S" + v.toDateTime().toString(Qt::ISODateWithMs).toLatin1();
        default:
            return "V" + field.asString().toUtf8();
    }
}

QStringList names(db::Connection& connection, const QString& sql) {
    db::Query q(connection);
    q.setSql(sql);
    QStringList out;
    for (q.open(); !q.eof(); q.next()) out << q.field(0).asString();
    q.close();
    out.sort();
    return out;
}

// Dialect 1 has no quoted names (double quotes delimit strings there).
QString identifier(const db::Connection& connection, QString name) {
    if (connection.dialect() == 1) return name;
    return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void printTable(db::Connection& connection, const QString& table) {
    db::Query q(connection);
    q.setSql(QStringLiteral("select * from %1").arg(identifier(connection, table)));
    std::vector<QByteArray> rows;
    for (q.open(); !q.eof(); q.next()) {
        QCryptographicHash row(QCryptographicHash::Sha256);
        for (int i = 0; i < q.fieldCount(); ++i) {
            const QByteArray bytes = valueBytes(q.field(i));
            row.addData(QByteArray::number(bytes.size()) + ':');
            row.addData(bytes);
        }
        rows.push_back(row.result());
    }
    q.close();
    std::sort(rows.begin(), rows.end());
    QCryptographicHash all(QCryptographicHash::Sha256);
    for (const QByteArray& r : rows) all.addData(r);
    std::printf("TABLE %s %zu %s\n", table.toUtf8().constData(), rows.size(),
                all.result().toHex().constData());
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int dialect = 3;
    QString charset = QStringLiteral("UTF8");
    QString database;
    bool usage = false;
    while (!args.isEmpty() && !usage) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--dialect") && !args.isEmpty())
            dialect = args.takeFirst().toInt();
        else if (a == QLatin1String("--charset") && !args.isEmpty())
            charset = args.takeFirst();
        else if (database.isEmpty() && !a.startsWith(QLatin1String("--")))
            database = a;
        else
            usage = true;
    }
    if (usage || database.isEmpty() || (dialect != 1 && dialect != 3)) {
        std::fprintf(stderr, "usage: dbchecksum [--dialect 1|3] [--charset NAME] <database>\n");
        return 2;
    }
    try {
        const EngineLockFolder engineLock;
        db::Connection connection;
        connection.setDatabase(database);
        connection.setDialect(dialect);
        connection.setCharset(charset);
        connection.setReadOnly(true);
        connection.connect();
        const QStringList tables = names(
            connection, QStringLiteral("select trim(rdb$relation_name) from rdb$relations "
                                       "where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null"));
        for (const QString& table : tables) printTable(connection, table);
        for (const QString& generator :
             names(connection, QStringLiteral("select trim(rdb$generator_name) from rdb$generators "
                                              "where coalesce(rdb$system_flag, 0) = 0"))) {
            db::Query q(connection);
            q.setSql(QStringLiteral("select gen_id(%1, 0) from rdb$database")
                         .arg(identifier(connection, generator)));
            q.open();
            std::printf("GENERATOR %s %lld\n", generator.toUtf8().constData(), q.field(0).asInt64());
        }
        connection.defaultTransaction().commit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dbchecksum: %s: %s\n", database.toUtf8().constData(), e.what());
        return 1;
    }
    return 0;
}
