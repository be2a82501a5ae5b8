// Reads ahead on a thread of its own: the reader fills a byte-bounded queue from one
// database while the caller's thread writes into another, so both engines work at once.
// A database error of the reader must reach the run where reading and writing on one
// thread would have met it: the source connection's error handler is held back while the
// reader runs, and rethrow() calls it on the caller's thread before passing the error on.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "db/ByteBoundedQueue.h"
#include "db/Connection.h"

namespace db {

template <typename Item>
class ReadAhead {
public:
    // Starts read(*this) at once; read pushes until it is done or push() returns false.
    ReadAhead(Connection& source, size_t capacityBytes, std::function<void(ReadAhead&)> read)
        : m_source(source), m_handler(std::exchange(source.onError, nullptr)), m_queue(capacityBytes) {
        m_thread = std::thread([this, read = std::move(read)] {
            read(*this);
            m_queue.finish();
        });
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    // Stops the reader (it may be in the middle of a fetch) and waits for it.
    ~ReadAhead() {
        m_queue.cancel();
        m_thread.join();
        m_source.onError = m_handler;
    }

    // Reader side.
    bool push(Item item, size_t bytes) { return m_queue.push(std::move(item), bytes); }
    // Writer side: the next item; none when the reader is done.
    std::optional<Item> pop() { return m_queue.pop(); }
    // Writer side: an error the reader caught, now on this thread.
    [[noreturn]] void rethrow(const std::exception_ptr& error) const {
        try {
            std::rethrow_exception(error);
        } catch (const DbError& e) {
            if (m_handler) m_handler(e);
            throw;
        }
    }

private:
    Connection& m_source;
    const decltype(Connection::onError) m_handler;
    ByteBoundedQueue<Item> m_queue;
    std::thread m_thread;
};

}  // namespace db
