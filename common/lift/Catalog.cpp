/*
 * Reads the listed catalog relations from a LiftSource once, in full, and answers every later
 * question from that copy. It gives the user relations in relation-id order, a relation's columns
 * in position order, a domain by name, whether a column is computed, array bounds, and the stored
 * columns with their domain's type facts. The constructor fills m_rows, indexes RDB$FIELDS by
 * field name into m_domains and collects the names of user relations; the other methods only read
 * this state.
 */
#include "Catalog.h"

#include <algorithm>
#include <stdexcept>

namespace lift {

namespace {
// The catalog relations the stream is made of.
const char* const kRelations[] = {
    "RDB$DATABASE",
    "RDB$FIELDS",
    "RDB$RELATIONS",
    "RDB$RELATION_FIELDS",
    "RDB$VIEW_RELATIONS",
    "RDB$INDICES",
    "RDB$INDEX_SEGMENTS",
    "RDB$GENERATORS",
    "RDB$TRIGGERS",
    "RDB$TRIGGER_MESSAGES",
    "RDB$PROCEDURES",
    "RDB$PROCEDURE_PARAMETERS",
    "RDB$EXCEPTIONS",
    "RDB$FUNCTIONS",
    "RDB$FUNCTION_ARGUMENTS",
    "RDB$FILTERS",
    "RDB$TYPES",
    "RDB$USER_PRIVILEGES",
    "RDB$SECURITY_CLASSES",
    "RDB$RELATION_CONSTRAINTS",
    "RDB$REF_CONSTRAINTS",
    "RDB$CHECK_CONSTRAINTS",
    "RDB$ROLES",
    "RDB$CHARACTER_SETS",
    "RDB$COLLATIONS",
    "RDB$FIELD_DIMENSIONS",
};
}  // namespace

Catalog::Catalog(LiftSource& source) {
    for (const char* relation : kRelations) {
        // The entry is created even when the scan yields no rows, so rows() finds every listed
        // relation.
        auto& list = m_rows[relation];
        source.scanCatalog(relation, [&](const CatalogRow& row) { list.push_back(row); });
    }
    // m_domains points into the RDB$FIELDS list, which is complete at this point and is not
    // appended to afterwards. A duplicate field name keeps the later row.
    for (const CatalogRow& d : m_rows["RDB$FIELDS"]) m_domains[d.name("RDB$FIELD_NAME")] = &d;
    for (const CatalogRow& r : m_rows["RDB$RELATIONS"])
        if (isUserRow(r)) m_userRelations.insert(r.name("RDB$RELATION_NAME"));
}

// A user relation is never a system object, even with an RDB$ prefix. Otherwise the prefixes
// decide first, then the system rows of RDB$RELATIONS.
bool Catalog::isSystemObject(const std::string& name) const {
    if (m_userRelations.count(name)) return false;
    for (const char* prefix : {"RDB$", "MON$", "SEC$"})
        if (name.rfind(prefix, 0) == 0) return true;
    for (const CatalogRow& r : rows("RDB$RELATIONS"))
        if (!isUserRow(r) && r.name("RDB$RELATION_NAME") == name) return true;
    return false;
}

// Only relations in kRelations are read; asking for any other raises a logic_error.
const std::vector<CatalogRow>& Catalog::rows(const std::string& relation) const {
    const auto it = m_rows.find(relation);
    if (it == m_rows.end()) throw std::logic_error("Katalogtabelle nicht gelesen: " + relation);
    return it->second;
}

// A row is a user row when its flag column is missing or null, or holds anything but 1.
bool Catalog::isUserRow(const CatalogRow& row, const char* flagColumn) {
    const auto flag = row.integer(flagColumn);
    return !flag || *flag != 1;
}

std::vector<const CatalogRow*> Catalog::relations() const {
    std::vector<const CatalogRow*> list;
    for (const CatalogRow& r : rows("RDB$RELATIONS"))
        if (isUserRow(r)) list.push_back(&r);
    // A missing id counts as 0, and stable_sort keeps the scan order for equal ids.
    std::stable_sort(list.begin(), list.end(), [](const CatalogRow* a, const CatalogRow* b) {
        return a->integer("RDB$RELATION_ID").value_or(0) < b->integer("RDB$RELATION_ID").value_or(0);
    });
    return list;
}

const CatalogRow& Catalog::domain(const std::string& name) const {
    const auto it = m_domains.find(name);
    if (it == m_domains.end()) throw std::runtime_error("Die Domäne " + name + " fehlt im Katalog");
    return *it->second;
}

std::vector<const CatalogRow*> Catalog::fieldsOf(const std::string& relation) const {
    std::vector<const CatalogRow*> list;
    for (const CatalogRow& f : rows("RDB$RELATION_FIELDS"))
        if (f.name("RDB$RELATION_NAME") == relation) list.push_back(&f);
    // Position comes first, with RDB$FIELD_ID breaking ties and missing values counting as 0.
    // storedFields and the stream's column numbering both rely on this order.
    std::stable_sort(list.begin(), list.end(), [](const CatalogRow* a, const CatalogRow* b) {
        const auto pa = a->integer("RDB$FIELD_POSITION").value_or(0);
        const auto pb = b->integer("RDB$FIELD_POSITION").value_or(0);
        if (pa != pb) return pa < pb;
        return a->integer("RDB$FIELD_ID").value_or(0) < b->integer("RDB$FIELD_ID").value_or(0);
    });
    return list;
}

// Goes by the column's domain: a domain with computed BLR makes the column computed. An unknown
// domain raises through domain().
bool Catalog::isComputed(const CatalogRow& field) const {
    return domain(field.name("RDB$FIELD_SOURCE")).contents("RDB$COMPUTED_BLR").has_value();
}

// Collected in a map keyed by dimension, so the pairs come out in dimension order whatever the
// scan order, and a repeated dimension keeps the last row. A missing lower bound counts as 1 and a
// missing upper bound as 0.
std::vector<std::pair<int32_t, int32_t>> Catalog::bounds(const std::string& domain) const {
    std::map<int64_t, std::pair<int32_t, int32_t>> byDimension;
    for (const CatalogRow& r : rows("RDB$FIELD_DIMENSIONS"))
        if (r.name("RDB$FIELD_NAME") == domain)
            byDimension[r.integer("RDB$DIMENSION").value_or(0)] = {
                int32_t(r.integer("RDB$LOWER_BOUND").value_or(1)),
                int32_t(r.integer("RDB$UPPER_BOUND").value_or(0))};
    std::vector<std::pair<int32_t, int32_t>> list;
    for (const auto& [dimension, bound] : byDimension) list.push_back(bound);
    return list;
}

// Type facts come from the column's domain, not from the column row, and missing values read as 0.
// Bounds are looked up only for array domains, under the domain's name.
std::vector<StoredField> Catalog::storedFields(const std::string& relation) const {
    std::vector<StoredField> list;
    for (const CatalogRow* f : fieldsOf(relation)) {
        if (isComputed(*f)) continue;
        const CatalogRow& d = domain(f->name("RDB$FIELD_SOURCE"));
        StoredField s;
        s.name = f->name("RDB$FIELD_NAME");
        s.type = int(d.integer("RDB$FIELD_TYPE").value_or(0));
        s.subType = int(d.integer("RDB$FIELD_SUB_TYPE").value_or(0));
        s.length = int(d.integer("RDB$FIELD_LENGTH").value_or(0));
        s.scale = int(d.integer("RDB$FIELD_SCALE").value_or(0));
        s.charset = int(d.integer("RDB$CHARACTER_SET_ID").value_or(0));
        s.array = d.integer("RDB$DIMENSIONS").value_or(0) > 0;
        if (s.array) s.bounds = bounds(d.name("RDB$FIELD_NAME"));
        list.push_back(s);
    }
    return list;
}

}  // namespace lift
