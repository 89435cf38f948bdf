#include "TextChunks.h"

#include <algorithm>
#include <string>

#include "LuaHeaders.h"

const char* const TEXT_CHUNKS_ONLY = "t";

namespace {

// Replaces the mode argument at `position` by the same mode without binary chunks (nil or
// none stands for "bt"); anything that is not a mode is left for the library to refuse.
void make_mode_text_only(lua_State* L, int position)
{
    if (lua_gettop(L) < position)
        lua_settop(L, position);
    if (lua_isnil(L, position)) {
        lua_pushstring(L, TEXT_CHUNKS_ONLY);
    } else if (lua_type(L, position) == LUA_TSTRING) {
        std::string mode = lua_tostring(L, position);
        mode.erase(std::remove(mode.begin(), mode.end(), 'b'), mode.end());
        lua_pushlstring(L, mode.data(), mode.size());
    } else {
        return;
    }
    lua_replace(L, position);
}

// load and loadfile: the library's own function (upvalue 1) with its mode argument (upvalue 2
// says where) made text only, and all of its results.
int load_text_only(lua_State* L)
{
    make_mode_text_only(L, static_cast<int>(lua_tointeger(L, lua_upvalueindex(2))));
    const int arguments = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, arguments, LUA_MULTRET);
    return lua_gettop(L);
}

int results_of_dofile(lua_State* L, int, lua_KContext)
{
    return lua_gettop(L) - 1;
}

// dofile: runs the file (or standard input) as a text chunk and returns what it returns. The
// continuation lets the chunk yield, as the library's dofile allows.
int dofile_text_only(lua_State* L)
{
    const char* path = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, path, TEXT_CHUNKS_ONLY) != LUA_OK)
        return lua_error(L);
    lua_callk(L, 0, LUA_MULTRET, 0, &results_of_dofile);
    return results_of_dofile(L, LUA_OK, 0);
}

// The searcher for Lua modules on package.path (upvalue 1: the package table): a loader and
// the file it came from, or a string saying where it looked.
int search_lua_module(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_getfield(L, lua_upvalueindex(1), "searchpath");
    lua_pushstring(L, name);
    lua_getfield(L, lua_upvalueindex(1), "path");
    if (lua_type(L, -1) != LUA_TSTRING)
        return luaL_error(L, "'package.path' must be a string");
    lua_call(L, 2, 2);
    if (lua_isnil(L, -2))
        return 1;   // searchpath's account of the files it tried
    lua_pop(L, 1);
    const char* path = lua_tostring(L, -1);
    if (luaL_loadfilex(L, path, TEXT_CHUNKS_ONLY) != LUA_OK)
        return luaL_error(L, "module '%s' in '%s' cannot be loaded:\n\t%s", name, path, lua_tostring(L, -1));
    lua_insert(L, -2);   // the loader, then the file name it gets as its second argument
    return 2;
}

void wrap_loader(lua_State* L, const char* name, int mode_position)
{
    lua_getglobal(L, name);
    lua_pushinteger(L, mode_position);
    lua_pushcclosure(L, &load_text_only, 2);
    lua_setglobal(L, name);
}

} // namespace

void allow_only_text_chunks(lua_State* L)
{
    wrap_loader(L, "load", 3);
    wrap_loader(L, "loadfile", 2);
    lua_pushcfunction(L, &dofile_text_only);
    lua_setglobal(L, "dofile");
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, &search_lua_module, 1);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
}
