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
        return *this;
    }

    template <typename Fn>
    ClassBuilder& method(const char* name, Fn fn)
    {
        push_function_upvalue(_L, fn);
        lua_pushcclosure(_L, &Method<T, Fn>::call, 1);
        set_method(_L, ClassIdentity<T>::keys, name);
        return *this;
    }

    template <typename M, typename C>
    ClassBuilder& property(const char* name, M C::*member)
    {
        static_assert(std::is_base_of_v<C, T>, "the member must belong to the class or a base");
        M T::*own = member;
        push_function_upvalue(_L, own);
        lua_pushcclosure(_L, &Property<T, M>::get, 1);
        push_function_upvalue(_L, own);
        lua_pushstring(_L, name);
        lua_pushcclosure(_L, &Property<T, M>::set, 2);
        set_property(_L, ClassIdentity<T>::keys, name);
        return *this;
    }

    ClassBuilder& constant(const char* name, lua_Integer value)
    {
        set_constant(_L, name, value);
        return *this;
    }

    Binding& end_class()
    {
        lua_pop(_L, 1);
        return _parent;
    }

private:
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
        push_function_upvalue(_L, fn);
        lua_pushcclosure(_L, &Function<Fn>::call, 1);
        lua_rawset(_L, -3);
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
const void* downcast_probe(void* address)
{
    if (!address)
        return object_key<Derived>();
    Derived* derived = dynamic_cast<Derived*>(static_cast<Base*>(address));
    return static_cast<void*>(derived) == address ? object_key<Derived>() : nullptr;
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
        return ClassBuilder<T>(_L, *this);
    }

    ModuleBuilder begin_module(const char* name)
    {
        luabind::begin_module(_L, _table, name);
        return ModuleBuilder(_L, *this);
    }

private:
    lua_State* _L;
    int _table;
};

} // namespace luabind
