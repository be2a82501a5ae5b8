#include "CopyVerification.h"

#include <algorithm>

CopyVerification::CopyVerification(EndOfRun& end, QString instFolder)
    : m_end(end), m_instFolder(std::move(instFolder)) {
    m_section.complete = true;
}

void CopyVerification::begin(const db::Table& table, const std::vector<FieldPair>& fieldMap) {
    std::vector<int> columns;
    for (const FieldPair& pair : fieldMap)  // a column mapped twice holds the value written last
        if (std::find(columns.begin(), columns.end(), pair.dest) == columns.end())
            columns.push_back(pair.dest);
    m_check = std::make_unique<db::TableCheck>(table, std::move(columns));
}

void CopyVerification::verify(const QString& sourceName, db::Connection& connection) {
    const db::TableCheckResult result = m_check->verify(connection);
    m_section.seconds += m_check->seconds();
    m_check.reset();
    const QString name = sourceName.compare(result.table, Qt::CaseInsensitive) == 0
                             ? sourceName
                             : QStringLiteral("%1 (neu %2)").arg(sourceName, result.table);
    m_section.lines << QStringLiteral("Tabelle %1: alt %2 Zeilen, neu %3 Zeilen, %4")
                           .arg(name, ReportNumber(result.written), ReportNumber(result.found),
                                result.verdict());
    if (result.equal()) return;
    m_section.complete = false;
    m_end.fail(QStringLiteral("Prüfung der Tabelle %1: %2 (%3 Datensätze geschrieben, %4 gefunden)")
                      .arg(name, result.verdict())
                      .arg(result.written)
                      .arg(result.found));
}

void CopyVerification::failed(const QString& sourceName) {
    m_check.reset();
    m_section.complete = false;
    m_section.lines << QStringLiteral("Tabelle %1: Fehler beim Kopieren, nicht geprüft").arg(sourceName);
    finish();
}

void CopyVerification::finish() {
    if (m_finished) return;
    m_finished = true;
    try {
        WriteReportPart(m_instFolder, ReportPart::Data, m_section);
    } catch (const std::exception& e) {
        m_end.fail(QString::fromUtf8(e.what()));
    }
}
