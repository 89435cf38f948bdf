// Registers every class, constant and module the show script can use, in a fixed order.
#pragma once

struct lua_State;

void bind_script_api(lua_State* L);
