/*
 * Defines the field layout of a table that maps source table names to destination names, with a
 * memo of field mappings, a flag, an ID and a progress label, and builds empty MemTables from that
 * layout. load and loadFile read rows through MemTableFile and then sort them by source name with
 * locale collation. fileProblem inspects raw file bytes before loading and returns a German
 * message for the first problem it finds, or an empty string. splitLines breaks text at CR LF, CR
 * or LF.
 */
#include "MappingTable.h"

#include <QCollator>
#include <stdexcept>

#include "MemTableFile.h"

namespace MappingTable {

QList<MemField> fields() {
    return {
        {SrcTableName, MemFieldType::String, 35}, {DstTableName, MemFieldType::String, 35},
        {FieldMappings, MemFieldType::Memo, 0},   {SpecialTable, MemFieldType::Boolean, 2},
        {TableId, MemFieldType::Int16, 2},        {ProgressLabel, MemFieldType::String, 100},
    };
}

MemTable create() { return MemTable(fields()); }

void sortBySourceName(MemTable& table, const QLocale& locale) {
    // A negative index means the table has no source-name field.
    const qsizetype column = table.fieldIndex(SrcTableName);
    if (column < 0) throw std::out_of_range("Feld 'SRC_TABLE_NAME' nicht gefunden");
    QCollator collator(locale);
    // Case-sensitive collation, so names differing only in case still get a fixed order.
    collator.setCaseSensitivity(Qt::CaseSensitive);
    table.sort([&](const MemRow& a, const MemRow& b) {
        const QString left = a[column].toString();
        const QString right = b[column].toString();
        // Empty names sort before all others, and two empty names compare as not less, which keeps
        // the ordering strict: "", "b", "a" sorts to "", "a", "b".
        if (left.isEmpty() || right.isEmpty()) return left.isEmpty() && !right.isEmpty();
        return collator.compare(left, right) < 0;
    });
}

void load(const QByteArray& bytes, MemTable& table, const QLocale& locale, const AnsiCodec& codec) {
    MemTableFile::load(bytes, table, codec);
    // Sorting after each load means callers always see rows in source-name order.
    sortBySourceName(table, locale);
}

void loadFile(const QString& path, MemTable& table, const QLocale& locale, const AnsiCodec& codec) {
    MemTableFile::loadFile(path, table, codec);
    sortBySourceName(table, locale);
}

QString fileProblem(const QByteArray& bytes, const AnsiCodec& codec) {
    const std::optional<MemTableFile::Layout> layout = MemTableFile::readLayout(bytes, codec);
    if (!layout || layout->descriptions.isEmpty()) return QStringLiteral("keine Feldbeschreibungen");
    QList<qsizetype> names;
    // Both name fields must be present; names match without regard to case, the first matching
    // description wins, and the field must hold String or WideString data.
    for (const QString& name : {SrcTableName, DstTableName}) {
        qsizetype found = -1;
        for (qsizetype d = 0; d < layout->descriptions.size() && found < 0; ++d)
            if (layout->descriptions[d].name.compare(name, Qt::CaseInsensitive) == 0) found = d;
        if (found < 0) return QStringLiteral("kein Feld %1").arg(name);
        const qint16 type = layout->descriptions[found].type;
        if (type != MemFieldType::String && type != MemFieldType::WideString)
            return QStringLiteral("das Feld %1 ist kein Text").arg(name);
        names << found;
    }
    qsizetype record = 0;
    bool named = true;
    const bool whole = MemTableFile::forEachRecord(
        bytes,
        [&](const MemRow& row) {
            ++record;
            // record counts visited records, so when a record lacks a valid name, record is its
            // 1-based number. A missing name is reported before an incomplete last record.
            for (const qsizetype column : names) named = named && row[column].isValid();
            return named;
        },
        codec);
    if (!named) return QStringLiteral("Datensatz %1 nennt keine Tabelle").arg(record);
    if (!whole) return QStringLiteral("der letzte Datensatz ist unvollständig");
    return {};
}

QStringList splitLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines.append(text.mid(start, i - start).toString());
        // A CR directly followed by LF is one break. "a\r\nb\n" gives "a" and "b", while "a\n\nb"
        // keeps an empty middle line.
        i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
        start = i;
    }
    // Text after the last break becomes a final line; a trailing break adds no empty line.
    if (start < text.size()) lines.append(text.mid(start).toString());
    return lines;
}

}  // namespace MappingTable
