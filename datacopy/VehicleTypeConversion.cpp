/*
 * Carries the vehicle types from the old database into the new one. CopyUserDefinedTypes inserts
 * each user-defined type through the stored procedure INSERT_KFZ_TYP under a fresh GEN_TYP_ID
 * value and records id, code and approval number in tblUserDefCars. It then uses that table to
 * insert the approval numbers and to link stock items to their types by code. UpdateNames copies
 * names from old master tables into new columns, and CreateUsageLists links stock items to
 * standard types. With a problem list (a rehearsal), a failing row is listed and the step goes on;
 * without one, the error is logged and the run fails.
 */
#include "VehicleTypeConversion.h"

#include <optional>

#include "LookupIndex.h"
#include "PhaseContext.h"
#include "ProblemList.h"
#include "ovMigMsg.h"
#include "qbDBObj.h"

namespace {

// Template for the count lines in the log and progress messages: %1 is the number of rows, %2 the
// table name.
const QString kCounted = QStringLiteral("%1 Datensätze in Tabelle %2 geschrieben");

// Field names of tblUserDefCars.
const QString kTypId = QStringLiteral("TYP_ID");
const QString kTypCode = QStringLiteral("TYPCODE");
const QString kKbaNr = QStringLiteral("KBANR");

// The last year given to a build period that has no readable end.
constexpr quint16 kOpenEnd = 9999;

// A whole number of optional sign and ASCII digits, nothing else (no blanks), that fits
// an unsigned 16-bit year.
bool readYear(QStringView text, quint16& year) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    // A lone sign or an empty text has no digits and is no year.
    if (i == text.size()) return false;
    for (qsizetype k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9') return false;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // The digit check lets "-5" through, so the range check rejects it. "70000" fails as too large
    // for 16 bits, while "-0" and "+0" give 0.
    if (!ok || value < 0 || value > 65535) return false;
    year = quint16(value);
    return true;
}

}  // namespace

// The two queries read the old database. The commands work in the new database's transaction,
// which their commits and rollbacks share.
VehicleTypeConversion::VehicleTypeConversion(PhaseContext& context)
    : m_ctx(context),
      tblUserDefCars({{kTypId, MemFieldType::Int32, 4},
                      {kTypCode, MemFieldType::String, 20},
                      {kKbaNr, MemFieldType::String, 10}}),
      qryTypRel(context.oldDatabase()),
      qryUsrTypRel(context.oldDatabase()),
      sqlUpdate(context.newDatabase(), &context.newTransaction()),
      m_insertLink(context.newDatabase(), &context.newTransaction()),
      m_nextTypeId(context.newDatabase(), &context.newTransaction()),
      m_insertApproval(context.newDatabase(), &context.newTransaction()) {
    // Standard types: the new id is the negated vehicle data code, so code 12345 links as -12345.
    // Only stock items with a count above 0 and codes not starting with 99 are read.
    for (const char* line :
         {"select ", "    lager.lager_nr,", "    cast(typ_rel.schwackecode as integer) * -1 typ_id",
          "from lager", "   inner join lager_rel on (lager.rel_id = lager_rel.rel_id)",
          "   inner join typ_rel on (lager_rel.rel_id = typ_rel.rel_id)", "where ", "   (  ",
          "      (lager.anzahl > 0) and", "      (lager.schwackecode not starting with '99') and",
          "      (auto_rel = -1)", "   )"})
        qryTypRel.addSql(QString::fromUtf8(line));
    // User-defined types (codes starting with 99): the code is linked to a new id by looking it up
    // in tblUserDefCars.
    for (const char* line : {"select ", "    lager.lager_nr,", "    typ_rel.schwackecode", "from lager",
                             "   inner join lager_rel on (lager.rel_id = lager_rel.rel_id)",
                             "   inner join typ_rel on (lager_rel.rel_id = typ_rel.rel_id)", "where ",
                             "    (lager.schwackecode starting with '99')"})
        qryUsrTypRel.addSql(QString::fromUtf8(line));
    m_insertLink.setSql(
        QStringLiteral("insert into lager_typ (lager_nr, typ_id) values (:LAGER_NR, :TYP_ID)"));
    // gen_id counts outside every transaction: a value is drawn whatever becomes of the type.
    m_nextTypeId.setSql(QStringLiteral("select gen_id(GEN_TYP_ID, 1) from rdb$database"));
    m_insertApproval.setSql(QStringLiteral("insert into kfz_typ_kba(TYP_ID,KBANR) values(:TYP_ID,:KBANR)"));
}

