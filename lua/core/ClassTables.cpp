#include "ClassTables.h"

#include <algorithm>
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

// What precedes the holder in an object's userdata. The tag, read as plain bytes before
// anything treats the memory as a holder, tells our objects from any other userdata (as a
// pointer its bytes are not a valid address, so no other library's userdata starts with
// them); the class is the one the object was made as, set once by attach_class.
struct ObjectHeader {
    char tag[8];
    const ClassKeys* cls;
};
// Where the holder starts in the userdata: after the header, at an offset any holder can live at.
const size_t HOLDER_OFFSET = 16;
static_assert(sizeof(ObjectHeader) <= HOLDER_OFFSET, "the header must fit before the holder");

// The header of the userdata at `index`, or null when that userdata is not one of our objects.
ObjectHeader* header_at(lua_State* L, int index)
{
    auto* bytes = static_cast<unsigned char*>(lua_touserdata(L, index));
    if (!bytes || lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) < HOLDER_OFFSET + sizeof(ObjectHolder) ||
        std::memcmp(bytes, HOLDER_TAG, sizeof(HOLDER_TAG)) != 0)
        return nullptr;
    return reinterpret_cast<ObjectHeader*>(bytes);
}

ObjectHolder* holder_of(ObjectHeader* header)
{
    return reinterpret_cast<ObjectHolder*>(reinterpret_cast<unsigned char*>(header) + HOLDER_OFFSET);
}

// The private key under which every class table stores its own identity key.
char g_identity_field;

const char* const GETTERS = "___getters";
const char* const SETTERS = "___setters";
const char* const TYPE = "___type";
const char* const SUPER = "___super";
const char* const CLASS = "___class";
const char* const PARENT = "___parent";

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
    if (ObjectHeader* header = header_at(L, 1)) {
        std::memset(header->tag, 0, sizeof(header->tag));
        holder_of(header)->~ObjectHolder();
    }
    return 0;
}

// True when the metatable of the value at 1, now on top of the stack, is the table this
// metamethod closure belongs to (upvalue 1), or failing that, any genuine class table.
bool metatable_is_genuine(lua_State* L)
{
    return lua_rawequal(L, -1, lua_upvalueindex(1)) || is_genuine(L, -1);
}

// The names the class table at `table` and its bases offer: the keys of their `subtable`
// (getters, setters), or with none their own methods.
std::vector<std::string> member_names(lua_State* L, int table, const char* subtable)
{
    std::vector<std::string> names;
    lua_pushvalue(L, table);
    while (lua_istable(L, -1)) {
        if (subtable)
            rawget_field(L, -1, subtable);
        else
            lua_pushvalue(L, -1);
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                const bool method = subtable || lua_isfunction(L, -1);
                lua_pop(L, 1);
                if (lua_type(L, -1) == LUA_TSTRING && method) {
                    const char* name = lua_tostring(L, -1);
                    if (std::strncmp(name, "__", 2) != 0)
                        names.emplace_back(name);
                }
            }
        }
        lua_pop(L, 1);
        rawget_field(L, -1, SUPER);
        lua_remove(L, -2);
    }
    lua_pop(L, 1);
    return names;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn `a` into `b`.
size_t edit_distance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::string closest_name(const std::string& wanted, std::vector<std::string> names)
{
    // A slip of a key or two, and less of a change the shorter the name: "bgcolor" finds
    // "bg_color", "fvo" finds "fov", but "fov" does not find "pos" nor "w" find "x".
    const size_t allowed = std::clamp<size_t>(wanted.size() / 3, 1, 2);
    std::sort(names.begin(), names.end());
    std::string best;
    size_t best_distance = allowed + 1;
    for (const std::string& name : names) {
        const size_t distance = edit_distance(wanted, name);
        if (distance < best_distance && distance < wanted.size()) {
            best = name;
            best_distance = distance;
        }
    }
    return best;
}

