#include "BackupStream.h"

#include "Catalog.h"
#include "CatalogWriter.h"
#include "DataWriter.h"

namespace lift {

void BackupStream::write(StreamWriter& out, const std::string& date, const StreamProgress& progress) {
    const HeaderFacts facts = m_source.header();
    const Catalog catalog(m_source);
    CatalogWriter meta(catalog, m_source, out);
    meta.header(facts, date);
    meta.beforeData();

    DataWriter data(m_source, out);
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
            std::vector<int> numbers;
            int number = 0;
            for (const CatalogRow* f : catalog.fieldsOf(name)) {
                if (!catalog.isComputed(*f)) numbers.push_back(number);
                ++number;
            }
            data.write(name, catalog.storedFields(name), numbers, progress.rowWritten);
        }
        out.record(Rec::RelationEnd);
    }

    meta.afterData();
    out.record(Rec::End);
    out.flush();
}

}  // namespace lift
