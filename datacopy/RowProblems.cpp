/*
 * Writes one row of a table copy and, on a database error, records the row instead of stopping.
 * The raw values go to the left-out store when there is one. The problem list gets one entry, tied
 * either to the column that the error message names or to the whole row, so repeated faults
 * collapse into a counted series per column or per table.
 */
#include "RowProblems.h"

#include "LeftOutRows.h"
#include "ProblemList.h"
#include "TableKey.h"
#include "db/DbError.h"
#include "db/Table.h"

RowProblems::RowProblems(ProblemList& problems, QString table, QStringList keyNames, QStringList sourceNames,
                         LeftOutRows* leftOut)
    : m_problems(problems),
      m_table(std::move(table)),
      m_keyNames(std::move(keyNames)),
      m_sourceNames(std::move(sourceNames)),
      m_leftOut(leftOut) {}

bool RowProblems::write(db::Table& dest, const std::vector<FieldPair>& fieldMap,
                        const std::vector<QVariant>& values, const std::vector<QVariant>& key) {
    try {
        WriteRecord(dest, fieldMap, values);
        return true;
    } catch (const db::DbError& error) {
        // The left-out store gets the new column names in field-map order, one for each value.
        if (m_leftOut) {
            QStringList columns;
            for (const FieldPair& pair : fieldMap) columns << dest.column(pair.dest).name;
            m_leftOut->add(dest.tableName(), columns, values);
        }
        const QString keyText = KeyText(m_keyNames, key);
        // The layer names the column of a value it cannot convert ("Spalte X: ..." or, for a
        // value too long, "-Spalte X" on the last line); anything else is the engine's word
        // on the whole row.
        const QString& message = error.message();
        // The first pair whose new column the message names wins, and values[i] is read as the
        // value of pair i. Example: for column PREIS, the message "Spalte PREIS: ..." matches, but
        // "Spalte PREISALT: ..." does not, because the colon must follow the name directly.
        for (size_t i = 0; i < fieldMap.size(); ++i) {
            const QString column = dest.column(fieldMap[i].dest).name;
            if (!message.startsWith(QStringLiteral("Spalte %1:").arg(column)) &&
                !message.endsWith(QStringLiteral("-Spalte %1").arg(column)))
                continue;
            // Falls back to the new column's name when sourceNames has no entry for this pair.
            const QString old = m_sourceNames.value(qsizetype(i), column);
            // The multi-argument arg fills its markers in one pass, so the %1 it is given stays
            // literally in the series text for the count.
            m_problems.addOfSeries(
                kSectionTableCopy, m_table + u'.' + old,
                QStringLiteral("Tabelle %1, Spalte %2, Schlüssel %3: Wert %4 nicht übernommen (%5)")
                    .arg(m_table, old, keyText, ShownValue(values[i]), message),
                QStringLiteral("… und %1 weitere Werte in Spalte %2 der Tabelle %3").arg(u"%1", old, m_table),
                QStringLiteral("… und 1 weiterer Wert in Spalte %1 der Tabelle %2").arg(old, m_table));
            return false;
        }
        m_problems.addOfSeries(
            kSectionTableCopy, m_table,
            QStringLiteral("Tabelle %1, Schlüssel %2: Datensatz nicht übernommen (%3)")
                .arg(m_table, keyText, message),
            QStringLiteral("… und %1 weitere Datensätze der Tabelle %2").arg(u"%1", m_table),
            QStringLiteral("… und 1 weiterer Datensatz der Tabelle %1").arg(m_table));
        return false;
    }
}
