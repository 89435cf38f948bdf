// Conversions between Lua values and engine types, one Stack<T> per kind of type.
//
//   Stack<T>::get(L, index)   reads an argument (raising Lua's argument errors)
//   Stack<T>::push(L, value)  pushes a result
//
// Numbers: float and double from any finite number that stays finite in the engine's type;
// int, unsigned and enumerations need an integer value. bool and byte flags read Lua truth (0 is true) and bytes come back as integers.
// Strings copy. std::vector is a sequence table (nil reads as empty). shared_ptr needs a shared
// holder and pushes nil for null. Any other class is a bound class: read by copy or by
// reference into its holder, pushed as a value holder (copy) or, for references, a pointer holder.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "ClassTables.h"
#include "FileNames.h"
#include "KORAssert.h"

namespace luabind {

template <typename T>
struct is_shared_ptr : std::false_type {};
template <typename T>
struct is_shared_ptr<std::shared_ptr<T>> : std::true_type {};

template <typename T>
struct is_vector : std::false_type {};
template <typename T, typename A>
struct is_vector<std::vector<T, A>> : std::true_type {};

struct OptionalString;

struct TruncatedInt;

struct FileName;
struct OptionalFileName;

template <typename T>
constexpr bool is_bound_v = std::is_class_v<T> && !std::is_same_v<T, std::string> &&
                            !std::is_same_v<T, OptionalString> && !std::is_same_v<T, TruncatedInt> &&
                            !std::is_same_v<T, FileName> && !std::is_same_v<T, OptionalFileName> &&
                            !is_vector<T>::value && !is_shared_ptr<T>::value;

template <typename T, typename Enable = void>
struct Stack;

// Why a number cannot be an engine number of type T (pushed on the stack), or null. Every number
// the engine takes ends up in a position, a matrix, a size or a clock, where one infinity or NaN
// spreads to everything computed from it and the picture silently goes blank; and a finite Lua
// number beyond a float's range arrives as a float's infinity. `noun` names what the number is
// for ("finite distance expected, got inf").
template <typename T>
const char* not_finite(lua_State* L, lua_Number value, const char* noun)
{
    if (!std::isfinite(value))
        return lua_pushfstring(L, "finite %s expected, got %s", noun, kor_describe_value(value).c_str());
    if (!std::isfinite(static_cast<T>(value)))
        return lua_pushfstring(L, "%s within \u00b1%s expected, got %s", noun,
                               kor_describe_value(std::numeric_limits<T>::max()).c_str(),
                               kor_describe_value(value).c_str());
    return nullptr;
}

template <typename T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static T get(lua_State* L, int index, const char* noun = "number")
    {
        const lua_Number value = luaL_checknumber(L, index);
        if (const char* why = not_finite<T>(L, value, noun))
            luaL_argerror(L, index, why);
        return static_cast<T>(value);
    }
    static void push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
};

template <typename T>
constexpr bool is_integer_v =
    (std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, unsigned char>) || std::is_enum_v<T>;

// The integer type an engine integer or enumeration is stored as.
template <typename T, bool = std::is_enum_v<T>>
struct StoredInteger {
    using type = T;
};
template <typename T>
struct StoredInteger<T, true> {
    using type = std::underlying_type_t<T>;
};

// The Lua integers an engine integer of type T takes: its own range, and for unsigned types
// also the negative numbers of the same width, which arrive as their two's complement (the
// show counts a text window down past zero that way).
template <typename T>
struct IntegerRange {
    using Engine = typename StoredInteger<T>::type;
    static constexpr bool wide = sizeof(Engine) >= sizeof(lua_Integer);
    static constexpr lua_Integer lowest = wide ? LUA_MININTEGER : std::numeric_limits<std::make_signed_t<Engine>>::min();
    static constexpr lua_Integer highest = wide ? LUA_MAXINTEGER : static_cast<lua_Integer>(std::numeric_limits<Engine>::max());
    static bool holds(lua_Integer value) { return value >= lowest && value <= highest; }
};

