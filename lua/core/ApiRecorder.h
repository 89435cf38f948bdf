// Records what a registration describes, so the Lua API reference can be generated from the
// registrations themselves instead of being kept in step by hand.
//
// Registration records into ApiRecorder::active when one is set (only the documentation tool
// sets it); otherwise recording costs one pointer test per registered member.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Stack.h"

namespace luabind {

struct ApiMember {
    std::string kind;   // "method", "property", "constant", "function"
    std::string name;
    std::string arguments;
    std::string result;
};

struct ApiClass {
    std::string name;
    std::string base;
    std::string constructor;   // e.g. "vec3(number, number, number), value holder"
    bool module = false;
    std::vector<ApiMember> members;
};

class ApiRecorder {
public:
    static ApiRecorder* active;

    std::vector<ApiClass> classes;
    std::map<const void*, std::string> names;   // object key -> script name

    ApiClass& current() { return classes.back(); }
    std::string name_of(const void* key) const
    {
        auto it = names.find(key);
        return it == names.end() ? "?" : it->second;
    }
};

// The word the reference uses for a type, as an argument or as a result.
template <typename T>
std::string type_word(bool as_result)
{
    using Bare = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_void_v<Bare>) {
        return "—";
    } else if constexpr (std::is_same_v<Bare, bool>) {
        return "boolean";
    } else if constexpr (std::is_same_v<Bare, unsigned char>) {
        return as_result ? "flag 0/1" : "boolean";
    } else if constexpr (std::is_floating_point_v<Bare> || std::is_same_v<Bare, TruncatedInt>) {
        return "number";
    } else if constexpr (std::is_integral_v<Bare> || std::is_enum_v<Bare>) {
        return "integer";
    } else if constexpr (std::is_same_v<Bare, std::string>) {
        return "string";
    } else if constexpr (std::is_same_v<Bare, OptionalString>) {
        return "optional string";
    } else if constexpr (std::is_same_v<Bare, FileName>) {
        return "file name";
    } else if constexpr (std::is_same_v<Bare, OptionalFileName>) {
        return "optional file name";
    } else if constexpr (is_vector<Bare>::value) {
        return "list of " + type_word<typename Bare::value_type>(as_result);
    } else if constexpr (is_shared_ptr<Bare>::value) {
        return ApiRecorder::active->name_of(object_key<typename Bare::element_type>()) + " (shared)";
    } else {
        std::string word = ApiRecorder::active->name_of(object_key<Bare>());
        if (as_result && std::is_lvalue_reference_v<T>)
            word += " (reference)";
        return word;
    }
}

template <typename... Args>
std::string argument_words()
{
    std::string words;
    ((words += (words.empty() ? "" : ", ") + type_word<Args>(false)), ...);
    return words.empty() ? "—" : words;
}

template <typename Fn>
struct Signature;
template <typename R, typename C, typename... A>
struct Signature<R (C::*)(A...)> {
    static std::string arguments() { return argument_words<A...>(); }
    static std::string result() { return type_word<R>(true); }
};
template <typename R, typename C, typename... A>
struct Signature<R (C::*)(A...) const> : Signature<R (C::*)(A...)> {};
template <typename R, typename Self, typename... A>
struct Signature<R (*)(Self&, A...)> {
    static std::string arguments() { return argument_words<A...>(); }
    static std::string result() { return type_word<R>(true); }
};

template <typename R, typename... A>
struct FunctionSignature;
template <typename R, typename... A>
struct FunctionSignature<R (*)(A...)> {
    static std::string arguments() { return argument_words<A...>(); }
    static std::string result() { return type_word<R>(true); }
};

} // namespace luabind
