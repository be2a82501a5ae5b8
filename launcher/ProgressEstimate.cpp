#include "ProgressEstimate.h"

#include <algorithm>
#include <cmath>

namespace {

// floor(100 * done / total) for 0 <= done <= total, without forming 100 * done, which
// leaves the 64-bit range once done passes 9.2e16.
int percentOf(qint64 done, qint64 total) {
    const qint64 hundredth = total / 100;
    const qint64 rest = total % 100;
    // p * total <= 100 * done, written as done - p * hundredth >= p * rest / 100 (rounded up).
    int p = 100;
    while (p > 0 && done - p * hundredth < (p * rest + 99) / 100) --p;
    return p;
}

}  // namespace

QString RemainingText(int minutes) {
    if (minutes < 0) return {};
    if (minutes == 0) return QStringLiteral("noch weniger als eine Minute");
    if (minutes == 1) return QStringLiteral("noch etwa 1 Minute");
    return QStringLiteral("noch etwa %1 Minuten").arg(minutes);
}

QString ProgressLineText(const ProgressState& state, bool rehearsal) {
    // A rehearsal copies only into its scratch folder: it never says "kopiert".
    const QString percent = rehearsal ? QStringLiteral("Probelauf: %1 % durchlaufen").arg(state.percent)
                                      : QStringLiteral("%1 % kopiert").arg(state.percent);
    return state.remainingMinutes < 0
               ? percent
               : percent + QStringLiteral(", ") + RemainingText(state.remainingMinutes);
}

ProgressState ProgressEstimate::update(ProgressCount count, qint64 nowMs) {
    ProgressState state;
    // A source that grew since it was counted would pass 100.
    const qint64 done = std::clamp<qint64>(count.done, 0, count.total);
    state.percent = count.total <= 0 ? 100 : percentOf(done, count.total);
    if (!m_firstMs) {
        m_firstMs = nowMs;
        m_firstDone = done;
        return state;
    }
    const qint64 elapsed = nowMs - *m_firstMs;
    const qint64 progressed = done - m_firstDone;
    if (done >= count.total || elapsed < kSteadyAfterMs || progressed <= 0 ||
        double(progressed) < kSteadyAfterShare * double(count.total))
        return state;
    const double remainingMs = double(count.total - done) * double(elapsed) / double(progressed);
    // A rest under a minute is told as such: "etwa 1 Minute" for the last seconds would not be true.
    state.remainingMinutes = remainingMs < 60000.0 ? 0 : int(std::ceil(remainingMs / 60000.0));
    return state;
}

bool IntervalGate::due(qint64 nowMs) {
    if (m_lastMs && nowMs - *m_lastMs < m_intervalMs) return false;
    m_lastMs = nowMs;
    return true;
}
