// Temporary Firebird databases for tests: created in a temporary folder, removed with it.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "db/Connection.h"

namespace testdb {

// An old-format database: dialect 1, character set ISO8859_1.
QString createOld(const QString& path);
// A new database: dialect 3, UTF8.
QString createNew(const QString& path);

std::unique_ptr<db::Connection> connectOld(const QString& path);
std::unique_ptr<db::Connection> connectNew(const QString& path);

// Runs each statement in its own transaction and commits (DDL and test data).
void exec(db::Connection& connection, const QString& sql);
// First column of the first row as a variant.
QVariant scalar(db::Connection& connection, const QString& sql);

// A folder that lives as long as the test.
class Folder {
public:
    Folder();
    QString path(const QString& name = QString()) const;

private:
    QTemporaryDir m_dir;
};

}  // namespace testdb
