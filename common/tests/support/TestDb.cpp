/*
 * Pairs each database format with a matching connection: createOld/connectOld and
 * createNew/connectNew use the same dialect and character set, so a test opens a file with the
 * settings it was created with. exec and scalar wrap single statements in transactions of their
 * own.
 */
#include "TestDb.h"

#include <stdexcept>

#include "db/Command.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace testdb {

// Returns path so creation can be written inline with connecting.
QString createOld(const QString& path) {
    db::Connection::createDatabase(path, 1, QStringLiteral("ISO8859_1"));
    return path;
}

QString createNew(const QString& path) {
    db::Connection::createDatabase(path, 3, QStringLiteral("UTF8"));
    return path;
}

std::unique_ptr<db::Connection> connectOld(const QString& path) {
    auto c = std::make_unique<db::Connection>();
    c->setDatabase(path);
    c->setDialect(1);
    c->setCharset(QStringLiteral("ISO8859_1"));
    c->connect();
    return c;
}

std::unique_ptr<db::Connection> connectNew(const QString& path) {
    auto c = std::make_unique<db::Connection>();
    c->setDatabase(path);
    c->setDialect(3);
    c->setCharset(QStringLiteral("UTF8"));
    c->connect();
    return c;
}

void exec(db::Connection& connection, const QString& sql) { db::executeCommitted(connection, sql); }

QVariant scalar(db::Connection& connection, const QString& sql) {
    db::Transaction t(connection, db::Isolation::ReadCommitted);
    db::Query q(connection, &t);
    q.setSql(sql);
    q.open();
    // An empty result gives a null QVariant.
    const QVariant v = q.eof() ? QVariant() : q.field(0).value();
    q.close();
    t.commit();
    return v;
}

Folder::Folder() {
    // Throwing here stops the test before any path into a missing folder is used.
    if (!m_dir.isValid()) throw std::runtime_error("no temporary folder");
}

QString Folder::path(const QString& name) const {
    return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
}

}  // namespace testdb
