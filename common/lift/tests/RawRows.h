// The tests' view of a database: a connection that passes bytes as stored, and the rows of a
// query as lines of values (text and numbers as their bytes in hex, blobs as their contents
// in hex, NULL as such), so that two databases compare line by line.
#pragma once

#include <QStringList>
#include <memory>

#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace rawrows {

inline std::unique_ptr<db::Connection> connect(const QString& path) {
    auto c = std::make_unique<db::Connection>();
    c->setDatabase(path);
    c->setDialect(3);
    c->setCharset(QStringLiteral("NONE"));
    c->connect();
    return c;
}

inline QStringList rows(db::Connection& c, const QString& sql) {
    db::Transaction t(c);
    db::Query q(c, &t);
    q.setSql(sql);
    q.open();
    QStringList lines;
    while (!q.eof()) {
        QStringList cells;
        for (int i = 0; i < q.fieldCount(); ++i) {
            const db::Field f = q.field(i);
            if (f.isNull())
                cells << QStringLiteral("NULL");
            else if (f.column().type == SQL_BLOB)
                cells << QString::fromLatin1(f.asBytes().toHex());
            else
                cells << QString::fromLatin1(f.raw().toHex());
        }
        lines << cells.join(QLatin1Char('|'));
        q.next();
    }
    q.close();
    t.commit();
    return lines;
}

}  // namespace rawrows
