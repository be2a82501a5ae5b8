/*
 * Composes the German message of OldFileError from the file, the sentence, the page and the
 * relation, and keeps the three parts for the accessors.
 */
#include "OldFileError.h"

namespace {

std::string compose(const std::string& file, const std::string& what, uint64_t page,
                    const std::string& relation) {
    std::string text = "Datei " + file + ": " + what;
    // Example: page 7 and relation T give "Datei f: what (Seite 7, Tabelle T)", relation T alone
    // gives "(Tabelle T)", and with neither there are no parentheses.
    if (page != OldFileError::noPage) text += " (Seite " + std::to_string(page);
    if (!relation.empty()) text += (page != OldFileError::noPage ? ", Tabelle " : " (Tabelle ") + relation;
    if (page != OldFileError::noPage || !relation.empty()) text += ")";
    return text;
}

}  // namespace

OldFileError::OldFileError(const std::string& file, const std::string& what, uint64_t page,
                           const std::string& relation)
    : std::runtime_error(compose(file, what, page, relation)),
      m_file(file),
      m_page(page),
      m_relation(relation) {}
