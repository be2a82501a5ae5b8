#include "LookupIndex.h"

#include <utility>

#include "db/Command.h"

LookupIndex::LookupIndex(db::Connection& database, QString name, const QString& on)
    : m_database(database), m_name(std::move(name)) {
    // Not the run's error: without the index the updates only take longer. The connection's
    // handler would end the run for it.
    const db::HeldErrorHandler quiet(m_database);
    try {
        db::executeCommitted(m_database, QStringLiteral("create index %1 on %2").arg(m_name, on));
        m_created = true;
    } catch (const std::exception&) {
    }
}

LookupIndex::~LookupIndex() {
    if (!m_created) return;
    // Only after an error of the updates, which has ended the run already.
    const db::HeldErrorHandler quiet(m_database);
    try {
        db::executeCommitted(m_database, dropSql());
    } catch (const std::exception&) {
    }
}

void LookupIndex::drop() {
    if (!m_created) return;
    db::executeCommitted(m_database, dropSql());  // an index left behind is the run's error
    m_created = false;
}

QString LookupIndex::dropSql() const { return QStringLiteral("drop index %1").arg(m_name); }
