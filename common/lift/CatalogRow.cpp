/*
 * Typed reads from a catalog row's column map. find is the one lookup: an absent column and a Null
 * cell both give nullptr, so each accessor yields nullopt or an empty string for either case, and
 * also when the cell holds another kind.
 */
#include "CatalogRow.h"

namespace lift {

const Cell* CatalogRow::find(const std::string& column) const {
    const auto it = m_cells.find(column);
    return it == m_cells.end() || it->second.kind == Cell::Kind::Null ? nullptr : &it->second;
}

bool CatalogRow::isNull(const std::string& column) const { return find(column) == nullptr; }

std::optional<int64_t> CatalogRow::integer(const std::string& column) const {
    const Cell* c = find(column);
    if (!c) return std::nullopt;
    if (c->kind == Cell::Kind::Integer) return c->integer;
    return std::nullopt;
}

std::string CatalogRow::name(const std::string& column) const {
    const Cell* c = find(column);
    if (!c || c->kind != Cell::Kind::Text) return {};
    // Padding blanks and NULs are trimmed, so "EMP" padded to 31 bytes gives "EMP".
    std::string s = c->text;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

std::optional<std::string> CatalogRow::contents(const std::string& column) const {
    const Cell* c = find(column);
    if (!c || c->kind != Cell::Kind::Text || c->text.empty()) return std::nullopt;
    return c->text;
}

}  // namespace lift
