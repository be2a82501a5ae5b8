// The check of the table copy: each table of the new database, right after its last
// commit, against the rows the copy wrote (TableCheck); a log line for every table that
// differs, which fails the run; and the data copy's section of Pruefbericht.txt.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "CheckReport.h"
#include "EndOfRun.h"
#include "db/TableCheck.h"
#include "db/TableCheckWorker.h"
#include "qbDBObj.h"

// One copy of the mapping: the old table, the new one and the new columns its map names.
struct PlannedCopy {
    QString source;
    QString dest;
    QStringList destColumns;
};

class CopyVerification final {
public:
    CopyVerification(EndOfRun& end, QString instFolder);

    // Every copy the run will make, in their order. A new table fed by several old ones is
    // checked once, after the last of them, against all their rows and in the columns that
    // every one of them assigns.
    void plan(const std::vector<PlannedCopy>& copies);
    // A table's copy begins: fieldMap as the copy resolved it against table.
    void begin(const db::Table& table, const std::vector<FieldPair>& fieldMap);
    // After each row the table inserted.
    void written(const db::Table& table) {
        m_check->addWritten(table);
        ++m_copyRows;
    }
    // After the table's last commit: once the last copy into the table is done, hands the
    // table to the check's own thread, which reads it back and compares while the next table
    // is copied. The source name is the one the log uses for the table.
    void verify(const QString& sourceName, db::Connection& connection);
    // A table whose copy ended in an error; writes the report's section at once, before
    // the error status lets the launcher end the program. A new table fed by several old ones
    // is named with all of them, and with the rows the copies before the failed one wrote.
    void failed(const QString& sourceName);

    // The section as far as the check has got; the end of the run writes it with the outcome.
    const ReportSection& section() const { return m_section; }

    // Waits for the checks under way, then writes the report's section (once). A section
    // that cannot be written fails the run: the run would end without its proof.
    void finish();

private:
    // The copies into one new table: their old tables in mapping order, the columns all of
    // them assign, and the check gathering their rows until the last one is done.
    struct Target {
        QStringList sources;
        QStringList columns;  // upper case; empty with a single copy: its own columns count
        QStringList done;
        qint64 doneRows = 0;  // rows the finished copies into the table wrote
        std::unique_ptr<db::TableCheck> check;
    };
    void collect();  // the outcomes of the checks done so far, in the order of the tables
    Target* targetOf(const QString& table);

    EndOfRun& m_end;
    QString m_instFolder;
    std::map<QString, Target> m_targets;  // by the new table's name in upper case
    Target* m_current = nullptr;
    qint64 m_copyRows = 0;  // rows the current copy wrote
    std::unique_ptr<db::TableCheck> m_check;
    std::unique_ptr<db::TableCheckWorker> m_worker;
    ReportSection m_section;
    bool m_finished = false;
};
