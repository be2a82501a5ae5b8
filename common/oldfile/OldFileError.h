// The one error of the old-file reader: a German line that names the file and, where known,
// the page and the relation it was reading when the file did not hold what it must.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class OldFileError : public std::runtime_error {
public:
    static constexpr uint64_t noPage = UINT64_MAX;

    // what: the German sentence without file, page or relation; they are appended here
    OldFileError(const std::string& file, const std::string& what, uint64_t page = noPage,
                 const std::string& relation = {});

    const std::string& file() const { return m_file; }
    uint64_t page() const { return m_page; }
    const std::string& relation() const { return m_relation; }

private:
    std::string m_file;
    uint64_t m_page;
    std::string m_relation;
};
