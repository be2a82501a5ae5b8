/*
 * Attaches to a database through the dispatcher with a DPB whose config limits it to the embedded
 * engine, and at connect chooses whether text travels as UTF-8 or through a code page. Errors
 * raised through raise() pass the onError callback before they are thrown. The connection records
 * the transactions attached to it and rolls them all back on disconnect. Only the creation of a
 * new database bypasses raise, because it is static.
 */
#include "db/Connection.h"

#include <ibase.h>

#include "db/Transaction.h"

namespace db {

namespace {

// Builds a DPB for attach and create.
class Dpb {
public:
    Dpb() {
        Status st;
        // Builder failures throw the status error directly; connect catches them and passes them
        // on through raise.
        m_builder.reset(util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0));
        if (st.failed()) throw st.error();
    }
    void add(unsigned char tag, const QByteArray& value) {
        Status st;
        m_builder->insertString(&st, tag, value.constData());
        if (st.failed()) throw st.error();
    }
    void add(unsigned char tag, int value) {
        Status st;
        m_builder->insertInt(&st, tag, value);
        if (st.failed()) throw st.error();
    }
    unsigned length() {
        Status st;
        const unsigned n = m_builder->getBufferLength(&st);
        if (st.failed()) throw st.error();
        return n;
    }
    const unsigned char* data() {
        Status st;
        const unsigned char* buffer = m_builder->getBuffer(&st);
        if (st.failed()) throw st.error();
        return buffer;
    }

private:
    FbRef<Firebird::IXpbBuilder> m_builder;
};

// The embedded engine only: a plain path must never be tried against a server.
const QByteArray kProviders("Providers=Engine12");

// Attaches or creates with the DPB; the attachment is released whatever happens.
FbRef<Firebird::IAttachment> openAttachment(const QString& database, Dpb& dpb, bool create = false) {
    Status st;
    FbRef<Firebird::IProvider> provider(master()->getDispatcher());
    const QByteArray path = database.toUtf8();
    FbRef<Firebird::IAttachment> att(
        create ? provider->createDatabase(&st, path.constData(), dpb.length(), dpb.data())
               : provider->attachDatabase(&st, path.constData(), dpb.length(), dpb.data()));
    if (st.failed()) throw st.error();
    return att;
}

void closeAttachment(FbRef<Firebird::IAttachment> att) {
    Status st;
    att->detach(&st);
    if (st.failed()) throw st.error();
    // Taken only after a successful detach; if detach fails, the throw leaves the reference in
    // att.
    att.take();  // detach released it
}

}  // namespace

Connection::Connection() = default;

Connection::~Connection() noexcept { disconnect(); }

void Connection::reconnectWithForcedWrites(bool on) {
    // The check comes before disconnect, so a read-only connection that is refused stays attached.
    refuseSwitchWhenReadOnly();
    disconnect();
    try {
        // If the switched attach fails, a plain connect restores the connection and the original
        // error is rethrown. If that connect also fails, its error is the one thrown instead.
        connect(on);
    } catch (const DbError&) {
        connect();  // connected as before, without the switch
        throw;
    }
}

// Only settings are copied: the encoding and code page are chosen again when the twin connects.
std::unique_ptr<Connection> Connection::twin() const {
    auto other = std::make_unique<Connection>();
    other->m_database = m_database;
    other->m_dialect = m_dialect;
    other->m_charset = m_charset;
    other->m_role = m_role;
    other->m_user = m_user;
    other->m_password = m_password;
    other->m_readOnly = m_readOnly;
    return other;
}

