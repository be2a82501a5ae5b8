/*
 * Lists a relation's stored, named fields ordered by position and then by id, and finds a field by
 * exact name, giving null when none matches. Both return pointers into fields, which stay valid
 * while that vector is unchanged.
 */
#include "OldSchema.h"

#include <algorithm>

std::vector<const OldFieldInfo*> OldRelationInfo::columns() const {
    std::vector<const OldFieldInfo*> result;
    for (const OldFieldInfo& field : fields)
        if (field.stored() && !field.name.empty()) result.push_back(&field);
    std::stable_sort(result.begin(), result.end(), [](const OldFieldInfo* a, const OldFieldInfo* b) {
        if (a->position != b->position) return a->position < b->position;
        return a->id < b->id;
    });
    return result;
}

const OldFieldInfo* OldRelationInfo::field(const std::string& wanted) const {
    for (const OldFieldInfo& candidate : fields)
        if (candidate.name == wanted) return &candidate;
    return nullptr;
}
