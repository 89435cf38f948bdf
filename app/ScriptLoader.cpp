#include "ScriptLoader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

#include "AppApi.h"
#include "ClassTables.h"
#include "FileNames.h"
#include "KORAssert.h"
#include "KORLoadedFiles.h"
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
    if (lua_getglobal(L, "main") != LUA_TFUNCTION)
        return luaL_error(L, "the script defines no function 'main' (it is %s)", luaL_typename(L, -1));
    lua_call(L, 0, 0);
    return 0;
}

// The message handler of the script's calls: a string error gets the script's own frames
// after it, one line each (C frames, ours and Lua's, say nothing an author can act on), and a
// method missing from an engine object is named with its class. Other error values are left
// as they are, for error_text.
int add_script_traceback(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
        return 1;
    const std::string named = luabind::name_missing_method(L, lua_tostring(L, 1));
    lua_pushlstring(L, named.data(), named.size());
    lua_replace(L, 1);
    const int MAX_FRAMES = 12;
    luaL_Buffer text;
    luaL_buffinit(L, &text);
    luaL_addvalue(&text);
    lua_Debug frame;
    int shown = 0;
    for (int level = 1; lua_getstack(L, level, &frame) && shown < MAX_FRAMES; ++level) {
        if (!lua_getinfo(L, "Slnf", &frame))
            continue;
        // Called from the host, main has no name of the caller's to go by.
        lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushliteral(L, "main");
        lua_rawget(L, -2);
        const bool is_main = lua_rawequal(L, -1, -3);
        lua_pop(L, 3);
        if (frame.currentline <= 0)
            continue;
        if (!frame.name && is_main)
            frame.name = "main";
        if (shown++ == 0)
            luaL_addstring(&text, "\nstack traceback:");
        if (frame.name)
            lua_pushfstring(L, "\n\t%s:%d: in function '%s'", frame.short_src, frame.currentline, frame.name);
        else if (*frame.what == 'm')
            lua_pushfstring(L, "\n\t%s:%d: in the main chunk", frame.short_src, frame.currentline);
        else
            lua_pushfstring(L, "\n\t%s:%d: in a function", frame.short_src, frame.currentline);
        luaL_addvalue(&text);
    }
    luaL_pushresult(&text);
    return 1;
}

// lua_pcall with the script traceback handler; the function and its arguments are on top.
int call_with_traceback(lua_State* L, int arguments, int results)
{
    const int handler = lua_gettop(L) - arguments;
    lua_pushcfunction(L, &add_script_traceback);
    lua_insert(L, handler);
    const int status = lua_pcall(L, arguments, results, handler);
    lua_remove(L, handler);
    return status;
}

// How often a live script's Lua code is interrupted to ask whether it should stop: often
// enough that a stuck loop answers within milliseconds, rarely enough to cost nothing measurable.
const int INSTRUCTIONS_PER_CHECK = 1 << 16;
// Where the registry keeps the host a hook is for.
const char HOST_KEY = 0;

// package.searchers[2], the Lua file searcher, with the file it looks at noted first: a required
// module is one of the show's files as much as its script, and one that does not compile must
// be watched all the more. Upvalue 1: the original searcher.
int noting_file_searcher(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchpath");
    lua_pushstring(L, name);
    lua_getfield(L, -3, "path");
    lua_call(L, 2, 1);
    if (lua_type(L, -1) == LUA_TSTRING)
        KORLoadedFiles::note(lua_tostring(L, -1));
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 1, 2);
    return 2;
}

// os.exit while a show is live (upvalue 1: the library's own). A failure status is one more
// error to show and fix; a normal end still ends the program.
int live_exit(lua_State* L)
{
    // The statuses os.exit itself takes for success: none, true, or a number that is 0.
    int is_number = 0;
    const lua_Integer status = lua_tointegerx(L, 1, &is_number);
    const bool success = lua_isnoneornil(L, 1) || (lua_isboolean(L, 1) && lua_toboolean(L, 1)) ||
                         (is_number && status == 0);
    if (!success)
        return luaL_error(L, "os.exit(%s): the show ended with a failure status", luaL_tolstring(L, 1, nullptr));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

void make_live(lua_State* L)
{
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    lua_rawgeti(L, -1, 2);
    lua_pushcclosure(L, &noting_file_searcher, 1);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
    lua_getglobal(L, "os");
    lua_getfield(L, -1, "exit");
    lua_pushcclosure(L, &live_exit, 1);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);
}

template <typename T>
void set_global(lua_State* L, const char* name, const std::shared_ptr<T>& object)
{
    luabind::Stack<std::shared_ptr<T>>::push(L, object);
    lua_setglobal(L, name);
}

