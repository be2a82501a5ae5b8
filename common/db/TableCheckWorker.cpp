/*
 * Runs TableCheck::verify() on one background thread with its own connection. submit() queues a
 * job under the mutex and wakes the thread. run() takes jobs from the front, drops the lock while
 * checking, and appends each outcome, so outcomes keep submit order. m_running counts the job in
 * hand, so drain() waits until the queue is empty and that job has finished. Errors from
 * connecting or reading end up as the outcome's error text.
 */
#include "db/TableCheckWorker.h"

#include <algorithm>

namespace db {

TableCheckWorker::TableCheckWorker(const Connection& like) {
    m_connection.useSettingsOf(like);
    // m_thread is declared last, so every member run() uses exists before the thread starts.
    m_thread = std::thread([this] { run(); });
}

TableCheckWorker::~TableCheckWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // Queued jobs are dropped. The one under way runs to its end, because check() runs outside
        // the lock and m_stop is tested only between jobs.
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread.join();
    // Disconnects only after join(), since the worker thread uses m_connection until then.
    m_connection.disconnect();
}

void TableCheckWorker::submit(const QString& name, std::unique_ptr<TableCheck> check) {
    {
        std::lock_guard lock(m_mutex);
        m_pendingTables.push_back(check->table());
        m_jobs.push_back(Job{name, check->table(), std::move(check)});
    }
    m_wake.notify_one();
}

std::vector<TableCheckWorker::Outcome> TableCheckWorker::drain() {
    std::unique_lock lock(m_mutex);
    // Also waits for the job popped but still running, not only for the queue to empty.
    m_done.wait(lock, [this] { return m_jobs.empty() && m_running == 0; });
    m_pendingTables.clear();
    return std::exchange(m_outcomes, {});
}

bool TableCheckWorker::pending(const QString& table) const {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_pendingTables.begin(), m_pendingTables.end(),
                       [&](const QString& t) { return t.compare(table, Qt::CaseInsensitive) == 0; });
}

void TableCheckWorker::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        // m_stop wins over any jobs still queued.
        if (m_stop) return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_running;
        lock.unlock();
        Outcome outcome = check(job);
        lock.lock();
        m_outcomes.push_back(std::move(outcome));
        --m_running;
        m_done.notify_all();
    }
}

TableCheckWorker::Outcome TableCheckWorker::check(Job& job) {
    Outcome outcome{job.name, std::nullopt, QString(), 0};
    try {
        if (!m_connection.isConnected()) m_connection.connect();
        outcome.result = job.check->verify(m_connection);
    } catch (const std::exception& e) {
        outcome.error = QString::fromUtf8(e.what());
    }
    // Read after a failure too, so the time spent before it counts.
    outcome.seconds = job.check->seconds();
    return outcome;
}

}  // namespace db
