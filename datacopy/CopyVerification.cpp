/*
 * Checks each new table once, after the last copy into it. plan() groups the planned copies by
 * upper-case destination. begin() creates a TableCheck or takes over the one a previous copy
 * parked, and written() feeds it. verify() either parks the check in the Target while more copies
 * follow or submits it to a TableCheckWorker. collect() turns the outcomes into report lines and
 * run failures, and finish() writes the section, with failed() writing it at once. The expected
 * order is plan, then begin, written per row and verify or failed for each copy, then finish.
 */
#include "CopyVerification.h"

#include <algorithm>

#include "CountedNoun.h"

CopyVerification::CopyVerification(EndOfRun& end, QString instFolder)
    : m_end(end), m_instFolder(std::move(instFolder)) {
    // The section starts complete; any table left unchecked or found different clears the flag.
    m_section.complete = true;
}

void CopyVerification::plan(const std::vector<PlannedCopy>& copies) {
    m_targets.clear();
    for (const PlannedCopy& copy : copies) {
        // operator[] creates the Target on the first copy into a destination; upper-casing makes
        // the grouping case-insensitive.
        Target& target = m_targets[copy.dest.toUpper()];
        QStringList columns;
        for (const QString& column : copy.destColumns) columns << column.trimmed().toUpper();
        // Example: A→T assigning ID, NAME, X and then B→T assigning ID, NAME leave T's columns as
        // ID, NAME.
        if (target.sources.isEmpty())
            target.columns = columns;
        else  // only what every copy assigns: the others' rows hold the column's default there
            target.columns.removeIf([&](const QString& column) { return !columns.contains(column); });
        target.sources << copy.source;
    }
}

CopyVerification::Target* CopyVerification::targetOf(const QString& table) {
    const auto it = m_targets.find(table.toUpper());
    return it == m_targets.end() ? nullptr : &it->second;
}

void CopyVerification::begin(const db::Table& table, const std::vector<FieldPair>& fieldMap) {
    m_current = targetOf(table.tableName());
    m_copyRows = 0;
    const bool shared = m_current && m_current->sources.size() > 1;
    // Takes over the parked check so that the rows of earlier copies stay counted in the same
    // check.
    if (shared && m_current->check) {  // a later copy into the table adds its rows to the same check
        m_check = std::move(m_current->check);
        return;
    }
    std::vector<int> columns;
    for (const FieldPair& pair : fieldMap) {  // a column mapped twice holds the value written last
        // For a shared table, a column that not every copy assigns is left out of the check.
        if (shared && !m_current->columns.contains(table.column(pair.dest).name.toUpper())) continue;
        // Each destination column enters the check once, however often the map names it.
        if (std::find(columns.begin(), columns.end(), pair.dest) == columns.end())
            columns.push_back(pair.dest);
    }
    m_check = std::make_unique<db::TableCheck>(table, std::move(columns));
}

void CopyVerification::verify(const QString& sourceName, db::Connection& connection) {
    QString name = sourceName;
    if (m_current && m_current->sources.size() > 1) {
        m_current->done << sourceName;
        m_current->doneRows += m_copyRows;
        // Example with sources A and B: after A, done holds one name, so the check is parked.
        // After B it holds two, and the check is submitted under the name "A, B".
        if (m_current->done.size() < m_current->sources.size()) {
            m_current->check = std::move(m_check);  // more copies into this table follow
            return;
        }
        name = m_current->done.join(QStringLiteral(", "));
    }
    // The worker is created lazily on the first table that is ready, over the connection given
    // then.
    if (!m_worker) m_worker = std::make_unique<db::TableCheckWorker>(connection);
    // A second copy into the same table must not be met by the first one's check.
    if (m_worker->pending(m_check->table())) collect();
    m_worker->submit(name, std::move(m_check));
}

void CopyVerification::collect() {
    if (!m_worker) return;
    for (const db::TableCheckWorker::Outcome& outcome : m_worker->drain()) {
        // Seconds are summed over every outcome, whether the check succeeded or not.
        m_section.seconds += outcome.seconds;
        // No result means the check itself could not run: the table is marked unchecked and the
        // run fails with the worker's error.
        if (!outcome.result) {
            m_section.complete = false;
            m_section.lines << QStringLiteral("Tabelle %1: nicht geprüft").arg(outcome.name);
            m_end.fail(
                QStringLiteral("Prüfung der Tabelle %1 nicht möglich: %2").arg(outcome.name, outcome.error));
            continue;
        }
        const db::TableCheckResult& result = *outcome.result;
        // A new name that differs from the log name only in case is not repeated. Otherwise the
        // line reads "ALT (neu NEU)".
        const QString name = outcome.name.compare(result.table, Qt::CaseInsensitive) == 0
                                 ? outcome.name
                                 : QStringLiteral("%1 (neu %2)").arg(outcome.name, result.table);
        m_section.lines << QStringLiteral("Tabelle %1: alt %2 Zeilen, neu %3 Zeilen, %4")
                               .arg(name, ReportNumber(result.written), ReportNumber(result.found),
                                    result.verdict());
        // An equal table adds only its report line; a differing one fails the check of the run.
        if (result.equal()) continue;
        m_section.complete = false;
        m_end.failCheck(QStringLiteral("Prüfung der Tabelle %1: %2 (%3 geschrieben, %4 gefunden)")
                            .arg(name, result.verdict(), RowCountText(result.written))
                            .arg(result.found));
    }
}

void CopyVerification::failed(const QString& sourceName) {
    // The current copy's check is dropped first, so it is never submitted for a table left half
    // written.
    m_check.reset();
    collect();
    m_section.complete = false;
    // Found by the old table: the copy may have failed before it began.
    const auto entry = std::find_if(m_targets.begin(), m_targets.end(), [&](const auto& candidate) {
        return candidate.second.sources.contains(sourceName, Qt::CaseInsensitive);
    });
    const Target* target = entry == m_targets.end() ? nullptr : &entry->second;
    // A shared table is named by all of its sources and by its new name, which is the map key in
    // upper case.
    if (target && target->sources.size() > 1) {
        QString line = QStringLiteral("Tabelle %1 (neu %2): Fehler beim Kopieren von %3, nicht geprüft")
                           .arg(target->sources.join(QStringLiteral(", ")), entry->first, sourceName);
        if (!target->done.isEmpty())
            line += QStringLiteral(" (aus %1 %2 Zeilen geschrieben)")
                        .arg(target->done.join(QStringLiteral(", ")), ReportNumber(target->doneRows));
        m_section.lines << line;
    } else {
        m_section.lines << QStringLiteral("Tabelle %1: Fehler beim Kopieren, nicht geprüft").arg(sourceName);
    }
    // Writes the section at once, because the run ends on this error.
    finish();
}

void CopyVerification::finish() {
    // A second call does nothing, so finish() after failed() writes the section only once.
    if (m_finished) return;
    m_finished = true;
    collect();
    m_worker.reset();  // its attachment must not hold the tables the scripts change next
    try {
        WriteReportPart(m_instFolder, ReportPart::Data, m_section);
    } catch (const std::exception& e) {
        // A section that cannot be written fails the run with the exception's text.
        m_end.fail(QString::fromUtf8(e.what()));
    }
}
