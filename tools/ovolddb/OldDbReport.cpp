/*
 * Prints what an old database holds, using OldDatabase only. The overview and the table list share
 * userTables and rowCount, which count rows by scanning each table in full. printCsv writes one
 * table's rows as CSV through writeQuoted, which quotes only when needed, or through writeBlob,
 * which streams a blob part by part as hexadecimal digits or as quoted UTF-8 text.
 */
#include "OldDbReport.h"

#include <algorithm>
#include <map>
#include <vector>

#include "OldValueText.h"

namespace {

// Keeps relations that are neither system, view nor external, and sorts them by name so both
// listings come out in a stable order.
std::vector<const OldRelationInfo*> userTables(const OldDatabase& database) {
    std::vector<const OldRelationInfo*> tables;
    for (const OldRelationInfo& relation : database.relations())
        if (!relation.system && !relation.view && !relation.external) tables.push_back(&relation);
    std::sort(tables.begin(), tables.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
    return tables;
}

// Reads every record of the table, so the cost grows with the table's size.
uint64_t rowCount(const OldDatabase& database, const OldRelationInfo& relation) {
    uint64_t rows = 0;
    database.scan(relation, [&](const OldRecord&) { ++rows; });
    return rows;
}

void writeQuoted(std::ostream& out, const std::string& value) {
    // Quotes only values containing a comma, quote, CR or LF; inner quotes are doubled, e.g. a"b
    // becomes "a""b".
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        out << value;
        return;
    }
    out << '"';
    for (const char c : value) {
        if (c == '"') out << '"';
        out << c;
    }
    out << '"';
}

// A blob's content into the CSV field, part by part.
void writeBlob(const OldDatabase& database, const OldBlobId& id, bool text, int charset, std::ostream& out) {
    OldBlob blob = database.openBlob(id);
    std::string part;
    // Non-text blobs become two uppercase hex digits per byte, high half first, e.g. byte 0x3C
    // gives "3C". The uint8_t cast keeps bytes of 0x80 and above from indexing with a negative
    // value.
    if (!text) {
        static const char digits[] = "0123456789ABCDEF";
        while (blob.next(part))
            for (const char c : part) out << digits[uint8_t(c) >> 4] << digits[uint8_t(c) & 15];
        return;
    }
    // Text blobs are always quoted, even without special characters; each part is converted with
    // oldTextToUtf8 on its own before its quotes are doubled.
    out << '"';
    while (blob.next(part)) {
        const std::string utf8 = oldTextToUtf8(part, charset);
        for (const char c : utf8) {
            if (c == '"') out << '"';
            out << c;
        }
    }
    out << '"';
}

}  // namespace

namespace OldDbReport {

void printTables(const OldDatabase& database, std::ostream& out) {
    for (const OldRelationInfo* table : userTables(database))
        out << table->name << '\t' << rowCount(database, *table) << '\n';
}

void printOverview(const OldDatabase& database, std::ostream& out) {
    const OldDatabaseInfo& info = database.info();
    out << "Datei:            " << info.file << '\n'
        << "ODS:              " << info.odsMajor << '.' << info.odsMinor << " (angelegt als " << info.odsMajor
        << '.' << info.odsMinorOriginal << ")\n"
        << "Seitengröße:      " << info.pageSize << '\n'
        << "Seiten:           " << info.pageCount << '\n'
        << "Plattform:        " << info.platform << '\n'
        << "Dialekt:          " << info.dialect << '\n'
        << "Zeichensatz:      " << info.defaultCharacterSet << '\n'
        << "Angelegt:         " << oldDateText(info.created.days) << ' ' << oldTimeText(info.created.fraction)
        << '\n'
        << "Nur lesen:        " << (info.readOnly ? "ja" : "nein") << '\n'
        << "Nächste Transaktion: " << info.nextTransaction << '\n'
        << "Älteste interessante Transaktion: " << info.oldestTransaction << '\n'
        << "Älteste aktive Transaktion: " << info.oldestActive << '\n';
    // Shown only when the count is non-zero.
    if (info.limboTransactions) out << "Transaktionen in Schwebe: " << info.limboTransactions << '\n';
    for (const std::string& file : info.secondaryFiles) out << "Folgedatei:       " << file << '\n';
    out << "\nTabellen:\n";
    for (const OldRelationInfo* table : userTables(database))
        out << "  " << table->name << '\t' << rowCount(database, *table) << " Zeilen\n";
    out << "\nGeneratoren:\n";
    for (const OldGeneratorInfo& generator : database.generators())
        if (!generator.system) out << "  " << generator.name << '\t' << generator.value << '\n';
}

void printCsv(const OldDatabase& database, const std::string& table, std::ostream& out) {
    const OldRelationInfo* relation = database.relation(table);
    // An unknown name or a view throws OldFileError, reported by the caller as "Fehler: ..." with
    // exit code 1, before any CSV line is written.
    if (!relation || relation->view) throw OldFileError(database.info().file, "hat keine Tabelle " + table);
    const std::vector<const OldFieldInfo*> columns = relation->columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) out << ',';
        writeQuoted(out, columns[i]->name);
    }
    out << '\n';
    // Used for fields whose own character set is not positive, both for blobs and for
    // oldFieldText.
    const int defaultCharset = oldCharacterSetId(database.info().defaultCharacterSet);
    database.scan(*relation, [&](const OldRecord& record) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) out << ',';
            const OldFieldInfo& field = *columns[i];
            // A NULL leaves the field empty; the comma was already written, so every row keeps the
            // same column count.
            if (record.isNull(field.id)) continue;
            if (field.dtype == OldDtype::blob || field.dtype == OldDtype::array) {
                const OldBlobId id = record.blob(field.id);
                // An empty blob id is printed like NULL.
                if (id.empty) continue;
                const int charset = field.characterSet > 0 ? field.characterSet : defaultCharset;
                // Only blobs of subtype 1 count as text; arrays and other blob subtypes go out as
                // hex.
                writeBlob(database, id, field.dtype == OldDtype::blob && field.subType == 1, charset, out);
                continue;
            }
            writeQuoted(out, oldFieldText(record, field.id, defaultCharset));
        }
        out << '\n';
    });
}

}  // namespace OldDbReport
