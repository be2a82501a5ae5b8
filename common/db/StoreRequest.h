// Inserts rows into one table through a compiled request that loops: receive a message,
// store it, wait for the next. The engine then does per row only the store itself, without
// the statement layer's per-execute work (what a restore from a backup does).
//
// The message is the parameter buffer of a prepared INSERT of the same columns, sent as it
// is: its layout must be the one the request declares. describe() says whether it is; where
// it is not (a type the request does not know), the caller keeps the prepared INSERT.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "db/FbApi.h"

namespace db {

class Connection;
class RowBuffer;
class Transaction;

class StoreRequest final {
public:
    explicit StoreRequest(Connection& connection) : m_connection(connection) {}
    StoreRequest(const StoreRequest&) = delete;
    StoreRequest& operator=(const StoreRequest&) = delete;
    ~StoreRequest();

    // The request that stores message's columns into relation's columns (their names as the
    // engine keeps them). False, and nothing compiled, when the request cannot take message
    // as it is laid out.
    bool prepare(const QString& relation, const QStringList& columns, const RowBuffer& message);
    bool isPrepared() const { return bool(m_request); }

    // Whether the request may store message as it stands. The engine takes the message's text
    // as it is when it has the column's own type, so a Unicode text with more characters
    // than the column holds would be stored; such a row goes through the INSERT, which
    // refuses it.
    bool fits(const RowBuffer& message) const;

    // Stores one row. An error raises through the connection; the row is then not stored,
    // and the rows sent before it stay.
    void send(Transaction& transaction, const RowBuffer& message);

    // Ends the run of the request (its transaction does this before it ends).
    void unwind() noexcept;

    // The request's text, for the tests.
    const std::vector<unsigned char>& blr() const { return m_blr; }

private:
    struct TextLimit {
        int column;
        unsigned characters;
    };

    Connection& m_connection;
    std::vector<TextLimit> m_textLimits;
    FbRef<Firebird::IRequest> m_request;
    std::vector<unsigned char> m_blr;
    unsigned m_length = 0;
    Transaction* m_runningIn = nullptr;  // enlisted there: it unwinds the request before it ends
    int m_rowsSinceStart = 0;
};

}  // namespace db
