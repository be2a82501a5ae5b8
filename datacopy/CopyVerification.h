// The check of the table copy: each table of the new database, right after its last
// commit, against the rows the copy wrote (TableCheck); a log line for every table that
// differs, which fails the run; and the data copy's section of Pruefbericht.txt.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "CheckReport.h"
#include "EndOfRun.h"
#include "db/TableCheck.h"
#include "db/TableCheckWorker.h"
#include "qbDBObj.h"

class CopyVerification final {
public:
    CopyVerification(EndOfRun& end, QString instFolder);

    // A table's copy begins: fieldMap as the copy resolved it against table.
    void begin(const db::Table& table, const std::vector<FieldPair>& fieldMap);
    // After each row the table inserted.
    void written(const db::Table& table) { m_check->addWritten(table); }
    // After the table's last commit: hands the table to the check's own thread, which reads
    // it back and compares while the next table is copied. The source name is the one the
    // log uses for the table.
    void verify(const QString& sourceName, db::Connection& connection);
    // A table whose copy ended in an error; writes the report's section at once, before
    // the error status lets the launcher end the program.
    void failed(const QString& sourceName);

    // Waits for the checks under way, then writes the report's section (once). A section
    // that cannot be written fails the run: the run would end without its proof.
    void finish();

private:
    void collect();  // the outcomes of the checks done so far, in the order of the tables

    EndOfRun& m_end;
    QString m_instFolder;
    std::unique_ptr<db::TableCheck> m_check;
    std::unique_ptr<db::TableCheckWorker> m_worker;
    ReportSection m_section;
    bool m_finished = false;
};
