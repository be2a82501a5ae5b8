#include "RehearsalEnd.h"

#include "EndOfRun.h"
#include "ProblemList.h"
#include "ovMigMsg.h"

RehearsalEnd::RehearsalEnd(ProblemList& problems, QString path, std::function<QString()> lastError)
    : m_problems(problems), m_path(std::move(path)), m_lastError(std::move(lastError)) {}

void RehearsalEnd::attach(EndOfRun& end) {
    end.setRehearsal(true);
    end.decideOutcome = [this, &end](quint8 asked, quint8) { return outcome(end, asked); };
}

quint8 RehearsalEnd::outcome(EndOfRun& end, quint8 asked) {
    if (m_written) return m_status;  // a second end repeats the first one's word
    m_written = true;
    m_status = asked;
    // Only a run that reached its end has been through the check of what it wrote.
    if (asked == msFinished) m_problems.reach(kSectionCheck);
    // What the check of the copy found is a problem of the rehearsal too.
    for (const QString& reason : end.reasons())
        if (!reason.isEmpty()) m_problems.add(kSectionCheck, reason);
    if (asked != msFinished && m_problems.count() == 0) {
        const QString reason = m_lastError ? m_lastError() : QString();
        m_problems.add(
            kSectionDatabases,
            reason.isEmpty() ? QStringLiteral("Der Probelauf konnte nicht fortgesetzt werden") : reason);
    }
    try {
        m_problems.write(m_path);
    } catch (const std::exception& e) {
        m_status = msError;
        end.logLine(QString::fromUtf8(e.what()));
    }
    return m_status;
}