// The text without '>' is read whole and untrimmed, so " 1998" is no year. A text with '>' is
// split at the first '>'. Its end part runs to the next '>' if there is one: "1998 > 2005 > 2010"
// gives 1998 and 2005. An unreadable end part gives 9999 and still returns true, as in "1998>abc".
// The return value depends only on the first part.
bool VehicleTypeConversion::ParseBuildPeriod(const QString& AText, quint16& AFirst, quint16& ALast) {
    const qsizetype mark = AText.indexOf(u'>');
    if (mark < 0) {
        ALast = kOpenEnd;
        return readYear(AText, AFirst);
    }
    const qsizetype nextMark = AText.indexOf(u'>', mark + 1);
    // With no second '>', a length of -1 makes mid take the rest of the text.
    const QString last = AText.mid(mark + 1, nextMark < 0 ? -1 : nextMark - mark - 1).trimmed();
    if (!readYear(last, ALast)) ALast = kOpenEnd;
    return readYear(AText.left(mark).trimmed(), AFirst);
}

bool VehicleTypeConversion::IsTypeApprovalNumber(const QVariant& AValue) {
    // An invalid or null value would otherwise turn into an empty string, which the length test
    // rejects anyway. The early return keeps the cases apart.
    if (!AValue.isValid() || AValue.isNull()) return false;
    const QString number = AValue.toString();
    return number.size() == 7 && number != QLatin1String("0000000");
}

void VehicleTypeConversion::logError(const std::exception& AError) {
    m_ctx.log().AddLine(QString::fromUtf8(AError.what()));
    // In a rehearsal the error is only listed. Otherwise fail() marks the run as failed.
    if (ProblemList* problems = m_ctx.problems())
        problems->add(kSectionConversions, QString::fromUtf8(AError.what()));
    else
        m_ctx.fail();
}

void VehicleTypeConversion::InsertLink(qint32 ALagerNr, qint32 ATypId) {
    // The statement is prepared once, so only its parameters change from link to link.
    m_insertLink.param(QStringLiteral("LAGER_NR")) = ALagerNr;
    m_insertLink.param(QStringLiteral("TYP_ID")) = ATypId;
    if (ProblemList* problems = m_ctx.problems()) {
        // A rehearsal lists the link and goes on: the engine has undone the one insert.
        try {
            m_insertLink.execute();
        } catch (const db::DbError& e) {
            // Only database errors are caught here. Other exceptions still reach the caller.
            problems->add(kSectionConversions, QStringLiteral("Fahrzeugverwendung Lager-Nr. %1 zu Typ %2: %3")
                                                   .arg(ALagerNr)
                                                   .arg(ATypId)
                                                   .arg(e.message()));
        }
        return;
    }
    m_insertLink.execute();
}

