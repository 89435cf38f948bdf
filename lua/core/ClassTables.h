// The Lua side of bound classes: the tables each class has, their lookup metamethods, and the
// checks and pushes that move objects across the boundary.
//
// Each class has three tables, all kept in the registry under the class's identity keys:
//   static table  the global the script sees (`vec3`); constructor as __call, constants
//   object table  the metatable of every object; methods, property getters and setters
//   const twin    an object table whose methods and setters all raise an error
// A table proves it is the genuine table of a class by storing its identity key under a
// private key: registry[table[private key]] == table.
//
// The tables are reachable from a script (`vec3.___class`, getmetatable) and can be changed by
// it, so they only decide what a name means. Whether an object may be used as a class is
// decided by the class recorded in the object's own userdata when it was made, which no script
// can change: every native call checks that, whatever table it was found through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Holders.h"
#include "LuaHeaders.h"

namespace luabind {

struct ClassKeys;

// A downcast probe answers whether the object at `address` (read as the base type) is of the
// derived type at that same address (or is null).
using DowncastProbe = bool (*)(void* address);

struct Downcast {
    const ClassKeys* derived;
    DowncastProbe probe;
};

// One per C++ type: three unique addresses (the identity keys of its tables in the registry),
// and what the binding knows of its relatives on the C++ side, out of a script's reach.
struct ClassKeys {
    char object_key;
    char static_key;
    char const_key;
    // The class this one was registered as extending.
    const ClassKeys* base;
    // The classes registered as extending this one, in registration order.
    std::vector<Downcast> derived;
};

template <typename T>
struct ClassIdentity {
    static ClassKeys keys;
};
template <typename T>
ClassKeys ClassIdentity<T>::keys;

template <typename T>
const ClassKeys& class_keys()
{
    return ClassIdentity<T>::keys;
}

template <typename T>
const void* object_key()
{
    return &ClassIdentity<T>::keys.object_key;
}

// Raises a Lua error whose message is the position of the nearest script line on the call
// stack followed by the formatted text (lua_pushfstring's formats). Our metamethods call
// setters and getters from C, where Lua's own error function would find no position.
[[noreturn]] void raise(lua_State* L, const char* format, ...);
// Lua's own form of an argument error for the native function running now: "bad argument #2
// to 'add' (why)", or "calling 'add' on bad self (why)" for the object of a method called with
// ':'. `self`: the value is the object a method runs on (a '.' call gets a hint to use ':').
[[noreturn]] void argument_error(lua_State* L, int index, bool self, const std::string& why);
// Of `names`, the one a slip of the keyboard away from `wanted`, or "" when none is that close.
std::string closest_name(const std::string& wanted, std::vector<std::string> names);
// For a message handler: Lua's "attempt to call a nil value (method 'name')" for a method our
// class lacks, said as "Class has no method 'name'; did you mean 'nome'?" when the frame that
// failed (level 1) shows which object it was called on; otherwise `message` as it is.
std::string name_missing_method(lua_State* L, const std::string& message);

// Registration. Each leaves the stack as it found it unless it says otherwise.
// Pushes the static table of class `name` in the table at `parent` (built if absent).
void bind_class(lua_State* L, int parent, const char* name, const ClassKeys& keys);
// As bind_class, then links the class to its base and, for a polymorphic base, records the
// probe that recognises an object of the class behind a pointer to the base.
void extend_class(lua_State* L, int parent, const char* name, ClassKeys& keys, ClassKeys& base, DowncastProbe probe);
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
// The holder at `index` if it was made as an object of the class `keys` or of a class derived
// from it; raises Lua's argument error otherwise. `self`: the value is the object a method
// runs on, and the message hints at ':' when the method was called with '.'.
ObjectHolder* check_object(lua_State* L, int index, const ClassKeys& keys, bool self = false);
// As check_object, and the holder must be shared.
ObjectHolder* check_shared_object(lua_State* L, int index, const ClassKeys& keys);
// Pushes a new userdata of `holder_size` bytes for a holder to be constructed in.
void* alloc_object(lua_State* L, size_t holder_size);
// Gives the userdata on top of the stack, whose holder is now constructed, the class `keys`,
// refined by the downcast probes (when `downcast` is set) to the run-time class of `address`:
// its object table becomes the metatable, and the class is recorded in the userdata. A holder
// with nothing to destroy (`finalized` false; a value, never a reference, which a finalizer
// must disown before its owner may go) is attached without a finalizer.
void attach_class(lua_State* L, const ClassKeys& keys, void* address, bool downcast, bool finalized = true);

// What every native closure of the binding carries as its one upvalue: a cell in a full
// userdata that starts with a tag no other userdata has, and the function that knows the
// rest of the cell. The closure's C function is always call_native, so the code that reads a
// cell is the code that wrote it, even when a script moves closures or upvalues around.
struct NativeCell {
    static const char TAG[8];
    char tag[8];
    int (*call)(lua_State* L, NativeCell* self);
};

// Pushes a new cell of `size` bytes whose `call` is `call`; returns it for the rest to be filled.
NativeCell* push_native_cell(lua_State* L, size_t size, int (*call)(lua_State*, NativeCell*));
// The C function of every native closure: runs the cell in upvalue 1.
int call_native(lua_State* L);
// The cell of the native closure at `index`, or null when the value is anything else.
NativeCell* native_cell_of(lua_State* L, int index);

} // namespace luabind
