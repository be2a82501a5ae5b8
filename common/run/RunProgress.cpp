#include "RunProgress.h"

#include <algorithm>

#include "MigProgress.h"

RunProgress::RunProgress(std::span<const ProgressStep> steps, Send send, std::chrono::milliseconds interval)
    : m_steps(steps), m_send(std::move(send)), m_interval(interval), m_total(ShareSum(steps) * kPerShare) {}

void RunProgress::begin(QStringView name) {
    const auto found = std::find_if(m_steps.begin(), m_steps.end(), [&](const ProgressStep& step) {
        return name == QString::fromUtf8(step.name);
    });
    if (found == m_steps.end()) return;
    const qsizetype index = found - m_steps.begin();
    if (index < m_step) return;
    m_step = index;
    m_stepStart = ShareSum(m_steps.first(size_t(index))) * kPerShare;
    m_items = 0;
    m_itemsDone = 0;
    sendNow();
}

void RunProgress::countItems(qint64 items) {
    m_items = std::max<qint64>(items, 0);
    m_itemsDone = 0;
    sendNow();
}

qint64 RunProgress::position() const {
    if (m_complete) return m_total;
    qint64 position = m_stepStart;
    if (m_step >= 0 && m_items > 0) {
        // A source that grew since it was counted stays inside its step.
        const qint64 done = std::clamp<qint64>(m_itemsDone, 0, m_items);
        position +=
            qint64(double(m_steps[size_t(m_step)].share * kPerShare) * double(done) / double(m_items));
    }
    // Only complete() says that the program is done.
    return std::min(position, m_total - 1);
}

void RunProgress::complete() {
    if (m_complete) return;
    m_complete = true;
    sendNow();
}

void RunProgress::sendNow() {
    m_next = std::chrono::steady_clock::now() + m_interval;
    const qint64 done = position();
    // The count only climbs: a step's first items may round to where it started.
    if (m_sent && done <= *m_sent) return;
    m_send(EncodeProgressText({done, m_total}));
    m_sent = done;
}
