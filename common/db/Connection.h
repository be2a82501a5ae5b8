// One attachment to a Firebird database (embedded engine): by file path or by an
// alias of the databases.conf of the Firebird root in $FIREBIRD.
//
// Every error of the connection or of a component working on it passes the
// onError callback before it is thrown to the caller.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "CodePage.h"
#include "db/DbError.h"
#include "db/FbApi.h"

namespace db {

class Transaction;

// How CHAR/VARCHAR and text blobs travel between the engine and QString: UTF-8, or for
// every other character set (the old databases) single bytes of the ANSI code page.
enum class TextEncoding { CodePage, Utf8 };

class Connection final {
public:
    Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() noexcept;

    void setDatabase(const QString& pathOrAlias) { m_database = pathOrAlias; }
    const QString& database() const { return m_database; }
    void setDialect(int dialect) { m_dialect = dialect; }
    int dialect() const { return m_dialect; }
    void setCharset(const QString& charset) { m_charset = charset; }
    const QString& charset() const { return m_charset; }
    void setRole(const QString& role) { m_role = role; }
    void setUser(const QString& user) { m_user = user; }
    void setPassword(const QString& password) { m_password = password; }
    // Database, dialect, character set, role, user and password of other: a second attachment.
    void useSettingsOf(const Connection& other);
    // Every transaction started on this connection is read-only (old databases).
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool readOnly() const { return m_readOnly; }

    std::function<void(const DbError&)> onError;
    std::function<void()> beforeDisconnect;

    // forcedWrites, when given, switches the database's forced writes on the way in (the
    // setting is the database's, for every attachment; see BulkLoadWrites).
    void connect(std::optional<bool> forcedWrites = std::nullopt);
    void disconnect() noexcept;
    bool isConnected() const { return bool(m_attachment); }

    // Attaches anew with forced writes switched on the attachment itself; on failure connected
    // as before, without the switch. The engine reopens the file for the switch, and beside
    // another attachment of this process that reopen can find the file still locked ("already
    // opened with engine instance"); as the process's only attachment it cannot.
    void reconnectWithForcedWrites(bool on);

    // Another connection to the same database with the same settings, not connected; no
    // callbacks, no transactions.
    std::unique_ptr<Connection> twin() const;

    // The transaction used by components that are given none. Without an explicit one
    // the connection keeps its own (read committed).
    Transaction& defaultTransaction();
    void setDefaultTransaction(Transaction* transaction) { m_defaultTransaction = transaction; }

    // Creates an empty database file (used by tests and tools).
    static void createDatabase(const QString& path, int dialect, const QString& charset,
                               const QString& user = QStringLiteral("SYSDBA"));

    // --- for the components of this layer ---
    Firebird::IAttachment* attachment() const { return m_attachment.get(); }
    TextEncoding encoding() const { return m_encoding; }
    QString decodeText(const char* data, size_t length) const;
    // Raises a DbError naming the first character the code page cannot hold.
    QByteArray encodeText(const QString& text) const;
    // Runs onError, then throws.
    [[noreturn]] void raise(const DbError& error) const;
    void check(Status& status) const {
        if (status.failed()) raise(status.error());
    }
    void requireConnected() const;
    void attach(Transaction* t) { m_transactions.insert(t); }
    void detach(Transaction* t) { m_transactions.erase(t); }

private:
    void refuseSwitchWhenReadOnly() const;

    QString m_database;
    int m_dialect = 3;
    QString m_charset = QStringLiteral("UTF8");
    QString m_role;
    QString m_user = QStringLiteral("SYSDBA");
    QString m_password = QStringLiteral("masterkey");
    bool m_readOnly = false;
    TextEncoding m_encoding = TextEncoding::Utf8;
    std::shared_ptr<const CodePage> m_codePage;  // the setting's, taken at connect
    FbRef<Firebird::IAttachment> m_attachment;
    std::set<Transaction*> m_transactions;
    std::unique_ptr<Transaction> m_ownTransaction;
    Transaction* m_defaultTransaction = nullptr;
};

// Holds a connection's error handler back while it lives, so errors only throw: for steps
// whose failure is not the run's (an estimate, an optional index), or is reported later on
// another thread. The handler is back afterwards, also when an exception leaves the scope.
class HeldErrorHandler final {
public:
    explicit HeldErrorHandler(Connection& connection)
        : m_connection(connection), m_handler(std::exchange(connection.onError, nullptr)) {}
    HeldErrorHandler(const HeldErrorHandler&) = delete;
    HeldErrorHandler& operator=(const HeldErrorHandler&) = delete;
    ~HeldErrorHandler() { m_connection.onError = std::move(m_handler); }

    const std::function<void(const DbError&)>& handler() const { return m_handler; }

private:
    Connection& m_connection;
    std::function<void(const DbError&)> m_handler;
};

}  // namespace db
