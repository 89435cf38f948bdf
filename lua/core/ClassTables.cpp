#include "ClassTables.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace luabind {

void raise(lua_State* L, const char* format, ...)
{
    lua_Debug frame;
    bool placed = false;
    for (int level = 1; !placed && lua_getstack(L, level, &frame); ++level) {
        lua_getinfo(L, "Sl", &frame);
        if (frame.currentline > 0) {
            lua_pushfstring(L, "%s:%d: ", frame.short_src, frame.currentline);
            placed = true;
        }
    }
    if (!placed)
        lua_pushliteral(L, "");
    va_list args;
    va_start(args, format);
    lua_pushvfstring(L, format, args);
    va_end(args);
    lua_concat(L, 2);
    lua_error(L);
    std::abort();   // lua_error never returns
}

namespace {

const char HOLDER_TAG[8] = {'K', 'O', 'R', 'H', 'O', 'L', 'D', '1'};
// Where the holder starts in the userdata: after the tag, at an offset any holder can live at.
const size_t HOLDER_OFFSET = 16;

// The holder in the userdata at `index`, or null when that userdata is not one of ours.
ObjectHolder* holder_at(lua_State* L, int index)
{
    auto* bytes = static_cast<unsigned char*>(lua_touserdata(L, index));
    if (!bytes || lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) < HOLDER_OFFSET + sizeof(ObjectHolder) ||
        std::memcmp(bytes, HOLDER_TAG, sizeof(HOLDER_TAG)) != 0)
        return nullptr;
    return reinterpret_cast<ObjectHolder*>(bytes + HOLDER_OFFSET);
}

// The private key under which every class table stores its own identity key.
char g_identity_field;

const char* const GETTERS = "___getters";
const char* const SETTERS = "___setters";
const char* const TYPE = "___type";
const char* const SUPER = "___super";
const char* const CLASS = "___class";
const char* const PARENT = "___parent";
const char* const DOWNCAST = "__downcast";

void rawget_field(lua_State* L, int table, const char* key)
{
    lua_pushstring(L, key);
    lua_rawget(L, table < 0 ? table - 1 : table);
}

void rawset_field(lua_State* L, int table, const char* key)
{
    // value on top
    lua_pushstring(L, key);
    lua_insert(L, -2);
    lua_rawset(L, table < 0 ? table - 1 : table);
}

void push_registered(lua_State* L, const void* key)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, key);
}

// The ___type of the table at `index`, or `fallback` when it has none.
std::string type_name_of(lua_State* L, int index, const char* fallback)
{
    if (!lua_istable(L, index))
        return fallback;
    rawget_field(L, index, TYPE);
    std::string name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : fallback;
    lua_pop(L, 1);
    return name;
}

// True when the table at `index` is the genuine table of some class.
bool is_genuine(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    lua_rawgetp(L, index, &g_identity_field);
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) {
        lua_pop(L, 1);
        return false;
    }
    const void* key = lua_touserdata(L, -1);
    lua_pop(L, 1);
    push_registered(L, key);
    bool genuine = lua_rawequal(L, -1, index);
    lua_pop(L, 1);
    return genuine;
}

// The text between the first '<' and the last '>' of a type name: the class's full name.
std::string full_name_of(const std::string& type)
{
    size_t open = type.find('<');
    size_t close = type.rfind('>');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return type;
    return type.substr(open + 1, close - open - 1);
}

int gc_object(lua_State* L)
{
    if (ObjectHolder* holder = holder_at(L, 1)) {
        std::memset(lua_touserdata(L, 1), 0, sizeof(HOLDER_TAG));
        holder->~ObjectHolder();
    }
    return 0;
}

// True when the metatable of the value at 1, now on top of the stack, is the table this
// metamethod closure belongs to (upvalue 1), or failing that, any genuine class table.
bool metatable_is_genuine(lua_State* L)
{
    return lua_rawequal(L, -1, lua_upvalueindex(1)) || is_genuine(L, -1);
}