namespace {

// No setter of the object's class or its bases took the key at 2: says so in the script's
// terms, with the name it may have meant. Stack: value, key, new value, ...
[[noreturn]] void refuse_assignment(lua_State* L)
{
    const std::string key = luaL_tolstring(L, 2, nullptr);
    lua_pop(L, 1);
    lua_getmetatable(L, 1);
    const int table = lua_gettop(L);
    const std::string type = full_name_of(type_name_of(L, table, "<unknown>"));
    std::string hint;
    if (lua_type(L, 2) == LUA_TSTRING) {
        const std::string close = closest_name(key, member_names(L, table, SETTERS));
        if (!close.empty())
            hint = "; did you mean '" + close + "'?";
    }
    raise(L, "%s has no property '%s'%s", type.c_str(), key.c_str(), hint.c_str());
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

        if (own_table)
            lua_pushvalue(L, lua_upvalueindex(2));
        else
            rawget_field(L, -1, GETTERS);
        own_table = false;
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (lua_iscfunction(L, -1)) {
                // A getter of ours reads the object at 1 directly, without a second Lua call;
                // it checks the object's class itself, whichever table it was found in.
                if (on_object) {
                    if (NativeCell* cell = native_cell_of(L, -1))
                        return cell->call(L, cell);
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
            refuse_assignment(L);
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

// Makes the table at `table` its own metatable, protected: getmetatable answers the table
// and setmetatable refuses to replace it.
void make_own_metatable(lua_State* L, int table)
{
    lua_pushvalue(L, table);
    rawset_field(L, table, "__metatable");
    lua_pushvalue(L, table);
    lua_setmetatable(L, table);
}

// Pushes a new table that is its own metatable, with identity key `key`, type name `type`,
// the lookup metamethods and empty getter and setter tables; registers it under `key`.
void push_class_table(lua_State* L, const void* key, const std::string& type, bool with_gc)
{
    lua_newtable(L);
    int table = lua_gettop(L);
    make_own_metatable(L, table);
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

// The ___type of the object table of `keys`, or `fallback` for a class not registered here.
std::string registered_type(lua_State* L, const ClassKeys& keys, const char* fallback)
{
    push_registered(L, &keys.object_key);
    std::string type = type_name_of(L, -1, fallback);
    lua_pop(L, 1);
    return type;
}

// Why the value at `index` is not an object of class `keys`, as the binding's Lua error.
[[noreturn]] void refuse_object(lua_State* L, int index, const ClassKeys& keys, bool self)
{
    index = lua_absindex(L, index);
    push_registered(L, &keys.object_key);
    if (lua_isnil(L, -1))
        raise(L, "unknown class, you need to register this class with lua-intf first by using LuaBinding");
    lua_pop(L, 1);
    const std::string want = full_name_of(registered_type(L, keys, "<unknown>"));
    std::string got = luaL_typename(L, index);
    if (ObjectHeader* header = header_at(L, index)) {
        // The class it was made as, which may be one derived from the class its tables show.
        got = header->cls ? full_name_of(registered_type(L, *header->cls, "<unknown>")) : "<unknown>";
    } else if (lua_type(L, index) == LUA_TUSERDATA && lua_getmetatable(L, index)) {
        // Some other library's userdata, perhaps dressed up with one of our metatables.
        if (is_genuine(L, -1))
            got = "a foreign userdata";
        lua_pop(L, 1);
    }
    argument_error(L, index, self, want + " expected, got " + got);
}

} // namespace

std::string name_missing_method(lua_State* L, const std::string& message)
{
    static const std::string LUA_WORDS = "attempt to call a nil value (method '";
    const size_t at = message.find(LUA_WORDS);
    const size_t name_at = at + LUA_WORDS.size();
    const size_t name_end = at == std::string::npos ? at : message.find("')", name_at);
    lua_Debug frame;
    if (name_end == std::string::npos || !lua_getstack(L, 1, &frame))
        return message;
    // obj:name() leaves nil in the slot of the function it calls and the object in the next one,
    // among the frame's temporaries. Other such pairs may be there (arguments, outer calls):
    // the class is named only when every pair's object is of the one class.
    const ClassKeys* cls = nullptr;
    int object_slot = 0;
    bool previous_nil = false;
    for (int n = 1;; ++n) {
        const char* local = lua_getlocal(L, &frame, n);
        if (!local)
            break;
        const bool temporary = local[0] == '(';
        if (temporary && previous_nil) {
            if (ObjectHeader* header = header_at(L, -1)) {
                if (cls && cls != header->cls) {
                    lua_pop(L, 1);
                    return message;
                }
                cls = header->cls;
                object_slot = n;
            }
        }
        previous_nil = temporary && lua_isnil(L, -1);
        lua_pop(L, 1);
    }
    if (!cls)
        return message;
    lua_getlocal(L, &frame, object_slot);
    if (!lua_getmetatable(L, -1)) {
        lua_pop(L, 1);
        return message;
    }
    const int table = lua_gettop(L);
    const std::string name = message.substr(name_at, name_end - name_at);
    const std::string type = full_name_of(type_name_of(L, table, "<unknown>"));
    const std::string close = closest_name(name, member_names(L, table, nullptr));
    lua_pop(L, 2);
    return message.substr(0, at) + type + " has no method '" + name + "'" +
           (close.empty() ? "" : "; did you mean '" + close + "'?") + message.substr(name_end + 2);
}

// Raises Lua's own form of an argument error for the native function running now:
// "bad argument #2 to 'add' (...)", or "calling 'add' on bad self (...)" for the object of a
// method called with ':'. `self` says the value is the object a method runs on: called with '.'
// instead of ':', the script's first argument is not that object, and the message says so.
[[noreturn]] void argument_error(lua_State* L, int index, bool self, const std::string& why)
{
    lua_Debug call;
    const char* name = "?";
    std::string how;   // "method", "field", "global", "metamethod"...; empty when Lua cannot tell
    if (lua_getstack(L, 0, &call) && lua_getinfo(L, "n", &call)) {
        name = call.name ? call.name : "?";
        how = call.namewhat ? call.namewhat : "";
    }
    const bool method = how == "method";
    if (method && index == 1)
        raise(L, "calling '%s' on bad self (%s)", name, why.c_str());
    // A getter or setter reached through a field read gets no hint: no call was written there.
    const bool dot_call = self && !method && !how.empty() && how != "metamethod";
    raise(L, "bad argument #%d to '%s' (%s)%s", method ? index - 1 : index, name, why.c_str(),
          dot_call ? "; use ':' to call a method" : "");
}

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

void extend_class(lua_State* L, int parent, const char* name, ClassKeys& keys, ClassKeys& base, DowncastProbe probe)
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
    // The family is a fact of the C++ types, the same in every Lua state: record it once.
    keys.base = &base;
    if (!probe)
        return;
    for (const Downcast& known : base.derived)
        if (known.derived == &keys)
            return;
    base.derived.push_back(Downcast {&keys, probe});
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
    make_own_metatable(L, module);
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

ObjectHolder* check_object(lua_State* L, int index, const ClassKeys& keys, bool self)
{
    if (ObjectHeader* header = header_at(L, index))
        for (const ClassKeys* cls = header->cls; cls; cls = cls->base)
            if (cls == &keys)
                return holder_of(header);
    refuse_object(L, index, keys, self);
}

ObjectHolder* check_shared_object(lua_State* L, int index, const ClassKeys& keys)
{
    ObjectHolder* holder = check_object(L, index, keys);
    if (!holder->is_shared()) {
        // The engine keeps a pointer to what it is given; an object held by value lives only as
        // long as the script's copy, so only one the engine can share is taken.
        const std::string type = full_name_of(registered_type(L, keys, "<unknown>"));
        argument_error(L, index, false,
                       "shared " + type + " expected, got a " + type + " held by value (made with " + type + "())");
    }
    return holder;
}

void* alloc_object(lua_State* L, size_t holder_size)
{
    auto* header = static_cast<ObjectHeader*>(lua_newuserdata(L, HOLDER_OFFSET + holder_size));
    std::memcpy(header->tag, HOLDER_TAG, sizeof(HOLDER_TAG));
    header->cls = nullptr;
    return reinterpret_cast<unsigned char*>(header) + HOLDER_OFFSET;
}

void attach_class(lua_State* L, const ClassKeys& keys, void* address, bool downcast, bool finalized)
{
    const ClassKeys* cls = &keys;
    // The first registered derived class that the object is, repeatedly: its run-time class.
    for (bool refined = downcast; refined;) {
        refined = false;
        for (const Downcast& candidate : cls->derived)
            if (candidate.probe(address)) {
                cls = candidate.derived;
                refined = true;
                break;
            }
    }
    // A class derived in C++ but not registered in this state is seen as the class it extends.
    for (;;) {
        push_registered(L, &cls->object_key);
        if (!lua_isnil(L, -1) || cls == &keys)
            break;
        lua_pop(L, 1);
        cls = cls->base;
    }
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        raise(L, "unknown class, you need to register this class with lua-intf first by using LuaBinding");
    }
    if (finalized) {
        lua_setmetatable(L, -2);
    } else {
        // Lua marks an object for finalization when its metatable is set, if the table has a
        // __gc then. Small values (a vec3 a frame) made and dropped in every frame would each
        // cost a finalizer call for a destructor that does nothing: the table's __gc is set
        // aside while the metatable is attached, then put back as it was.
        // Stack: object, table
        lua_pushliteral(L, "__gc");
        lua_pushvalue(L, -1);
        lua_rawget(L, -3);
        // Stack: object, table, "__gc", the table's __gc
        lua_pushvalue(L, -2);
        lua_pushnil(L);
        lua_rawset(L, -5);
        lua_pushvalue(L, -3);
        lua_setmetatable(L, -5);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    static_cast<ObjectHeader*>(lua_touserdata(L, -1))->cls = cls;
}

const char NativeCell::TAG[8] = {'K', 'O', 'R', 'C', 'A', 'L', 'L', '1'};

NativeCell* push_native_cell(lua_State* L, size_t size, int (*call)(lua_State*, NativeCell*))
{
    auto* cell = static_cast<NativeCell*>(lua_newuserdata(L, size));
    std::memcpy(cell->tag, NativeCell::TAG, sizeof(NativeCell::TAG));
    cell->call = call;
    return cell;
}

NativeCell* native_cell_of(lua_State* L, int index)
{
    if (lua_tocfunction(L, index) != &call_native || !lua_getupvalue(L, index, 1))
        return nullptr;
    auto* cell = static_cast<NativeCell*>(lua_touserdata(L, -1));
    const bool ours = cell && lua_type(L, -1) == LUA_TUSERDATA && lua_rawlen(L, -1) >= sizeof(NativeCell) &&
                      std::memcmp(cell->tag, NativeCell::TAG, sizeof(NativeCell::TAG)) == 0;
    lua_pop(L, 1);   // the closure still holds the cell
    return ours ? cell : nullptr;
}

int call_native(lua_State* L)
{
    auto* cell = static_cast<NativeCell*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!cell || lua_type(L, lua_upvalueindex(1)) != LUA_TUSERDATA ||
        lua_rawlen(L, lua_upvalueindex(1)) < sizeof(NativeCell) ||
        std::memcmp(cell->tag, NativeCell::TAG, sizeof(NativeCell::TAG)) != 0)
        raise(L, "a native function of the binding has lost its upvalue");
    return cell->call(L, cell);
}

} // namespace luabind
