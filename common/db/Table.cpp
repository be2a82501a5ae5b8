/*
 * Builds rows in m_values, with a flag per column for whether it was assigned, and on post()
 * inserts only the assigned columns. m_inserts keeps one Insert per distinct set of assigned
 * column indexes: a prepared INSERT whose parameter buffer is the message, and a StoreRequest
 * compiled for that layout where prepare() allows. post() fills the buffer, then sends it through
 * the store request when it is prepared and the row fits, else executes the INSERT. open() must
 * come before append() and post(); close() drops every cached insert.
 */
#include "db/Table.h"

#include <algorithm>

#include "db/ContentDigest.h"

namespace db {

Table::Table(Connection& connection, Transaction* transaction)
    : m_connection(connection),
      m_transaction(transaction),
      m_describe(connection),
      m_columns(m_describe.output()) {}

Table::~Table() { close(); }

Transaction& Table::transaction() const {
    return m_transaction ? *m_transaction : m_connection.defaultTransaction();
}

void Table::setTableName(const QString& name) {
    close();
    m_name = name;
}

void Table::open() {
    close();
    // Only prepared: the select serves to describe the table's columns.
    m_describe.prepare(transaction(), QStringLiteral("select * from %1").arg(m_name));
    m_relation.clear();
    if (m_columns.columnCount() > 0) {
        // The name as the engine keeps it: what the looping request must name.
        Status st;
        // Column 0's relation stands for the table, since every column of a select * from one
        // table has the same one.
        const char* relation = m_columns.metadata()->getRelation(&st, 0);
        m_connection.check(st);
        m_relation = QString::fromUtf8(relation);
    }
    m_values.assign(size_t(m_columns.columnCount()), QVariant());
    m_assigned.assign(size_t(m_columns.columnCount()), 0);
    m_open = true;
}

void Table::close() {
    // m_lastInsert points into m_inserts, so it is reset together with the map it points into.
    m_lastInsert = nullptr;
    m_lastAssigned.clear();
    m_inserts.clear();
    m_describe.reset();
    m_relation.clear();
    m_values.clear();
    m_assigned.clear();
    m_open = false;
}

void Table::append() {
    if (!m_open) m_connection.raise(DbError(QStringLiteral("Tabelle %1 ist nicht geöffnet").arg(m_name)));
    std::fill(m_assigned.begin(), m_assigned.end(), 0);
    std::fill(m_values.begin(), m_values.end(), QVariant());
}

void Table::setValue(int index, const QVariant& value) {
    // at() throws for an index outside the columns, also before open(), when both vectors are
    // empty.
    m_values.at(size_t(index)) = value;
    m_assigned.at(size_t(index)) = 1;
}

QString Table::columnSql(int index) const {
    const QString& name = m_columns.column(index).name;
    // Dialect 1 has no quoted identifiers; its column names are plain upper case anyway.
    return m_connection.dialect() >= 3
               ? QStringLiteral("\"%1\"").arg(QString(name).replace(u'"', QStringLiteral("\"\"")))
               : name;
}

namespace {

bool dsqlInsertsOnly() {
    // Read at the first call only; a later change of the variable has no effect in this process.
    static const bool only = qEnvironmentVariable("OV_DSQL_INSERTS") == QLatin1String("1");
    return only;
}

}  // namespace

Table::Insert& Table::insertFor(const std::vector<int>& assigned) {
    // operator[] leaves an empty slot for a new set, filled below. The key lists the indexes
    // ascending, so {0, 2} and {0, 2, 3} each get an INSERT of their own.
    auto& slot = m_inserts[assigned];
    if (!slot) {
        QStringList names;
        QStringList marks;
        for (int i : assigned) {
            names << columnSql(i);
            marks << QStringLiteral("?");
        }
        // With no column assigned the row takes every column's default.
        const QString sql = names.isEmpty() ? QStringLiteral("insert into %1 default values").arg(m_name)
                                            : QStringLiteral("insert into %1 (%2) values (%3)")
                                                  .arg(m_name, names.join(u','), marks.join(u','));
        auto insert = std::make_unique<Insert>(m_connection);
        insert->statement.prepare(transaction(), sql);
        QStringList columns;
        for (size_t k = 0; k < assigned.size(); ++k) {
            insert->statement.input().setColumnName(int(k), m_columns.column(assigned[k]).name);
            columns << m_columns.column(assigned[k]).name;
        }
        // When prepare() fails the store stays unprepared, and every row of this set goes through
        // the INSERT.
        if (!dsqlInsertsOnly()) insert->store.prepare(m_relation, columns, insert->statement.input());
        slot = std::move(insert);
    }
    return *slot;
}

void Table::post() {
    if (!m_open) m_connection.raise(DbError(QStringLiteral("Tabelle %1 ist nicht geöffnet").arg(m_name)));
    // Reused from row to row, so collecting the indexes allocates only when a row assigns more
    // columns than any before it.
    std::vector<int>& assigned = m_assignedNow;
    assigned.clear();
    for (size_t i = 0; i < m_assigned.size(); ++i)
        if (m_assigned[i]) assigned.push_back(int(i));
    Transaction& t = transaction();
    t.ensureStarted();
    // Example: rows assigning {0, 1, 2} one after another reuse m_lastInsert without a map
    // look-up; a row assigning {0, 2} then looks up or creates its own entry.
    if (!m_lastInsert || assigned != m_lastAssigned) {
        m_lastInsert = &insertFor(assigned);
        m_lastAssigned = assigned;
    }
    RowBuffer& message = m_lastInsert->statement.input();
    for (size_t k = 0; k < assigned.size(); ++k)
        message.setValue(int(k), m_values[size_t(assigned[k])], m_connection, t);
    // Both paths send the same buffer, so postedHash() reads what was sent, whichever path took
    // it.
    if (m_lastInsert->store.isPrepared() && m_lastInsert->store.fits(message))
        m_lastInsert->store.send(t, message);
    else
        m_lastInsert->statement.execute(t);
    // Only the flags are reset; m_values keeps the row, so value() returns what was posted until
    // append().
    std::fill(m_assigned.begin(), m_assigned.end(), 0);
}

quint64 Table::postedHash(int index) const {
    const auto at = std::find(m_lastAssigned.begin(), m_lastAssigned.end(), index);
    // A column the last row did not assign, or no row posted yet, hashes as NULL.
    if (!m_lastInsert || at == m_lastAssigned.end()) return SlotHash(column(index), nullptr, true);
    // The buffer position is the column's rank among the assigned ones: with {1, 4, 6} assigned,
    // column 4 sits at position 1.
    return m_lastInsert->statement.input().contentHash(int(at - m_lastAssigned.begin()), m_connection,
                                                       &transaction());
}

}  // namespace db
