// Where a run's time goes, for the benchmark: wall and CPU seconds (of the whole process,
// all its threads, and of the thread that runs the phases) of each phase, written to stderr
// when the program ends. Only a run
// started with OV_PHASE_TIMES set to a non-empty value measures; the log never sees it.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <ctime>
#include <vector>

class PhaseTimes final {
public:
    PhaseTimes();
    PhaseTimes(const PhaseTimes&) = delete;
    PhaseTimes& operator=(const PhaseTimes&) = delete;
    ~PhaseTimes();  // writes the table

    // The phase before ends here and the named one starts.
    void begin(const QString& name);

    struct Phase {
        QString name;
        double wall = 0;
        double cpu = 0;
        double ownThreadCpu = 0;  // of the thread that called begin(); the rest is the others'
    };
    // The phases ended so far, in their order.
    const std::vector<Phase>& phases() const { return m_phases; }
    // One line per phase, "phase<TAB>wall<TAB>cpu<TAB>name", seconds with three decimals.
    QString table() const;
    // One line per phase, "thread<TAB>own<TAB>others<TAB>name": the CPU seconds of the thread
    // that runs the phases and of the other threads together.
    QString threadTable() const;

private:
    void endCurrent();

    bool m_enabled = false;
    QString m_current;
    QElapsedTimer m_wall;
    std::clock_t m_cpu = 0;
    double m_threadCpu = 0;
    std::vector<Phase> m_phases;
};
