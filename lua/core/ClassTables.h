// The Lua side of bound classes: the tables each class has, their lookup metamethods, and the
// checks and pushes that move objects across the boundary.
//
// Each class has three tables, all kept in the registry under the class's identity keys:
//   static table  the global the script sees (`vec3`); constructor as __call, constants
//   object table  the metatable of every object; methods, property getters and setters
//   const twin    an object table whose methods and setters all raise an error
// A table proves it is the genuine table of a class by storing its identity key under a
// private key: registry[table[private key]] == table.
#pragma once

#include <cstdint>
#include <string>

#include "Holders.h"
#include "LuaHeaders.h"

namespace luabind {

// Three unique addresses per C++ type: the identity keys of its tables.
struct ClassKeys {
    char object_key;
    char static_key;
    char const_key;
};

template <typename T>
struct ClassIdentity {
    static ClassKeys keys;
};
template <typename T>
ClassKeys ClassIdentity<T>::keys;

template <typename T>
const void* object_key()
{
    return &ClassIdentity<T>::keys.object_key;
}

// The first upvalue of a property getter closure: lets the member lookup read a property
// without a second Lua call. `get` pushes the property of the object at `object_index`, whose
// class's object table is at `class_table`, or 0 when the caller has verified that the
// object's metatable is that table.
struct NativeGetter {
    static const uint32_t TAG = 0x4b4f5250;   // "KORP"
    uint32_t tag = TAG;
    int (*get)(lua_State* L, NativeGetter* self, int object_index, int class_table) = nullptr;
};

// A downcast probe answers the derived class's object key when the object at `address`
// (read as the base type) is of the derived type at that same address, or null otherwise.
using DowncastProbe = const void* (*)(void* address);

// Raises a Lua error whose message is the position of the nearest script line on the call
// stack followed by the formatted text (lua_pushfstring's formats). Our metamethods call
// setters and getters from C, where Lua's own error function would find no position.
[[noreturn]] void raise(lua_State* L, const char* format, ...);

// Registration. Each leaves the stack as it found it unless it says otherwise.
// Pushes the static table of class `name` in the table at `parent` (built if absent).
void bind_class(lua_State* L, int parent, const char* name, const ClassKeys& keys);
// As bind_class, then links the class to its base and adds the downcast probe to the base.
void extend_class(lua_State* L, int parent, const char* name, const ClassKeys& keys, const ClassKeys& base,
                  DowncastProbe probe);
// Stores the function on top of the stack (popped) as method `name` of the object table, and
// an error under that name in the const twin.
void set_method(lua_State* L, const ClassKeys& keys, const char* name);
// Stores a getter and a setter closure (setter on top, both popped) as property `name`.
void set_property(lua_State* L, const ClassKeys& keys, const char* name);
// With the static table on top: a constant, and the guard that makes it read-only.
void set_constant(lua_State* L, const char* name, lua_Integer value);
// With the static table below the constructor closure: stores it as __call (popped).
void set_constructor(lua_State* L);
// Pushes the module table `name` in the table at `parent` (built if absent).
void begin_module(lua_State* L, int parent, const char* name);

// Run time.
// The holder at `index` if it is an object of the class `keys` (or of a class derived from
// it); raises the binding's Lua errors otherwise.
ObjectHolder* check_object(lua_State* L, int index, const void* class_object_key);
// As check_object, with the class's object table at the (pseudo-)index `class_table`, which
// settles the common case without a registry lookup. A `class_table` of 0 means the caller
// has already seen that the object's metatable is the class's object table.
ObjectHolder* check_object(lua_State* L, int index, const void* class_object_key, int class_table);
// As check_object, and the holder must be shared.
ObjectHolder* check_shared_object(lua_State* L, int index, const void* class_object_key);
// Pushes a new userdata of `holder_size` bytes for a holder to be constructed in.
void* alloc_object(lua_State* L, size_t holder_size);
// Gives the userdata on top of the stack, whose holder is now constructed, the object table of
// class `class_object_key`, refined by the downcast probes (when `downcast` is set) to the
// run-time class of `address`.
void attach_class(lua_State* L, const void* class_object_key, void* address, bool downcast);

} // namespace luabind
