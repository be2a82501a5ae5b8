// The numbers of the backup stream's records and attributes that we write: the vocabulary of
// backup format 6, the one Firebird 1.x wrote. The restore reads an attribute's number in the
// context of its record, so the same number means different things in different records.
#pragma once

#include <cstdint>

namespace lift {

// The format of a stream from a Firebird 1.x database; the restore then applies the rules it
// keeps for backups of that era (dialect, descriptors, what the catalog lacked).
inline constexpr int kStreamFormat = 6;

// The record types are the byte that opens each record, written by StreamWriter::record. No record
// here takes the numbers 18 or 25.
enum class Rec : uint8_t {
    Header = 0,
    Database = 1,
    Domain = 2,
    Relation = 3,
    Field = 4,
    Index = 5,
    Data = 6,
    Blob = 7,
    RelationData = 8,
    RelationEnd = 9,
    End = 10,
    View = 11,
    SecurityClass = 12,
    Trigger = 13,
    PhysicalDb = 14,
    Function = 15,
    FunctionArg = 16,
    FunctionEnd = 17,
    Type = 19,
    Filter = 20,
    TriggerMessage = 21,
    Privilege = 22,
    Array = 23,
    FieldDimensions = 24,
    Generator = 26,
    Procedure = 27,
    ProcedureParam = 28,
    ProcedureEnd = 29,
    Exception = 30,
    RelationConstraint = 31,
    RefConstraint = 32,
    CheckConstraint = 33,
    Charset = 34,
    Collation = 35,
    Role = 36,
};

// This tag closes a record's list of attributes and is written by StreamWriter::end. That is why
// no attribute below uses 0.
inline constexpr uint8_t kAttEnd = 0;

// Stream header.
namespace hdr {
// The enums in these namespaces are unscoped, so each name converts straight to the uint8_t tag
// that StreamWriter's attribute methods take.
enum : uint8_t { Date = 1, Format = 2 };
}
// Physical and logical database.
namespace dbattr {
// These are the attribute numbers for the physical and the logical database records. Description
// and Description2 are separate numbers.
enum : uint8_t {
    FileName = 1,
    PageSize = 5,
    Description = 6,
    SecurityClass = 7,
    SweepInterval = 8,
    NoReserve = 9,
    Description2 = 10,
    DefaultCharset = 11,
    ForcedWrites = 12,
    PageBuffers = 13,
    Dialect = 14,
    ReadOnly = 15,
};
}
namespace rel {
// Name is 1 here, and also in fld, idx, trig, func and others. The record being read decides what
// a given number means.
enum : uint8_t {
    Name = 1,
    ViewBlr = 2,
    SystemFlag = 7,
    SecurityClass = 8,
    OwnerName = 12,
    Description2 = 13,
    ViewSource2 = 14,
    ExtDescription2 = 15,
    Flags = 16,
    ExtFileName = 17,
};
}
// Shared by domains and a relation's fields.
namespace fld {
// A single set of numbers serves both the Domain record and the Field record. Some numbers, such
// as 14, 16 and 19, have no name here.
enum : uint8_t {
    Name = 1,
    Source = 2,
    BaseField = 3,
    ViewContext = 4,
    QueryName = 5,
    QueryHeader = 6,
    EditString = 7,
    Type = 8,
    SubType = 9,
    Length = 10,
    Scale = 11,
    SegmentLength = 12,
    Position = 13,
    DefaultValue = 15,
    MissingValue = 17,
    ComputedBlr = 18,
    ValidationBlr = 20,
    Number = 22,
    ComputedFlag = 23,
    SystemFlag = 24,
    SecurityClass = 25,
    ExternalLength = 26,
    ExternalType = 27,
    ExternalScale = 28,
    Dimensions = 29,
    ComplexName = 31,
    RangeLow = 32,
    RangeHigh = 33,
    UpdateFlag = 34,
    Description2 = 35,
    ValidationSource2 = 36,
    ComputedSource2 = 37,
    NullFlag = 38,
    DefaultSource = 39,
    MissingSource = 40,
    CharacterLength = 41,
    CharacterSet = 42,
    CollationId = 43,
    Precision = 44,
};
}
namespace idx {
enum : uint8_t {
    Name = 1,
    SegmentCount = 2,
    Inactive = 3,
    UniqueFlag = 4,
    FieldName = 5,
    Type = 7,
    ForeignKey = 8,
    Description2 = 9,
    ExpressionSource = 10,
    ExpressionBlr = 11,
};
}
namespace data {
// These are the same two numbers as hdr::Date and hdr::Format. They mean length and bytes only
// inside a data record.
enum : uint8_t { Length = 1, Bytes = 2 };
}
namespace blob {
// The numbering starts at 3. An array record reuses FieldNumber from here, as the comment on the
// array namespace describes.
enum : uint8_t { FieldNumber = 3, Type = 4, Segments = 5, MaxSegment = 6, Bytes = 7 };
}
// An array's record: the blob's field number, then its dimensions and bounds, then its bytes.
namespace array {
// Only the dimension and bound numbers are specific to arrays. The field number and the bytes come
// from the blob namespace.
enum : uint8_t { Dimensions = 14, Low = 15, High = 16 };
}
namespace view {
enum : uint8_t { RelationName = 8, ContextId = 9, ContextName = 10 };
}
namespace secclass {
enum : uint8_t { Name = 11, Acl = 12, Description2 = 19 };
}
namespace trig {
enum : uint8_t {
    Type = 1,
    Blr = 2,
    Name = 4,
    RelationName = 5,
    Sequence = 6,
    SystemFlag = 8,
    Inactive = 9,
    Source2 = 10,
    Description2 = 11,
    Flags = 12,
};
}
namespace func {
enum : uint8_t {
    Name = 1,
    ModuleName = 4,
    EntryPoint = 5,
    ReturnArg = 6,
    QueryName = 7,
    Type = 8,
    Description2 = 9,
};
}
namespace funcarg {
enum : uint8_t {
    Name = 1,
    Position = 2,
    Mechanism = 3,
    FieldType = 4,
    FieldScale = 5,
    FieldLength = 6,
    FieldSubType = 7,
    CharacterSet = 8,
    FieldPrecision = 9,
};
}
namespace type {
enum : uint8_t { Name = 1, Type = 2, FieldName = 3, SystemFlag = 5, Description2 = 13 };
}
namespace filter {
enum : uint8_t {
    Name = 6,
    ModuleName = 8,
    EntryPoint = 9,
    InputSubType = 10,
    OutputSubType = 11,
    Description2 = 12,
};
}
namespace trigmsg {
enum : uint8_t { Name = 1, Number = 2, Text = 3 };
}
namespace priv {
enum : uint8_t {
    User = 1,
    Grantor = 2,
    Privilege = 3,
    GrantOption = 4,
    ObjectName = 5,
    FieldName = 6,
    UserType = 7,
    ObjectType = 8,
};
}
namespace dim {
// Dimension, Low and High have the same values as fld::Dimensions, fld::RangeLow and
// fld::RangeHigh.
enum : uint8_t { FieldName = 1, Dimension = 29, Low = 32, High = 33 };
}
namespace gen {
// There is no tag 2 here. The value travels under 3.
enum : uint8_t { Name = 1, Value64 = 3 };
}
namespace proc {
enum : uint8_t {
    Name = 1,
    Inputs = 2,
    Outputs = 3,
    Description2 = 5,
    Source2 = 7,
    Blr = 8,
    SecurityClass = 9,
    OwnerName = 10,
};
}
namespace procprm {
enum : uint8_t { Name = 1, Number = 2, Type = 3, FieldSource = 4, Description2 = 6 };
}
namespace exc {
enum : uint8_t { Name = 1, Message = 2, Description2 = 4 };
}
namespace relcon {
// Deferrable and InitiallyDeferred each have a number of their own, next to the constraint's
// index.
enum : uint8_t { Name = 1, Type = 2, RelationName = 3, Deferrable = 4, InitiallyDeferred = 5, Index = 6 };
}
namespace refcon {
enum : uint8_t { Name = 1, UniqueName = 2, MatchOption = 3, UpdateRule = 4, DeleteRule = 5 };
}
namespace role {
enum : uint8_t { Name = 1, OwnerName = 2 };
}
namespace chkcon {
enum : uint8_t { Name = 1, TriggerName = 2 };
}
namespace charset {
// Description is 7 here, while most other records use a Description2 tag.
enum : uint8_t {
    Name = 1,
    Form = 2,
    NumChar = 3,
    Collation = 4,
    Id = 5,
    SystemFlag = 6,
    Description = 7,
    Function = 8,
    BytesPerChar = 9,
};
}
namespace coll {
// SystemFlag is 6, and the collation record has no tag 5.
enum : uint8_t {
    Name = 1,
    Id = 2,
    CharsetId = 3,
    Attributes = 4,
    SystemFlag = 6,
    Description = 7,
    Function = 8
};
}

}  // namespace lift
