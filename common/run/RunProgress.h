// How far a copy program's whole run is, as its progress records carry it (MigProgress.h):
// the run is a list of steps, each with its share of the run's time; the step that copies
// counts its items, so that its share fills item by item. The count reaches its total only
// through complete(), which the end of the run calls just before it reports success: a
// launcher that shows 100 % shows a program that is done.
#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <optional>
#include <span>

struct ProgressStep {
    const char* name;  // the phase's name as PhaseTimes prints it
    int share;         // of the whole run's wall time, per mille
};

// The sum of the shares, for the tables' own check that they make up the whole run.
constexpr int ShareSum(std::span<const ProgressStep> steps) {
    int sum = 0;
    for (const ProgressStep& step : steps) sum += step.share;
    return sum;
}

class RunProgress final {
public:
    using Send = std::function<void(const QString& text)>;
    // The records' total: a thousand counts per share.
    static constexpr qint64 kPerShare = 1000;

    RunProgress(std::span<const ProgressStep> steps, Send send,
                std::chrono::milliseconds interval = std::chrono::milliseconds(250));

    qint64 total() const { return m_total; }

    // The named step starts, every step before it in the list is done: sends the count. A name
    // the list does not hold, or one behind the current step, changes nothing.
    void begin(QStringView name);
    // The current step consists of items (rows, images): the count moves with them.
    void countItems(qint64 items);
    void advance(qint64 n = 1) {
        m_itemsDone += n;
        if (std::chrono::steady_clock::now() >= m_next) sendNow();
    }
    // The program is done: the total, once.
    void complete();

private:
    qint64 position() const;
    void sendNow();

    std::span<const ProgressStep> m_steps;
    Send m_send;
    std::chrono::milliseconds m_interval;
    std::chrono::steady_clock::time_point m_next = std::chrono::steady_clock::time_point::max();
    qint64 m_total = 0;
    qsizetype m_step = -1;   // the current step's index
    qint64 m_stepStart = 0;  // the count at its start
    qint64 m_items = 0;      // its items, 0 when it counts none
    qint64 m_itemsDone = 0;
    std::optional<qint64> m_sent;
    bool m_complete = false;
};