// __index of object and static tables: (value, key). Upvalues: the class table it belongs to
// and that table's getters, so the common case needs no lookup of either.
int index_member(lua_State* L)
{
    const bool own_metatable = lua_getmetatable(L, 1) && lua_rawequal(L, -1, lua_upvalueindex(1));
    if (!own_metatable && (lua_gettop(L) < 3 || !is_genuine(L, -1))) {
        std::string type = lua_istable(L, -1) ? type_name_of(L, -1, "<unknown>") : "<unknown>";
        raise(L, "invalid meta table found when try to get property '%s.%s'", type.c_str(),
              luaL_tolstring(L, 2, nullptr));
    }
    const bool on_object = lua_type(L, 1) == LUA_TUSERDATA;
    bool own_table = own_metatable;
    for (;;) {
        // Stack: value, key, table
        lua_pushvalue(L, 2);
        if (lua_rawget(L, -2) != LUA_TNIL)
            return 1;
        lua_pop(L, 1);

        // The object's own class has just been verified as its metatable; a base class found
        // through ___super still has to check the object.
        const int table = lua_gettop(L);
        const int verified_table = own_table ? 0 : table;
        if (own_table)
            lua_pushvalue(L, lua_upvalueindex(2));
        else
            rawget_field(L, -1, GETTERS);
        own_table = false;
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (lua_iscfunction(L, -1)) {
                if (on_object && lua_getupvalue(L, -1, 1)) {
                    auto* native = static_cast<NativeGetter*>(lua_touserdata(L, -1));
                    if (native && lua_type(L, -1) == LUA_TUSERDATA && lua_rawlen(L, -1) >= sizeof(NativeGetter) &&
                        native->tag == NativeGetter::TAG)
                        return native->get(L, native, 1, verified_table);
                    lua_pop(L, 1);
                }
                if (on_object) {
                    lua_pushvalue(L, 1);
                    lua_call(L, 1, 1);
                } else {
                    lua_call(L, 0, 1);
                }
                return 1;
            }
            if (!lua_isnil(L, -1))
                return 1;
            lua_pop(L, 1);
        }
        lua_pop(L, 1);

        rawget_field(L, -1, SUPER);
        if (!lua_istable(L, -1)) {
            lua_pushnil(L);
            return 1;
        }
        lua_remove(L, -2);
    }
}

// __newindex of object and static tables: (value, key, new value).
int assign_member(lua_State* L)
{
    if (!lua_getmetatable(L, 1) || !metatable_is_genuine(L)) {
        std::string type = lua_istable(L, -1) ? type_name_of(L, -1, "<unknown>") : "<unknown>";
        raise(L, "invalid meta table found when try to set property '%s.%s'", type.c_str(),
                          luaL_tolstring(L, 2, nullptr));
    }
    const bool on_object = lua_type(L, 1) == LUA_TUSERDATA;
    for (;;) {
        // Stack: value, key, new value, table
        rawget_field(L, -1, SETTERS);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (lua_iscfunction(L, -1)) {
                if (on_object) {
                    lua_pushvalue(L, 1);
                    lua_pushvalue(L, 3);
                    lua_call(L, 2, 0);
                } else {
                    lua_pushvalue(L, 3);
                    lua_call(L, 1, 0);
                }
                return 0;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);

        rawget_field(L, -1, SUPER);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            std::string type = type_name_of(L, -1, "<unknown>");
            raise(L, "property '%s.%s' is not found or not writable", type.c_str(),
                              luaL_tolstring(L, 2, nullptr));
        }
        lua_remove(L, -2);
    }
}

// __index of module tables: (module, key); only reached for keys the table lacks.
int index_module(lua_State* L)
{
    rawget_field(L, 1, GETTERS);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_iscfunction(L, -1)) {
            lua_call(L, 0, 1);
            return 1;
        }
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

