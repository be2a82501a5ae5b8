// The catalog of a database read once from a source and kept in memory (it is small beside the
// data): the rows of each catalog relation the stream needs, and the questions the writers ask
// of them (a relation's fields in order, its stored fields, its indexes).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "LiftSource.h"

namespace lift {

class Catalog {
public:
    explicit Catalog(LiftSource& source);

    const std::vector<CatalogRow>& rows(const std::string& relation) const;

    // User relations and views (system flag other than 1), in the order of their ids.
    std::vector<const CatalogRow*> relations() const;
    // The domain of a field source; raises when it is missing.
    const CatalogRow& domain(const std::string& name) const;
    // A relation's fields by position (then id).
    std::vector<const CatalogRow*> fieldsOf(const std::string& relation) const;
    bool isComputed(const CatalogRow& field) const;
    // The fields the data message carries, in the order of fieldsOf, without computed ones.
    std::vector<StoredField> storedFields(const std::string& relation) const;
    // An array domain's lower and upper bound per dimension, in the order of the dimensions.
    std::vector<std::pair<int32_t, int32_t>> bounds(const std::string& domain) const;

    // A relation of the catalog itself, or a name of the engine's own (RDB$, MON$, SEC$) that
    // is no user relation: what a new database brings along.
    bool isSystemObject(const std::string& name) const;

    // A row counts as the user's when its system flag is NULL or not 1.
    static bool isUserRow(const CatalogRow& row, const char* flagColumn = "RDB$SYSTEM_FLAG");

private:
    std::map<std::string, std::vector<CatalogRow>> m_rows;
    std::map<std::string, const CatalogRow*> m_domains;
    std::set<std::string> m_userRelations;
};

}  // namespace lift
