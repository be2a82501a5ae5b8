// What the launcher makes of a copy program's progress records: the percentage and,
// once the rate is steady, the remaining time. Times are milliseconds of any monotonic
// clock, handed in, so the estimate is the same in the window, the unattended run and
// the tests.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

#include "MigProgress.h"

struct ProgressState {
    int percent = 0;  // 0 to 100
    // Rounded up; 0 for less than a minute; -1 while the rate is not steady yet, or when done.
    int remainingMinutes = -1;
    friend bool operator==(const ProgressState&, const ProgressState&) = default;
};

// "noch etwa N Minuten" ("noch etwa 1 Minute", "noch weniger als eine Minute" for 0); empty for -1.
QString RemainingText(int minutes);
// "45 % kopiert, noch etwa 12 Minuten", or only the percentage; in a rehearsal
// "Probelauf: 45 % durchlaufen, …".
QString ProgressLineText(const ProgressState& state, bool rehearsal = false);

class ProgressEstimate final {
public:
    // The rate counts only after this long and this share of the work since the first record:
    // the first seconds of a copy (connecting, small tables) say little about the rest.
    static constexpr qint64 kSteadyAfterMs = 10000;
    static constexpr double kSteadyAfterShare = 0.02;

    ProgressState update(ProgressCount count, qint64 nowMs);

private:
    std::optional<qint64> m_firstMs;
    qint64 m_firstDone = 0;
};

// True at the first call and then whenever at least intervalMs have passed since the
// last true: the unattended run's progress lines.
class IntervalGate final {
public:
    explicit IntervalGate(qint64 intervalMs) : m_intervalMs(intervalMs) {}
    bool due(qint64 nowMs);

private:
    qint64 m_intervalMs;
    std::optional<qint64> m_lastMs;
};