// Puts `folder` before the folders `require` searched so far: its NAME.lua, then its
// NAME/init.lua.
void prepend_module_folder(lua_State* L, const std::string& folder)
{
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    const std::string path = folder + "/?.lua;" + folder + "/?/init.lua;" + lua_tostring(L, -1);
    lua_pop(L, 1);
    lua_pushstring(L, path.c_str());
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
}

} // namespace

ScriptLoader::~ScriptLoader() = default;

void ScriptLoader::fail(const char* format, ...)
{
    // A script's message may be any length: it is kept and printed whole.
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    if (!_stopping || !_stopping())
        std::fprintf(stderr, "[host] %s\n", text.c_str());
    _last_error = text;
}

void ScriptLoader::close()
{
    if (!_lua)
        return;
    // Finalizers run Lua code, which must not be stopped halfway.
    lua_sethook(_lua, nullptr, 0, 0);
    lua_close(_lua);
    _lua = nullptr;
}

void ScriptLoader::interrupt_hook(lua_State* L, lua_Debug* /*ar*/)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, &HOST_KEY);
    auto* host = static_cast<ScriptLoader*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (host && host->_watchdog) {
        if (const char* reason = host->_watchdog()) {
            // Where the script was held: level 0 in a hook is the function running.
            luaL_where(L, 0);
            lua_pushstring(L, reason);
            lua_concat(L, 2);
            lua_error(L);
        }
    }
    if (host && host->_interrupt && host->_interrupt())
        luaL_error(L, "the show was stopped to be run again");
}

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

std::string ScriptLoader::missing_script(const std::string& asset_dir, const std::string& name)
{
    return "Loading script '" + name + "' failed: no such file, nor a script of that name in '" + asset_dir + "/scripts'";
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
        // The embedded show's files are the assets, as its modules are.
        luabind::set_script_folder(_lua, _show->get_asset_dir());
        if (luaL_loadbufferx(_lua, _script.c_str(), std::strlen(_script.c_str()), _script.c_str(), TEXT_CHUNKS_ONLY) !=
            LUA_OK) {
            fail("Loading script from string failed: %s", error_text(_lua));
            lua_pop(_lua, 1);
            return 1;
        }
        return 0;
    }
    std::string path = script_path(_show->get_asset_dir(), _options->main_script_name, from_command_line);
    if (path.empty()) {
        // Watched as given: the file appearing there is the change that runs it.
        KORLoadedFiles::note(_options->main_script_name);
        fail("%s", missing_script(_show->get_asset_dir(), _options->main_script_name).c_str());
        return 1;
    }
    _script_file = path;
    KORLoadedFiles::note(path);
    // A show's own modules come first, and its own files are where its names lead, wherever the
    // program was started from.
    const std::string folder = std::filesystem::absolute(path).parent_path().lexically_normal().string();
    prepend_module_folder(_lua, folder);
    luabind::set_script_folder(_lua, folder);
    if (luaL_loadfilex(_lua, path.c_str(), TEXT_CHUNKS_ONLY) != LUA_OK) {
        fail("Loading script '%s' failed: %s", path.c_str(), error_text(_lua));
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

    close();
    _last_error.clear();
    _script_file.clear();
    _lua = luaL_newstate();
    lua_pushcfunction(_lua, &ScriptLoader::set_up_state);
    lua_pushlightuserdata(_lua, this);
    if (lua_pcall(_lua, 1, 0, 0) != LUA_OK) {
        fail("Setting up the Lua state failed: %s", error_text(_lua));
        lua_pop(_lua, 1);
        return 1;
    }

    if (load_script() != 0)
        return 1;
    if (_interrupt || _watchdog) {
        lua_pushlightuserdata(_lua, this);
        lua_rawsetp(_lua, LUA_REGISTRYINDEX, &HOST_KEY);
        lua_sethook(_lua, &ScriptLoader::interrupt_hook, LUA_MASKCOUNT, INSTRUCTIONS_PER_CHECK);
    }
    if (call_with_traceback(_lua, 0, LUA_MULTRET) != LUA_OK) {
        fail("Failed executing! %s", error_text(_lua));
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
    luabind::resolve_lua_file_names(L);

    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    const std::string path = std::string(lua_tostring(L, -1)) + ";" + host->_show->get_asset_dir() + "/?.lua";
    lua_pop(L, 1);
    lua_pushstring(L, path.c_str());
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);

    host->bind_lua();
    host->publish_globals();
    if (host->_interrupt)
        make_live(L);
    return 0;
}

int ScriptLoader::run_main()
{
    KOR_ASSERT(_lua != nullptr);
    lua_pushcfunction(_lua, &call_main);
    if (call_with_traceback(_lua, 0, 0) != LUA_OK) {
        fail("Failed calling '%s': %s", "main", error_text(_lua));
        lua_pop(_lua, 1);
        return 1;
    }
    return 0;
}
