// Conversion of the vehicle types: user-defined types, promotion manufacturers, model
// group names and the usage lists of the stock items.
//
// The old database knows a type by its vehicle data code; the new one by a numeric id:
// a standard type by its negated code, a user-defined type (code 99...) by a new value
// of GEN_TYP_ID. Every value read from the old database travels as a parameter, never
// as SQL text.
#pragma once

#include <QString>
#include <QVariant>

#include "MemTable.h"
#include "db/Command.h"
#include "db/Query.h"
#include "qbDBObj.h"

class PhaseContext;

class VehicleTypeConversion final {
public:
    explicit VehicleTypeConversion(PhaseContext& context);
    VehicleTypeConversion(const VehicleTypeConversion&) = delete;
    VehicleTypeConversion& operator=(const VehicleTypeConversion&) = delete;

    void CopyUserDefinedTypes();
    void UpdatePromoManufacturers();
    void UpdateModelGroupNames();
    void CreateUsageLists();

    // "1998>2005" gives 1998 and 2005, "1998>" and "1998" give 1998 and 9999; ">2005", an
    // empty text or anything that is no year gives false. Years outside 0..65535 are no years.
    static bool ParseBuildPeriod(const QString& AText, quint16& AFirst, quint16& ALast);
    // True for a type approval number worth keeping: exactly 7 characters and not "0000000".
    static bool IsTypeApprovalNumber(const QVariant& AValue);

    // Link rows are committed in blocks of this size, with a count line after each block.
    static constexpr int kLinkCommitBlock = 100000;

private:
    void InsertUserDefinedType(db::Query& AQuery);
    void InsertTypeApprovalNumber(qint32 ATypId, const QString& AKbaNr);
    void InsertLink(qint32 ALagerNr, qint32 ATypId);
    // Copies a name from an old master table into a column of the new database.
    // ALookedUp: "TABLE (COLUMN)" the update finds its rows by.
    void UpdateNames(const QString& ASelect, const QString& AUpdate, const QString& ALookedUp,
                     const QString& ADoneText);
    void logError(const std::exception& AError);

    PhaseContext& m_ctx;
    MemTable tblUserDefCars;
    db::Query qryTypRel;
    db::Query qryUsrTypRel;
    db::Command sqlUpdate;
    db::Command m_insertLink;  // prepared once: the usage lists run to hundreds of thousands of rows
    // Prepared once per run of CopyUserDefinedTypes: a large dismantler has tens of
    // thousands of own types, and a prepare costs several inserts.
    StoredProcPtr m_insertType;
    db::Query m_nextTypeId;
    db::Command m_insertApproval;
};
