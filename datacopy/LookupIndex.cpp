#include "LookupIndex.h"

#include <utility>

#include "db/Command.h"
#include "db/Transaction.h"

LookupIndex::LookupIndex(db::Connection& database, QString name, const QString& on)
    : m_database(database), m_name(std::move(name)) {
    m_created = run(QStringLiteral("create index %1 on %2").arg(m_name, on));
}

LookupIndex::~LookupIndex() {
    if (m_created) run(QStringLiteral("drop index %1").arg(m_name));
}

bool LookupIndex::run(const QString& sql) noexcept {
    // Not the run's error: the connection's handler would end the run for it.
    auto handler = std::exchange(m_database.onError, nullptr);
    bool done = false;
    try {
        db::Transaction transaction(m_database, db::Isolation::ReadCommitted);
        db::Command command(m_database, &transaction);
        command.setParamCheck(false);
        command.setSql(sql);
        command.execute();
        transaction.commit();
        done = true;
    } catch (...) {
    }
    m_database.onError = std::move(handler);
    return done;
}
