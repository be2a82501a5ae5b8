#include "OldDatabase.h"

#include "Settings.h"

void ConnectOldDatabase(db::Connection& connection, const QString& path) {
    connection.disconnect();
    connection.setDatabase(path);
    connection.setDialect(1);
    connection.setCharset(QStringLiteral("ISO8859_1"));
    connection.setUser(Settings::current().dbUser);
    connection.setPassword(Settings::current().dbPassword);
    // The migration never changes the old database; only the structure updater does.
    connection.setReadOnly(true);
    connection.connect();
}
