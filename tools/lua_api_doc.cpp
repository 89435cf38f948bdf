// Writes the Lua API reference (Markdown) from the registrations themselves.
//   lua_api_doc > docs/lua-api.md
#include <cstdio>
#include <string>

#include "ApiRecorder.h"
#include "AppApi.h"
#include "LuaHeaders.h"
#include "ScriptApi.h"

namespace {

const char* const PREAMBLE = R"(# Lua API reference

Generated from the registrations by `tools/lua_api_doc` (`cmake --build build --target lua_api_doc_update`);
a test fails when this file and the registrations disagree.

A show is a Lua 5.3 script with a global function `main`, which owns the program until it
returns. All standard libraries are open, `bit32` included, and `require` also finds modules in
the asset directory. Run one with `aurelune -s path/to/show.lua` (or `-s NAME` for
`<asset dir>/scripts/NAME.lua`).

## Globals

| global | value |
|---|---|
| `vortigo_asset_dir` | string: the directory that holds the show's files |
| `vortigo_video` | the program's `KORVideo`: its window is already open |
| `vortigo_audio` | the program's `KORAudio`: already initialised |
| `vortigo_input` | the program's `InputHandler`, fed by the window's events |
| `vortigo_options` | the `CommandLineOptions` the program was started with |
| `vortigo_show` | the running show's `ShowState`: report each scene with `set_scene(n)` as it begins (rehearsal with `--scene N` and the statistics follow it) |

## Conventions

- Classes are globals; `Class(...)` constructs. Methods are called `obj:method(...)`,
  properties read and written as `obj.name`, constants read as `Class.NAME`.
- Argument words: *number* (any number), *integer* (a number with an integer value within
  the engine's 32 bits: -2147483648 to 2147483647, or to 4294967295 for unsigned ones, where
  negative numbers count from the top; anything else is an argument error), *boolean* (any
  value, by Lua truth: 0 is true), *string* (numbers are accepted), *list of X* (a sequence
  table; nil is an empty list), a class name (an object of that class or one derived from it). *(shared)* objects must have been made by a shared constructor or
  returned by the engine as shared.
- Result words: *flag 0/1* is an integer, not a boolean (in a condition both 0 and 1 are true:
  compare with `~= 0`). *(reference)* results refer to the engine's own object: changing them
  changes it, and they keep the object they were taken from alive. Class-typed results and
  properties are otherwise copies.
- Misuse raises a Lua error with the position of the calling line (wrong types, a missing
  `self` from `obj.method()`, unknown fields on assignment, calling an engine object in a state
  it does not allow). Reading an unknown field gives nil.
)";

std::string cell(const std::string& text)
{
    return text.empty() ? " " : text;
}

} // namespace

int main()
{
    luabind::ApiRecorder recorder;
    luabind::ApiRecorder::active = &recorder;
    lua_State* L = luaL_newstate();
    bind_script_api(L);
    bind_app_api(L);
    luabind::ApiRecorder::active = nullptr;
    lua_close(L);

    std::string out = PREAMBLE;
    int number = 0;
    for (const luabind::ApiClass& c : recorder.classes) {
        out += "\n## " + std::to_string(++number) + ". `" + c.name + "`\n\n";
        if (c.module) {
            out += "Module: a table of functions, called as `" + c.name + ".name(...)`.\n";
        } else {
            out += "Base: " + (c.base.empty() ? std::string("none") : "`" + c.base + "`") + ". Constructor: " +
                   (c.constructor.empty() ? std::string("none") : "`" + c.constructor.substr(0, c.constructor.find(')') + 1) +
                                                                  "`" + c.constructor.substr(c.constructor.find(')') + 1)) +
                   ".\n";
        }
        if (c.members.empty()) {
            out += "\nNo members.\n";
            continue;
        }
        out += "\n| kind | name | arguments | result, type or value |\n|---|---|---|---|\n";
        for (const luabind::ApiMember& m : c.members)
            out += "| " + m.kind + " | `" + m.name + "` | " + cell(m.arguments) + " | " + cell(m.result) + " |\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
