// The native functions Lua calls: constructors, methods, property accessors and module
// functions, each a template thunk that reads its arguments, calls the engine and pushes the
// result. Member pointers travel in the closure's cell (NativeCell) together with the thunk
// that reads them, so a call needs no lookup and a cell is only ever read as what it is.
//
// Engine exceptions stop here: the message is copied, the catch block is left, and only then
// is the Lua error raised. (A C++ exception must never travel through Lua's own frames.)
#pragma once

#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <tuple>
#include <utility>

#include "KORAssert.h"
#include "Stack.h"

namespace luabind {

// `first`: the stack position of the engine function's first parameter, so a precondition the
// engine states on its parameter n becomes Lua's argument error for the script's argument n.
template <typename F>
int guarded(lua_State* L, int first, F&& body)
{
    std::string message;
    int position = 0;
    try {
        KORAssertScope misuse_is_a_script_error;
        return body();
    } catch (const KORArgumentError& e) {
        message = e.what();
        position = e.position();
    } catch (const std::exception& e) {
        message = e.what();
    }
    if (position > 0)
        argument_error(L, first + position - 1, false, message);
    // The message is data, never a format.
    raise(L, "%s", message.c_str());
}

template <typename... Args, size_t... I>
std::tuple<typename Arg<Args>::Stored...> read_args([[maybe_unused]] lua_State* L, [[maybe_unused]] int first,
                                                    [[maybe_unused]] const NumberWords& words,
                                                    std::index_sequence<I...>)
{
    // Braced initialisation reads the arguments left to right.
    return std::tuple<typename Arg<Args>::Stored...> {Arg<Args>::get(L, first + static_cast<int>(I), words[I])...};
}

template <typename... Args>
std::tuple<typename Arg<Args>::Stored...> read_args(lua_State* L, int first, const NumberWords& words = {})
{
    return read_args<Args...>(L, first, words, std::index_sequence_for<Args...> {});
}

// Calls `fn` with the stored arguments and pushes its result; returns the result count.
// `owner` is the position of the object a reference result points into (0 for none).
template <typename R, typename... Args, typename F>
int call_and_push(lua_State* L, int owner, F&& fn, std::tuple<typename Arg<Args>::Stored...>& args)
{
    return std::apply(
        [&](auto&... stored) {
            if constexpr (std::is_void_v<R>) {
                fn(Arg<Args>::pass(stored)...);
                return 0;
            } else {
                push_result<R>(L, owner, fn(Arg<Args>::pass(stored)...));
                return 1;
            }
        },
        args);
}

// The cell of a method or module function: the engine function it calls, and what its number
// arguments are for.
template <typename Fn>
struct FunctionCell {
    NativeCell head;
    Fn fn;
    NumberWords words;
};

// Pushes a native closure whose cell holds `fn` and runs `call`.
template <typename Fn>
void push_function_closure(lua_State* L, Fn fn, int (*call)(lua_State*, NativeCell*), const NumberWords& words = {})
{
    auto* cell = reinterpret_cast<FunctionCell<Fn>*>(push_native_cell(L, sizeof(FunctionCell<Fn>), call));
    std::memcpy(&cell->fn, &fn, sizeof(Fn));
    new (&cell->words) NumberWords(words);
    lua_pushcclosure(L, &call_native, 1);
}

template <typename Fn>
const NumberWords& words_of(NativeCell* cell)
{
    return reinterpret_cast<FunctionCell<Fn>*>(cell)->words;
}

template <typename Fn>
Fn function_of(NativeCell* cell)
{
    Fn fn;
    std::memcpy(&fn, &reinterpret_cast<FunctionCell<Fn>*>(cell)->fn, sizeof(Fn));
    return fn;
}

// --- constructors ------------------------------------------------------------------------

template <typename T, bool Shared, typename... Args>
int construct(lua_State* L)
{
    // Argument 1 is the class table; without it the arguments number as the script wrote them.
    lua_remove(L, 1);
    return guarded(L, 1, [&] {
        auto args = read_args<Args...>(L, 1);
        std::apply(
            [&](auto&... stored) {
                if constexpr (Shared) {
                    Stack<std::shared_ptr<T>>::push(L, std::shared_ptr<T>(new T(Arg<Args>::pass(stored)...)));
                } else {
                    void* memory = alloc_object(L, sizeof(ValueHolder<T>));
                    auto* holder = new (memory) ValueHolder<T>(Arg<Args>::pass(stored)...);
                    attach_class(L, class_keys<T>(), holder->address(), false, !std::is_trivially_destructible_v<T>);
                }
            },
            args);
        return 1;
    });
}

// --- methods -----------------------------------------------------------------------------

template <typename T, typename Fn>
struct Method;

// The object a method runs on: the one at position 1, if it was made as a T or a class
// derived from it.
template <typename T>
T* self_of(lua_State* L)
{
    return static_cast<T*>(check_object(L, 1, class_keys<T>(), true)->address());
}

// A member function, const or not: self from position 1, arguments from position 2.
template <typename T, typename Fn, typename R, typename... Args>
struct MemberMethod {
    static int call(lua_State* L, NativeCell* cell)
    {
        const Fn fn = function_of<Fn>(cell);
        return guarded(L, 2, [&] {
            T* self = self_of<T>(L);
            auto args = read_args<Args...>(L, 2, words_of<Fn>(cell));
            return call_and_push<R, Args...>(L, 1, [&](auto&&... a) -> R { return (self->*fn)(a...); }, args);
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
    static int call(lua_State* L, NativeCell* cell)
    {
        const Fn fn = function_of<Fn>(cell);
        return guarded(L, 2, [&] {
            T* self = self_of<T>(L);
            auto args = read_args<Args...>(L, 2, words_of<Fn>(cell));
            return call_and_push<R, Args...>(L, 1, [&](auto&&... a) -> R { return fn(*self, a...); }, args);
        });
    }
};

// --- module functions --------------------------------------------------------------------

template <typename Fn>
struct Function;

template <typename R, typename... Args>
struct Function<R (*)(Args...)> {
    using Fn = R (*)(Args...);
    static int call(lua_State* L, NativeCell* cell)
    {
        const Fn fn = function_of<Fn>(cell);
        return guarded(L, 1, [&] {
            auto args = read_args<Args...>(L, 1, words_of<Fn>(cell));
            return call_and_push<R, Args...>(L, 0, fn, args);
        });
    }
};

// --- properties --------------------------------------------------------------------------

// A data member read and written as a field. The getter's cell is also what the member lookup
// runs directly, with the object at position 1, so the getter uses no upvalue of its own.
template <typename T, typename M>
struct Property {
    struct Cell {
        NativeCell head;
        M T::*member;
    };

    static M T::*member_of(NativeCell* cell)
    {
        M T::*member;
        std::memcpy(&member, &reinterpret_cast<Cell*>(cell)->member, sizeof(member));
        return member;
    }

    static int get(lua_State* L, NativeCell* cell)
    {
        M T::*member = member_of(cell);
        return guarded(L, 2, [&] {
            T* self = self_of<T>(L);
            // Pushing allocates, and an allocation may run a finalizer that assigns this very
            // member: push a copy taken before anything else can run. (Class-typed members
            // come back as copies anyway: changing one does not change the owner.)
            const M value = self->*member;
            Stack<M>::push(L, value);
            return 1;
        });
    }

    // Upvalue 2 of the setter's closure: the property's name, for the message of a value of
    // the wrong type.
    static int set(lua_State* L, NativeCell* cell)
    {
        M T::*member = member_of(cell);
        return guarded(L, 2, [&] {
            T* self = self_of<T>(L);
            if (const char* why = mismatch<M>(L, 2))
                raise(L, "bad argument #2 to '%s' (%s)", lua_tostring(L, lua_upvalueindex(2)), why);
            self->*member = Stack<M>::get(L, 2);
            return 0;
        });
    }

    static void push_cell(lua_State* L, M T::*member, int (*call)(lua_State*, NativeCell*))
    {
        auto* cell = reinterpret_cast<Cell*>(push_native_cell(L, sizeof(Cell), call));
        std::memcpy(&cell->member, &member, sizeof(member));
    }

    static void push_getter(lua_State* L, M T::*member)
    {
        push_cell(L, member, &get);
        lua_pushcclosure(L, &call_native, 1);
    }

    static void push_setter(lua_State* L, M T::*member, const char* name)
    {
        push_cell(L, member, &set);
        lua_pushstring(L, name);
        lua_pushcclosure(L, &call_native, 2);
    }
};

} // namespace luabind
