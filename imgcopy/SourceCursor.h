// A forward-only, read-only cursor that fetches one row at a time and hands its blob
// columns on as blob ids instead of reading them: the copy streams each picture itself
// (BlobStream.h). Other columns are read through db::Field.
#pragma once

#include <QString>

#include "db/Field.h"
#include "db/Statement.h"

class SourceCursor final {
public:
    // Without a transaction the connection's default transaction is used.
    explicit SourceCursor(db::Connection& connection, db::Transaction* transaction = nullptr);
    SourceCursor(const SourceCursor&) = delete;
    SourceCursor& operator=(const SourceCursor&) = delete;
    ~SourceCursor();

    void setSql(const QString& sql);
    void open();   // positioned on the first row (or at its end)
    void close();  // never fails
    bool isOpen() const { return bool(m_cursor); }
    bool eof() const { return m_eof; }
    void next();

    // Index of the named column; raises through the connection when there is none.
    int indexOf(const QString& name) const;
    db::Field field(int index) const;
    bool isNull(int index) const { return m_statement.output().isNull(index); }
    // The id of the blob in column index of the current row (which must not be null).
    ISC_QUAD blobId(int index);

    db::Connection& connection() const { return m_connection; }
    db::Transaction& transaction() const;

private:
    void fetch();

    db::Connection& m_connection;
    db::Transaction* m_transaction;
    QString m_sql;
    db::Statement m_statement;
    db::FbRef<Firebird::IResultSet> m_cursor;
    bool m_eof = true;
};
