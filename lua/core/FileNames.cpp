#include "FileNames.h"

namespace luabind {

namespace {

// The registry's key for the folder.
const char FOLDER_KEY = 0;

// A Lua function taking a file name first, with the name resolved. Upvalue 1: the function it
// stands for. Anything but a string (io.lines() with no name, loadfile(nil) for standard
// input) passes as it is.
int with_resolved_name(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TSTRING) {
        const std::string resolved = resolve_file_name(L, lua_tostring(L, 1));
        lua_pushlstring(L, resolved.data(), resolved.size());
        lua_replace(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void wrap_field(lua_State* L, int table, const char* name)
{
    if (lua_getfield(L, table, name) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, &with_resolved_name, 1);
    lua_setfield(L, table, name);
}

} // namespace

void set_script_folder(lua_State* L, const std::string& folder)
{
    lua_pushlstring(L, folder.data(), folder.size());
    lua_rawsetp(L, LUA_REGISTRYINDEX, &FOLDER_KEY);
}

std::string resolve_file_name(lua_State* L, const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return name;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &FOLDER_KEY);
    std::string folder = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    if (folder.empty())
        return name;
    if (folder.back() != '/')
        folder += '/';
    // "./crate.png" is the same file as "crate.png", and says so in messages.
    return folder + (name.compare(0, 2, "./") == 0 ? name.substr(2) : name);
}

void resolve_lua_file_names(lua_State* L)
{
    lua_pushglobaltable(L);
    const int globals = lua_gettop(L);
    wrap_field(L, globals, "loadfile");
    wrap_field(L, globals, "dofile");
    if (lua_getfield(L, globals, "io") == LUA_TTABLE) {
        wrap_field(L, lua_gettop(L), "open");
        wrap_field(L, lua_gettop(L), "lines");
    }
    lua_settop(L, globals - 1);
}

} // namespace luabind