// __newindex of module tables: a setter if one is registered, otherwise a plain store.
int assign_module(lua_State* L)
{
    rawget_field(L, 1, SETTERS);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_iscfunction(L, -1)) {
            lua_pushvalue(L, 3);
            lua_call(L, 1, 0);
            return 0;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

// The setter of a constant: (upvalue 1 = "static_class<N>.NAME").
int read_only_error(lua_State* L)
{
    raise(L, "property '%s' is read-only", lua_tostring(L, lua_upvalueindex(1)));
}

// What a method of the const twin does: (upvalue 1 = method name).
int const_object_error(lua_State* L)
{
    raise(L, "'%s' cannot be called on a read-only object", lua_tostring(L, lua_upvalueindex(1)));
}

// Pushes a new table that is its own metatable, with identity key `key`, type name `type`,
// the lookup metamethods and empty getter and setter tables; registers it under `key`.
void push_class_table(lua_State* L, const void* key, const std::string& type, bool with_gc)
{
    lua_newtable(L);
    int table = lua_gettop(L);
    lua_pushvalue(L, table);
    lua_setmetatable(L, table);
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawsetp(L, table, &g_identity_field);
    lua_newtable(L);
    int getters = lua_gettop(L);
    lua_pushvalue(L, getters);
    rawset_field(L, table, GETTERS);
    lua_pushvalue(L, table);
    lua_pushvalue(L, getters);
    lua_pushcclosure(L, &index_member, 2);
    rawset_field(L, table, "__index");
    lua_pop(L, 1);
    lua_pushvalue(L, table);
    lua_pushcclosure(L, &assign_member, 1);
    rawset_field(L, table, "__newindex");
    if (with_gc) {
        lua_pushcfunction(L, &gc_object);
        rawset_field(L, table, "__gc");
    }
    lua_newtable(L);
    rawset_field(L, table, SETTERS);
    lua_pushstring(L, type.c_str());
    rawset_field(L, table, TYPE);
    lua_pushvalue(L, table);
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

std::string qualified_name(lua_State* L, int parent, const char* name)
{
    rawget_field(L, parent, TYPE);
    std::string prefix;
    if (lua_type(L, -1) == LUA_TSTRING)
        prefix = full_name_of(lua_tostring(L, -1)) + ".";
    lua_pop(L, 1);
    return prefix + name;
}

// Stores the value on top into field `name` of the getters or setters of the table at `table`.
void set_in_subtable(lua_State* L, int table, const char* subtable, const char* name)
{
    rawget_field(L, table, subtable);
    lua_insert(L, -2);
    rawset_field(L, -2, name);
    lua_pop(L, 1);
}

} // namespace

void bind_class(lua_State* L, int parent, const char* name, const ClassKeys& keys)
{
    parent = lua_absindex(L, parent);
    rawget_field(L, parent, name);
    if (!lua_isnil(L, -1))
        return;   // registered before: registration continues into the existing class
    lua_pop(L, 1);

    const std::string full = qualified_name(L, parent, name);
    const std::string type = "class<" + full + ">";

    push_class_table(L, &keys.const_key, "const_" + type, true);
    int twin = lua_gettop(L);
    push_class_table(L, &keys.object_key, type, true);
    int object = lua_gettop(L);
    push_class_table(L, &keys.static_key, "static_" + type, false);
    int statics = lua_gettop(L);

    lua_pushvalue(L, object);
    rawset_field(L, statics, CLASS);
    lua_pushvalue(L, parent);
    rawset_field(L, statics, PARENT);
    lua_pushvalue(L, statics);
    rawset_field(L, object, "class");
    lua_pushvalue(L, statics);
    rawset_field(L, twin, "class");

    lua_pushstring(L, name);
    lua_pushvalue(L, statics);
    lua_rawset(L, parent);

    lua_replace(L, twin);   // leave only the static table
    lua_settop(L, twin);
}

void extend_class(lua_State* L, int parent, const char* name, const ClassKeys& keys, const ClassKeys& base,
                  DowncastProbe probe)
{
    parent = lua_absindex(L, parent);
    bind_class(L, parent, name, keys);
    const struct {
        const void* derived;
        const void* base;
    } links[] = {{&keys.static_key, &base.static_key},
                 {&keys.object_key, &base.object_key},
                 {&keys.const_key, &base.const_key}};
    for (const auto& link : links) {
        push_registered(L, link.derived);
        push_registered(L, link.base);
        rawset_field(L, -2, SUPER);
        lua_pop(L, 1);
    }
    if (!probe)
        return;
    push_registered(L, &base.object_key);
    rawget_field(L, -1, DOWNCAST);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        rawset_field(L, -3, DOWNCAST);
    }
    lua_pushlightuserdata(L, reinterpret_cast<void*>(probe));
    lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)) + 1);
    lua_pop(L, 2);
}

void set_method(lua_State* L, const ClassKeys& keys, const char* name)
{
    // Stack: fn
    push_registered(L, &keys.const_key);
    lua_pushstring(L, name);
    lua_pushcclosure(L, &const_object_error, 1);
    rawset_field(L, -2, name);
    lua_pop(L, 1);
    push_registered(L, &keys.object_key);
    lua_insert(L, -2);
    rawset_field(L, -2, name);
    lua_pop(L, 1);
}

void set_property(lua_State* L, const ClassKeys& keys, const char* name)
{
    // Stack: getter, setter
    push_registered(L, &keys.const_key);
    lua_pushvalue(L, -3);
    set_in_subtable(L, -2, GETTERS, name);
    lua_pushstring(L, name);
    lua_pushcclosure(L, &const_object_error, 1);
    set_in_subtable(L, -2, SETTERS, name);
    lua_pop(L, 1);
    push_registered(L, &keys.object_key);
    lua_pushvalue(L, -3);
    set_in_subtable(L, -2, GETTERS, name);
    lua_pushvalue(L, -2);
    set_in_subtable(L, -2, SETTERS, name);
    lua_pop(L, 3);
}

void set_constant(lua_State* L, const char* name, lua_Integer value)
{
    int statics = lua_gettop(L);
    lua_pushinteger(L, value);
    set_in_subtable(L, statics, GETTERS, name);
    std::string qualified = type_name_of(L, statics, "<unknown>") + "." + name;
    lua_pushstring(L, qualified.c_str());
    lua_pushcclosure(L, &read_only_error, 1);
    set_in_subtable(L, statics, SETTERS, name);
}

