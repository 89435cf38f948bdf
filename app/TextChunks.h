// The program's Lua state runs Lua source text only.
//
//   lua_State* L = luaL_newstate();
//   luaL_openlibs(L);
//   allow_only_text_chunks(L);
//
// Lua does not check precompiled (binary) chunks, and a crafted one makes the VM read and write
// where it likes. After this call every way a script can load code refuses them with Lua's own
// message ("attempt to load a binary chunk"): load, loadfile, dofile and require of Lua files.
// The host loads the script itself with mode "t" (TEXT_CHUNKS_ONLY).
#pragma once

struct lua_State;

// The mode the host's own loads use.
extern const char* const TEXT_CHUNKS_ONLY;

void allow_only_text_chunks(lua_State* L);
