#include "EndOfRun.h"

#include <cstdio>
#include <exception>

#include "RunProgress.h"
#include "db/BulkLoadWrites.h"
#include "ovMigMsg.h"
#include "qbLog.h"

EndOfRun::EndOfRun(qint32 AMsgId, const QString& AMigrationDB)
    : m_msgId(AMsgId), m_migrationDB(AMigrationDB) {}

QString EndOfRun::closingText(quint8 AStatus) const {
    if (m_rehearsal)
        return (AStatus == msFinished ? QStringLiteral("Der Probelauf der %1 ist beendet")
                                      : QStringLiteral("Beim Probelauf der %1 ist ein Fehler aufgetreten"))
            .arg(m_migrationDB);
    return (AStatus == msFinished ? QStringLiteral("Die Migration der %1 wurde erfolgreich durchgeführt")
                                  : QStringLiteral("Bei der Migration der %1 ist ein Fehler aufgetreten"))
        .arg(m_migrationDB);
}

void EndOfRun::logLine(const QString& text) noexcept {
    if (!m_log) return;
    try {
        m_log->AddLine(text);
    } catch (...) {
        // the log remembers the failure: the outcome cannot be a success any more
    }
}

bool EndOfRun::restoreForcedWrites() noexcept {
    try {
        if (m_bulkLoad) m_bulkLoad->end();
        return true;
    } catch (const std::exception& e) {
        logLine(
            QStringLiteral("Forced Writes der neuen Datenbank konnten nicht wieder eingeschaltet werden: %1")
                .arg(QString::fromUtf8(e.what())));
    } catch (...) {
        logLine(
            QStringLiteral("Forced Writes der neuen Datenbank konnten nicht wieder eingeschaltet werden"));
    }
    return false;
}

bool EndOfRun::logBroken() const { return m_log && m_log->writeFailed(); }

void EndOfRun::setReport(const QString& instFolder, ReportPart part, std::function<ReportSection()> section) {
    m_reportFolder = instFolder;
    m_reportPart = part;
    m_reportSection = std::move(section);
}

void EndOfRun::fail(const QString& reason) noexcept {
    m_otherFailure = true;
    noteError(reason);
    failCheck(reason);
}

void EndOfRun::failCheck(const QString& reason) noexcept {
    m_failed = true;
    try {
        m_reasons << reason;
    } catch (...) {
    }
    logLine(reason);
}

void EndOfRun::noteError(const QString& line) noexcept {
    try {
        if (m_firstError.isEmpty()) m_firstError = line;
    } catch (...) {
    }
}

bool EndOfRun::writeReport(quint8 status, bool requestedError) noexcept {
    if (!m_reportSection) return true;
    try {
        ReportSection section = m_reportSection();
        if (status == msFinished) {
            section.end = PartEnd::Succeeded;
        } else if (requestedError || m_otherFailure || logBroken()) {
            section.end = PartEnd::Failed;
            section.failure = !m_firstError.isEmpty()                 ? m_firstError
                              : m_log && !m_log->lastLine().isEmpty() ? m_log->lastLine()
                                                                      : closingText(msError);
        } else {
            section.end = PartEnd::Deviations;
        }
        WriteReportPart(m_reportFolder, m_reportPart, section);
        return true;
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    } catch (...) {
        fail(QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}

quint8 EndOfRun::finish(quint8 AStatus) noexcept {
    if (m_finishing) {
        // An error handler reporting while the end is told (it has logged its error): the
        // outer call decides, and now on failure.
        m_failed = true;
        m_otherFailure = true;
        try {
            m_reasons << QString();
        } catch (...) {
        }
        return msError;
    }
    m_finishing = true;
    const bool first = !m_finished;
    quint8 status = AStatus == msFinished ? msFinished : msError;

    const bool requestedError = status == msError;
    if (!restoreForcedWrites()) {
        m_otherFailure = true;
        status = msError;
    }
    if (status == msFinished && !failed()) {
        for (const auto& check : m_finalChecks) {
            try {
                check();
            } catch (const std::exception& e) {
                fail(QString::fromUtf8(e.what()));
            } catch (...) {
                fail(QStringLiteral("Unbekannter Fehler"));
            }
            if (failed()) break;
        }
    }
    if (failed() || logBroken()) status = msError;
    if (decideOutcome) {
        try {
            status = decideOutcome(AStatus == msFinished ? msFinished : msError, status);
        } catch (...) {
            status = msError;
        }
    }
    if (status == msFinished) {
        // The log says complete before the report may: a kill between the two leaves a log
        // with its success line beside a report that still says the run did not end, never
        // a report that says complete beside a log without it.
        logLine(closingText(msFinished));
        if (logBroken()) status = msError;
    }
    if (!writeReport(status, requestedError)) status = msError;

    const QString closing = closingText(status);
    // A success is in the log already; a part that could not be written after it is told
    // below it, with the failure line last.
    if (status != msFinished) logLine(closing);
    if (logBroken() && !m_logErrorSent) {
        // The log cannot say why the run failed: the progress list has to. Sent with the status
        // the run had before this end, so that the failure text stays the first status 3.
        m_logErrorSent = true;
        SendMigMessage(m_log->writeError(), m_msgId, first ? msStarted : msError);
    }
    if (status == msFinished && m_progress) m_progress->complete();
    SendMigMessage(closing, m_msgId, status);
    m_finished = true;
    m_finishing = false;
    if (onTerminate) {
        try {
            onTerminate();
        } catch (...) {
        }
    }
    return status;
}

void EndOfRun::reportWithoutLog(qint32 AMsgId, const QString& AMigrationDB, const QString& AReason) {
    std::fprintf(stderr, "%s\n", AReason.toUtf8().constData());
    SendMigMessage(AReason, AMsgId, msError);
    SendMigMessage(EndOfRun(AMsgId, AMigrationDB).closingText(msError), AMsgId, msError);
}
