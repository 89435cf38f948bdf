// The native functions Lua calls: constructors, methods, property accessors and module
// functions, each a template thunk that reads its arguments, calls the engine and pushes the
// result. Member pointers travel as the closure's first upvalue, so a call needs no lookup.
//
// Engine exceptions stop here: the message is copied, the catch block is left, and only then
// is the Lua error raised. (A C++ exception must never travel through Lua's own frames.)
#pragma once

#include <cstring>
#include <exception>
#include <string>
#include <tuple>
#include <utility>

#include "KORAssert.h"
#include "Stack.h"

namespace luabind {

template <typename F>
int guarded(lua_State* L, F&& body)
{
    std::string message;
    try {
        KORAssertScope misuse_is_a_script_error;
        return body();
    } catch (const std::exception& e) {
        message = e.what();
    }
    // The message is data, never a format.
    raise(L, "%s", message.c_str());
}

template <typename... Args, size_t... I>
std::tuple<typename Arg<Args>::Stored...> read_args([[maybe_unused]] lua_State* L, [[maybe_unused]] int first,
                                                    std::index_sequence<I...>)
{
    // Braced initialisation reads the arguments left to right.
    return std::tuple<typename Arg<Args>::Stored...> {Arg<Args>::get(L, first + static_cast<int>(I))...};
}

template <typename... Args>
std::tuple<typename Arg<Args>::Stored...> read_args(lua_State* L, int first)
{
    return read_args<Args...>(L, first, std::index_sequence_for<Args...> {});
}

// Calls `fn` with the stored arguments and pushes its result; returns the result count.
template <typename R, typename... Args, typename F>
int call_and_push(lua_State* L, F&& fn, std::tuple<typename Arg<Args>::Stored...>& args)
{
    return std::apply(
        [&](auto&... stored) {
            if constexpr (std::is_void_v<R>) {
                fn(Arg<Args>::pass(stored)...);
                return 0;
            } else {
                push_result<R>(L, fn(Arg<Args>::pass(stored)...));
                return 1;
            }
        },
        args);
}

template <typename Fn>
Fn& upvalue_function(lua_State* L)
{
    KOR_ASSERT(lua_isuserdata(L, lua_upvalueindex(1)));
    void* fn = lua_touserdata(L, lua_upvalueindex(1));
    KOR_ASSERT(fn);
    return *static_cast<Fn*>(fn);
}

template <typename Fn>
void push_function_upvalue(lua_State* L, Fn fn)
{
    void* memory = lua_newuserdata(L, sizeof(Fn));
    std::memcpy(memory, &fn, sizeof(Fn));
}

// --- constructors ------------------------------------------------------------------------

template <typename T, bool Shared, typename... Args>
int construct(lua_State* L)
{
    // Argument 1 is the class table; without it the arguments number as the script wrote them.
    lua_remove(L, 1);
    return guarded(L, [&] {
        auto args = read_args<Args...>(L, 1);
        std::apply(
            [&](auto&... stored) {
                if constexpr (Shared) {
                    Stack<std::shared_ptr<T>>::push(L, std::shared_ptr<T>(new T(Arg<Args>::pass(stored)...)));
                } else {
                    void* memory = alloc_object(L, sizeof(ValueHolder<T>));
                    auto* holder = new (memory) ValueHolder<T>(Arg<Args>::pass(stored)...);
                    attach_class(L, object_key<T>(), holder->address(), false);
                }
            },
            args);
        return 1;
    });
}

// --- methods -----------------------------------------------------------------------------

template <typename T, typename Fn>
struct Method;

// A member function, const or not: self from position 1, arguments from position 2.
template <typename T, typename Fn, typename R, typename... Args>
struct MemberMethod {
    static int call(lua_State* L)
    {
        Fn fn = upvalue_function<Fn>(L);
        return guarded(L, [&] {
            T* self = static_cast<T*>(check_object(L, 1, object_key<T>(), lua_upvalueindex(2))->address());
            auto args = read_args<Args...>(L, 2);
            return call_and_push<R, Args...>(L, [&](auto&&... a) -> R { return (self->*fn)(a...); }, args);
        });
    }
};

template <typename T, typename R, typename C, typename... Args>
struct Method<T, R (C::*)(Args...)> : MemberMethod<T, R (C::*)(Args...), R, Args...> {};

template <typename T, typename R, typename C, typename... Args>
struct Method<T, R (C::*)(Args...) const> : MemberMethod<T, R (C::*)(Args...) const, R, Args...> {};

// A free function standing in for a method: its first parameter is the object.
template <typename T, typename R, typename Self, typename... Args>
struct Method<T, R (*)(Self&, Args...)> {
    using Fn = R (*)(Self&, Args...);
    static int call(lua_State* L)
    {
        Fn fn = upvalue_function<Fn>(L);
        return guarded(L, [&] {
            T* self = static_cast<T*>(check_object(L, 1, object_key<T>(), lua_upvalueindex(2))->address());
            auto args = read_args<Args...>(L, 2);
            return call_and_push<R, Args...>(L, [&](auto&&... a) -> R { return fn(*self, a...); }, args);
        });
    }
};

// --- module functions --------------------------------------------------------------------

template <typename Fn>
struct Function;

template <typename R, typename... Args>
struct Function<R (*)(Args...)> {
    using Fn = R (*)(Args...);
    static int call(lua_State* L)
    {
        Fn fn = upvalue_function<Fn>(L);
        return guarded(L, [&] {
            auto args = read_args<Args...>(L, 1);
            return call_and_push<R, Args...>(L, fn, args);
        });
    }
};

// --- properties --------------------------------------------------------------------------

// What a property's closures carry: the member, and the reader the member lookup calls directly.
template <typename T, typename M>
struct PropertyCell {
    NativeGetter native;
    M T::*member;
};

template <typename T, typename M>
struct Property {
    using Cell = PropertyCell<T, M>;

    static int read(lua_State* L, Cell* cell, int object_index, int class_table)
    {
        return guarded(L, [&] {
            T* self = static_cast<T*>(check_object(L, object_index, object_key<T>(), class_table)->address());
            // Class-typed members come back as copies: changing one does not change the owner.
            Stack<M>::push(L, self->*(cell->member));
            return 1;
        });
    }

    static int native_read(lua_State* L, NativeGetter* native, int object_index, int class_table)
    {
        return read(L, reinterpret_cast<Cell*>(native), object_index, class_table);
    }

    static void push_cell(lua_State* L, M T::*member)
    {
        auto* cell = static_cast<Cell*>(lua_newuserdata(L, sizeof(Cell)));
        cell->native = NativeGetter {};
        cell->native.get = &native_read;
        cell->member = member;
    }

    // Upvalues: the cell, the class's object table.
    static int get(lua_State* L)
    {
        return read(L, static_cast<Cell*>(lua_touserdata(L, lua_upvalueindex(1))), 1, lua_upvalueindex(2));
    }

    // Upvalues: the cell, the class's object table, the property's name (for the message of a
    // value of the wrong type).
    static int set(lua_State* L)
    {
        auto* cell = static_cast<Cell*>(lua_touserdata(L, lua_upvalueindex(1)));
        return guarded(L, [&] {
            T* self = static_cast<T*>(check_object(L, 1, object_key<T>(), lua_upvalueindex(2))->address());
            if (const char* why = mismatch<M>(L, 2))
                raise(L, "bad argument #2 to '%s' (%s)", lua_tostring(L, lua_upvalueindex(3)), why);
            self->*(cell->member) = Stack<M>::get(L, 2);
            return 0;
        });
    }
};

} // namespace luabind