// Why an integer value cannot be an engine integer of type T (pushed on the stack), or null.
template <typename T>
const char* out_of_range(lua_State* L, lua_Integer value)
{
    using Range = IntegerRange<T>;
    if (Range::holds(value))
        return nullptr;
    return lua_pushfstring(L, "value out of range (%I to %I)", Range::lowest, Range::highest);
}

template <typename T>
struct Stack<T, std::enable_if_t<is_integer_v<T>>> {
    static T get(lua_State* L, int index)
    {
        const lua_Integer value = luaL_checkinteger(L, index);
        if (const char* why = out_of_range<T>(L, value))
            luaL_argerror(L, index, why);
        return static_cast<T>(static_cast<typename IntegerRange<T>::Engine>(value));
    }
    static void push(lua_State* L, T value) { lua_pushinteger(L, static_cast<lua_Integer>(value)); }
};

// A number truncated toward zero to an int, as ivec2's constructor takes its components:
// one beyond int's range, or not finite, is an argument error (the conversion would be undefined).
struct TruncatedInt {
    int value;
    operator int() const { return value; }
};

template <>
struct Stack<TruncatedInt> {
    static TruncatedInt get(lua_State* L, int index)
    {
        const lua_Number number = luaL_checknumber(L, index);
        if (!std::isfinite(number))
            luaL_argerror(L, index, not_finite<float>(L, number, "number"));
        const lua_Number whole = std::trunc(static_cast<float>(number));
        if (!(whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()))
            luaL_argerror(L, index, lua_pushfstring(L, "value out of range (%I to %I)",
                                                    static_cast<lua_Integer>(std::numeric_limits<int>::min()),
                                                    static_cast<lua_Integer>(std::numeric_limits<int>::max())));
        return {static_cast<int>(whole)};
    }
};

