/*
 * Keeps the left-out rows per upper-case table, each as a map from upper-case column to value.
 * keys() rebuilds, for the columns asked for, the same text that keyText() makes, so a key read
 * from another table can be looked up by keyText of its values.
 */
#include "LeftOutRows.h"

namespace {

constexpr qsizetype kLongestKeyText = 100;

}  // namespace

void LeftOutRows::add(const QString& table, const QStringList& columns, const std::vector<QVariant>& values) {
    QMap<QString, QVariant> row;
    // Pairs stop at the shorter of the two lists; surplus columns or values are ignored.
    for (qsizetype i = 0; i < columns.size() && size_t(i) < values.size(); ++i) {
        const QVariant& value = values[size_t(i)];
        // A key is never a blob or a long text: those would only fill the memory.
        if (value.typeId() == QMetaType::QByteArray) continue;
        // Texts longer than kLongestKeyText (100 characters) are not stored, so they can never
        // match a key.
        if (value.typeId() == QMetaType::QString && value.toString().size() > kLongestKeyText) continue;
        row.insert(columns[i].toUpper(), value);
    }
    m_rows[table.toUpper()].push_back(std::move(row));
}

// True once add() was called for the table, even if every value of its rows was skipped.
bool LeftOutRows::any(const QString& table) const { return m_rows.count(table.toUpper()) > 0; }

QSet<QString> LeftOutRows::keys(const QString& table, const QStringList& columns) const {
    QSet<QString> found;
    const auto rows = m_rows.find(table.toUpper());
    if (rows == m_rows.end()) return found;
    for (const QMap<QString, QVariant>& row : rows->second) {
        std::vector<QVariant> key;
        for (const QString& column : columns) {
            const auto value = row.find(column.toUpper());
            // A column that was skipped as a blob or a long text, or was never given, leaves that
            // row without a key.
            if (value == row.end()) break;
            key.push_back(*value);
        }
        if (key.size() == size_t(columns.size())) found.insert(keyText(key));
    }
    return found;
}

QString LeftOutRows::keyText(const std::vector<QVariant>& values) {
    QStringList parts;
    // Numbers of any width compare by their text; a text key by its characters.
    for (const QVariant& value : values)
        parts << (value.isNull() ? QStringLiteral("\x01null") : value.toString());
    // The separator keeps the parts apart: (1, 23) gives "1␟23" and (12, 3) gives "12␟3", so they
    // never collide.
    return parts.join(u'\x1f');
}
