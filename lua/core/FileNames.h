// Where a script's relative file names lead: to the folder of the script itself, wherever the
// program was started from, in a page as on the desktop. "crate.png" beside show.lua is
// "crate.png" to every call that takes a file name, engine or Lua.
//
//   luabind::set_script_folder(L, "/home/me/myshow");
//   luabind::resolve_file_name(L, "crate.png")        // "/home/me/myshow/crate.png"
//   luabind::resolve_lua_file_names(L);               // io.open, io.lines, loadfile, dofile too
//
// An absolute name stays as it is, and so does every name while no folder is set.
#pragma once

#include <string>

#include "LuaHeaders.h"

namespace luabind {

void set_script_folder(lua_State* L, const std::string& folder);
std::string resolve_file_name(lua_State* L, const std::string& name);
// Wraps Lua's own functions that take a file name as their first argument (as installed now).
void resolve_lua_file_names(lua_State* L);

} // namespace luabind