template <>
struct Stack<bool> {
    static bool get(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
    static void push(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
};

// Byte flags: set from Lua truth like bool, read back as 0 or 1.
template <>
struct Stack<unsigned char> {
    static unsigned char get(lua_State* L, int index) { return lua_toboolean(L, index) ? 1 : 0; }
    static void push(lua_State* L, unsigned char value) { lua_pushinteger(L, value); }
};

template <>
struct Stack<std::string> {
    static std::string get(lua_State* L, int index)
    {
        size_t length = 0;
        const char* text = luaL_checklstring(L, index, &length);
        return std::string(text, length);
    }
    static void push(lua_State* L, const std::string& value) { lua_pushlstring(L, value.data(), value.size()); }
};

// Why the value at `index` cannot be read as a T ("number expected, got string"), or null.
// Covers the types whose own readers raise argument errors; objects explain themselves.
template <typename T>
const char* mismatch(lua_State* L, int index)
{
    if constexpr (is_vector<T>::value) {
        if (lua_isnoneornil(L, index))
            return nullptr;
        if (!lua_istable(L, index))
            return lua_pushfstring(L, "table expected, got %s", luaL_typename(L, index));
        index = lua_absindex(L, index);
        lua_Integer count = luaL_len(L, index);
        for (lua_Integer i = 1; i <= count; ++i) {
            lua_geti(L, index, i);
            const char* why = mismatch<typename T::value_type>(L, -1);
            if (why)
                return lua_pushfstring(L, "element %d: %s", static_cast<int>(i), why);
            lua_pop(L, 1);
        }
        return nullptr;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (lua_isnumber(L, index))
            return not_finite<T>(L, lua_tonumber(L, index), "number");
        return lua_pushfstring(L, "number expected, got %s", luaL_typename(L, index));
    } else if constexpr (is_integer_v<T>) {
        int is_integer = 0;
        const lua_Integer value = lua_tointegerx(L, index, &is_integer);
        if (is_integer)
            return out_of_range<T>(L, value);
        if (lua_isnumber(L, index))
            return "number has no integer representation";
        return lua_pushfstring(L, "number expected, got %s", luaL_typename(L, index));
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (lua_isstring(L, index))
            return nullptr;
        return lua_pushfstring(L, "string expected, got %s", luaL_typename(L, index));
    } else if constexpr (std::is_same_v<T, FileName>) {
        if (!lua_isstring(L, index))
            return lua_pushfstring(L, "file name expected, got %s", luaL_typename(L, index));
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        if (const void* nul = std::memchr(text, '\0', length))
            return lua_pushfstring(L, "file name expected, got a string with a NUL byte at %d",
                                   static_cast<int>(static_cast<const char*>(nul) - text) + 1);
        return nullptr;
    } else {
        (void)L;
        (void)index;
        return nullptr;
    }
}

// A string argument that may be left out (nil or none reads as the empty string).
struct OptionalString {
    std::string value;
};

template <>
struct Stack<OptionalString> {
    static OptionalString get(lua_State* L, int index)
    {
        if (lua_isnoneornil(L, index))
            return {};
        return {Stack<std::string>::get(L, index)};
    }
};

// A file name a script passes to the engine. Lua strings may hold NUL bytes, and a C path ends at
// the first: "crate.png\0.evil" would open crate.png. Such a name is an argument error.
struct FileName {
    std::string value;
};

// A relative name leads to the script's folder (FileNames.h).
template <>
struct Stack<FileName> {
    static FileName get(lua_State* L, int index)
    {
        if (const char* why = mismatch<FileName>(L, index))
            luaL_argerror(L, index, why);
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return {resolve_file_name(L, std::string(text, length))};
    }
};

// A file name that may be left out (nil or none reads as "").
struct OptionalFileName {
    std::string value;
};

template <>
struct Stack<OptionalFileName> {
    static OptionalFileName get(lua_State* L, int index)
    {
        if (lua_isnoneornil(L, index))
            return {};
        return {Stack<FileName>::get(L, index).value};
    }
};

template <typename T>
struct Stack<std::vector<T>> {
    static std::vector<T> get(lua_State* L, int index)
    {
        std::vector<T> list;
        if (lua_isnoneornil(L, index))
            return list;
        index = lua_absindex(L, index);
        luaL_checktype(L, index, LUA_TTABLE);
        lua_Integer count = luaL_len(L, index);
        list.reserve(count > 0 ? static_cast<size_t>(count) : 0);
        for (lua_Integer i = 1; i <= count; ++i) {
            lua_geti(L, index, i);
            if (const char* why = mismatch<T>(L, -1))
                luaL_argerror(L, index, lua_pushfstring(L, "element %d: %s", static_cast<int>(i), why));
            list.push_back(Stack<T>::get(L, lua_gettop(L)));
            lua_pop(L, 1);
        }
        return list;
    }
    static void push(lua_State* L, const std::vector<T>& list)
    {
        lua_createtable(L, static_cast<int>(list.size()), 0);
        lua_Integer i = 0;
        for (const T& item : list) {
            Stack<T>::push(L, item);
            lua_rawseti(L, -2, ++i);
        }
    }
};

template <typename T>
struct Stack<std::shared_ptr<T>> {
    static std::shared_ptr<T> get(lua_State* L, int index)
    {
        ObjectHolder* holder = check_shared_object(L, index, class_keys<T>());
        // Accepted as T (or a class derived from it) at the same address: share ownership.
        return std::shared_ptr<T>(*holder->owner(), static_cast<T*>(holder->address()));
    }
    static void push(lua_State* L, const std::shared_ptr<T>& object)
    {
        if (!object) {
            lua_pushnil(L);
            return;
        }
        void* memory = alloc_object(L, sizeof(SharedHolder));
        auto* holder = new (memory) SharedHolder(object);
        attach_class(L, class_keys<T>(), holder->address(), std::is_polymorphic_v<T>);
    }
};

// A bound class, by value.
template <typename T>
struct Stack<T, std::enable_if_t<is_bound_v<T>>> {
    static_assert(alignof(ValueHolder<T>) <= alignof(void*) || alignof(ValueHolder<T>) <= 8,
                  "Lua userdata memory is only 8-byte aligned");

    static T& get_ref(lua_State* L, int index)
    {
        return *static_cast<T*>(check_object(L, index, class_keys<T>())->address());
    }
    static T get(lua_State* L, int index) { return get_ref(L, index); }
    static void push(lua_State* L, const T& value)
    {
        void* memory = alloc_object(L, sizeof(ValueHolder<T>));
        auto* holder = new (memory) ValueHolder<T>(value);
        attach_class(L, class_keys<T>(), holder->address(), false, !std::is_trivially_destructible_v<T>);
    }
    // A result by reference: the Lua object refers to the engine's own. The object at `owner`
    // (the one the reference was taken from; 0 for none) is kept alive as the new object's
    // user value for as long as the reference exists, so the reference can never outlive it.
    static void push_ref(lua_State* L, T& object, int owner)
    {
        void* memory = alloc_object(L, sizeof(PointerHolder));
        auto* holder = new (memory) PointerHolder(const_cast<std::remove_const_t<T>*>(&object));
        attach_class(L, class_keys<std::remove_const_t<T>>(), holder->address(), std::is_polymorphic_v<T>);
        if (owner != 0) {
            lua_pushvalue(L, owner);
            lua_setuservalue(L, -2);
        }
    }
};

// What a function's number arguments are for, in the order of its parameters, for its error
// messages ("finite distance expected, got inf"); a number without a word is a "number".
class NumberWords {
public:
    NumberWords() = default;
    NumberWords(std::initializer_list<const char*> words)
    {
        size_t i = 0;
        for (const char* word : words)
            if (i < _words.size())
                _words[i++] = word;
    }
    const char* operator[](size_t i) const { return i < _words.size() && _words[i] ? _words[i] : "number"; }

private:
    std::array<const char*, 4> _words {};
};

// Reads a value of type T, saying what a number is for where T is one.
template <typename T>
T read_value(lua_State* L, int index, const char* noun)
{
    if constexpr (std::is_floating_point_v<T>)
        return Stack<T>::get(L, index, noun);
    else
        return Stack<T>::get(L, index);
}

// How an argument of declared type A is read, kept while the call runs, and passed.
template <typename A>
struct Arg {
    using Stored = std::decay_t<A>;
    static Stored get(lua_State* L, int index, const char* noun) { return read_value<Stored>(L, index, noun); }
    static Stored& pass(Stored& stored) { return stored; }
};

// A bound class by reference: the callee works on the object inside the holder.
template <typename U>
struct Arg<U&> {
    using Bare = std::remove_const_t<U>;
    static constexpr bool by_reference = is_bound_v<Bare>;
    using Stored = std::conditional_t<by_reference, Bare*, Bare>;
    static Stored get(lua_State* L, int index, const char* noun)
    {
        if constexpr (by_reference)
            return &Stack<Bare>::get_ref(L, index);
        else
            return read_value<Bare>(L, index, noun);
    }
    static U& pass(Stored& stored)
    {
        if constexpr (by_reference)
            return *stored;
        else
            return stored;
    }
};

// Pushes a function's result; `owner` is the (absolute) position of the object a reference
// result was taken from, or 0.
template <typename R>
void push_result(lua_State* L, int owner, R&& result)
{
    using Bare = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (std::is_lvalue_reference_v<R> && is_bound_v<Bare>) {
        Stack<Bare>::push_ref(L, const_cast<Bare&>(result), owner);
    } else if constexpr (std::is_lvalue_reference_v<R>) {
        // The engine's own list or string: copied before pushing, which may run finalizers.
        const Bare copy = result;
        Stack<Bare>::push(L, copy);
    } else {
        Stack<Bare>::push(L, result);
    }
}

} // namespace luabind
