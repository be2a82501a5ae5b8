/*
 * Builds store.dat, the list of stock numbers whose part images the image copy keeps. It reads the
 * numbers from the old main database, puts them into a one-field memory table and saves that
 * table. QueryStoreNumbers either takes every row of lager or, for options 0 to 2, runs the union
 * in kStoreQuery with a cut-off from StoreListCutOff. BuildStoreList deletes the old file first
 * and again on any exception, so a failed build leaves no file rather than a partial one.
 */
#include "StoreList.h"

#include <QFile>
#include <stdexcept>

#include "MemTable.h"
#include "MemTableFile.h"
#include "OldDatabase.h"
#include "db/Query.h"
#include "qbDateUtils.h"

namespace {

// The statement of qryStore as the window defines it.
const char* const kStoreQuery[] = {
    "select ",
    "    lager.lager_nr",
    "from vorgang",
    "   inner join vorgang_pos on (vorgang.vrg_id = vorgang_pos.vrg_id)",
    "   inner join lager on (vorgang_pos.lager_nr = lager.lager_nr)",
    "where ",
    "   (",
    "      (lager.anzahl < 1)",
    "   and ",
    "      (vorgang.vrg_art = 'R')",
    "   and ",
    "      (vorgang.vrg_datum > :date)",
    "   )",
    "union",
    "select",
    "  lager.lager_nr",
    "from lager",
    "where",
    "  (lager.anzahl > 0)",
};

// tblStoreNo: the one integer field, one record per stock number.
MemTable storeTable(const QList<qint32>& numbers) {
    // Size 4 matches the qint32 each record holds; the table is opened before the loop appends one
    // record per number, in the order of the list.
    MemTable tblStoreNo({{QStringLiteral("LAGER_NR"), MemFieldType::Int32, 4}});
    tblStoreNo.open();
    for (qint32 n : numbers) tblStoreNo.append({n});
    return tblStoreNo;
}

}  // namespace

QDateTime StoreListCutOff(int option, const QDate& today) {
    struct Shift {
        int days, months, years;
    };
    static constexpr Shift kShifts[] = {{-1, -3, 0}, {-1, -6, 0}, {-1, 0, -1}};
    // Checked before kShifts is indexed, whose three rows serve options 0, 1 and 2; option -1 (all
    // images) never reaches here because QueryStoreNumbers handles it first.
    if (option < 0 || option > 2) throw std::out_of_range("image option must be 0, 1 or 2");
    const Shift& s = kShifts[option];
    // For option 1 the row {-1, -6, 0} is passed as one day and six months back, starting from
    // today's midnight.
    return IncDate(s.days, s.months, s.years, QDateTime(today, QTime(0, 0)));
}

QList<qint32> QueryStoreNumbers(db::Connection& ovFB15, int option, const QDate& today) {
    db::Query qryStore(ovFB15);
    if (option < 0) {
        qryStore.setSql(QStringLiteral("select lager_nr from lager"));
    } else {
        QStringList lines;
        for (const char* line : kStoreQuery) lines << QString::fromLatin1(line);
        qryStore.setSql(lines.join(u'\n'));
        qryStore.param(QStringLiteral("date")) = StoreListCutOff(option, today);
    }
    QList<qint32> numbers;
    for (qryStore.open(); !qryStore.eof(); qryStore.next())
        numbers << qryStore.fieldByName(QStringLiteral("LAGER_NR")).asInteger();
    qryStore.close();
    return numbers;
}

QByteArray StoreFileBytes(const QList<qint32>& numbers) { return MemTableFile::save(storeTable(numbers)); }

void BuildStoreList(const LauncherFolders& folders, int option, const QDate& today) {
    const QString path = folders.inst + QStringLiteral("store.dat");
    // Removed before the connection is tried, so a list from an earlier run cannot outlive a
    // failed build.
    QFile::remove(path);
    try {
        db::Connection ovFB15;
        ConnectOldDatabase(ovFB15, folders.oldMainDatabase());
        const QList<qint32> numbers = QueryStoreNumbers(ovFB15, option, today);
        ovFB15.disconnect();
        MemTableFile::saveFile(storeTable(numbers), path);
    } catch (const std::exception&) {
        // No list means the image copy takes every image; the migration starts all the same.
        QFile::remove(path);
    }
}
