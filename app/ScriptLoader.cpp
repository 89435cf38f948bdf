#include "ScriptLoader.h"

#include <cstdio>
#include <vector>

#include <sys/stat.h>

#include "AppApi.h"
#include "KORAssert.h"
#include "LuaHeaders.h"
#include "ScriptApi.h"
#include "Stack.h"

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

// The error value on top of the stack as text; a script may raise any value, not only strings.
const char* error_text(lua_State* L)
{
    const char* text = luaL_tolstring(L, -1, nullptr);
    lua_replace(L, -2);
    return text;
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
    if (!from_command_line)
        return asset_dir + "/scripts/" + name + ".lua";
    // A path to a file first, then a name in the scripts folder, with or without ".lua".
    std::vector<std::string> candidates = {name, asset_dir + "/scripts/" + name};
    if (!ends_with(name, ".lua"))
        candidates.push_back(asset_dir + "/scripts/" + name + ".lua");
    for (const std::string& candidate : candidates)
        if (is_regular_file(candidate))
            return candidate;
    return "";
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
        if (luaL_loadstring(_lua, _script.c_str()) != LUA_OK) {
            std::fprintf(stderr, "[host] Loading script from string failed: %s\n", error_text(_lua));
            lua_pop(_lua, 1);
            return 1;
        }
        return 0;
    }
    std::string path = script_path(_show->get_asset_dir(), _options->main_script_name, from_command_line);
    if (path.empty()) {
        std::fprintf(stderr, "[host] Loading script '%s' failed: no such file, nor a script of that name in '%s/scripts'\n",
                     _options->main_script_name.c_str(), _show->get_asset_dir().c_str());
        return 1;
    }
    if (luaL_loadfilex(_lua, path.c_str(), nullptr) != LUA_OK) {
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
    luaL_openlibs(_lua);

    lua_getglobal(_lua, "package");
    lua_getfield(_lua, -1, "path");
    std::string path = std::string(lua_tostring(_lua, -1)) + ";" + asset_dir + "/?.lua";
    lua_pop(_lua, 1);
    lua_pushstring(_lua, path.c_str());
    lua_setfield(_lua, -2, "path");
    lua_pop(_lua, 1);

    bind_lua();
    publish_globals();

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

int ScriptLoader::run_main()
{
    KOR_ASSERT(_lua != nullptr);
    lua_getglobal(_lua, "main");
    if (lua_pcall(_lua, 0, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "[host] Failed calling '%s': %s\n", "main", error_text(_lua));
        lua_pop(_lua, 1);
        return 1;
    }
    return 0;
}
