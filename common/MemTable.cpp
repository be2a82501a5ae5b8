/*
 * Keeps rows of QVariant values in memory under a fixed field list, with one cursor, m_pos.
 * append, next, locate and sort move the cursor, and value and setValue read or write at it. Field
 * names match case-insensitively, and an unknown name throws.
 */
#include "MemTable.h"

#include <algorithm>
#include <stdexcept>

MemTable::MemTable(QList<MemField> fields) : m_fields(std::move(fields)) {}

// This is a linear search; with duplicate names, the first field wins.
qsizetype MemTable::fieldIndex(QStringView name) const {
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        if (QStringView(m_fields[i].name).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

qsizetype MemTable::requireField(QStringView name) const {
    const qsizetype index = fieldIndex(name);
    if (index < 0) throw std::out_of_range("Feld '" + name.toString().toStdString() + "' nicht gefunden");
    return index;
}

void MemTable::close() {
    m_rows.clear();
    m_pos = 0;
    m_open = false;
}

void MemTable::append(MemRow values) {
    if (!m_open) throw std::logic_error("Tabelle ist geschlossen");
    if (values.size() > m_fields.size()) throw std::invalid_argument("Mehr Werte als Felder");
    // Missing trailing values are padded with null QVariants, so two values for five fields leave
    // three nulls.
    values.resize(m_fields.size());
    m_rows.append(std::move(values));
    m_pos = m_rows.size() - 1;
}

void MemTable::next() {
    // The cursor stops one past the last row and never goes further.
    if (m_pos < m_rows.size()) ++m_pos;
}

const MemRow& MemTable::current() const {
    if (eof()) throw std::out_of_range("Kein aktueller Datensatz");
    return m_rows[m_pos];
}

QVariant MemTable::value(QStringView fieldName) const {
    const qsizetype index = requireField(fieldName);
    // An unknown field throws even at eof; a known field then yields a null QVariant.
    return eof() ? QVariant() : m_rows[m_pos][index];
}

void MemTable::setValue(QStringView fieldName, const QVariant& value) {
    const qsizetype index = requireField(fieldName);
    if (eof()) throw std::out_of_range("Kein aktueller Datensatz");
    m_rows[m_pos][index] = value;
}

bool MemTable::locate(QStringView fieldName, const QVariant& value) {
    const qsizetype index = requireField(fieldName);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const QVariant& candidate = m_rows[i][index];
        // Null matches only null; QVariant alone would call an invalid and a null string equal.
        const bool match = candidate.isValid() == value.isValid() && (!value.isValid() || candidate == value);
        if (match) {
            m_pos = i;
            return true;
        }
    }
    return false;
}

void MemTable::sort(const std::function<bool(const MemRow&, const MemRow&)>& less) {
    std::stable_sort(m_rows.begin(), m_rows.end(), less);
    // Equal rows keep their order, and the cursor returns to the first row.
    m_pos = 0;
}