void VehicleTypeConversion::CopyUserDefinedTypes() {
    // Dropping the procedure and reopening the table start each call empty, so the count line
    // counts only the types inserted by this call.
    m_insertType.reset();
    tblUserDefCars.close();
    tblUserDefCars.open();
    QueryPtr q = OpenReadOnlyQuery(
        &m_ctx.oldDatabase(), QStringLiteral("select schwackecode, fzart, fabbez, modellgrpbez, modellbez, "
                                             "werkscode, kbanr, typbez, motart, katart, ps, kw, hubraum, "
                                             "aufbau, tueren, bauzeit, mbjvon bjvon, mbjbis bjbis "
                                             "from kfz_userdef"));
    try {
        if (!q)
            m_ctx.oldDatabase()
                .requireConnected();  // no query without a connection: reported as a database error
        while (!q->eof() && m_ctx.running()) {
            InsertUserDefinedType(*q);
            q->next();
        }
        FreeQuery(q);
        m_insertType.reset();

        // Approval numbers are inserted after all types exist. The table holds a null for numbers
        // that IsTypeApprovalNumber rejected, and those are skipped.
        tblUserDefCars.first();
        while (!tblUserDefCars.eof() && m_ctx.running()) {
            const QVariant kbaNr = tblUserDefCars.value(kKbaNr);
            if (kbaNr.isValid() && !kbaNr.isNull())
                InsertTypeApprovalNumber(tblUserDefCars.value(kTypId).toInt(), kbaNr.toString());
            tblUserDefCars.next();
        }
        // locate below searches from the table's current position, so the cursor is moved back to
        // the first row.
        tblUserDefCars.first();

        m_ctx.newTransaction().ensureStarted();
        // Runs whatever the status: the stock items of the types inserted so far keep their links.
        try {
            qryUsrTypRel.open();
            while (!qryUsrTypRel.eof()) {
                const QString code = qryUsrTypRel.fieldByName(QStringLiteral("SCHWACKECODE")).asString();
                // Stock items whose code names no type inserted here get no link.
                if (tblUserDefCars.locate(kTypCode, code))
                    InsertLink(qryUsrTypRel.fieldByName(QStringLiteral("LAGER_NR")).asInteger(),
                               tblUserDefCars.value(kTypId).toInt());
                qryUsrTypRel.next();
            }
            if (m_ctx.newTransaction().isActive()) m_ctx.newTransaction().commit();
        } catch (...) {
            qryUsrTypRel.close();
            throw;
        }
        qryUsrTypRel.close();

        // recordCount counts only the types whose insert succeeded, because failed ones are never
        // appended.
        const QString counted = kCounted.arg(tblUserDefCars.recordCount()).arg(QStringLiteral("KFZ_TYPEN"));
        m_ctx.send(counted);
        m_ctx.log().AddLine(counted);
    } catch (const std::exception& e) {
        m_ctx.newTransaction().rollbackQuietly();
        FreeQuery(q);
        m_insertType.reset();
        logError(e);
    }
}

