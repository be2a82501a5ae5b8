// A rehearsal runs a copy program against throw-away databases in a scratch folder the
// launcher prepared (OV_REHEARSAL_DIR): the program still reads its own files (mapping,
// scripts, settings) from the installation, but writes nothing there, and its Firebird
// root, and with it the aliases of the new databases, is the scratch folder's.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace db {
class Connection;
class Transaction;
}  // namespace db

class RehearsalFolder final {
public:
    // The scratch folder of this run (with "/" at the end), or nothing for a real run.
    static std::optional<RehearsalFolder> fromEnvironment();
    explicit RehearsalFolder(const QString& path);

    const QString& path() const { return m_path; }
    // Where the program's logs and report parts go.
    QString writeFolder() const { return m_path; }
    // The folder of the old databases: the scratch folder's db/. The engine writes into the
    // header of every database it opens (attachment and transaction numbers), read-only or
    // not, so a rehearsal never opens the installation's own files: provideOldDatabase()
    // copies one there unless the launcher has put it there (the updated copy of the main
    // database when the structure update was rehearsed).
    QString oldDatabaseFolder() const { return m_path + QStringLiteral("db/"); }
    // Throws std::runtime_error naming the file when the copy fails.
    void provideOldDatabase(const QString& appFolder, const QString& oldDatabaseName) const;
    // The program's problem list: Probelauf-Daten.teil or Probelauf-Bilder.teil.
    QString problemFile(const QString& name) const { return m_path + name; }
    // True when path lies inside the scratch folder (a database the aliases resolved to).
    bool contains(const QString& path) const;
    // The aliases of the scratch folder's firebird3/databases.conf that lead elsewhere, as
    // "alias=path" (a missing file is one entry of its own).
    QStringList aliasesOutside() const;
    // A rehearsal must never write into the installation's databases (nor create users in its
    // security database): empty when the aliases and the database connection opened lie in
    // the scratch folder, else the problem (the connection may be null: the aliases only).
    // The transaction is committed after its look.
    QString databasesOutside(db::Connection* connection, db::Transaction* transaction) const;

private:
    QString m_path;
};
