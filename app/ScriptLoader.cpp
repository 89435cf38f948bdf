#include "ScriptLoader.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "AppApi.h"
#include "KORAssert.h"
#include "LuaHeaders.h"
#include "ScriptApi.h"
#include "Stack.h"
#include "TextChunks.h"

namespace {

bool is_regular_file(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ends_with(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int to_text(lua_State* L)
{
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

// The error value on top of the stack, replaced by its text. A script may raise any value, and
// turning it into text runs its __tostring, which may raise in turn or return a non-string:
// that runs protected too, and the line then says what kind of value was raised.
const char* error_text(lua_State* L)
{
    const int error = lua_gettop(L);
    lua_pushcfunction(L, &to_text);
    lua_pushvalue(L, error);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
        const char* why = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "an error that is not a string";
        lua_pushfstring(L, "(error object is a %s value; turning it into text failed: %s)", luaL_typename(L, error),
                        why);
        lua_remove(L, -2);
    }
    lua_replace(L, error);
    return lua_tostring(L, error);
}

// Looks `main` up and calls it. The lookup is a table access that a script can make run its
// own code (a _G whose __index raises for unknown names), so it runs under the protected call.
int call_main(lua_State* L)
{
    lua_getglobal(L, "main");
    lua_call(L, 0, 0);
    return 0;
}

template <typename T>
void set_global(lua_State* L, const char* name, const std::shared_ptr<T>& object)
{
    luabind::Stack<std::shared_ptr<T>>::push(L, object);
    lua_setglobal(L, name);
}

} // namespace

ScriptLoader::~ScriptLoader() = default;

void ScriptLoader::set_script_string(const std::string& text)
{
    _script = text;
    _script_set = true;
}

std::string ScriptLoader::script_path(const std::string& asset_dir, const std::string& name, bool from_command_line)
{
    if (from_command_line && ends_with(name, ".lua") && is_regular_file(name))
        return name;
    return asset_dir + "/scripts/" + name + ".lua";
}

bool ScriptLoader::bind_lua()
{
    KOR_ASSERT(_lua != nullptr);
    bind_script_api(_lua);
    bind_app_api(_lua);
    return true;
}

void ScriptLoader::publish_globals()
{
    lua_pushstring(_lua, _show->get_asset_dir().c_str());
    lua_setglobal(_lua, "vortigo_asset_dir");
    set_global(_lua, "vortigo_video", _video);
    set_global(_lua, "vortigo_audio", _audio);
    set_global(_lua, "vortigo_input", _input);
    set_global(_lua, "vortigo_options", _options);
    set_global(_lua, "vortigo_show", _show);
}

int ScriptLoader::load_script()
{
    const bool from_command_line = _options->script_from_command_line;
    if (_script_set && !from_command_line) {
        if (luaL_loadbufferx(_lua, _script.c_str(), std::strlen(_script.c_str()), _script.c_str(), TEXT_CHUNKS_ONLY) !=
            LUA_OK) {
            std::fprintf(stderr, "[host] Loading script from string failed: %s\n", error_text(_lua));
            lua_pop(_lua, 1);
            return 1;
        }
        return 0;
    }
    std::string path = script_path(_show->get_asset_dir(), _options->main_script_name, from_command_line);
    if (luaL_loadfilex(_lua, path.c_str(), TEXT_CHUNKS_ONLY) != LUA_OK) {
        std::fprintf(stderr, "[host] Loading script '%s' failed: %s\n", path.c_str(), error_text(_lua));
        lua_pop(_lua, 1);
        return 1;
    }
    return 0;
}

int ScriptLoader::init()
{
    KOR_ASSERT(_video != nullptr);
    KOR_ASSERT(_input != nullptr);
    KOR_ASSERT(_audio != nullptr);
    KOR_ASSERT(_options != nullptr);
    KOR_ASSERT(_show != nullptr);
    const std::string script_file_name = _options->main_script_name;
    const std::string asset_dir = _show->get_asset_dir();
    KOR_ASSERT(!script_file_name.empty());
    KOR_ASSERT(!asset_dir.empty());

    _lua = luaL_newstate();
    lua_pushcfunction(_lua, &ScriptLoader::set_up_state);
    lua_pushlightuserdata(_lua, this);
    if (lua_pcall(_lua, 1, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "[host] Setting up the Lua state failed: %s\n", error_text(_lua));
        lua_pop(_lua, 1);
        return 1;
    }

    if (load_script() != 0)
        return 1;
    if (lua_pcall(_lua, 0, LUA_MULTRET, 0) != LUA_OK) {
        std::fprintf(stderr, "[host] Failed executing! %s\n", error_text(_lua));
        lua_pop(_lua, 1);
        return 1;
    }
    lua_settop(_lua, 0);
    return 0;
}

// The libraries, the module path, the API and the globals; run protected by init (argument 1:
// the host), since any of it can raise (out of memory, at least).
int ScriptLoader::set_up_state(lua_State* L)
{
    auto* host = static_cast<ScriptLoader*>(lua_touserdata(L, 1));
    luaL_openlibs(L);
    allow_only_text_chunks(L);

    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    std::string path = std::string(lua_tostring(L, -1)) + ";" + host->_show->get_asset_dir() + "/?.lua";
    lua_pop(L, 1);
    lua_pushstring(L, path.c_str());
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);

    host->bind_lua();
    host->publish_globals();
    return 0;
}

int ScriptLoader::run_main()
{
    KOR_ASSERT(_lua != nullptr);
    lua_pushcfunction(_lua, &call_main);
    if (lua_pcall(_lua, 0, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "[host] Failed calling '%s': %s\n", "main", error_text(_lua));
        lua_pop(_lua, 1);
        return 1;
    }
    return 0;
}