void VehicleTypeConversion::InsertUserDefinedType(db::Query& AQuery) {
    const QString procName = QStringLiteral("INSERT_KFZ_TYP");
    // Created on first use and after every failure. A procedure reset after a failed insert is
    // therefore prepared afresh for the next type.
    if (!m_insertType) m_insertType = CreateStoredProc(&m_ctx.newDatabase(), procName);
    db::StoredProc* p = m_insertType.get();
    QString failingType;
    // Without the procedure no type can be inserted. The run fails and this row is skipped.
    if (!p) {
        m_ctx.log().AddLine(QStringLiteral("Datenbankobjekt %1 ist nicht vorhanden").arg(procName));
        m_ctx.fail();
        return;
    }
    try {
        // Commits are left to the shared transaction, which is committed once per type below.
        p->setAutoCommit(false);  // it runs in fbTrans, the connection's default transaction
        p->clearParams();         // nothing of the type before
        m_ctx.newTransaction().ensureStarted();
        // Drawn for every type, also for one whose insert fails below.
        m_nextTypeId.open();
        const qint32 id = m_nextTypeId.field(0).asInteger();
        m_nextTypeId.close();
        p->param(QStringLiteral("TYP_Id")) = id;
        // Every source column whose name matches an input of the procedure is passed on. The
        // query's aliases bjvon and bjbis fill BJVON and BJBIS this way.
        for (int i = 0; i < AQuery.fieldCount(); ++i) {
            const db::Field field = AQuery.field(i);
            if (p->inputNames().contains(field.name(), Qt::CaseInsensitive))
                p->param(field.name()) = field.isNull() ? QVariant() : field.value();
        }
        if (const auto buildPeriod = AQuery.findField(QStringLiteral("BAUZEIT"))) {
            quint16 first = 0;
            quint16 last = 0;
            // A readable BAUZEIT overrides those two aliases: "1998>2005" sets BJVON 1998 and
            // BJBIS 2005. Otherwise the copied values stay.
            if (ParseBuildPeriod(buildPeriod->asString(), first, last)) {
                p->param(QStringLiteral("BJVON")) = first;
                p->param(QStringLiteral("BJBIS")) = last;
            }
        }
        const QString typeCode = AQuery.fieldByName(QStringLiteral("SCHWACKECODE")).asString();
        p->param(QStringLiteral("TYPCODE")) = typeCode;
        // Set just before execute. A failure earlier in the block is listed with an empty type
        // code.
        failingType = typeCode;
        p->execute();
        if (m_ctx.newTransaction().isActive()) m_ctx.newTransaction().commit();

        const db::Field kbaNr = AQuery.fieldByName(kKbaNr);
        const QVariant number = kbaNr.isNull() ? QVariant() : QVariant(kbaNr.asString());
        // The row is appended only after the commit, so tblUserDefCars holds nothing but committed
        // types with their drawn ids.
        tblUserDefCars.append({id, typeCode, IsTypeApprovalNumber(number) ? number : QVariant()});
    } catch (const std::exception& e) {
        // No rollback: the caller's loop ends on the status, and its link step still commits.
        m_nextTypeId.close();
        // The procedure is dropped so that the next type starts with a fresh one and no leftover
        // parameters or state.
        m_insertType.reset();
        if (ProblemList* problems = m_ctx.problems()) {
            // The rehearsal goes on with the next type.
            m_ctx.log().AddLine(QString::fromUtf8(e.what()));
            problems->add(kSectionConversions, QStringLiteral("Fahrzeugtyp %1 kann nicht angelegt werden: %2")
                                                   .arg(failingType, QString::fromUtf8(e.what())));
            return;
        }
        logError(e);
    }
}

void VehicleTypeConversion::InsertTypeApprovalNumber(qint32 ATypId, const QString& AKbaNr) {
    // Each number gets its own transaction. A failed insert is rolled back alone and does not undo
    // the numbers before it.
    m_ctx.newTransaction().ensureStarted();
    try {
        m_insertApproval.param(QStringLiteral("TYP_ID")) = ATypId;
        m_insertApproval.param(QStringLiteral("KBANR")) = AKbaNr;
        m_insertApproval.execute();
        if (m_ctx.newTransaction().isActive()) m_ctx.newTransaction().commit();
    } catch (const std::exception& e) {
        m_ctx.newTransaction().rollbackQuietly();
        if (ProblemList* problems = m_ctx.problems()) {
            m_ctx.log().AddLine(QString::fromUtf8(e.what()));
            problems->add(
                kSectionConversions,
                QStringLiteral("KBA-Nummer %1 des Fahrzeugtyps %2 kann nicht eingetragen werden: %3")
                    .arg(AKbaNr)
                    .arg(ATypId)
                    .arg(QString::fromUtf8(e.what())));
            return;
        }
        logError(e);
    }
}

void VehicleTypeConversion::UpdateNames(const QString& ASelect, const QString& AUpdate,
                                        const QString& ALookedUp, const QString& ADoneText) {
    // The select's column names must match the update's parameter names. For example, fabcode and
    // fabbez fill :FABCODE and :FABBEZ.
    QueryPtr q = OpenReadOnlyQuery(&m_ctx.oldDatabase(), ASelect);
    std::optional<LookupIndex> lookup;
    // The lookup over ALookedUp, named TMP_IX_NAMEN, is only set up when there is a query to drive
    // the updates.
    if (q) lookup.emplace(m_ctx.newDatabase(), QStringLiteral("TMP_IX_NAMEN"), ALookedUp);
    try {
        if (!q)
            m_ctx.oldDatabase()
                .requireConnected();  // no query without a connection: reported as a database error
        // All updates of one call run in a single transaction, committed once after the loop.
        m_ctx.newTransaction().ensureStarted();
        sqlUpdate.setSql(AUpdate);
        while (!q->eof() && m_ctx.running()) {
            // The statement's parameters carry the names of the source columns; a null
            // name goes in as an empty text.
            for (int i = 0; i < q->fieldCount(); ++i)
                sqlUpdate.param(q->field(i).name()) = q->field(i).asString();
            sqlUpdate.execute();
            q->next();
        }
        if (m_ctx.newTransaction().isActive()) m_ctx.newTransaction().commit();
        sqlUpdate.unprepare();  // a prepared update keeps the index in use
        // Dropped only after unprepare, while the query still exists. The error path does not
        // reach this line.
        lookup->drop();
        m_ctx.send(ADoneText);
        m_ctx.log().AddLine(ADoneText);
        FreeQuery(q);
    } catch (const std::exception& e) {
        m_ctx.newTransaction().rollbackQuietly();
        sqlUpdate.unprepare();
        FreeQuery(q);
        logError(e);
    }
}