void set_constructor(lua_State* L)
{
    rawset_field(L, -2, "__call");
}

void begin_module(lua_State* L, int parent, const char* name)
{
    parent = lua_absindex(L, parent);
    rawget_field(L, parent, name);
    if (!lua_isnil(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    int module = lua_gettop(L);
    lua_pushvalue(L, module);
    lua_setmetatable(L, module);
    lua_pushcfunction(L, &index_module);
    rawset_field(L, module, "__index");
    lua_pushcfunction(L, &assign_module);
    rawset_field(L, module, "__newindex");
    lua_newtable(L);
    rawset_field(L, module, GETTERS);
    lua_newtable(L);
    rawset_field(L, module, SETTERS);
    std::string type = "module<" + qualified_name(L, parent, name) + ">";
    lua_pushstring(L, type.c_str());
    rawset_field(L, module, TYPE);
    lua_pushvalue(L, parent);
    rawset_field(L, module, PARENT);
    lua_pushstring(L, name);
    lua_pushvalue(L, module);
    lua_rawset(L, parent);
}

ObjectHolder* check_object(lua_State* L, int index, const void* class_object_key, int class_table)
{
    if (class_table == 0) {
        if (ObjectHolder* holder = holder_at(L, index))
            return holder;
        return check_object(L, index, class_object_key);
    }
    // The common case: an object of exactly the expected class.
    if (lua_type(L, index) == LUA_TUSERDATA && lua_getmetatable(L, index)) {
        bool exact = lua_rawequal(L, -1, class_table);
        lua_pop(L, 1);
        ObjectHolder* holder = holder_at(L, index);
        if (exact && holder)
            return holder;
    }
    return check_object(L, index, class_object_key);
}

ObjectHolder* check_object(lua_State* L, int index, const void* class_object_key)
{
    index = lua_absindex(L, index);
    if (lua_type(L, index) != LUA_TUSERDATA)
        raise(L, "expect userdata, got %s", luaL_typename(L, index));
    push_registered(L, class_object_key);
    if (lua_isnil(L, -1))
        raise(L, "unknown class, you need to register this class with lua-intf first by using LuaBinding");
    int expected = lua_gettop(L);
    if (!lua_getmetatable(L, index)) {
        std::string want = type_name_of(L, expected, "<unknown>");
        raise(L, "%s expected, got %s", want.c_str(), luaL_typename(L, index));
    }
    for (;;) {
        if (lua_rawequal(L, -1, expected))
            break;
        rawget_field(L, -1, SUPER);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            std::string want = type_name_of(L, expected, "<unknown>");
            std::string got = type_name_of(L, -1, luaL_typename(L, index));
            raise(L, "%s expected, got %s", want.c_str(), got.c_str());
        }
        lua_remove(L, -2);
    }
    ObjectHolder* holder = holder_at(L, index);
    if (!holder) {
        std::string want = type_name_of(L, expected, "<unknown>");
        raise(L, "%s expected, got a foreign userdata", want.c_str());
    }
    lua_pop(L, 2);
    return holder;
}

ObjectHolder* check_shared_object(lua_State* L, int index, const void* class_object_key)
{
    ObjectHolder* holder = check_object(L, index, class_object_key);
    if (!holder->is_shared())
        raise(L, "is not shared object");
    return holder;
}

void* alloc_object(lua_State* L, size_t holder_size)
{
    auto* bytes = static_cast<unsigned char*>(lua_newuserdata(L, HOLDER_OFFSET + holder_size));
    std::memcpy(bytes, HOLDER_TAG, sizeof(HOLDER_TAG));
    return bytes + HOLDER_OFFSET;
}

void attach_class(lua_State* L, const void* class_object_key, void* address, bool downcast)
{
    push_registered(L, class_object_key);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        raise(L, "unknown class, you need to register this class with lua-intf first by using LuaBinding");
    }
    while (downcast) {
        rawget_field(L, -1, DOWNCAST);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        const void* found = nullptr;
        lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, -1));
        for (lua_Integer i = 1; i <= count && !found; ++i) {
            lua_rawgeti(L, -1, i);
            auto probe = reinterpret_cast<DowncastProbe>(lua_touserdata(L, -1));
            lua_pop(L, 1);
            found = probe ? probe(address) : nullptr;
        }
        lua_pop(L, 1);
        if (!found)
            break;
        lua_pop(L, 1);
        push_registered(L, found);
    }
    lua_setmetatable(L, -2);
}

} // namespace luabind
