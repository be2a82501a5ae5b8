// Reads tables back for their check on a thread and an attachment of its own, so that the
// check of one table overlaps the copy of the next instead of adding to it. The attachment
// is opened on the first check and closed with the worker: structure changes after the copy
// must not find the tables still in use by it. Outcomes come back in the order given.
#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "db/Connection.h"
#include "db/TableCheck.h"

namespace db {

class TableCheckWorker final {
public:
    struct Outcome {
        QString name;                            // as given to submit()
        std::optional<TableCheckResult> result;  // none when the table could not be read back
        QString error;                           // then: what the engine said
        double seconds = 0;                      // the check's own time, hashing included
    };

    // Checks run against the database of like, with its user, role and character set.
    explicit TableCheckWorker(const Connection& like);
    TableCheckWorker(const TableCheckWorker&) = delete;
    TableCheckWorker& operator=(const TableCheckWorker&) = delete;
    // Waits for the check under way; checks not yet begun are dropped.
    ~TableCheckWorker();

    // Call after the table's last commit: the check sees the table as committed then and later.
    void submit(const QString& name, std::unique_ptr<TableCheck> check);
    // Waits for every submitted check; their outcomes in the order submitted.
    std::vector<Outcome> drain();
    // Names submitted and not yet drained.
    bool pending(const QString& table) const;

private:
    struct Job {
        QString name;
        QString table;
        std::unique_ptr<TableCheck> check;
    };
    void run();
    Outcome check(Job& job);

    Connection m_connection;  // used by the worker thread only, until it has ended
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job> m_jobs;
    std::vector<QString> m_pendingTables;
    std::vector<Outcome> m_outcomes;
    size_t m_running = 0;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace db