void VehicleTypeConversion::UpdatePromoManufacturers() {
    // For each manufacturer code, its name is written into every kfz_stamm row whose promotion
    // manufacturer code matches.
    UpdateNames(QStringLiteral("select fabcode, fabbez from kfz_hersteller"),
                QStringLiteral("update kfz_stamm set aktion_fab = :FABBEZ where (aktion_fabcode = :FABCODE)"),
                QStringLiteral("kfz_stamm (aktion_fabcode)"),
                QStringLiteral("Aktionshersteller aktualisiert"));
}

void VehicleTypeConversion::UpdateModelGroupNames() {
    // For each model group code, its name is written into every matching lager_vorgabe row.
    UpdateNames(QStringLiteral("select modellgrpcode, modellgrpbez from kfz_modellgrp"),
                QStringLiteral("update lager_vorgabe set modellgrpbez = :MODELLGRPBEZ "
                               "where (modellgrpcode = :MODELLGRPCODE)"),
                QStringLiteral("lager_vorgabe (modellgrpcode)"), QStringLiteral("Modellgruppe aktualisiert"));
}

void VehicleTypeConversion::CreateUsageLists() {
    // This open is outside the try, so a failure here is not handled by this method's catch.
    qryTypRel.open();  // an error here is reported by the connection's handler and ends the run
    try {
        const QString heading = QStringLiteral("Fahrzeugverwendungslisten erstellen");
        m_ctx.log().AddHeader(heading);
        m_ctx.send(heading);
        int n = 0;
        auto report = [&] {
            const QString counted = kCounted.arg(n).arg(QStringLiteral("LAGER_TYP"));
            m_ctx.log().AddLine(counted);
            m_ctx.send(counted);
        };
        const db::Field lagerNr = qryTypRel.fieldByName(QStringLiteral("LAGER_NR"));
        // Both fields are looked up once before the loop and read again for each row as the query
        // moves on.
        const db::Field typId = qryTypRel.fieldByName(QStringLiteral("TYP_ID"));
        while (!qryTypRel.eof() && m_ctx.running()) {
            // This is needed after each block commit. The first insert of a new block would
            // otherwise have no transaction.
            m_ctx.newTransaction().ensureStarted();
            InsertLink(lagerNr.asInteger(), typId.asInteger());
            qryTypRel.next();
            // n counts every row passed to InsertLink, including links that a rehearsal listed as
            // failures.
            ++n;
            if (n % kLinkCommitBlock == 0) {
                // A full commit keeps the transaction bounded; the next row starts a new one.
                if (m_ctx.newTransaction().isActive()) m_ctx.newTransaction().commit();
                report();
            }
        }
        // The count lines are cumulative: 250,000 rows give lines for 100,000, 200,000 and
        // 250,000. A stopped run gets no last commit or count.
        if (m_ctx.running()) {
            if (m_ctx.newTransaction().isActive()) m_ctx.newTransaction().commit();
            report();
        }
        qryTypRel.close();
    } catch (const std::exception& e) {
        m_ctx.newTransaction().rollbackQuietly();
        qryTypRel.close();
        logError(e);
    }
}
