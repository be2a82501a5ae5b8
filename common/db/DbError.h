// The one exception type of the data-access layer: every error reported by the
// Firebird client ends up here, with the engine's error codes, SQL code, SQLSTATE and text.
#pragma once

#include <QList>
#include <QString>
#include <stdexcept>
#include <utility>

namespace db {

class DbError : public std::runtime_error {
public:
    DbError(const QString& message, long gdsCode = 0, int sqlCode = 0, QList<long> statusCodes = {},
            QString sqlState = {})
        : std::runtime_error(message.toStdString()),
          m_message(message),
          m_gdsCode(gdsCode),
          m_sqlCode(sqlCode),
          m_statusCodes(std::move(statusCodes)),
          m_sqlState(std::move(sqlState)) {}

    const QString& message() const { return m_message; }
    long gdsCode() const { return m_gdsCode; }  // isc_* error code (0: raised by this layer itself)
    int sqlCode() const { return m_sqlCode; }
    // Every error code of the engine's status vector, the first one (gdsCode) included.
    const QList<long>& statusCodes() const { return m_statusCodes; }
    // The five characters of the SQL standard's class and subclass ("23000": a key violated);
    // empty for errors raised by this layer itself.
    const QString& sqlState() const { return m_sqlState; }

private:
    QString m_message;
    long m_gdsCode;
    int m_sqlCode;
    QList<long> m_statusCodes;
    QString m_sqlState;
};

}  // namespace db