void Connection::connect(std::optional<bool> forcedWrites) {
    // Already connected means nothing happens, and forcedWrites is then ignored.
    if (isConnected()) return;
    if (forcedWrites) refuseSwitchWhenReadOnly();
    // The charset is compared without regard to case: "utf8" selects UTF-8, while "WIN1252" or any
    // other name selects the code page.
    m_encoding = m_charset.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0 ? TextEncoding::Utf8
                                                                                    : TextEncoding::CodePage;
    if (m_encoding == TextEncoding::CodePage) m_codePage = CodePage::forName();
    try {
        Dpb dpb;
        dpb.add(isc_dpb_user_name, m_user.toUtf8());
        dpb.add(isc_dpb_password, m_password.toUtf8());
        dpb.add(isc_dpb_lc_ctype, m_charset.toLatin1());
        dpb.add(isc_dpb_sql_dialect, m_dialect);
        dpb.add(isc_dpb_config, kProviders);
        if (!m_role.isEmpty()) dpb.add(isc_dpb_sql_role_name, m_role.toUtf8());
        if (forcedWrites) dpb.add(isc_dpb_force_write, *forcedWrites ? 1 : 0);
        m_attachment = openAttachment(m_database, dpb);
    } catch (const DbError& e) {
        // Errors from the builder or the attach pass onError here before they are rethrown.
        raise(e);
    }
}

void Connection::useSettingsOf(const Connection& other) {
    m_database = other.m_database;
    m_dialect = other.m_dialect;
    m_charset = other.m_charset;
    m_role = other.m_role;
    m_user = other.m_user;
    m_password = other.m_password;
    m_readOnly = other.m_readOnly;
}

void Connection::disconnect() noexcept {
    if (!isConnected()) return;
    try {
        // Exceptions from the callback are swallowed, since this method is noexcept.
        if (beforeDisconnect) beforeDisconnect();
    } catch (...) {
        // disconnecting never fails
    }
    // The loop runs over a copy of the set, so it stays valid even if a rollback changes
    // m_transactions.
    for (Transaction* t : std::set<Transaction*>(m_transactions)) t->rollbackQuietly();
    Status st;
    // The attachment is taken out first, so isConnected() is false afterwards even when detach
    // fails. On failure the reference is only released.
    Firebird::IAttachment* att = m_attachment.take();
    att->detach(&st);
    if (st.failed()) att->release();
}

Transaction& Connection::defaultTransaction() {
    // An explicitly set default wins; otherwise the read-committed transaction is created once, on
    // first use, and kept.
    if (m_defaultTransaction) return *m_defaultTransaction;
    if (!m_ownTransaction) m_ownTransaction = std::make_unique<Transaction>(*this, Isolation::ReadCommitted);
    return *m_ownTransaction;
}

void Connection::createDatabase(const QString& path, int dialect, const QString& charset,
                                const QString& user) {
    Dpb dpb;
    dpb.add(isc_dpb_user_name, user.toUtf8());
    dpb.add(isc_dpb_sql_dialect, dialect);
    dpb.add(isc_dpb_set_db_charset, charset.toLatin1());
    dpb.add(isc_dpb_page_size, 8192);
    dpb.add(isc_dpb_config, kProviders);
    // The new database is detached at once. As a static call it has no onError, and errors are
    // only thrown.
    closeAttachment(openAttachment(path, dpb, true));
}

QString Connection::decodeText(const char* data, size_t length) const {
    if (m_encoding == TextEncoding::Utf8) return QString::fromUtf8(data, qsizetype(length));
    return m_codePage->decode(data, qsizetype(length));
}

QByteArray Connection::encodeText(const QString& text) const {
    if (m_encoding == TextEncoding::Utf8) return text.toUtf8();
    // Text is checked before encoding, so the error names the first character the code page cannot
    // hold rather than encoding it silently.
    const qsizetype bad = m_codePage->firstUnencodable(text);
    if (bad >= 0) raise(DbError(m_codePage->unencodableText(text, bad)));
    return m_codePage->encode(text);
}

void Connection::raise(const DbError& error) const {
    if (onError) onError(error);
    throw error;
}

void Connection::refuseSwitchWhenReadOnly() const {
    // The switch writes the header page past every transaction.
    if (m_readOnly)
        raise(DbError(QStringLiteral("Die Datenbank %1 ist nur zum Lesen geöffnet").arg(m_database)));
}

void Connection::requireConnected() const {
    if (!isConnected()) raise(DbError(QStringLiteral("Keine Verbindung zur Datenbank")));
}

}  // namespace db
