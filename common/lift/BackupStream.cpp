/*
 * Writes a database as one backup stream from a LiftSource. When a TextRepair is given, it first
 * scans the rows of relations that have ASCII text columns, to find domains whose stored text goes
 * beyond ASCII. Those domains are noted in the repair and declared in its character set before the
 * header and catalog are written. Then each user relation, in relation-id order, gets a
 * RelationData record, for plain tables its indexes and rows, and a RelationEnd. The rest of the
 * catalog and the End record close the stream.
 */
#include "BackupStream.h"

#include <set>

#include "Catalog.h"
#include "CatalogWriter.h"
#include "DataWriter.h"
#include "TextRepair.h"

namespace lift {

namespace {
constexpr int kAscii = 2;

// True for a non-array column in character set kAscii whose type is 14 or 37, or 261 with sub-type
// 1. The same test picks both the relations to scan and the values to check.
bool asciiText(const StoredField& f) {
    return !f.array && f.charset == kAscii &&
           (f.type == 14 || f.type == 37 || (f.type == 261 && f.subType == 1));
}

// The domains declared ASCII whose columns hold bytes beyond it somewhere. Only relations with
// such columns are read for it.
std::set<std::string> asciiDomainsBeyondAscii(const Catalog& catalog, LiftSource& source) {
    std::set<std::string> found;
    for (const CatalogRow* r : catalog.relations()) {
        if (r->contents("RDB$VIEW_BLR") || !r->name("RDB$EXTERNAL_FILE").empty()) continue;
        const std::string name = r->name("RDB$RELATION_NAME");
        const std::vector<StoredField> fields = catalog.storedFields(name);
        // fields and domains line up index by index, because storedFields and this loop both skip
        // computed columns in fieldsOf order.
        std::vector<std::string> domains;
        for (const CatalogRow* f : catalog.fieldsOf(name))
            if (!catalog.isComputed(*f)) domains.push_back(f->name("RDB$FIELD_SOURCE"));
        bool any = false;
        for (const StoredField& f : fields) any = any || asciiText(f);
        if (!any) continue;
        source.scanRows(name, fields, [&](const std::vector<DataValue>& values) {
            for (size_t i = 0; i < values.size(); ++i) {
                // Once a domain is found, its values are not checked again. One non-ASCII value
                // anywhere is enough to widen the domain in every relation that uses it.
                if (!asciiText(fields[i]) || found.count(domains[i])) continue;
                bool beyond = false;
                if (values[i].kind == DataValue::Kind::Raw) {
                    beyond = !TextRepair::isAscii(values[i].bytes);
                } else if (values[i].kind == DataValue::Kind::Blob) {
                    // Blob values are read segment by segment, and beyond stays true once any
                    // segment holds a non-ASCII byte. Value kinds other than Raw and Blob are not
                    // checked.
                    bool segmented = true;
                    source.readBlob(
                        values[i].bytes,
                        [&](std::string_view segment) { beyond = beyond || !TextRepair::isAscii(segment); },
                        segmented);
                }
                if (beyond) found.insert(domains[i]);
            }
        });
    }
    return found;
}
}  // namespace

void BackupStream::write(StreamWriter& out, const std::string& date, const StreamProgress& progress) {
    const HeaderFacts facts = m_source.header();
    const Catalog catalog(m_source);
    CatalogWriter meta(catalog, m_source, out, m_repair);
    std::set<std::string> widened;
    if (m_repair) {
        widened = asciiDomainsBeyondAscii(catalog, m_source);
        for (const std::string& d : widened) m_repair->noteDomain(d);
        // Done before header and beforeData write anything.
        meta.declareInCodePage(widened, m_repair->firebirdCharset());
    }
    meta.header(facts, date);
    meta.beforeData();

    DataWriter data(m_source, out, m_repair);
    m_source.startRows();
    // shown starts at -1, so the first known percentage is always reported; after that a
    // percentage is passed on only when it changes.
    int shown = -1;
    auto showPercent = [&] {
        if (!progress.percent) return;
        const std::optional<int> p = m_source.percentDone();
        if (!p || *p == shown) return;
        shown = *p;
        progress.percent(shown);
    };
    const std::function<void()> rowDone = [&] {
        if (progress.rowWritten) progress.rowWritten();
        showPercent();
    };
    for (const CatalogRow* r : catalog.relations()) {
        const std::string name = r->name("RDB$RELATION_NAME");
        out.record(Rec::RelationData);
        out.text(rel::Name, name);
        out.end();
        const bool view = r->contents("RDB$VIEW_BLR").has_value();
        const bool external = !r->name("RDB$EXTERNAL_FILE").empty();
        if (!view && !external) {
            meta.indexes(name);
            if (progress.relationStarted) progress.relationStarted(name);
            // numbers holds each stored column's position among all columns, computed ones
            // included: for columns A, computed B and C it is {0, 2}.
            std::vector<int> numbers;
            int number = 0;
            for (const CatalogRow* f : catalog.fieldsOf(name)) {
                if (!catalog.isComputed(*f)) numbers.push_back(number);
                ++number;
            }
            std::vector<StoredField> fields = catalog.storedFields(name);
            // Columns of a widened domain get the repair's character set in their StoredField. i
            // counts stored columns only, matching storedFields, which skips computed ones.
            if (!widened.empty()) {
                size_t i = 0;
                for (const CatalogRow* f : catalog.fieldsOf(name)) {
                    if (catalog.isComputed(*f)) continue;
                    if (widened.count(f->name("RDB$FIELD_SOURCE")))
                        fields[i].charset = m_repair->firebirdCharset();
                    ++i;
                }
            }
            data.write(name, fields, numbers, rowDone);
        }
        out.record(Rec::RelationEnd);
    }

    // Reports the percentage once more after the last relation, if it changed since the last row.
    showPercent();
    meta.afterData();
    out.record(Rec::End);
    out.flush();
}

}  // namespace lift
