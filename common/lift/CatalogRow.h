// One row of a catalog relation as column name -> value, the form in which a source hands
// the catalog to the stream writer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace lift {

// One value of a catalog row. Text is the stored bytes (CHAR columns keep their blanks);
// a blob column (BLR, source, ACL, description) carries its whole contents as text.
struct Cell {
    enum class Kind { Null, Integer, Text };
    Kind kind = Kind::Null;
    int64_t integer = 0;
    std::string text;

    static Cell ofInteger(int64_t v) { return {Kind::Integer, v, {}}; }
    static Cell ofText(std::string v) { return {Kind::Text, 0, std::move(v)}; }
};

class CatalogRow {
public:
    void set(std::string column, Cell cell) { m_cells[std::move(column)] = std::move(cell); }
    bool isNull(const std::string& column) const;
    // Integers; a missing or NULL column gives nullopt.
    std::optional<int64_t> integer(const std::string& column) const;
    // Names: CHAR(31) without trailing blanks.
    std::string name(const std::string& column) const;
    // Blob contents or text as stored; nullopt when NULL or empty.
    std::optional<std::string> contents(const std::string& column) const;

private:
    const Cell* find(const std::string& column) const;
    std::map<std::string, Cell> m_cells;
};

}  // namespace lift
