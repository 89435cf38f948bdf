// A fixed-size single-producer single-consumer queue of trivially copyable values.
// push and pop never block or allocate, so the audio callback can use it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

template <typename T, size_t Capacity>
class KORSpscQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    bool push(const T& value)
    {
        size_t tail = _tail.load(std::memory_order_relaxed);
        if (tail - _head.load(std::memory_order_acquire) == Capacity)
            return false;
        _items[tail & (Capacity - 1)] = value;
        _tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    bool pop(T& value)
    {
        size_t head = _head.load(std::memory_order_relaxed);
        if (head == _tail.load(std::memory_order_acquire))
            return false;
        value = _items[head & (Capacity - 1)];
        _head.store(head + 1, std::memory_order_release);
        return true;
    }

    // Exact when called from the producer or the consumer thread while the other is idle;
    // otherwise a snapshot that may be one step stale.
    size_t size() const { return _tail.load(std::memory_order_acquire) - _head.load(std::memory_order_acquire); }

private:
    std::array<T, Capacity> _items {};
    alignas(64) std::atomic<size_t> _head {0};
    alignas(64) std::atomic<size_t> _tail {0};
};
