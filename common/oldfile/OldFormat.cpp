/*
 * Produces the record format of a relation, meaning its fields' types, lengths and offsets and the
 * record length, by one of two routes. For system relations, systemFormat picks one of two
 * built-in tables, keeps the fields the file's version had, and lays them out itself with the
 * engine's alignment rules. For other relations, parseFormatDescriptor decodes a descriptor blob
 * passed in as bytes. Both read the ODS version and implementation code from OldHeader, and for
 * ODS 10 files narrowOds10Build decides both the alignment cap and the size of a descriptor entry.
 * The tables are built once, are const, and are the only state the functions share.
 */
#include "OldFormat.h"

#include <stdexcept>

#include "LittleEndian.h"
#include "OldHeader.h"

namespace {

// A field of a system relation: its storage type, its length (VARCHAR without the count),
// sub type (text: character set; blob: blob sub type) and the ODS (major * 16 + minor) that
// first had it.
struct SystemField {
    // Compared as a std::string against RDB$MESSAGE and RDB$CONTEXT_NAME in systemFormat, which
    // gives those two fields their version-specific lengths.
    const char* name;
    // Copied unchanged into OldFieldInfo::dtype, where it is compared with the OldDtype constants
    // to choose alignment, the VARCHAR count and the character set.
    uint8_t dtype;
    // For types other than text and VARCHAR, this length is also the field's natural alignment, up
    // to the cap.
    uint16_t length;
    int16_t subType;
    // A field counts only when since is at most the version that systemFormat compares with. 0x80
    // works out to 8 * 16, that is ODS 8.0, which is below any ODS 10 to 12 version, so such
    // fields are always counted.
    uint16_t since;
};

// One system relation. id is matched against the id asked for, since gates the whole relation the
// same way it gates a field, and fields are in storage order, which is the order systemFormat lays
// them out in.
struct SystemRelation {
    unsigned id;
    const char* name;
    uint16_t since;
    std::vector<SystemField> fields;
};

// The system relations as Firebird 1.0 to 2.5 lay them out for ODS 10 and 11. The engine
// counts the fields a file's creation version had, then lays out that many from the top of
// the list; the fields added later all sit at the end of their relation.
const std::vector<SystemRelation>& relationsUpTo11() {
    // Built once on first use and then shared read-only by every later call. The ids in this list
    // are distinct, so the lookup in systemFormat finds at most one entry.
    static const std::vector<SystemRelation> relations = {
        {0,
         "RDB$PAGES",
         0x80,
         {{"RDB$PAGE_NUMBER", 9, 4, 0, 0x80},
          {"RDB$RELATION_ID", 8, 2, 0, 0x80},
          {"RDB$PAGE_SEQUENCE", 9, 4, 0, 0x80},
          {"RDB$PAGE_TYPE", 8, 2, 0, 0x80}}},
        {1,
         "RDB$DATABASE",
         0x80,
         {{"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$RELATION_ID", 8, 2, 0, 0x80},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0x80},
          {"RDB$CHARACTER_SET_NAME", 1, 31, 3, 0x80}}},
        {2,
         "RDB$FIELDS",
         0x80,
         {{"RDB$FIELD_NAME", 1, 31, 3, 0x80},      {"RDB$QUERY_NAME", 1, 31, 3, 0x80},
          {"RDB$VALIDATION_BLR", 17, 8, 2, 0x80},  {"RDB$VALIDATION_SOURCE", 17, 8, 1, 0x80},
          {"RDB$COMPUTED_BLR", 17, 8, 2, 0x80},    {"RDB$COMPUTED_SOURCE", 17, 8, 1, 0x80},
          {"RDB$DEFAULT_VALUE", 17, 8, 2, 0x80},   {"RDB$DEFAULT_SOURCE", 17, 8, 1, 0x80},
          {"RDB$FIELD_LENGTH", 8, 2, 0, 0x80},     {"RDB$FIELD_SCALE", 8, 2, 0, 0x80},
          {"RDB$FIELD_TYPE", 8, 2, 0, 0x80},       {"RDB$FIELD_SUB_TYPE", 8, 2, 0, 0x80},
          {"RDB$MISSING_VALUE", 17, 8, 2, 0x80},   {"RDB$MISSING_SOURCE", 17, 8, 1, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},     {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$QUERY_HEADER", 17, 8, 1, 0x80},    {"RDB$SEGMENT_LENGTH", 8, 2, 0, 0x80},
          {"RDB$EDIT_STRING", 3, 127, 0, 0x80},    {"RDB$EXTERNAL_LENGTH", 8, 2, 0, 0x80},
          {"RDB$EXTERNAL_SCALE", 8, 2, 0, 0x80},   {"RDB$EXTERNAL_TYPE", 8, 2, 0, 0x80},
          {"RDB$DIMENSIONS", 8, 2, 0, 0x80},       {"RDB$NULL_FLAG", 8, 2, 0, 0x80},
          {"RDB$CHARACTER_LENGTH", 8, 2, 0, 0x80}, {"RDB$COLLATION_ID", 8, 2, 0, 0x80},
          {"RDB$CHARACTER_SET_ID", 8, 2, 0, 0x80}, {"RDB$FIELD_PRECISION", 8, 2, 0, 0xA0}}},
        {3,
         "RDB$INDEX_SEGMENTS",
         0x80,
         {{"RDB$INDEX_NAME", 1, 31, 3, 0x80},
          {"RDB$FIELD_NAME", 1, 31, 3, 0x80},
          {"RDB$FIELD_POSITION", 8, 2, 0, 0x80},
          {"RDB$STATISTICS", 12, 8, 0, 0xB0}}},
        {4,
         "RDB$INDICES",
         0x80,
         {{"RDB$INDEX_NAME", 1, 31, 3, 0x80},
          {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$INDEX_ID", 8, 2, 0, 0x80},
          {"RDB$UNIQUE_FLAG", 8, 2, 0, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$SEGMENT_COUNT", 8, 2, 0, 0x80},
          {"RDB$INDEX_INACTIVE", 8, 2, 0, 0x80},
          {"RDB$INDEX_TYPE", 8, 2, 0, 0x80},
          {"RDB$FOREIGN_KEY", 1, 31, 3, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$EXPRESSION_BLR", 17, 8, 2, 0x80},
          {"RDB$EXPRESSION_SOURCE", 17, 8, 1, 0x80},
          {"RDB$STATISTICS", 12, 8, 0, 0x80}}},
        {5,
         "RDB$RELATION_FIELDS",
         0x80,
         {{"RDB$FIELD_NAME", 1, 31, 3, 0x80},
          {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$FIELD_SOURCE", 1, 31, 3, 0x80},
          {"RDB$QUERY_NAME", 1, 31, 3, 0x80},
          {"RDB$BASE_FIELD", 1, 31, 3, 0x80},
          {"RDB$EDIT_STRING", 3, 127, 0, 0x80},
          {"RDB$FIELD_POSITION", 8, 2, 0, 0x80},
          {"RDB$QUERY_HEADER", 17, 8, 1, 0x80},
          {"RDB$UPDATE_FLAG", 8, 2, 0, 0x80},
          {"RDB$FIELD_ID", 8, 2, 0, 0x80},
          {"RDB$VIEW_CONTEXT", 8, 2, 0, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$DEFAULT_VALUE", 17, 8, 2, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0x80},
          {"RDB$COMPLEX_NAME", 1, 31, 3, 0x80},
          {"RDB$NULL_FLAG", 8, 2, 0, 0x80},
          {"RDB$DEFAULT_SOURCE", 17, 8, 1, 0x80},
          {"RDB$COLLATION_ID", 8, 2, 0, 0x80}}},
        {6,
         "RDB$RELATIONS",
         0x80,
         {{"RDB$VIEW_BLR", 17, 8, 2, 0x80},
          {"RDB$VIEW_SOURCE", 17, 8, 1, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$RELATION_ID", 8, 2, 0, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$DBKEY_LENGTH", 8, 2, 0, 0x80},
          {"RDB$FORMAT", 8, 2, 0, 0x80},
          {"RDB$FIELD_ID", 8, 2, 0, 0x80},
          {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0x80},
          {"RDB$EXTERNAL_FILE", 3, 255, 0, 0x80},
          {"RDB$RUNTIME", 17, 8, 5, 0x80},
          {"RDB$EXTERNAL_DESCRIPTION", 17, 8, 8, 0x80},
          {"RDB$OWNER_NAME", 1, 31, 3, 0x80},
          {"RDB$DEFAULT_CLASS", 1, 31, 3, 0x80},
          {"RDB$FLAGS", 8, 2, 0, 0x80},
          {"RDB$RELATION_TYPE", 8, 2, 0, 0xB1}}},
        {7,
         "RDB$VIEW_RELATIONS",
         0x80,
         {{"RDB$VIEW_NAME", 1, 31, 3, 0x80},
          {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$VIEW_CONTEXT", 8, 2, 0, 0x80},
          {"RDB$CONTEXT_NAME", 1, 255, 3, 0x80}}},
        {8,
         "RDB$FORMATS",
         0x80,
         {{"RDB$RELATION_ID", 8, 2, 0, 0x80},
          {"RDB$FORMAT", 8, 2, 0, 0x80},
          {"RDB$DESCRIPTOR", 17, 8, 6, 0x80}}},
        {9,
         "RDB$SECURITY_CLASSES",
         0x80,
         {{"RDB$SECURITY_CLASS", 1, 31, 3, 0x80},
          {"RDB$ACL", 17, 8, 3, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80}}},
        {10,
         "RDB$FILES",
         0x80,
         {{"RDB$FILE_NAME", 3, 255, 0, 0x80},
          {"RDB$FILE_SEQUENCE", 8, 2, 0, 0x80},
          {"RDB$FILE_START", 9, 4, 0, 0x80},
          {"RDB$FILE_LENGTH", 9, 4, 0, 0x80},
          {"RDB$FILE_FLAGS", 8, 2, 0, 0x80},
          {"RDB$SHADOW_NUMBER", 8, 2, 0, 0x80}}},
        {11,
         "RDB$TYPES",
         0x80,
         {{"RDB$FIELD_NAME", 1, 31, 3, 0x80},
          {"RDB$TYPE", 8, 2, 0, 0x80},
          {"RDB$TYPE_NAME", 1, 31, 3, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80}}},
        {12,
         "RDB$TRIGGERS",
         0x80,
         {{"RDB$TRIGGER_NAME", 1, 31, 3, 0x80},
          {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$TRIGGER_SEQUENCE", 8, 2, 0, 0x80},
          {"RDB$TRIGGER_TYPE", 8, 2, 0, 0x80},
          {"RDB$TRIGGER_SOURCE", 17, 8, 1, 0x80},
          {"RDB$TRIGGER_BLR", 17, 8, 2, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$TRIGGER_INACTIVE", 8, 2, 0, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$FLAGS", 8, 2, 0, 0x80},
          {"RDB$VALID_BLR", 8, 2, 0, 0xB1},
          {"RDB$DEBUG_INFO", 17, 8, 9, 0xB1}}},
        {13,
         "RDB$DEPENDENCIES",
         0x80,
         {{"RDB$DEPENDENT_NAME", 1, 31, 3, 0x80},
          {"RDB$DEPENDED_ON_NAME", 1, 31, 3, 0x80},
          {"RDB$FIELD_NAME", 1, 31, 3, 0x80},
          {"RDB$DEPENDENT_TYPE", 8, 2, 0, 0x80},
          {"RDB$DEPENDED_ON_TYPE", 8, 2, 0, 0x80}}},
        {14,
         "RDB$FUNCTIONS",
         0x80,
         {{"RDB$FUNCTION_NAME", 1, 31, 3, 0x80},
          {"RDB$FUNCTION_TYPE", 8, 2, 0, 0x80},
          {"RDB$QUERY_NAME", 1, 31, 3, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$MODULE_NAME", 3, 255, 0, 0x80},
          {"RDB$ENTRYPOINT", 1, 31, 0, 0x80},
          {"RDB$RETURN_ARGUMENT", 8, 2, 0, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80}}},
        {15,
         "RDB$FUNCTION_ARGUMENTS",
         0x80,
         {{"RDB$FUNCTION_NAME", 1, 31, 3, 0x80},
          {"RDB$ARGUMENT_POSITION", 8, 2, 0, 0x80},
          {"RDB$MECHANISM", 8, 2, 0, 0x80},
          {"RDB$FIELD_TYPE", 8, 2, 0, 0x80},
          {"RDB$FIELD_SCALE", 8, 2, 0, 0x80},
          {"RDB$FIELD_LENGTH", 8, 2, 0, 0x80},
          {"RDB$FIELD_SUB_TYPE", 8, 2, 0, 0x80},
          {"RDB$CHARACTER_SET_ID", 8, 2, 0, 0x80},
          {"RDB$FIELD_PRECISION", 8, 2, 0, 0xA0},
          {"RDB$CHARACTER_LENGTH", 8, 2, 0, 0xA0}}},
        {16,
         "RDB$FILTERS",
         0x80,
         {{"RDB$FUNCTION_NAME", 1, 31, 3, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$MODULE_NAME", 3, 255, 0, 0x80},
          {"RDB$ENTRYPOINT", 1, 31, 0, 0x80},
          {"RDB$INPUT_SUB_TYPE", 8, 2, 0, 0x80},
          {"RDB$OUTPUT_SUB_TYPE", 8, 2, 0, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80}}},
        {17,
         "RDB$TRIGGER_MESSAGES",
         0x80,
         {{"RDB$TRIGGER_NAME", 1, 31, 3, 0x80},
          {"RDB$MESSAGE_NUMBER", 8, 2, 0, 0x80},
          {"RDB$MESSAGE", 3, 1023, 0, 0x80}}},
        {18,
         "RDB$USER_PRIVILEGES",
         0x80,
         {{"RDB$USER", 1, 31, 3, 0x80},
          {"RDB$GRANTOR", 1, 31, 3, 0x80},
          {"RDB$PRIVILEGE", 1, 6, 0, 0x80},
          {"RDB$GRANT_OPTION", 8, 2, 0, 0x80},
          {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$FIELD_NAME", 1, 31, 3, 0x80},
          {"RDB$USER_TYPE", 8, 2, 0, 0x80},
          {"RDB$OBJECT_TYPE", 8, 2, 0, 0x80}}},
        {19,
         "RDB$TRANSACTIONS",
         0x80,
         {{"RDB$TRANSACTION_ID", 9, 4, 0, 0x80},
          {"RDB$TRANSACTION_STATE", 8, 2, 0, 0x80},
          {"RDB$TIMESTAMP", 16, 8, 0, 0x80},
          {"RDB$TRANSACTION_DESCRIPTION", 17, 8, 7, 0x80}}},
        {20,
         "RDB$GENERATORS",
         0x80,
         {{"RDB$GENERATOR_NAME", 1, 31, 3, 0x80},
          {"RDB$GENERATOR_ID", 8, 2, 0, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0xB0}}},
        {21,
         "RDB$FIELD_DIMENSIONS",
         0x80,
         {{"RDB$FIELD_NAME", 1, 31, 3, 0x80},
          {"RDB$DIMENSION", 8, 2, 0, 0x80},
          {"RDB$LOWER_BOUND", 9, 4, 0, 0x80},
          {"RDB$UPPER_BOUND", 9, 4, 0, 0x80}}},
        {22,
         "RDB$RELATION_CONSTRAINTS",
         0x80,
         {{"RDB$CONSTRAINT_NAME", 1, 31, 3, 0x80},
          {"RDB$CONSTRAINT_TYPE", 1, 11, 0, 0x80},
          {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$DEFERRABLE", 1, 3, 0, 0x80},
          {"RDB$INITIALLY_DEFERRED", 1, 3, 0, 0x80},
          {"RDB$INDEX_NAME", 1, 31, 3, 0x80}}},
        {23,
         "RDB$REF_CONSTRAINTS",
         0x80,
         {{"RDB$CONSTRAINT_NAME", 1, 31, 3, 0x80},
          {"RDB$CONST_NAME_UQ", 1, 31, 3, 0x80},
          {"RDB$MATCH_OPTION", 1, 7, 0, 0x80},
          {"RDB$UPDATE_RULE", 1, 11, 0, 0x80},
          {"RDB$DELETE_RULE", 1, 11, 0, 0x80}}},
        {24,
         "RDB$CHECK_CONSTRAINTS",
         0x80,
         {{"RDB$CONSTRAINT_NAME", 1, 31, 3, 0x80}, {"RDB$TRIGGER_NAME", 1, 31, 3, 0x80}}},
        {25,
         "RDB$LOG_FILES",
         0x80,
         {{"RDB$FILE_NAME", 3, 255, 0, 0x80},
          {"RDB$FILE_SEQUENCE", 8, 2, 0, 0x80},
          {"RDB$FILE_LENGTH", 9, 4, 0, 0x80},
          {"RDB$FILE_PARTITIONS", 8, 2, 0, 0x80},
          {"RDB$FILE_P_OFFSET", 9, 4, 0, 0x80},
          {"RDB$FILE_FLAGS", 8, 2, 0, 0x80}}},
        {26,
         "RDB$PROCEDURES",
         0x80,
         {{"RDB$PROCEDURE_NAME", 1, 31, 3, 0x80},
          {"RDB$PROCEDURE_ID", 8, 2, 0, 0x80},
          {"RDB$PROCEDURE_INPUTS", 8, 2, 0, 0x80},
          {"RDB$PROCEDURE_OUTPUTS", 8, 2, 0, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$PROCEDURE_SOURCE", 17, 8, 1, 0x80},
          {"RDB$PROCEDURE_BLR", 17, 8, 2, 0x80},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0x80},
          {"RDB$OWNER_NAME", 1, 31, 3, 0x80},
          {"RDB$RUNTIME", 17, 8, 5, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$PROCEDURE_TYPE", 8, 2, 0, 0xB1},
          {"RDB$VALID_BLR", 8, 2, 0, 0xB1},
          {"RDB$DEBUG_INFO", 17, 8, 9, 0xB1}}},
        {27,
         "RDB$PROCEDURE_PARAMETERS",
         0x80,
         {{"RDB$PARAMETER_NAME", 1, 31, 3, 0x80},
          {"RDB$PROCEDURE_NAME", 1, 31, 3, 0x80},
          {"RDB$PARAMETER_NUMBER", 8, 2, 0, 0x80},
          {"RDB$PARAMETER_TYPE", 8, 2, 0, 0x80},
          {"RDB$FIELD_SOURCE", 1, 31, 3, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$DEFAULT_VALUE", 17, 8, 2, 0xB1},
          {"RDB$DEFAULT_SOURCE", 17, 8, 1, 0xB1},
          {"RDB$COLLATION_ID", 8, 2, 0, 0xB1},
          {"RDB$NULL_FLAG", 8, 2, 0, 0xB1},
          {"RDB$PARAMETER_MECHANISM", 8, 2, 0, 0xB1},
          {"RDB$FIELD_NAME", 1, 31, 3, 0xB2},
          {"RDB$RELATION_NAME", 1, 31, 3, 0xB2}}},
        {28,
         "RDB$CHARACTER_SETS",
         0x80,
         {{"RDB$CHARACTER_SET_NAME", 1, 31, 3, 0x80},
          {"RDB$FORM_OF_USE", 1, 31, 3, 0x80},
          {"RDB$NUMBER_OF_CHARACTERS", 9, 4, 0, 0x80},
          {"RDB$DEFAULT_COLLATE_NAME", 1, 31, 3, 0x80},
          {"RDB$CHARACTER_SET_ID", 8, 2, 0, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$FUNCTION_NAME", 1, 31, 3, 0x80},
          {"RDB$BYTES_PER_CHARACTER", 8, 2, 0, 0x80}}},
        {29,
         "RDB$COLLATIONS",
         0x80,
         {{"RDB$COLLATION_NAME", 1, 31, 3, 0x80},
          {"RDB$COLLATION_ID", 8, 2, 0, 0x80},
          {"RDB$CHARACTER_SET_ID", 8, 2, 0, 0x80},
          {"RDB$COLLATION_ATTRIBUTES", 8, 2, 0, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$FUNCTION_NAME", 1, 31, 3, 0x80},
          {"RDB$BASE_COLLATION_NAME", 1, 31, 3, 0xB0},
          {"RDB$SPECIFIC_ATTRIBUTES", 17, 8, 1, 0xB0}}},
        {30,
         "RDB$EXCEPTIONS",
         0x80,
         {{"RDB$EXCEPTION_NAME", 1, 31, 3, 0x80},
          {"RDB$EXCEPTION_NUMBER", 9, 4, 0, 0x80},
          {"RDB$MESSAGE", 3, 1023, 0, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80}}},
        {31,
         "RDB$ROLES",
         0x90,
         {{"RDB$ROLE_NAME", 1, 31, 3, 0x80},
          {"RDB$OWNER_NAME", 1, 31, 3, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0xB0},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0xB0}}},
        {32,
         "RDB$BACKUP_HISTORY",
         0xB0,
         {{"RDB$BACKUP_ID", 9, 4, 0, 0x80},
          {"RDB$TIMESTAMP", 16, 8, 0, 0x80},
          {"RDB$BACKUP_LEVEL", 9, 4, 0, 0x80},
          {"RDB$GUID", 1, 38, 0, 0x80},
          {"RDB$SCN", 9, 4, 0, 0x80},
          {"RDB$FILE_NAME", 3, 255, 0, 0x80}}},
    };
    return relations;
}

// The system relations of ODS 12, each field with the minor version that brought it.
const std::vector<SystemRelation>& relationsOf12() {
    // ODS 12 files are graded by their current version rather than their creation version, so
    // these since values separate fields by the minor version that brought them. Ids 42, 45 and 47
    // appear only in this list.
    static const std::vector<SystemRelation> relations = {
        {0,
         "RDB$PAGES",
         0x80,
         {{"RDB$PAGE_NUMBER", 9, 4, 0, 0x80},
          {"RDB$RELATION_ID", 8, 2, 0, 0x80},
          {"RDB$PAGE_SEQUENCE", 9, 4, 0, 0x80},
          {"RDB$PAGE_TYPE", 8, 2, 0, 0x80}}},
        {1,
         "RDB$DATABASE",
         0x80,
         {{"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$RELATION_ID", 8, 2, 0, 0x80},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0x80},
          {"RDB$CHARACTER_SET_NAME", 1, 31, 3, 0x80},
          {"RDB$LINGER", 9, 4, 0, 0xC0}}},
        {2,
         "RDB$FIELDS",
         0x80,
         {{"RDB$FIELD_NAME", 1, 31, 3, 0x80},      {"RDB$QUERY_NAME", 1, 31, 3, 0x80},
          {"RDB$VALIDATION_BLR", 17, 8, 2, 0x80},  {"RDB$VALIDATION_SOURCE", 17, 8, 1, 0x80},
          {"RDB$COMPUTED_BLR", 17, 8, 2, 0x80},    {"RDB$COMPUTED_SOURCE", 17, 8, 1, 0x80},
          {"RDB$DEFAULT_VALUE", 17, 8, 2, 0x80},   {"RDB$DEFAULT_SOURCE", 17, 8, 1, 0x80},
          {"RDB$FIELD_LENGTH", 8, 2, 0, 0x80},     {"RDB$FIELD_SCALE", 8, 2, 0, 0x80},
          {"RDB$FIELD_TYPE", 8, 2, 0, 0x80},       {"RDB$FIELD_SUB_TYPE", 8, 2, 0, 0x80},
          {"RDB$MISSING_VALUE", 17, 8, 2, 0x80},   {"RDB$MISSING_SOURCE", 17, 8, 1, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},     {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$QUERY_HEADER", 17, 8, 1, 0x80},    {"RDB$SEGMENT_LENGTH", 8, 2, 0, 0x80},
          {"RDB$EDIT_STRING", 3, 127, 0, 0x80},    {"RDB$EXTERNAL_LENGTH", 8, 2, 0, 0x80},
          {"RDB$EXTERNAL_SCALE", 8, 2, 0, 0x80},   {"RDB$EXTERNAL_TYPE", 8, 2, 0, 0x80},
          {"RDB$DIMENSIONS", 8, 2, 0, 0x80},       {"RDB$NULL_FLAG", 8, 2, 0, 0x80},
          {"RDB$CHARACTER_LENGTH", 8, 2, 0, 0x80}, {"RDB$COLLATION_ID", 8, 2, 0, 0x80},
          {"RDB$CHARACTER_SET_ID", 8, 2, 0, 0x80}, {"RDB$FIELD_PRECISION", 8, 2, 0, 0xA0},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0xC0},  {"RDB$OWNER_NAME", 1, 31, 3, 0xC0}}},
        {3,
         "RDB$INDEX_SEGMENTS",
         0x80,
         {{"RDB$INDEX_NAME", 1, 31, 3, 0x80},
          {"RDB$FIELD_NAME", 1, 31, 3, 0x80},
          {"RDB$FIELD_POSITION", 8, 2, 0, 0x80},
          {"RDB$STATISTICS", 12, 8, 0, 0xB0}}},
        {4,
         "RDB$INDICES",
         0x80,
         {{"RDB$INDEX_NAME", 1, 31, 3, 0x80},
          {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$INDEX_ID", 8, 2, 0, 0x80},
          {"RDB$UNIQUE_FLAG", 8, 2, 0, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$SEGMENT_COUNT", 8, 2, 0, 0x80},
          {"RDB$INDEX_INACTIVE", 8, 2, 0, 0x80},
          {"RDB$INDEX_TYPE", 8, 2, 0, 0x80},
          {"RDB$FOREIGN_KEY", 1, 31, 3, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$EXPRESSION_BLR", 17, 8, 2, 0x80},
          {"RDB$EXPRESSION_SOURCE", 17, 8, 1, 0x80},
          {"RDB$STATISTICS", 12, 8, 0, 0x80}}},
        {5,
         "RDB$RELATION_FIELDS",
         0x80,
         {{"RDB$FIELD_NAME", 1, 31, 3, 0x80},     {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$FIELD_SOURCE", 1, 31, 3, 0x80},   {"RDB$QUERY_NAME", 1, 31, 3, 0x80},
          {"RDB$BASE_FIELD", 1, 31, 3, 0x80},     {"RDB$EDIT_STRING", 3, 127, 0, 0x80},
          {"RDB$FIELD_POSITION", 8, 2, 0, 0x80},  {"RDB$QUERY_HEADER", 17, 8, 1, 0x80},
          {"RDB$UPDATE_FLAG", 8, 2, 0, 0x80},     {"RDB$FIELD_ID", 8, 2, 0, 0x80},
          {"RDB$VIEW_CONTEXT", 8, 2, 0, 0x80},    {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$DEFAULT_VALUE", 17, 8, 2, 0x80},  {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0x80}, {"RDB$COMPLEX_NAME", 1, 31, 3, 0x80},
          {"RDB$NULL_FLAG", 8, 2, 0, 0x80},       {"RDB$DEFAULT_SOURCE", 17, 8, 1, 0x80},
          {"RDB$COLLATION_ID", 8, 2, 0, 0x80},    {"RDB$GENERATOR_NAME", 1, 31, 3, 0xC0},
          {"RDB$IDENTITY_TYPE", 8, 2, 0, 0xC0}}},
        {6,
         "RDB$RELATIONS",
         0x80,
         {{"RDB$VIEW_BLR", 17, 8, 2, 0x80},
          {"RDB$VIEW_SOURCE", 17, 8, 1, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$RELATION_ID", 8, 2, 0, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$DBKEY_LENGTH", 8, 2, 0, 0x80},
          {"RDB$FORMAT", 8, 2, 0, 0x80},
          {"RDB$FIELD_ID", 8, 2, 0, 0x80},
          {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0x80},
          {"RDB$EXTERNAL_FILE", 3, 255, 0, 0x80},
          {"RDB$RUNTIME", 17, 8, 5, 0x80},
          {"RDB$EXTERNAL_DESCRIPTION", 17, 8, 8, 0x80},
          {"RDB$OWNER_NAME", 1, 31, 3, 0x80},
          {"RDB$DEFAULT_CLASS", 1, 31, 3, 0x80},
          {"RDB$FLAGS", 8, 2, 0, 0x80},
          {"RDB$RELATION_TYPE", 8, 2, 0, 0xB1}}},
        {7,
         "RDB$VIEW_RELATIONS",
         0x80,
         {{"RDB$VIEW_NAME", 1, 31, 3, 0x80},
          {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$VIEW_CONTEXT", 8, 2, 0, 0x80},
          {"RDB$CONTEXT_NAME", 1, 255, 3, 0x80},
          {"RDB$CONTEXT_TYPE", 8, 2, 0, 0xC0},
          {"RDB$PACKAGE_NAME", 1, 31, 3, 0xC0}}},
        {8,
         "RDB$FORMATS",
         0x80,
         {{"RDB$RELATION_ID", 8, 2, 0, 0x80},
          {"RDB$FORMAT", 8, 2, 0, 0x80},
          {"RDB$DESCRIPTOR", 17, 8, 6, 0x80}}},
        {9,
         "RDB$SECURITY_CLASSES",
         0x80,
         {{"RDB$SECURITY_CLASS", 1, 31, 3, 0x80},
          {"RDB$ACL", 17, 8, 3, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80}}},
        {10,
         "RDB$FILES",
         0x80,
         {{"RDB$FILE_NAME", 3, 255, 0, 0x80},
          {"RDB$FILE_SEQUENCE", 8, 2, 0, 0x80},
          {"RDB$FILE_START", 9, 4, 0, 0x80},
          {"RDB$FILE_LENGTH", 9, 4, 0, 0x80},
          {"RDB$FILE_FLAGS", 8, 2, 0, 0x80},
          {"RDB$SHADOW_NUMBER", 8, 2, 0, 0x80}}},
        {11,
         "RDB$TYPES",
         0x80,
         {{"RDB$FIELD_NAME", 1, 31, 3, 0x80},
          {"RDB$TYPE", 8, 2, 0, 0x80},
          {"RDB$TYPE_NAME", 1, 31, 3, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80}}},
        {12,
         "RDB$TRIGGERS",
         0x80,
         {{"RDB$TRIGGER_NAME", 1, 31, 3, 0x80},
          {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$TRIGGER_SEQUENCE", 8, 2, 0, 0x80},
          {"RDB$TRIGGER_TYPE", 19, 8, 0, 0x80},
          {"RDB$TRIGGER_SOURCE", 17, 8, 1, 0x80},
          {"RDB$TRIGGER_BLR", 17, 8, 2, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$TRIGGER_INACTIVE", 8, 2, 0, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$FLAGS", 8, 2, 0, 0x80},
          {"RDB$VALID_BLR", 8, 2, 0, 0xB1},
          {"RDB$DEBUG_INFO", 17, 8, 9, 0xB1},
          {"RDB$ENGINE_NAME", 1, 31, 3, 0xC0},
          {"RDB$ENTRYPOINT", 1, 255, 0, 0xC0}}},
        {13,
         "RDB$DEPENDENCIES",
         0x80,
         {{"RDB$DEPENDENT_NAME", 1, 31, 3, 0x80},
          {"RDB$DEPENDED_ON_NAME", 1, 31, 3, 0x80},
          {"RDB$FIELD_NAME", 1, 31, 3, 0x80},
          {"RDB$DEPENDENT_TYPE", 8, 2, 0, 0x80},
          {"RDB$DEPENDED_ON_TYPE", 8, 2, 0, 0x80},
          {"RDB$PACKAGE_NAME", 1, 31, 3, 0xC0}}},
        {14,
         "RDB$FUNCTIONS",
         0x80,
         {{"RDB$FUNCTION_NAME", 1, 31, 3, 0x80},  {"RDB$FUNCTION_TYPE", 8, 2, 0, 0x80},
          {"RDB$QUERY_NAME", 1, 31, 3, 0x80},     {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$MODULE_NAME", 3, 255, 0, 0x80},   {"RDB$ENTRYPOINT", 1, 255, 0, 0x80},
          {"RDB$RETURN_ARGUMENT", 8, 2, 0, 0x80}, {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$ENGINE_NAME", 1, 31, 3, 0xC0},    {"RDB$PACKAGE_NAME", 1, 31, 3, 0xC0},
          {"RDB$PRIVATE_FLAG", 8, 2, 0, 0xC0},    {"RDB$FUNCTION_SOURCE", 17, 8, 1, 0xC0},
          {"RDB$FUNCTION_ID", 8, 2, 0, 0xC0},     {"RDB$FUNCTION_BLR", 17, 8, 2, 0xC0},
          {"RDB$VALID_BLR", 8, 2, 0, 0xC0},       {"RDB$DEBUG_INFO", 17, 8, 9, 0xC0},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0xC0}, {"RDB$OWNER_NAME", 1, 31, 3, 0xC0},
          {"RDB$LEGACY_FLAG", 8, 2, 0, 0xC0},     {"RDB$DETERMINISTIC_FLAG", 8, 2, 0, 0xC0}}},
        {15,
         "RDB$FUNCTION_ARGUMENTS",
         0x80,
         {{"RDB$FUNCTION_NAME", 1, 31, 3, 0x80},  {"RDB$ARGUMENT_POSITION", 8, 2, 0, 0x80},
          {"RDB$MECHANISM", 8, 2, 0, 0x80},       {"RDB$FIELD_TYPE", 8, 2, 0, 0x80},
          {"RDB$FIELD_SCALE", 8, 2, 0, 0x80},     {"RDB$FIELD_LENGTH", 8, 2, 0, 0x80},
          {"RDB$FIELD_SUB_TYPE", 8, 2, 0, 0x80},  {"RDB$CHARACTER_SET_ID", 8, 2, 0, 0x80},
          {"RDB$FIELD_PRECISION", 8, 2, 0, 0xA0}, {"RDB$CHARACTER_LENGTH", 8, 2, 0, 0xA0},
          {"RDB$PACKAGE_NAME", 1, 31, 3, 0xC0},   {"RDB$ARGUMENT_NAME", 1, 31, 3, 0xC0},
          {"RDB$FIELD_SOURCE", 1, 31, 3, 0xC0},   {"RDB$DEFAULT_VALUE", 17, 8, 2, 0xC0},
          {"RDB$DEFAULT_SOURCE", 17, 8, 1, 0xC0}, {"RDB$COLLATION_ID", 8, 2, 0, 0xC0},
          {"RDB$NULL_FLAG", 8, 2, 0, 0xC0},       {"RDB$ARGUMENT_MECHANISM", 8, 2, 0, 0xC0},
          {"RDB$FIELD_NAME", 1, 31, 3, 0xC0},     {"RDB$RELATION_NAME", 1, 31, 3, 0xC0},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0xC0},     {"RDB$DESCRIPTION", 17, 8, 1, 0xC0}}},
        {16,
         "RDB$FILTERS",
         0x80,
         {{"RDB$FUNCTION_NAME", 1, 31, 3, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$MODULE_NAME", 3, 255, 0, 0x80},
          {"RDB$ENTRYPOINT", 1, 255, 0, 0x80},
          {"RDB$INPUT_SUB_TYPE", 8, 2, 0, 0x80},
          {"RDB$OUTPUT_SUB_TYPE", 8, 2, 0, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0xC0},
          {"RDB$OWNER_NAME", 1, 31, 3, 0xC0}}},
        {17,
         "RDB$TRIGGER_MESSAGES",
         0x80,
         {{"RDB$TRIGGER_NAME", 1, 31, 3, 0x80},
          {"RDB$MESSAGE_NUMBER", 8, 2, 0, 0x80},
          {"RDB$MESSAGE", 3, 1023, 0, 0x80}}},
        {18,
         "RDB$USER_PRIVILEGES",
         0x80,
         {{"RDB$USER", 1, 31, 3, 0x80},
          {"RDB$GRANTOR", 1, 31, 3, 0x80},
          {"RDB$PRIVILEGE", 1, 6, 0, 0x80},
          {"RDB$GRANT_OPTION", 8, 2, 0, 0x80},
          {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$FIELD_NAME", 1, 31, 3, 0x80},
          {"RDB$USER_TYPE", 8, 2, 0, 0x80},
          {"RDB$OBJECT_TYPE", 8, 2, 0, 0x80}}},
        {19,
         "RDB$TRANSACTIONS",
         0x80,
         {{"RDB$TRANSACTION_ID", 19, 8, 0, 0x80},
          {"RDB$TRANSACTION_STATE", 8, 2, 0, 0x80},
          {"RDB$TIMESTAMP", 16, 8, 0, 0x80},
          {"RDB$TRANSACTION_DESCRIPTION", 17, 8, 7, 0x80}}},
        {20,
         "RDB$GENERATORS",
         0x80,
         {{"RDB$GENERATOR_NAME", 1, 31, 3, 0x80},
          {"RDB$GENERATOR_ID", 8, 2, 0, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0xB0},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0xC0},
          {"RDB$OWNER_NAME", 1, 31, 3, 0xC0},
          {"RDB$INITIAL_VALUE", 19, 8, 0, 0xC0},
          {"RDB$GENERATOR_INCREMENT", 9, 4, 0, 0xC0}}},
        {21,
         "RDB$FIELD_DIMENSIONS",
         0x80,
         {{"RDB$FIELD_NAME", 1, 31, 3, 0x80},
          {"RDB$DIMENSION", 8, 2, 0, 0x80},
          {"RDB$LOWER_BOUND", 9, 4, 0, 0x80},
          {"RDB$UPPER_BOUND", 9, 4, 0, 0x80}}},
        {22,
         "RDB$RELATION_CONSTRAINTS",
         0x80,
         {{"RDB$CONSTRAINT_NAME", 1, 31, 3, 0x80},
          {"RDB$CONSTRAINT_TYPE", 1, 11, 0, 0x80},
          {"RDB$RELATION_NAME", 1, 31, 3, 0x80},
          {"RDB$DEFERRABLE", 1, 3, 0, 0x80},
          {"RDB$INITIALLY_DEFERRED", 1, 3, 0, 0x80},
          {"RDB$INDEX_NAME", 1, 31, 3, 0x80}}},
        {23,
         "RDB$REF_CONSTRAINTS",
         0x80,
         {{"RDB$CONSTRAINT_NAME", 1, 31, 3, 0x80},
          {"RDB$CONST_NAME_UQ", 1, 31, 3, 0x80},
          {"RDB$MATCH_OPTION", 1, 7, 0, 0x80},
          {"RDB$UPDATE_RULE", 1, 11, 0, 0x80},
          {"RDB$DELETE_RULE", 1, 11, 0, 0x80}}},
        {24,
         "RDB$CHECK_CONSTRAINTS",
         0x80,
         {{"RDB$CONSTRAINT_NAME", 1, 31, 3, 0x80}, {"RDB$TRIGGER_NAME", 1, 31, 3, 0x80}}},
        {25,
         "RDB$LOG_FILES",
         0x80,
         {{"RDB$FILE_NAME", 3, 255, 0, 0x80},
          {"RDB$FILE_SEQUENCE", 8, 2, 0, 0x80},
          {"RDB$FILE_LENGTH", 9, 4, 0, 0x80},
          {"RDB$FILE_PARTITIONS", 8, 2, 0, 0x80},
          {"RDB$FILE_P_OFFSET", 9, 4, 0, 0x80},
          {"RDB$FILE_FLAGS", 8, 2, 0, 0x80}}},
        {26,
         "RDB$PROCEDURES",
         0x80,
         {{"RDB$PROCEDURE_NAME", 1, 31, 3, 0x80},
          {"RDB$PROCEDURE_ID", 8, 2, 0, 0x80},
          {"RDB$PROCEDURE_INPUTS", 8, 2, 0, 0x80},
          {"RDB$PROCEDURE_OUTPUTS", 8, 2, 0, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$PROCEDURE_SOURCE", 17, 8, 1, 0x80},
          {"RDB$PROCEDURE_BLR", 17, 8, 2, 0x80},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0x80},
          {"RDB$OWNER_NAME", 1, 31, 3, 0x80},
          {"RDB$RUNTIME", 17, 8, 5, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$PROCEDURE_TYPE", 8, 2, 0, 0xB1},
          {"RDB$VALID_BLR", 8, 2, 0, 0xB1},
          {"RDB$DEBUG_INFO", 17, 8, 9, 0xB1},
          {"RDB$ENGINE_NAME", 1, 31, 3, 0xC0},
          {"RDB$ENTRYPOINT", 1, 255, 0, 0xC0},
          {"RDB$PACKAGE_NAME", 1, 31, 3, 0xC0},
          {"RDB$PRIVATE_FLAG", 8, 2, 0, 0xC0}}},
        {27,
         "RDB$PROCEDURE_PARAMETERS",
         0x80,
         {{"RDB$PARAMETER_NAME", 1, 31, 3, 0x80},
          {"RDB$PROCEDURE_NAME", 1, 31, 3, 0x80},
          {"RDB$PARAMETER_NUMBER", 8, 2, 0, 0x80},
          {"RDB$PARAMETER_TYPE", 8, 2, 0, 0x80},
          {"RDB$FIELD_SOURCE", 1, 31, 3, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$DEFAULT_VALUE", 17, 8, 2, 0xB1},
          {"RDB$DEFAULT_SOURCE", 17, 8, 1, 0xB1},
          {"RDB$COLLATION_ID", 8, 2, 0, 0xB1},
          {"RDB$NULL_FLAG", 8, 2, 0, 0xB1},
          {"RDB$PARAMETER_MECHANISM", 8, 2, 0, 0xB1},
          {"RDB$FIELD_NAME", 1, 31, 3, 0xB2},
          {"RDB$RELATION_NAME", 1, 31, 3, 0xB2},
          {"RDB$PACKAGE_NAME", 1, 31, 3, 0xC0}}},
        {28,
         "RDB$CHARACTER_SETS",
         0x80,
         {{"RDB$CHARACTER_SET_NAME", 1, 31, 3, 0x80},
          {"RDB$FORM_OF_USE", 1, 31, 3, 0x80},
          {"RDB$NUMBER_OF_CHARACTERS", 9, 4, 0, 0x80},
          {"RDB$DEFAULT_COLLATE_NAME", 1, 31, 3, 0x80},
          {"RDB$CHARACTER_SET_ID", 8, 2, 0, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$FUNCTION_NAME", 1, 31, 3, 0x80},
          {"RDB$BYTES_PER_CHARACTER", 8, 2, 0, 0x80},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0xC0},
          {"RDB$OWNER_NAME", 1, 31, 3, 0xC0}}},
        {29,
         "RDB$COLLATIONS",
         0x80,
         {{"RDB$COLLATION_NAME", 1, 31, 3, 0x80},
          {"RDB$COLLATION_ID", 8, 2, 0, 0x80},
          {"RDB$CHARACTER_SET_ID", 8, 2, 0, 0x80},
          {"RDB$COLLATION_ATTRIBUTES", 8, 2, 0, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$FUNCTION_NAME", 1, 31, 3, 0x80},
          {"RDB$BASE_COLLATION_NAME", 1, 31, 3, 0xB0},
          {"RDB$SPECIFIC_ATTRIBUTES", 17, 8, 1, 0xB0},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0xC0},
          {"RDB$OWNER_NAME", 1, 31, 3, 0xC0}}},
        {30,
         "RDB$EXCEPTIONS",
         0x80,
         {{"RDB$EXCEPTION_NAME", 1, 31, 3, 0x80},
          {"RDB$EXCEPTION_NUMBER", 9, 4, 0, 0x80},
          {"RDB$MESSAGE", 3, 1023, 0, 0x80},
          {"RDB$DESCRIPTION", 17, 8, 1, 0x80},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0x80},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0xC0},
          {"RDB$OWNER_NAME", 1, 31, 3, 0xC0}}},
        {31,
         "RDB$ROLES",
         0x90,
         {{"RDB$ROLE_NAME", 1, 31, 3, 0x90},
          {"RDB$OWNER_NAME", 1, 31, 3, 0x90},
          {"RDB$DESCRIPTION", 17, 8, 1, 0xB0},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0xB0},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0xC0}}},
        {32,
         "RDB$BACKUP_HISTORY",
         0xB0,
         {{"RDB$BACKUP_ID", 9, 4, 0, 0xB0},
          {"RDB$TIMESTAMP", 16, 8, 0, 0xB0},
          {"RDB$BACKUP_LEVEL", 9, 4, 0, 0xB0},
          {"RDB$GUID", 1, 38, 0, 0xB0},
          {"RDB$SCN", 9, 4, 0, 0xB0},
          {"RDB$FILE_NAME", 3, 255, 0, 0xB0}}},
        {42,
         "RDB$PACKAGES",
         0xC0,
         {{"RDB$PACKAGE_NAME", 1, 31, 3, 0xC0},
          {"RDB$PACKAGE_HEADER_SOURCE", 17, 8, 1, 0xC0},
          {"RDB$PACKAGE_BODY_SOURCE", 17, 8, 1, 0xC0},
          {"RDB$VALID_BODY_FLAG", 8, 2, 0, 0xC0},
          {"RDB$SECURITY_CLASS", 1, 31, 3, 0xC0},
          {"RDB$OWNER_NAME", 1, 31, 3, 0xC0},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0xC0},
          {"RDB$DESCRIPTION", 17, 8, 1, 0xC0}}},
        {45,
         "RDB$AUTH_MAPPING",
         0xC0,
         {{"RDB$MAP_NAME", 1, 31, 3, 0xC0},
          {"RDB$MAP_USING", 1, 1, 3, 0xC0},
          {"RDB$MAP_PLUGIN", 1, 31, 3, 0xC0},
          {"RDB$MAP_DB", 1, 31, 3, 0xC0},
          {"RDB$MAP_FROM_TYPE", 1, 31, 3, 0xC0},
          {"RDB$MAP_FROM", 1, 255, 3, 0xC0},
          {"RDB$MAP_TO_TYPE", 8, 2, 0, 0xC0},
          {"RDB$MAP_TO", 1, 31, 3, 0xC0},
          {"RDB$SYSTEM_FLAG", 8, 2, 0, 0xC0},
          {"RDB$DESCRIPTION", 17, 8, 1, 0xC0}}},
        {47, "RDB$DB_CREATORS", 0xC0, {{"RDB$USER", 1, 31, 3, 0xC0}, {"RDB$USER_TYPE", 8, 2, 0, 0xC0}}},
    };
    return relations;
}

// Rounds offset up to the next multiple of alignment. For example, offset 5 with alignment 4 gives
// (5 + 3) / 4 * 4 = 8. An alignment of 0 or 1 returns offset unchanged, which also keeps the
// division away from zero.
unsigned alignTo(unsigned offset, unsigned alignment) {
    return alignment <= 1 ? offset : (offset + alignment - 1) / alignment * alignment;
}

// The engine's alignment of a field in a record: none for text, 2 for VARCHAR, else the
// field's length, capped by the build (ODS 10) or 8.
unsigned fieldAlignment(const OldFieldInfo& field, unsigned cap) {
    // Text and cstring fields are plain byte runs and may sit at any offset, so their offset is
    // never rounded.
    if (field.dtype == OldDtype::text || field.dtype == OldDtype::cstring) return 1;
    // A VARCHAR starts with its 2-byte count, so it aligns to 2 whatever its declared length.
    // Every other type aligns to its own length.
    const unsigned natural = field.dtype == OldDtype::varying ? 2 : field.length;
    // Example: an 8-byte field aligns to 8 under cap 8 but to 4 under cap 4, while a 2-byte field
    // aligns to 2 under either cap.
    return std::min(natural, cap);
}

}  // namespace

// True only for ODS 10 files whose implementation code is one of the five listed; every ODS 11 or
// 12 file and every other code gives false. systemFormat uses the result to cap alignment at 4,
// and parseFormatDescriptor uses it to pick 12-byte descriptor entries instead of 16-byte ones.
bool narrowOds10Build(const OldHeader& header) {
    if (header.info.odsMajor != 10) return false;
    switch (header.info.implementation) {
        case 3:   // Solaris x86
        case 16:  // Windows x86
        case 19:  // Linux x86
        case 21:  // FreeBSD x86
        case 22:  // NetBSD x86
            return true;
        // Any other implementation code, including one this list does not know, counts as a wide
        // build.
        default:
            return false;
    }
}

// Fills name and format for a system relation from the built-in tables and returns true. It
// returns false, leaving both untouched, when the chosen list has no such id or the relation is
// newer than the version. Offsets follow from the running offset after alignment, so the result
// depends on the field order in the table as well as on the version and the build.
bool systemFormat(unsigned relationId, const OldHeader& header, OldFormat& format, std::string& name) {
    const bool ods12 = header.ods12();
    // For an ODS 11 or older file it is originalVersion() that decides, not odsVersion(), because
    // the engine laid out as many fields as the creation version had.
    const unsigned version = ods12 ? header.odsVersion() : header.originalVersion();
    const auto& list = ods12 ? relationsOf12() : relationsUpTo11();
    const SystemRelation* relation = nullptr;
    for (const SystemRelation& candidate : list)
        if (candidate.id == relationId) relation = &candidate;
    // Example: RDB$BACKUP_HISTORY, with since 0xB0 (11.0), is refused here for a file graded 0xA1
    // (10 * 16 + 1 = 161 < 176).
    if (!relation || relation->since > version) return false;
    name = relation->name;

    // Counts the fields the version had, and the loop below then takes the first count entries of
    // the list. That gives the right set only while later fields stay at the end of their
    // relation. Example: RDB$TRIGGERS in a file graded 11.0 (0xB0) counts 10 of its 12 fields and
    // leaves out the two marked 0xB1.
    unsigned count = 0;
    for (const SystemField& field : relation->fields)
        if (field.since <= version) ++count;
    // The cap is 4 only for narrow ODS 10 builds and 8 for everything else; fieldAlignment never
    // aligns beyond it.
    const unsigned cap = narrowOds10Build(header) ? 4 : 8;
    // Cleared first so that nothing the caller left in format, neither fields nor defaults,
    // survives into the result.
    format = {};
    // The first field starts right after the null flag bytes reserved for count fields, the same
    // region parseFormatDescriptor requires its fields to stay clear of.
    unsigned offset = nullFlagBytes(count);
    // Field ids are the table positions 0 to count - 1. Each field is aligned, then placed, then
    // the running offset moves past it, so offsets only grow.
    for (unsigned id = 0; id < count; ++id) {
        const SystemField& source = relation->fields[id];
        OldFieldInfo field;
        field.id = id;
        field.name = source.name;
        field.dtype = source.dtype;
        field.length = source.length;
        if (field.dtype == OldDtype::varying) {
            // A stored VARCHAR carries its 2-byte count in front of the characters, so the table
            // length, which leaves out the count, grows by 2.
            field.length += 2;
            if (!ods12) {
                // up to 11.1 the engine laid out its VARCHAR fields two bytes shorter, and
                // RDB$MESSAGE was 80 bytes before ODS 11, RDB$CONTEXT_NAME 31 before 11.2
                if (field.name == std::string("RDB$MESSAGE") && header.info.odsMajor < 11) field.length = 82;
                if (version < 11 * 16 + 2) field.length -= 2;
            }
        }
        // Checked outside the VARCHAR branch so it applies to this field whatever its storage
        // type. ODS 12 files skip it and keep the table's length of 255.
        if (!ods12 && field.name == std::string("RDB$CONTEXT_NAME") && version < 11 * 16 + 2)
            field.length = 31;
        // For text and VARCHAR, the table's sub type is the character set, so it fills both
        // members; every other type takes it only as its sub type.
        if (field.dtype == OldDtype::text || field.dtype == OldDtype::varying)
            field.subType = source.subType, field.characterSet = source.subType;
        else
            field.subType = source.subType;
        // Only blobs of sub type 1 get a character set here, namely 3, and their scale is set to
        // the same 3. Other blobs keep whatever OldFieldInfo starts with.
        if (field.dtype == OldDtype::blob && field.subType == 1) field.characterSet = 3, field.scale = 3;
        // Example with cap 8: at a running offset of 37, a 4-byte field moves to 40 and the next
        // field starts at 44, while a text field at 37 stays at 37.
        offset = alignTo(offset, fieldAlignment(field, cap));
        field.offset = offset;
        offset += field.length;
        format.fields.push_back(field);
    }
    // The record length ends at the last field's final byte, with no padding after it.
    format.length = offset;
    return true;
}

// Decodes a descriptor blob into an OldFormat and throws std::runtime_error with a German
// sentence, naming neither file nor page, on any inconsistency. ODS 12 blobs start with a 2-byte
// field count, hold 12-byte entries, and may end with a section of default values. Older blobs are
// nothing but entries, 16 bytes each on wide ODS 10 builds and 12 otherwise, so their count
// follows from the blob size.
OldFormat parseFormatDescriptor(const std::vector<uint8_t>& blob, const OldHeader& header) {
    OldFormat format;
    size_t at = 0;
    size_t count = 0;
    size_t size = 12;
    if (header.ods12()) {
        // Without room for the 2-byte count there is nothing to parse; the entries start right
        // after it.
        if (blob.size() < 2) throw std::runtime_error("Formatbeschreibung zu kurz");
        count = loadU16(blob.data());
        at = 2;
    } else {
        size = (header.info.odsMajor == 10 && !narrowOds10Build(header)) ? 16 : 12;
        // Example: a 48-byte blob with 12-byte entries holds 4 fields, while 60 bytes with 16-byte
        // entries leaves 12 bytes over and is refused.
        if (blob.size() % size != 0)
            throw std::runtime_error("Formatbeschreibung hat " + std::to_string(blob.size()) +
                                     " Bytes, kein Vielfaches von " + std::to_string(size));
        count = blob.size() / size;
    }
    // For older files count * size equals the blob size, so this check always passes. For ODS 12
    // it catches a count larger than the entries that follow; bytes after the entries are left for
    // the defaults section.
    if (at + count * size > blob.size()) throw std::runtime_error("Formatbeschreibung zu kurz");
    // Reads one entry from p: byte 0 is the dtype, byte 1 the signed scale, bytes 2 and 3 the
    // length, 4 and 5 the sub type, and 8 to 11 the offset. Bytes 6 and 7, and bytes 12 to 15 of
    // 16-byte entries, are not read.
    auto descriptor = [&](const uint8_t* p, unsigned id) {
        OldFieldInfo field;
        field.id = id;
        field.dtype = p[0];
        field.scale = int8_t(p[1]);
        field.length = loadU16(p + 2);
        field.subType = loadS16(p + 4);
        field.offset = loadU32(p + 8);
        // Text types keep their character set in the low byte of the sub type, so a sub type of
        // 0x0203 gives character set 3.
        if (field.dtype == OldDtype::text || field.dtype == OldDtype::varying ||
            field.dtype == OldDtype::cstring)
            field.characterSet = field.subType & 0xFF;
        return field;
    };
    for (size_t id = 0; id < count; ++id) {
        OldFieldInfo field = descriptor(blob.data() + at, unsigned(id));
        at += size;
        // A dtype above 21, or a stored field reaching past byte 65535, ends the parse. Fields
        // that stored() rejects are not checked for offset or length.
        if (field.dtype > 21 || (field.stored() && field.offset + field.length > 65535))
            throw std::runtime_error("Formatbeschreibung mit ungültigem Feld " + std::to_string(id));
        // The record length comes from the last stored field in entry order, not from the
        // furthest-reaching one. The check below refuses any stored field that ends after it.
        if (field.stored()) format.length = field.offset + field.length;
        format.fields.push_back(field);
    }
    // With no stored field, or only ones ending at byte 0, the record holds nothing but the null
    // flag bytes.
    if (format.length == 0) format.length = nullFlagBytes(unsigned(count));
    // Every stored field must start after the null flag bytes and end within the record length.
    // Example: with a record length of 20, a field at offset 16 with length 8 ends at 24 and is
    // refused.
    for (const OldFieldInfo& field : format.fields)
        if (field.stored() &&
            (field.offset < nullFlagBytes(unsigned(count)) || field.offset + field.length > format.length))
            throw std::runtime_error("Formatbeschreibung mit Feld " + std::to_string(field.id) +
                                     " außerhalb des Datensatzes");
    // Only ODS 12 blobs have a defaults section, and only when at least 2 bytes follow the
    // entries. With fewer bytes the format gets no defaults, and any trailing bytes are ignored.
    if (header.ods12() && at + 2 <= blob.size()) {
        unsigned defaults = loadU16(blob.data() + at);
        at += 2;
        while (defaults-- > 0) {
            // Each default takes 2 bytes of field id, then a 12-byte entry read like the ones
            // above, then as many value bytes as that entry's length. With a length of 4, one
            // default spans 2 + 12 + 4 = 18 bytes.
            if (at + 14 > blob.size())
                throw std::runtime_error("Vorgabewerte der Formatbeschreibung zu kurz");
            const unsigned id = loadU16(blob.data() + at);
            OldFieldInfo field = descriptor(blob.data() + at + 2, id);
            at += 14;
            // The value must fit in what is left of the blob; a length running past the end is
            // refused rather than read short.
            if (at + field.length > blob.size())
                throw std::runtime_error("Vorgabewerte der Formatbeschreibung zu kurz");
            // The value bytes are copied out of the blob. A second default for the same id
            // replaces the first one.
            format.defaults[id] = {
                field, std::vector<uint8_t>(blob.begin() + long(at), blob.begin() + long(at + field.length))};
            at += field.length;
        }
    }
    return format;
}
