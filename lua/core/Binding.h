// The registration interface: how wrap files describe a class or a module to Lua.
//
//   Binding(L)
//       .begin_class<glm::vec3>("vec3")
//           .constructor<Held::Value, float, float, float>()
//           .property("x", &glm::vec3::x)
//       .end_class()
//       .extend_class<Poly, KORRenderObj>("Poly")
//           .constructor<Held::Shared>()
//           .method("init", &Poly::init)
//       .end_class()
//       .begin_module("KORGeometry")
//           .function("cube", &KORGeometry::cube)
//       .end_module();
//
// Classes and modules live in the global table. A method may also be a free function whose
// first parameter is the object, to adapt an engine signature to what the script passes.
#pragma once

#include <type_traits>

#include "ApiRecorder.h"
#include "Calls.h"

namespace luabind {

enum class Held { Value, Shared };

class Binding;

template <typename T>
class ClassBuilder {
public:
    ClassBuilder(lua_State* L, Binding& parent) : _L(L), _parent(parent) {}

    // The constructor the class table's __call runs; Value puts the object in the userdata,
    // Shared creates it with new and hands it to a shared_ptr.
    template <Held Kind, typename... Args>
    ClassBuilder& constructor()
    {
        lua_pushcfunction(_L, (&construct<T, Kind == Held::Shared, Args...>));
        lua_pushstring(_L, "__call");
        lua_insert(_L, -2);
        lua_rawset(_L, -3);
        if (ApiRecorder::active) {
            std::string arguments = sizeof...(Args) ? argument_words<Args...>() : "";
            ApiRecorder::active->current().constructor = ApiRecorder::active->current().name + "(" + arguments + "), " +
                                                         (Kind == Held::Shared ? "shared" : "value") + " holder";
        }
        return *this;
    }

    // `words` says what its number arguments are for, in its error messages.
    template <typename Fn>
    ClassBuilder& method(const char* name, Fn fn, const NumberWords& words = {})
    {
        push_function_closure(_L, fn, &Method<T, Fn>::call, words);
        set_method(_L, ClassIdentity<T>::keys, name);
        if (ApiRecorder::active)
            record("method", name, Signature<Fn>::arguments(), Signature<Fn>::result());
        return *this;
    }

    template <typename M, typename C>
    ClassBuilder& property(const char* name, M C::*member)
    {
        static_assert(std::is_base_of_v<C, T>, "the member must belong to the class or a base");
        M T::*own = member;
        Property<T, M>::push_getter(_L, own);
        Property<T, M>::push_setter(_L, own, name);
        set_property(_L, ClassIdentity<T>::keys, name);
        if (ApiRecorder::active)
            record("property", name, "", type_word<M>(true));
        return *this;
    }

    ClassBuilder& constant(const char* name, lua_Integer value)
    {
        set_constant(_L, name, value);
        if (ApiRecorder::active)
            record("constant", name, "", std::to_string(value));
        return *this;
    }

    Binding& end_class()
    {
        lua_pop(_L, 1);
        return _parent;
    }

private:
    // Only called while a recorder is active.
    void record(const char* kind, const char* name, const std::string& arguments, const std::string& result)
    {
        // A name registered again replaces the earlier entry, as in the class table.
        auto& members = ApiRecorder::active->current().members;
        for (ApiMember& m : members)
            if (m.name == name && m.kind == kind) {
                m = ApiMember {kind, name, arguments, result};
                return;
            }
        members.push_back(ApiMember {kind, name, arguments, result});
    }

    lua_State* _L;
    Binding& _parent;
};

class ModuleBuilder {
public:
    ModuleBuilder(lua_State* L, Binding& parent) : _L(L), _parent(parent) {}

    template <typename Fn>
    ModuleBuilder& function(const char* name, Fn fn)
    {
        lua_pushstring(_L, name);
        push_function_closure(_L, fn, &Function<Fn>::call);
        lua_rawset(_L, -3);
        if (ApiRecorder::active)
            ApiRecorder::active->current().members.push_back(
                ApiMember {"function", name, FunctionSignature<Fn>::arguments(), FunctionSignature<Fn>::result()});
        return *this;
    }

    Binding& end_module()
    {
        lua_pop(_L, 1);
        return _parent;
    }

private:
    lua_State* _L;
    Binding& _parent;
};

template <typename Derived, typename Base>
bool downcast_probe(void* address)
{
    Derived* derived = dynamic_cast<Derived*>(static_cast<Base*>(address));
    return derived && static_cast<void*>(derived) == address;
}

class Binding {
public:
    // Registers into the global table.
    explicit Binding(lua_State* L) : _L(L)
    {
        lua_pushglobaltable(L);
        _table = lua_gettop(L);
    }
    ~Binding() { lua_settop(_L, _table - 1); }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    template <typename T>
    ClassBuilder<T> begin_class(const char* name)
    {
        bind_class(_L, _table, name, ClassIdentity<T>::keys);
        record_class(name, object_key<T>(), "");
        return ClassBuilder<T>(_L, *this);
    }

    template <typename T, typename Base>
    ClassBuilder<T> extend_class(const char* name)
    {
        static_assert(std::is_base_of_v<Base, T>, "extend_class needs a base of the class");
        DowncastProbe probe = nullptr;
        if constexpr (std::is_polymorphic_v<Base>)
            probe = &downcast_probe<T, Base>;
        luabind::extend_class(_L, _table, name, ClassIdentity<T>::keys, ClassIdentity<Base>::keys, probe);
        record_class(name, object_key<T>(), ApiRecorder::active ? ApiRecorder::active->name_of(object_key<Base>()) : "");
        return ClassBuilder<T>(_L, *this);
    }

    ModuleBuilder begin_module(const char* name)
    {
        luabind::begin_module(_L, _table, name);
        if (ApiRecorder::active) {
            ApiRecorder::active->classes.push_back(ApiClass {name, "", "", true, {}});
        }
        return ModuleBuilder(_L, *this);
    }

private:
    void record_class(const char* name, const void* key, const std::string& base)
    {
        if (!ApiRecorder::active)
            return;
        ApiRecorder::active->names[key] = name;
        ApiRecorder::active->classes.push_back(ApiClass {name, base, "", false, {}});
    }

    lua_State* _L;
    int _table;
};

} // namespace luabind
