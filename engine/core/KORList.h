// A growable list of values with checked indexing, the list type of the atlas and the font.
// Every index is checked: reading or erasing past the end is a programming error.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "KORAssert.h"

// Wraps a std::vector, so its rules hold here too: growing may move the items, and references from
// get() or iterators must not be kept across an insertion or erasure.
template <typename T>
class KORList {
public:
    size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    T& get(size_t index)
    {
        KOR_ASSERT(index < _items.size());
        return _items[index];
    }
    const T& get(size_t index) const
    {
        KOR_ASSERT(index < _items.size());
        return _items[index];
    }
    void insert(size_t index, const T& item)
    {
        // An index equal to the size is allowed and appends.
        KOR_ASSERT(index <= _items.size());
        _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(index), item);
    }
    void erase(size_t index)
    {
        KOR_ASSERT(index < _items.size());
        _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // Erases [first, last).
    void erase_range(size_t first, size_t last)
    {
        KOR_ASSERT(first < _items.size());
        KOR_ASSERT(last < _items.size() + 1);
        // An empty range fails the check, so callers must skip the call when there is nothing to
        // erase. In a list of 5, (3, 5) removes the last two items, while (2, 2) fails.
        KOR_ASSERT(first < last);
        _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(first),
                     _items.begin() + static_cast<std::ptrdiff_t>(last));
    }
    void push_back(const T& item) { _items.push_back(item); }
    void pop_back()
    {
        KOR_ASSERT(!_items.empty());
        _items.pop_back();
    }
    void clear() { _items.clear(); }
    void reserve(size_t n) { _items.reserve(n); }
    void resize(size_t n) { _items.resize(n); }
    template <typename Less>
    void sort(Less less)
    {
        std::sort(_items.begin(), _items.end(), less);
    }
    // Iteration is read-only; items are changed through get().
    typename std::vector<T>::const_iterator begin() const { return _items.begin(); }
    typename std::vector<T>::const_iterator end() const { return _items.end(); }

private:
    std::vector<T> _items;
};
