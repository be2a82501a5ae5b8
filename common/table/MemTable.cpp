/*
 * Keeps rows as lists of QVariant with a cursor that may sit one past the last row, which is eof.
 * Field names are matched without regard to case. locate builds a hash index for a field on its
 * first use. append adds each new row to every index built so far. setValue drops the index of the
 * changed field, and sort and close drop all indexes, so the next locate rebuilds them.
 */
#include "MemTable.h"

#include <algorithm>
#include <stdexcept>

#include "VariantNumbers.h"

MemTable::MemTable(QList<MemField> fields) : m_fields(std::move(fields)) {}

qsizetype MemTable::fieldIndex(QStringView name) const {
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        if (QStringView(m_fields[i].name).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Turns a failed lookup into std::out_of_range, which value, setValue and locate pass on to their
// callers.
qsizetype MemTable::requireField(QStringView name) const {
    const qsizetype index = fieldIndex(name);
    if (index < 0) throw std::out_of_range("Feld '" + name.toString().toStdString() + "' nicht gefunden");
    return index;
}

void MemTable::close() {
    m_rows.clear();
    m_indexes.clear();
    m_pos = 0;
    m_open = false;
}

void MemTable::append(MemRow values) {
    if (!m_open) throw std::logic_error("Tabelle ist geschlossen");
    // Fewer values than fields is allowed; the resize below pads the row with nulls.
    if (values.size() > m_fields.size()) throw std::invalid_argument("Mehr Werte als Felder");
    values.resize(m_fields.size());
    m_rows.append(std::move(values));
    m_pos = m_rows.size() - 1;
    // Indexes already built get the new row at once, so a locate after append finds it without a
    // rebuild.
    for (auto& [field, index] : m_indexes) index.add(m_rows[m_pos][field], m_pos);
}

void MemTable::next() {
    // Stops at the row count, so calling next again at eof leaves the cursor at eof.
    if (m_pos < m_rows.size()) ++m_pos;
}

const MemRow& MemTable::current() const {
    if (eof()) throw std::out_of_range("Kein aktueller Datensatz");
    return m_rows[m_pos];
}

QVariant MemTable::value(QStringView fieldName) const {
    const qsizetype index = requireField(fieldName);
    return eof() ? QVariant() : m_rows[m_pos][index];
}

void MemTable::setValue(QStringView fieldName, const QVariant& value) {
    const qsizetype index = requireField(fieldName);
    if (eof()) throw std::out_of_range("Kein aktueller Datensatz");
    m_rows[m_pos][index] = value;
    // The index still files this row under the old value's hash; dropping it makes the next locate
    // on this field rebuild it from the current rows.
    m_indexes.erase(index);
}

std::optional<size_t> MemTable::hashOf(const QVariant& value) {
    // Every null hashes to 0, so nulls share a bucket with any value that also hashes to 0;
    // matchesAt tells them apart.
    if (!value.isValid()) return 0;
    // Numbers of different types compare by value: 1 and 1.0 must share a bucket.
    if (isIntegerVariant(value) || isFloatVariant(value)) return qHash(value.toDouble());
    switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            // A text equals a number it reads as ("99001" and 99001).
            bool isNumber = false;
            const double number = value.toDouble(&isNumber);
            // Text that does not read as a number is hashed as text.
            return isNumber ? qHash(number) : qHash(value.toString());
        }
        default:
            // Booleans, dates and other types get no hash; Index::add puts them on the loose list
            // and locate scans them every time.
            return std::nullopt;
    }
}

void MemTable::Index::add(const QVariant& value, qsizetype row) {
    if (const auto hash = hashOf(value))
        buckets[*hash].push_back(row);
    else
        loose.push_back(row);
}

MemTable::Index& MemTable::indexOn(qsizetype field) {
    auto found = m_indexes.find(field);
    if (found != m_indexes.end()) return found->second;
    Index& index = m_indexes[field];
    // Reserving one slot per row avoids rehashing while the index is filled.
    index.buckets.reserve(size_t(m_rows.size()));
    for (qsizetype i = 0; i < m_rows.size(); ++i) index.add(m_rows[i][field], i);
    return index;
}

bool MemTable::matchesAt(qsizetype row, qsizetype field, const QVariant& value) const {
    const QVariant& candidate = m_rows[row][field];
    // Null matches only null; QVariant alone would call an invalid and a null string equal.
    return candidate.isValid() == value.isValid() && (!value.isValid() || candidate == value);
}

bool MemTable::locate(QStringView fieldName, const QVariant& value) {
    const qsizetype field = requireField(fieldName);
    qsizetype found = -1;
    const auto hash = hashOf(value);
    // A sought value without a hash would match no bucket reliably, so every row is checked in
    // order and the first match wins.
    if (!hash) {
        for (qsizetype i = 0; i < m_rows.size() && found < 0; ++i)
            if (matchesAt(i, field, value)) found = i;
    } else {
        const Index& index = indexOn(field);
        const auto bucket = index.buckets.find(*hash);
        if (bucket != index.buckets.end())
            for (const qsizetype i : bucket->second)
                if (matchesAt(i, field, value)) {
                    found = i;
                    break;
                }
        // A loose row may also equal the value, so it wins when it lies before the bucket's match
        // and the result is still the lowest matching row. For example, with a bucket match at row
        // 5 and a loose match at row 2, the cursor moves to row 2.
        for (const qsizetype i : index.loose)
            if ((found < 0 || i < found) && matchesAt(i, field, value)) {
                found = i;
                break;
            }
    }
    if (found < 0) return false;
    m_pos = found;
    return true;
}

void MemTable::sort(const std::function<bool(const MemRow&, const MemRow&)>& less) {
    std::stable_sort(m_rows.begin(), m_rows.end(), less);
    // Row positions have changed, so every index would point at the wrong rows.
    m_indexes.clear();
    m_pos = 0;
}
