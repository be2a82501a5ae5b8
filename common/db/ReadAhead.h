// Reads ahead on a thread of its own: the reader fills a byte-bounded queue from one
// database while the caller's thread writes into another, so both engines work at once.
// Items cross between the threads in batches, so small rows do not cost a hand-over each.
// A database error of the reader must reach the run where reading and writing on one
// thread would have met it: the source connection's error handler is held back while the
// reader runs, and rethrow() calls it on the caller's thread before passing the error on.
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "db/ByteBoundedQueue.h"
#include "db/Connection.h"

namespace db {

template <typename Item>
class ReadAhead {
public:
    // Starts read(*this) at once; read pushes until it is done or push() returns false.
    ReadAhead(Connection& source, size_t capacityBytes, std::function<void(ReadAhead&)> read)
        : m_held(source), m_queue(capacityBytes), m_batchBytes(capacityBytes / 16) {
        m_thread = std::thread([this, read = std::move(read)] {
            read(*this);
            flush();
            m_queue.finish();
        });
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    // Stops the reader (it may be in the middle of a fetch) and waits for it.
    ~ReadAhead() {
        m_queue.cancel();
        m_thread.join();
    }

    // Reader side; false when the writer has given up.
    bool push(Item item, size_t bytes) {
        m_filling.push_back(std::move(item));
        m_fillingBytes += bytes;
        return m_fillingBytes < m_batchBytes || flush();
    }
    // Writer side: the next item; none when the reader is done.
    std::optional<Item> pop() {
        if (m_taking.empty()) {
            std::optional<std::vector<Item>> batch = m_queue.pop();
            if (!batch) return std::nullopt;
            m_taking.assign(std::make_move_iterator(batch->begin()), std::make_move_iterator(batch->end()));
        }
        Item item = std::move(m_taking.front());
        m_taking.pop_front();
        return item;
    }
    // Writer side: an error the reader caught, now on this thread.
    [[noreturn]] void rethrow(const std::exception_ptr& error) const {
        try {
            std::rethrow_exception(error);
        } catch (const DbError& e) {
            if (m_held.handler()) m_held.handler()(e);
            throw;
        }
    }

private:
    bool flush() {
        if (m_filling.empty()) return true;
        const size_t bytes = std::exchange(m_fillingBytes, 0);
        return m_queue.push(std::exchange(m_filling, {}), bytes);
    }

    const HeldErrorHandler m_held;  // back once the reader has been joined
    ByteBoundedQueue<std::vector<Item>> m_queue;
    const size_t m_batchBytes;
    std::vector<Item> m_filling;  // the reader's
    size_t m_fillingBytes = 0;
    std::deque<Item> m_taking;  // the writer's
    std::thread m_thread;
};

}  // namespace db
