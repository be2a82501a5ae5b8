// Hands items from a reading thread to a writing one. Bounded by the bytes it holds, not
// by the number of items, so memory stays flat whether the rows are small or carry large
// blobs: an item larger than the bound waits for an empty queue and then passes alone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace db {

template <typename Item>
class ByteBoundedQueue {
public:
    explicit ByteBoundedQueue(size_t capacityBytes) : m_capacity(capacityBytes) {}
    ByteBoundedQueue(const ByteBoundedQueue&) = delete;
    ByteBoundedQueue& operator=(const ByteBoundedQueue&) = delete;

    // Producer: waits for room; false when the consumer has given up (stop reading then).
    bool push(Item item, size_t bytes) {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_cancelled || m_items.empty() || m_bytes + bytes <= m_capacity; });
        if (m_cancelled) return false;
        m_items.emplace_back(std::move(item), bytes);
        m_bytes += bytes;
        m_ready.notify_one();
        return true;
    }

    // Producer: nothing more will come.
    void finish() {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_ready.notify_one();
    }

    // Consumer: waits for the next item; none once the producer has finished and all is taken.
    std::optional<Item> pop() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_finished || !m_items.empty(); });
        if (m_items.empty()) return std::nullopt;
        auto [item, bytes] = std::move(m_items.front());
        m_items.pop_front();
        m_bytes -= bytes;
        m_room.notify_one();
        return std::move(item);
    }

    // Consumer: takes nothing more; a waiting or later push returns false.
    void cancel() {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_items.clear();
        m_bytes = 0;
        m_room.notify_all();
    }

private:
    const size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_ready;
    std::deque<std::pair<Item, size_t>> m_items;
    size_t m_bytes = 0;
    bool m_finished = false;
    bool m_cancelled = false;
};

}  // namespace db
