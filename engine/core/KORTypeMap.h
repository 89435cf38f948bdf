// Named values of one type, each a constant, a pointer read when asked or a callback called when
// asked: the storage of KORUniformMap, one map per uniform type.
//
//   KORTypeMap<float> floats;
//   floats.add("u_glow", 0.5f);
//   for (const auto& [name, store] : floats.entries()) use(name, store.get_value());
//
// Adding a name that is already there changes nothing: clear() and add again.
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <unordered_map>

template <typename T>
class KORTypeMap {
public:
    struct valueStore {
        enum Kind : int32_t { VALUE = 0, POINTER = 1, CALLBACK = 2 };

        int32_t kind = VALUE;
        T value {};
        const T* pointer = nullptr;
        std::function<T()> callback;

        T get_value() const
        {
            if (kind == POINTER)
                return *pointer;
            if (kind == CALLBACK)
                return callback();
            return value;
        }
    };

    void add(const std::string& name, const T& value)
    {
        valueStore store;
        store.value = value;
        _entries.emplace(name, std::move(store));
    }
    void add(const std::string& name, const T* pointer)
    {
        valueStore store;
        store.kind = valueStore::POINTER;
        store.pointer = pointer;
        _entries.emplace(name, std::move(store));
    }
    void add(const std::string& name, std::function<T()> callback)
    {
        valueStore store;
        store.kind = valueStore::CALLBACK;
        store.callback = std::move(callback);
        _entries.emplace(name, std::move(store));
    }

    void clear() { _entries.clear(); }
    size_t size() const { return _entries.size(); }
    const std::unordered_map<std::string, valueStore>& entries() const { return _entries; }

    void print_map() const
    {
        std::cout << "map = " << std::endl;
        for (const auto& entry : _entries)
            std::cout << "key = " << entry.first << std::endl;
    }

private:
    std::unordered_map<std::string, valueStore> _entries;
};
