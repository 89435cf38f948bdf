// Registers the program's own classes (its options and the running show's state) on top of the
// engine's script API; bind_script_api comes first.
#pragma once

struct lua_State;

void bind_app_api(lua_State* L);
