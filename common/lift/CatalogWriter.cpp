/*
 * Writes a database's catalog into the output stream as tagged records, built from the rows
 * Catalog holds plus live generator values from the source. header writes the stream header and
 * the physical database record. beforeData writes the database, domains, array dimensions,
 * relations with their fields and view bases, functions, types, filters, generators, procedures,
 * exceptions, character sets and collations; afterData writes triggers and their messages,
 * privileges, security classes, constraints and roles; indexes writes one relation's indexes on
 * request. The helpers name, number, blr and source write nothing for NULL columns, so optional
 * attributes are simply left out, and source re-encodes non-UTF-8 text when a repair object is
 * attached.
 */
#include "CatalogWriter.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "TextRepair.h"

namespace lift {

namespace {
// rfind starting at position 0 can only match at the very start, so this is a prefix test that
// never scans the rest of the string.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The catalog row a text belongs to, by the names it holds.
std::string objectOf(const CatalogRow& row, const char* column) {
    // A label for repair notes. A description on a field row gives "RDB$DESCRIPTION
    // (RDB$RELATION_NAME EMP, RDB$FIELD_NAME SALARY)", with the names in this list's order; when
    // no name is present, only the column is returned.
    static const char* const kNames[] = {
        "RDB$RELATION_NAME",  "RDB$FIELD_NAME",      "RDB$INDEX_NAME",     "RDB$PROCEDURE_NAME",
        "RDB$PARAMETER_NAME", "RDB$TRIGGER_NAME",    "RDB$EXCEPTION_NAME", "RDB$FUNCTION_NAME",
        "RDB$GENERATOR_NAME", "RDB$CONSTRAINT_NAME", "RDB$ROLE_NAME",      "RDB$CHARACTER_SET_NAME"};
    std::string object;
    for (const char* n : kNames) {
        // Names that are NULL or all blanks are left out of the label.
        if (row.isNull(n) || row.name(n).empty()) continue;
        object += (object.empty() ? "" : ", ") + std::string(n) + " " + row.name(n);
    }
    return column + (object.empty() ? std::string() : " (" + object + ")");
}
}  // namespace

// NULL writes nothing, but a non-NULL all-blank CHAR value writes an empty text, because name()
// trims it to "".
void CatalogWriter::name(uint8_t tag, const CatalogRow& row, const char* column) {
    if (row.isNull(column)) return;
    m_out.text(tag, row.name(column));
}

// Written only for a non-NULL integer cell; the 64-bit value is narrowed to int32.
void CatalogWriter::number(uint8_t tag, const CatalogRow& row, const char* column) {
    if (const auto v = row.integer(column)) m_out.int32(tag, int32_t(*v));
}

// contents() also gives nullopt for an empty blob, so both NULL and empty BLR are skipped.
void CatalogWriter::blr(uint8_t tag, const CatalogRow& row, const char* column) {
    if (const auto v = row.contents(column)) m_out.blr(tag, *v);
}

void CatalogWriter::source(uint8_t tag, const CatalogRow& row, const char* column) {
    const auto v = row.contents(column);
    if (!v) return;
    // Only with a repair object attached and text that is not valid UTF-8 is the text converted,
    // and the owning object noted; otherwise the stored bytes go out unchanged.
    if (m_repair && !TextRepair::isUtf8(*v)) {
        m_out.source(tag, m_repair->toUtf8(*v));
        m_repair->noteObject(objectOf(row, column));
        return;
    }
    m_out.source(tag, *v);
}

void CatalogWriter::characterSet(const CatalogRow& domain) {
    // Domains listed in m_widened get m_widenedCharset in place of their own character set id,
    // looked up by the domain's trimmed name.
    if (m_widened.count(domain.name("RDB$FIELD_NAME")))
        m_out.int32(fld::CharacterSet, m_widenedCharset);
    else
        number(fld::CharacterSet, domain, "RDB$CHARACTER_SET_ID");
}

void CatalogWriter::header(const HeaderFacts& facts, const std::string& date) {
    // Two records: Header with the stream format and the given date, then PhysicalDb with the
    // database attributes.
    m_out.record(Rec::Header);
    m_out.int32(hdr::Format, kStreamFormat);
    m_out.text(hdr::Date, date);
    m_out.end();

    m_out.record(Rec::PhysicalDb);
    m_out.int32(dbattr::PageSize, facts.pageSize);
    // Sweep interval, page buffers and read-only appear only when set or nonzero, while forced
    // writes is always written as 0 or 1.
    if (facts.sweepInterval) m_out.int32(dbattr::SweepInterval, *facts.sweepInterval);
    m_out.int32(dbattr::ForcedWrites, facts.forcedWrites ? 1 : 0);
    if (facts.pageBuffers) m_out.int32(dbattr::PageBuffers, facts.pageBuffers);
    m_out.int32(dbattr::Dialect, facts.dialect);
    if (facts.readOnly) m_out.int32(dbattr::ReadOnly, 1);
    // A file name longer than 255 bytes is left out entirely rather than cut short.
    if (!facts.fileName.empty() && facts.fileName.size() <= 255) m_out.text(dbattr::FileName, facts.fileName);
    m_out.end();
}

void CatalogWriter::beforeData() {
    // Domains and dimensions come before relations, whose field records name their domain through
    // fld::Source.
    database();
    domains();
    fieldDimensions();
    // Only user relations and views, in id order, as Catalog::relations gives them.
    for (const CatalogRow* r : m_catalog.relations()) relation(*r);
    functions();
    types();
    filters();
    generators();
    procedures();
    exceptions();
    charsets();
    collations();
}

void CatalogWriter::afterData() {
    triggers();
    triggerMessages();
    privileges();
    securityClasses();
    constraints();
    roles();
}

void CatalogWriter::database() {
    // Every row of RDB$DATABASE feeds one Database record; with no rows, an empty record is still
    // written.
    m_out.record(Rec::Database);
    for (const CatalogRow& d : m_catalog.rows("RDB$DATABASE")) {
        name(dbattr::SecurityClass, d, "RDB$SECURITY_CLASS");
        source(dbattr::Description2, d, "RDB$DESCRIPTION");
        name(dbattr::DefaultCharset, d, "RDB$CHARACTER_SET_NAME");
    }
    m_out.end();
}

void CatalogWriter::domains() {
    for (const CatalogRow& d : m_catalog.rows("RDB$FIELDS")) {
        // Rows with system flag 1 are skipped; NULL or any other flag value counts as the user's.
        if (!Catalog::isUserRow(d)) continue;
        m_out.record(Rec::Domain);
        name(fld::Name, d, "RDB$FIELD_NAME");
        // Blank query names and edit strings are skipped here, where name() alone would write an
        // empty text.
        if (!d.name("RDB$QUERY_NAME").empty()) name(fld::QueryName, d, "RDB$QUERY_NAME");
        if (!d.name("RDB$EDIT_STRING").empty()) name(fld::EditString, d, "RDB$EDIT_STRING");
        source(fld::QueryHeader, d, "RDB$QUERY_HEADER");
        // Type, length, subtype and scale are always written, as 0 when NULL.
        m_out.int32(fld::Type, int32_t(d.integer("RDB$FIELD_TYPE").value_or(0)));
        m_out.int32(fld::Length, int32_t(d.integer("RDB$FIELD_LENGTH").value_or(0)));
        m_out.int32(fld::SubType, int32_t(d.integer("RDB$FIELD_SUB_TYPE").value_or(0)));
        m_out.int32(fld::Scale, int32_t(d.integer("RDB$FIELD_SCALE").value_or(0)));
        blr(fld::MissingValue, d, "RDB$MISSING_VALUE");
        blr(fld::DefaultValue, d, "RDB$DEFAULT_VALUE");
        blr(fld::ValidationBlr, d, "RDB$VALIDATION_BLR");
        source(fld::ValidationSource2, d, "RDB$VALIDATION_SOURCE");
        blr(fld::ComputedBlr, d, "RDB$COMPUTED_BLR");
        source(fld::ComputedSource2, d, "RDB$COMPUTED_SOURCE");
        // These optional numbers are written only when nonzero, so a stored 0 and NULL both leave
        // them out.
        if (d.integer("RDB$SEGMENT_LENGTH").value_or(0)) number(fld::SegmentLength, d, "RDB$SEGMENT_LENGTH");
        // After isUserRow, the flag here is NULL or not 1, so only values such as 2 reach the
        // stream.
        if (d.integer("RDB$SYSTEM_FLAG").value_or(0)) number(fld::SystemFlag, d, "RDB$SYSTEM_FLAG");
        source(fld::Description2, d, "RDB$DESCRIPTION");
        if (d.integer("RDB$EXTERNAL_LENGTH").value_or(0))
            number(fld::ExternalLength, d, "RDB$EXTERNAL_LENGTH");
        if (d.integer("RDB$EXTERNAL_TYPE").value_or(0)) number(fld::ExternalType, d, "RDB$EXTERNAL_TYPE");
        if (d.integer("RDB$EXTERNAL_SCALE").value_or(0)) number(fld::ExternalScale, d, "RDB$EXTERNAL_SCALE");
        if (d.integer("RDB$DIMENSIONS").value_or(0)) number(fld::Dimensions, d, "RDB$DIMENSIONS");
        // Unlike the attributes above, these go out whenever non-NULL, a stored 0 included.
        number(fld::NullFlag, d, "RDB$NULL_FLAG");
        number(fld::CharacterLength, d, "RDB$CHARACTER_LENGTH");
        source(fld::DefaultSource, d, "RDB$DEFAULT_SOURCE");
        source(fld::MissingSource, d, "RDB$MISSING_SOURCE");
        characterSet(d);
        number(fld::CollationId, d, "RDB$COLLATION_ID");
        number(fld::Precision, d, "RDB$FIELD_PRECISION");
        m_out.end();
    }
}

void CatalogWriter::fieldDimensions() {
    // One record per dimension row, with no filter on system rows.
    for (const CatalogRow& d : m_catalog.rows("RDB$FIELD_DIMENSIONS")) {
        m_out.record(Rec::FieldDimensions);
        name(dim::FieldName, d, "RDB$FIELD_NAME");
        number(dim::Dimension, d, "RDB$DIMENSION");
        number(dim::Low, d, "RDB$LOWER_BOUND");
        number(dim::High, d, "RDB$UPPER_BOUND");
        m_out.end();
    }
}

// A relation is written as its record, one Field record per field, for views one View record per
// base relation, and a closing RelationEnd record.
void CatalogWriter::relation(const CatalogRow& r) {
    const std::string relName = r.name("RDB$RELATION_NAME");
    // A relation counts as a view when its view BLR is present and non-empty.
    const bool view = r.contents("RDB$VIEW_BLR").has_value();
    m_out.record(Rec::Relation);
    m_out.text(rel::Name, relName);
    blr(rel::ViewBlr, r, "RDB$VIEW_BLR");
    if (r.integer("RDB$SYSTEM_FLAG").value_or(0)) number(rel::SystemFlag, r, "RDB$SYSTEM_FLAG");
    number(rel::Flags, r, "RDB$FLAGS");
    name(rel::SecurityClass, r, "RDB$SECURITY_CLASS");
    source(rel::Description2, r, "RDB$DESCRIPTION");
    source(rel::ViewSource2, r, "RDB$VIEW_SOURCE");
    source(rel::ExtDescription2, r, "RDB$EXTERNAL_DESCRIPTION");
    name(rel::OwnerName, r, "RDB$OWNER_NAME");
    name(rel::ExtFileName, r, "RDB$EXTERNAL_FILE");
    m_out.end();

    // fieldNumber counts from 0 in fieldsOf order, not from RDB$FIELD_POSITION: positions 0, 2 and
    // 5 give numbers 0, 1 and 2.
    int fieldNumber = 0;
    for (const CatalogRow* f : m_catalog.fieldsOf(relName)) field(*f, view, fieldNumber++);

    if (view) {
        // RDB$VIEW_RELATIONS is scanned in full for each view, matching by view name.
        for (const CatalogRow& v : m_catalog.rows("RDB$VIEW_RELATIONS")) {
            if (v.name("RDB$VIEW_NAME") != relName) continue;
            m_out.record(Rec::View);
            name(view::RelationName, v, "RDB$RELATION_NAME");
            number(view::ContextId, v, "RDB$VIEW_CONTEXT");
            name(view::ContextName, v, "RDB$CONTEXT_NAME");
            m_out.end();
        }
    }
    m_out.record(Rec::RelationEnd);
}

void CatalogWriter::field(const CatalogRow& f, bool view, int fieldNumber) {
    // Type details come from the field's domain; Catalog::domain raises when the field source
    // names no known domain.
    const CatalogRow& d = m_catalog.domain(f.name("RDB$FIELD_SOURCE"));
    m_out.record(Rec::Field);
    name(fld::Name, f, "RDB$FIELD_NAME");
    name(fld::Source, f, "RDB$FIELD_SOURCE");
    if (!f.name("RDB$QUERY_NAME").empty()) name(fld::QueryName, f, "RDB$QUERY_NAME");
    if (!f.name("RDB$COMPLEX_NAME").empty()) name(fld::ComplexName, f, "RDB$COMPLEX_NAME");
    if (!f.name("RDB$EDIT_STRING").empty()) name(fld::EditString, f, "RDB$EDIT_STRING");
    source(fld::Description2, f, "RDB$DESCRIPTION");
    source(fld::QueryHeader, f, "RDB$QUERY_HEADER");
    if (!f.name("RDB$SECURITY_CLASS").empty()) name(fld::SecurityClass, f, "RDB$SECURITY_CLASS");
    number(fld::Position, f, "RDB$FIELD_POSITION");
    m_out.int32(fld::Type, int32_t(d.integer("RDB$FIELD_TYPE").value_or(0)));
    m_out.int32(fld::Length, int32_t(d.integer("RDB$FIELD_LENGTH").value_or(0)));
    m_out.int32(fld::SubType, int32_t(d.integer("RDB$FIELD_SUB_TYPE").value_or(0)));
    m_out.int32(fld::Scale, int32_t(d.integer("RDB$FIELD_SCALE").value_or(0)));
    m_out.int32(fld::Number, fieldNumber);
    // Unlike for domains, a field's system flag is always written, as 0 when NULL.
    m_out.int32(fld::SystemFlag, int32_t(f.integer("RDB$SYSTEM_FLAG").value_or(0)));
    number(fld::UpdateFlag, f, "RDB$UPDATE_FLAG");
    number(fld::NullFlag, f, "RDB$NULL_FLAG");
    // The character set follows the domain, including the widened override, while the collation
    // below is the field's own.
    characterSet(d);
    number(fld::CollationId, f, "RDB$COLLATION_ID");
    blr(fld::DefaultValue, f, "RDB$DEFAULT_VALUE");
    source(fld::DefaultSource, f, "RDB$DEFAULT_SOURCE");
    if (view) {
        // View fields always carry a context and base field, 0 and empty text when NULL.
        m_out.int32(fld::ViewContext, int32_t(f.integer("RDB$VIEW_CONTEXT").value_or(0)));
        m_out.text(fld::BaseField, f.name("RDB$BASE_FIELD"));
    }
    if (m_catalog.isComputed(f)) m_out.int32(fld::ComputedFlag, 1);
    // Array bounds are written only for a positive dimension count. With 2 dimensions bounded
    // (1,10) and (0,3), the record gets Dimensions 2, then Low 1, High 10, Low 0, High 3.
    if (const auto dims = d.integer("RDB$DIMENSIONS"); dims && *dims > 0) {
        m_out.int32(fld::Dimensions, int32_t(*dims));
        for (const auto& [low, high] : m_catalog.bounds(d.name("RDB$FIELD_NAME"))) {
            m_out.int32(fld::RangeLow, low);
            m_out.int32(fld::RangeHigh, high);
        }
    }
    m_out.end();
}

void CatalogWriter::functions() {
    for (const CatalogRow& fn : m_catalog.rows("RDB$FUNCTIONS")) {
        if (!Catalog::isUserRow(fn)) continue;
        const std::string fnName = fn.name("RDB$FUNCTION_NAME");
        // Each function is followed by its argument records and a FunctionEnd record.
        m_out.record(Rec::Function);
        m_out.text(func::Name, fnName);
        source(func::Description2, fn, "RDB$DESCRIPTION");
        m_out.text(func::ModuleName, fn.name("RDB$MODULE_NAME"));
        m_out.text(func::EntryPoint, fn.name("RDB$ENTRYPOINT"));
        m_out.int32(func::ReturnArg, int32_t(fn.integer("RDB$RETURN_ARGUMENT").value_or(0)));
        m_out.int32(func::Type, int32_t(fn.integer("RDB$FUNCTION_TYPE").value_or(0)));
        m_out.text(func::QueryName, fn.name("RDB$QUERY_NAME"));
        m_out.end();
        // RDB$FUNCTION_ARGUMENTS is scanned in full for each function, matching by function name.
        for (const CatalogRow& a : m_catalog.rows("RDB$FUNCTION_ARGUMENTS")) {
            if (a.name("RDB$FUNCTION_NAME") != fnName) continue;
            m_out.record(Rec::FunctionArg);
            // An argument record carries the function's name, not a name of its own.
            m_out.text(funcarg::Name, fnName);
            m_out.int32(funcarg::Position, int32_t(a.integer("RDB$ARGUMENT_POSITION").value_or(0)));
            m_out.int32(funcarg::Mechanism, int32_t(a.integer("RDB$MECHANISM").value_or(0)));
            m_out.int32(funcarg::FieldType, int32_t(a.integer("RDB$FIELD_TYPE").value_or(0)));
            m_out.int32(funcarg::FieldScale, int32_t(a.integer("RDB$FIELD_SCALE").value_or(0)));
            m_out.int32(funcarg::FieldLength, int32_t(a.integer("RDB$FIELD_LENGTH").value_or(0)));
            m_out.int32(funcarg::FieldSubType, int32_t(a.integer("RDB$FIELD_SUB_TYPE").value_or(0)));
            number(funcarg::CharacterSet, a, "RDB$CHARACTER_SET_ID");
            number(funcarg::FieldPrecision, a, "RDB$FIELD_PRECISION");
            m_out.end();
        }
        m_out.record(Rec::FunctionEnd);
    }
}

void CatalogWriter::types() {
    // User type rows only, by the same system flag rule as domains.
    for (const CatalogRow& t : m_catalog.rows("RDB$TYPES")) {
        if (!Catalog::isUserRow(t)) continue;
        m_out.record(Rec::Type);
        name(type::Name, t, "RDB$TYPE_NAME");
        name(type::FieldName, t, "RDB$FIELD_NAME");
        number(type::Type, t, "RDB$TYPE");
        source(type::Description2, t, "RDB$DESCRIPTION");
        if (t.integer("RDB$SYSTEM_FLAG").value_or(0)) number(type::SystemFlag, t, "RDB$SYSTEM_FLAG");
        m_out.end();
    }
}

void CatalogWriter::filters() {
    for (const CatalogRow& f : m_catalog.rows("RDB$FILTERS")) {
        if (!Catalog::isUserRow(f)) continue;
        m_out.record(Rec::Filter);
        // A filter's name is taken from its RDB$FUNCTION_NAME column.
        name(filter::Name, f, "RDB$FUNCTION_NAME");
        source(filter::Description2, f, "RDB$DESCRIPTION");
        m_out.text(filter::ModuleName, f.name("RDB$MODULE_NAME"));
        m_out.text(filter::EntryPoint, f.name("RDB$ENTRYPOINT"));
        m_out.int32(filter::InputSubType, int32_t(f.integer("RDB$INPUT_SUB_TYPE").value_or(0)));
        m_out.int32(filter::OutputSubType, int32_t(f.integer("RDB$OUTPUT_SUB_TYPE").value_or(0)));
        m_out.end();
    }
}

void CatalogWriter::generators() {
    for (const CatalogRow& g : m_catalog.rows("RDB$GENERATORS")) {
        // Any nonzero system flag skips the generator, unlike isUserRow, which keeps flags other
        // than 1; a NULL flag counts as 0.
        if (g.integer("RDB$SYSTEM_FLAG").value_or(0) != 0) continue;
        const std::string genName = g.name("RDB$GENERATOR_NAME");
        m_out.record(Rec::Generator);
        m_out.text(gen::Name, genName);
        // The current value is asked of the source by name and written as 64 bits.
        m_out.int64(gen::Value64, m_source.generatorValue(genName));
        m_out.end();
    }
}

void CatalogWriter::procedures() {
    // Each procedure is followed by its parameter records and a ProcedureEnd record.
    for (const CatalogRow& p : m_catalog.rows("RDB$PROCEDURES")) {
        if (!Catalog::isUserRow(p)) continue;
        const std::string procName = p.name("RDB$PROCEDURE_NAME");
        m_out.record(Rec::Procedure);
        m_out.text(proc::Name, procName);
        number(proc::Inputs, p, "RDB$PROCEDURE_INPUTS");
        number(proc::Outputs, p, "RDB$PROCEDURE_OUTPUTS");
        source(proc::Description2, p, "RDB$DESCRIPTION");
        source(proc::Source2, p, "RDB$PROCEDURE_SOURCE");
        blr(proc::Blr, p, "RDB$PROCEDURE_BLR");
        name(proc::SecurityClass, p, "RDB$SECURITY_CLASS");
        name(proc::OwnerName, p, "RDB$OWNER_NAME");
        m_out.end();
        // RDB$PROCEDURE_PARAMETERS is scanned in full for each procedure, matching by procedure
        // name.
        for (const CatalogRow& a : m_catalog.rows("RDB$PROCEDURE_PARAMETERS")) {
            if (a.name("RDB$PROCEDURE_NAME") != procName) continue;
            m_out.record(Rec::ProcedureParam);
            name(procprm::Name, a, "RDB$PARAMETER_NAME");
            number(procprm::Number, a, "RDB$PARAMETER_NUMBER");
            number(procprm::Type, a, "RDB$PARAMETER_TYPE");
            name(procprm::FieldSource, a, "RDB$FIELD_SOURCE");
            source(procprm::Description2, a, "RDB$DESCRIPTION");
            m_out.end();
        }
        m_out.record(Rec::ProcedureEnd);
    }
}

void CatalogWriter::exceptions() {
    for (const CatalogRow& e : m_catalog.rows("RDB$EXCEPTIONS")) {
        if (!Catalog::isUserRow(e)) continue;
        const std::string excName = e.name("RDB$EXCEPTION_NAME");
        // A NULL or empty message goes out as empty text; one over 255 bytes throws and ends the
        // whole write.
        const std::string message = e.contents("RDB$MESSAGE").value_or(std::string());
        if (message.size() > 255)
            throw std::runtime_error("Die Meldung der Ausnahme " + excName + " ist länger als 255 Bytes");
        m_out.record(Rec::Exception);
        m_out.text(exc::Name, excName);
        m_out.text(exc::Message, message);
        source(exc::Description2, e, "RDB$DESCRIPTION");
        m_out.end();
    }
}

void CatalogWriter::charsets() {
    // User character sets only, by the same system flag rule as domains.
    for (const CatalogRow& c : m_catalog.rows("RDB$CHARACTER_SETS")) {
        if (!Catalog::isUserRow(c)) continue;
        m_out.record(Rec::Charset);
        name(charset::Name, c, "RDB$CHARACTER_SET_NAME");
        name(charset::Form, c, "RDB$FORM_OF_USE");
        number(charset::NumChar, c, "RDB$NUMBER_OF_CHARACTERS");
        m_out.text(charset::Collation, c.name("RDB$DEFAULT_COLLATE_NAME"));
        number(charset::Id, c, "RDB$CHARACTER_SET_ID");
        if (c.integer("RDB$SYSTEM_FLAG").value_or(0)) number(charset::SystemFlag, c, "RDB$SYSTEM_FLAG");
        source(charset::Description, c, "RDB$DESCRIPTION");
        name(charset::Function, c, "RDB$FUNCTION_NAME");
        number(charset::BytesPerChar, c, "RDB$BYTES_PER_CHARACTER");
        m_out.end();
    }
}

void CatalogWriter::collations() {
    // User collations only, by the same system flag rule as domains.
    for (const CatalogRow& c : m_catalog.rows("RDB$COLLATIONS")) {
        if (!Catalog::isUserRow(c)) continue;
        m_out.record(Rec::Collation);
        name(coll::Name, c, "RDB$COLLATION_NAME");
        number(coll::Id, c, "RDB$COLLATION_ID");
        number(coll::CharsetId, c, "RDB$CHARACTER_SET_ID");
        number(coll::Attributes, c, "RDB$COLLATION_ATTRIBUTES");
        if (c.integer("RDB$SYSTEM_FLAG").value_or(0)) number(coll::SystemFlag, c, "RDB$SYSTEM_FLAG");
        source(coll::Description, c, "RDB$DESCRIPTION");
        name(coll::Function, c, "RDB$FUNCTION_NAME");
        m_out.end();
    }
}

void CatalogWriter::indexes(const std::string& relation) {
    // Every index on the relation is written, with no system flag filter.
    for (const CatalogRow& x : m_catalog.rows("RDB$INDICES")) {
        if (x.name("RDB$RELATION_NAME") != relation) continue;
        const std::string indexName = x.name("RDB$INDEX_NAME");
        std::vector<std::pair<int64_t, std::string>> segments;
        // Segments are matched by index name. Stable sorting by position keeps catalog order for
        // equal positions, and a NULL position counts as 0; positions 1 and 0 put the field at 0
        // first.
        for (const CatalogRow& s : m_catalog.rows("RDB$INDEX_SEGMENTS"))
            if (s.name("RDB$INDEX_NAME") == indexName)
                segments.emplace_back(s.integer("RDB$FIELD_POSITION").value_or(0), s.name("RDB$FIELD_NAME"));
        std::stable_sort(segments.begin(), segments.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        m_out.record(Rec::Index);
        m_out.text(idx::Name, indexName);
        // The segment count is copied from the catalog row, not taken from the number of segments
        // found.
        m_out.int32(idx::SegmentCount, int32_t(x.integer("RDB$SEGMENT_COUNT").value_or(0)));
        m_out.int32(idx::Inactive, int32_t(x.integer("RDB$INDEX_INACTIVE").value_or(0)));
        m_out.int32(idx::UniqueFlag, int32_t(x.integer("RDB$UNIQUE_FLAG").value_or(0)));
        for (const auto& s : segments) m_out.text(idx::FieldName, s.second);
        source(idx::Description2, x, "RDB$DESCRIPTION");
        m_out.int32(idx::Type, int32_t(x.integer("RDB$INDEX_TYPE").value_or(0)));
        source(idx::ExpressionSource, x, "RDB$EXPRESSION_SOURCE");
        blr(idx::ExpressionBlr, x, "RDB$EXPRESSION_BLR");
        name(idx::ForeignKey, x, "RDB$FOREIGN_KEY");
        m_out.end();
    }
}

void CatalogWriter::triggers() {
    for (const CatalogRow& t : m_catalog.rows("RDB$TRIGGERS")) {
        // Only user triggers; system flag and inactive are then always written, as 0 when NULL.
        if (!Catalog::isUserRow(t)) continue;
        m_out.record(Rec::Trigger);
        name(trig::Name, t, "RDB$TRIGGER_NAME");
        name(trig::RelationName, t, "RDB$RELATION_NAME");
        m_out.int32(trig::Sequence, int32_t(t.integer("RDB$TRIGGER_SEQUENCE").value_or(0)));
        m_out.int32(trig::Type, int32_t(t.integer("RDB$TRIGGER_TYPE").value_or(0)));
        blr(trig::Blr, t, "RDB$TRIGGER_BLR");
        source(trig::Source2, t, "RDB$TRIGGER_SOURCE");
        source(trig::Description2, t, "RDB$DESCRIPTION");
        m_out.int32(trig::SystemFlag, int32_t(t.integer("RDB$SYSTEM_FLAG").value_or(0)));
        m_out.int32(trig::Inactive, int32_t(t.integer("RDB$TRIGGER_INACTIVE").value_or(0)));
        number(trig::Flags, t, "RDB$FLAGS");
        m_out.end();
    }
}

void CatalogWriter::triggerMessages() {
    // Maps each trigger name to whether it is the user's. operator[] inserts false for unknown
    // names, so messages of triggers missing from RDB$TRIGGERS are skipped as well.
    std::map<std::string, bool> userTriggers;
    for (const CatalogRow& t : m_catalog.rows("RDB$TRIGGERS"))
        userTriggers[t.name("RDB$TRIGGER_NAME")] = Catalog::isUserRow(t);
    for (const CatalogRow& m : m_catalog.rows("RDB$TRIGGER_MESSAGES")) {
        const std::string trigger = m.name("RDB$TRIGGER_NAME");
        if (!userTriggers[trigger]) continue;
        // As with exceptions, a NULL message becomes empty text and one over 255 bytes throws.
        const std::string text = m.contents("RDB$MESSAGE").value_or(std::string());
        if (text.size() > 255)
            throw std::runtime_error("Eine Meldung des Triggers " + trigger + " ist länger als 255 Bytes");
        m_out.record(Rec::TriggerMessage);
        m_out.text(trigmsg::Name, trigger);
        number(trigmsg::Number, m, "RDB$MESSAGE_NUMBER");
        m_out.text(trigmsg::Text, text);
        m_out.end();
    }
}

void CatalogWriter::privileges() {
    for (const CatalogRow& p : m_catalog.rows("RDB$USER_PRIVILEGES")) {
        // The new database grants on its own catalog itself.
        if (m_catalog.isSystemObject(p.name("RDB$RELATION_NAME"))) continue;
        // Usage rights on domains, generators and exceptions came after the stream's format;
        // the restore grants them as a new database does.
        if (p.name("RDB$PRIVILEGE") == "G") continue;
        m_out.record(Rec::Privilege);
        name(priv::User, p, "RDB$USER");
        name(priv::Grantor, p, "RDB$GRANTOR");
        name(priv::Privilege, p, "RDB$PRIVILEGE");
        // The grant option is always written, 0 when NULL.
        m_out.int32(priv::GrantOption, int32_t(p.integer("RDB$GRANT_OPTION").value_or(0)));
        name(priv::ObjectName, p, "RDB$RELATION_NAME");
        name(priv::FieldName, p, "RDB$FIELD_NAME");
        number(priv::UserType, p, "RDB$USER_TYPE");
        number(priv::ObjectType, p, "RDB$OBJECT_TYPE");
        m_out.end();
    }
}

void CatalogWriter::securityClasses() {
    for (const CatalogRow& s : m_catalog.rows("RDB$SECURITY_CLASSES")) {
        // Classes whose names start with "SQL$" are skipped; all others go out with their ACL.
        if (startsWith(s.name("RDB$SECURITY_CLASS"), "SQL$")) continue;
        m_out.record(Rec::SecurityClass);
        name(secclass::Name, s, "RDB$SECURITY_CLASS");
        blr(secclass::Acl, s, "RDB$ACL");
        source(secclass::Description2, s, "RDB$DESCRIPTION");
        m_out.end();
    }
}

void CatalogWriter::constraints() {
    // Only the user's relations' constraints: the catalog's own come with the new database.
    std::set<std::string> kept;
    for (const CatalogRow& c : m_catalog.rows("RDB$RELATION_CONSTRAINTS")) {
        if (m_catalog.isSystemObject(c.name("RDB$RELATION_NAME"))) continue;
        // The names kept here decide which referential and check constraints follow, so this loop
        // must run first.
        kept.insert(c.name("RDB$CONSTRAINT_NAME"));
        m_out.record(Rec::RelationConstraint);
        name(relcon::Name, c, "RDB$CONSTRAINT_NAME");
        name(relcon::Type, c, "RDB$CONSTRAINT_TYPE");
        name(relcon::RelationName, c, "RDB$RELATION_NAME");
        name(relcon::Deferrable, c, "RDB$DEFERRABLE");
        name(relcon::InitiallyDeferred, c, "RDB$INITIALLY_DEFERRED");
        name(relcon::Index, c, "RDB$INDEX_NAME");
        m_out.end();
    }
    for (const CatalogRow& c : m_catalog.rows("RDB$REF_CONSTRAINTS")) {
        // Written only when its relation constraint was kept, so constraints on system objects
        // drop out here as well.
        if (!kept.count(c.name("RDB$CONSTRAINT_NAME"))) continue;
        m_out.record(Rec::RefConstraint);
        name(refcon::Name, c, "RDB$CONSTRAINT_NAME");
        name(refcon::UniqueName, c, "RDB$CONST_NAME_UQ");
        name(refcon::MatchOption, c, "RDB$MATCH_OPTION");
        name(refcon::UpdateRule, c, "RDB$UPDATE_RULE");
        name(refcon::DeleteRule, c, "RDB$DELETE_RULE");
        m_out.end();
    }
    for (const CatalogRow& c : m_catalog.rows("RDB$CHECK_CONSTRAINTS")) {
        // Check constraints follow the same rule, tied to their trigger by name.
        if (!kept.count(c.name("RDB$CONSTRAINT_NAME"))) continue;
        m_out.record(Rec::CheckConstraint);
        name(chkcon::Name, c, "RDB$CONSTRAINT_NAME");
        name(chkcon::TriggerName, c, "RDB$TRIGGER_NAME");
        m_out.end();
    }
}

void CatalogWriter::roles() {
    for (const CatalogRow& r : m_catalog.rows("RDB$ROLES")) {
        // As for generators, any nonzero system flag skips the role, and a NULL flag counts as 0.
        if (r.integer("RDB$SYSTEM_FLAG").value_or(0) != 0) continue;
        m_out.record(Rec::Role);
        name(role::Name, r, "RDB$ROLE_NAME");
        name(role::OwnerName, r, "RDB$OWNER_NAME");
        m_out.end();
    }
}

}  // namespace lift
