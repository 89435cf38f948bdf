// What a bound object looks like inside a Lua full userdata.
//
// Every object userdata made by the binding starts with a header (a tag, and the class the
// object was made as), then holds one ObjectHolder: the object itself (value holder), one
// shared_ptr reference to it (shared holder) or a plain pointer to an object the engine owns
// (pointer holder). The holder answers the object's address and whether it is shared; the class
// in the header decides what type that address may be read as. The tag, read as plain bytes
// before anything treats the memory as a holder, lets the binding refuse a userdata that some
// other library made and a script dressed up with one of our metatables (possible through the
// debug library). A pointer holder keeps the object that owns its referent alive through the
// userdata's user value (see Stack<T>::push_ref).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace luabind {

class ObjectHolder {
public:
    virtual ~ObjectHolder() = default;
    virtual void* address() = 0;
    virtual bool is_shared() const = 0;
    // The owning reference of a shared holder (null for the others).
    virtual const std::shared_ptr<void>* owner() const { return nullptr; }
};

template <typename T>
class ValueHolder final : public ObjectHolder {
public:
    template <typename... Args>
    explicit ValueHolder(Args&&... args) : _value(std::forward<Args>(args)...)
    {
    }
    void* address() override { return &_value; }
    bool is_shared() const override { return false; }

private:
    T _value;
};

class SharedHolder final : public ObjectHolder {
public:
    template <typename T>
    explicit SharedHolder(std::shared_ptr<T> object)
        : _address(const_cast<void*>(static_cast<const void*>(object.get()))), _owner(std::move(object))
    {
    }
    void* address() override { return _address; }
    bool is_shared() const override { return true; }
    const std::shared_ptr<void>* owner() const override { return &_owner; }

private:
    void* _address;
    std::shared_ptr<void> _owner;
};

class PointerHolder final : public ObjectHolder {
public:
    explicit PointerHolder(void* object) : _address(object) {}
    void* address() override { return _address; }
    bool is_shared() const override { return false; }

private:
    void* _address;
};

} // namespace luabind
