// Writes the catalog's records in the order and vocabulary of a format-6 stream: the database,
// domains, relations with their fields and view contexts, functions, types, filters,
// generators, procedures, exceptions, character sets and collations (all before the data),
// and triggers, messages, privileges, security classes, constraints and roles (after it).
#pragma once

#include <set>
#include <string>

#include "Catalog.h"
#include "StreamWriter.h"

namespace lift {

class TextRepair;

class CatalogWriter {
public:
    // repair, when given, turns descriptions and source texts that are no UTF-8 into UTF-8.
    CatalogWriter(const Catalog& catalog, LiftSource& source, StreamWriter& out, TextRepair* repair = nullptr)
        : m_catalog(catalog), m_source(source), m_out(out), m_repair(repair) {}

    void header(const HeaderFacts& facts, const std::string& date);
    void beforeData();
    void afterData();

    // The domains given are declared in the character set charset instead of their own.
    void declareInCodePage(std::set<std::string> domains, int charset) {
        m_widened = std::move(domains);
        m_widenedCharset = charset;
    }

    // The records of one relation's indexes (they go with its data).
    void indexes(const std::string& relation);

private:
    // A domain's character set as declared, or as widened by declareInCodePage.
    void characterSet(const CatalogRow& domain);
    void database();
    void domains();
    void fieldDimensions();
    void relation(const CatalogRow& r);
    void field(const CatalogRow& f, bool view, int number);
    void functions();
    void types();
    void filters();
    void generators();
    void procedures();
    void exceptions();
    void charsets();
    void collations();
    void triggers();
    void triggerMessages();
    void privileges();
    void securityClasses();
    void constraints();
    void roles();

    // Attribute helpers: each writes only when the column has a value.
    void name(uint8_t tag, const CatalogRow& row, const char* column);
    void number(uint8_t tag, const CatalogRow& row, const char* column);
    void blr(uint8_t tag, const CatalogRow& row, const char* column);
    void source(uint8_t tag, const CatalogRow& row, const char* column);

    const Catalog& m_catalog;
    LiftSource& m_source;
    StreamWriter& m_out;
    TextRepair* m_repair;
    std::set<std::string> m_widened;
    int m_widenedCharset = 0;
};

}  // namespace lift
