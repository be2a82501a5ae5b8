// How a rehearsal's copy program ends: before the outcome is told (the launcher ends the
// program once it reads a final status), its problem list goes into the scratch folder,
// with what the checks at the end found; a run that reached its end tells status 2 even
// with problems, one that could not go on status 3 with the reason in the list.
#pragma once

#include <QString>
#include <functional>

class EndOfRun;
class ProblemList;

class RehearsalEnd final {
public:
    // lastError: the last error the run met, the reason when nothing else says why.
    RehearsalEnd(ProblemList& problems, QString path, std::function<QString()> lastError);
    RehearsalEnd(const RehearsalEnd&) = delete;
    RehearsalEnd& operator=(const RehearsalEnd&) = delete;

    // Hooks into end's outcome (EndOfRun::decideOutcome); end must outlive nothing of this.
    void attach(EndOfRun& end);

private:
    quint8 outcome(EndOfRun& end, quint8 asked);

    ProblemList& m_problems;
    QString m_path;
    std::function<QString()> m_lastError;
    bool m_written = false;
    quint8 m_status = 0;
};
