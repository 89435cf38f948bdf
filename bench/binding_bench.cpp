// What the binding costs per call, against hand-written lua_CFunctions doing the same work
// without the binding machinery. Each benchmark runs a Lua loop; the loop's own cost is in both.
//   build/binding_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include "InputHandler.h"
#include "LuaHeaders.h"
#include "ScriptApi.h"

namespace {

const int LOOP = 100000;
const char* const RAW_VEC3 = "raw.vec3";
const char* const RAW_INPUT = "raw.input";

// --- the hand-written equivalents ---------------------------------------------------------

int raw_vec3_new(lua_State* L)
{
    // Lua owns this block, so an error raised by a bad argument below leaks nothing; glm::vec3
    // needs no destructor, hence no __gc.
    auto* v = static_cast<glm::vec3*>(lua_newuserdata(L, sizeof(glm::vec3)));
    *v = glm::vec3(static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2)),
                   static_cast<float>(luaL_checknumber(L, 3)));
    luaL_setmetatable(L, RAW_VEC3);
    return 1;
}

int raw_vec3_index(lua_State* L)
{
    auto* v = static_cast<glm::vec3*>(luaL_checkudata(L, 1, RAW_VEC3));
    const char* key = luaL_checkstring(L, 2);
    // Takes one-letter keys from x to z and turns them into an index: "y" gives 'y' - 'x' = 1.
    // Other keys yield nil.
    if (key[0] != '\0' && key[1] == '\0' && key[0] >= 'x' && key[0] <= 'z') {
        lua_pushnumber(L, (*v)[key[0] - 'x']);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

int raw_set_movement_speed(lua_State* L)
{
    // The userdata holds only a pointer, hence the extra dereference; the handler itself belongs
    // to State.
    auto* input = *static_cast<InputHandler**>(luaL_checkudata(L, 1, RAW_INPUT));
    input->set_movement_speed(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int raw_get_mouse_delta(lua_State* L)
{
    auto* input = *static_cast<InputHandler**>(luaL_checkudata(L, 1, RAW_INPUT));
    auto* v = static_cast<glm::vec3*>(lua_newuserdata(L, sizeof(glm::vec3)));
    *v = input->get_mouse_delta();
    luaL_setmetatable(L, RAW_VEC3);
    return 1;
}

// One interpreter per benchmark run, holding both the bound and the raw objects. The destructor
// body closes Lua before the member input is destroyed, so the pointer in raw_input stays valid
// for as long as scripts can use it.
struct State {
    lua_State* L;
    InputHandler input;

    State()
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        bind_script_api(L);

        luaL_newmetatable(L, RAW_VEC3);
        lua_pushcfunction(L, raw_vec3_index);
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
        lua_register(L, "raw_vec3", raw_vec3_new);

        luaL_newmetatable(L, RAW_INPUT);
        // Methods sit in a plain table used as __index, so Lua finds them without calling C,
        // unlike the vec3 metatable above, whose __index is a function.
        lua_newtable(L);
        lua_pushcfunction(L, raw_set_movement_speed);
        lua_setfield(L, -2, "set_movement_speed");
        lua_pushcfunction(L, raw_get_mouse_delta);
        lua_setfield(L, -2, "get_mouse_delta");
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
        *static_cast<InputHandler**>(lua_newuserdata(L, sizeof(InputHandler*))) = &input;
        luaL_setmetatable(L, RAW_INPUT);
        lua_setglobal(L, "raw_input");

        // Needs the registrations above: the bound constructors and raw_vec3 must exist by now.
        // The objects become globals, so both sides of a pair pay the same global lookup.
        run("bound_input = InputHandler(); bound_vec = vec3(1, 2, 3); raw_vec = raw_vec3(1, 2, 3)");
    }
    ~State() { lua_close(L); }

    void run(const char* code)
    {
        if (luaL_dostring(L, code) != LUA_OK) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
    }
};

void run_loop(benchmark::State& bench, const char* body)
{
    State s;
    // The count arrives as the chunk's vararg: a body "local x = raw_vec.y" becomes "local n = ...
    // for i = 1, n do local x = raw_vec.y end".
    std::string code = "local n = ... for i = 1, n do " + std::string(body) + " end";
    luaL_loadstring(s.L, code.c_str());
    // Compiled once and kept in the registry, so parsing stays out of the timed loop; luaL_ref
    // also pops the function.
    int chunk = luaL_ref(s.L, LUA_REGISTRYINDEX);
    for (auto _ : bench) {
        lua_rawgeti(s.L, LUA_REGISTRYINDEX, chunk);
        lua_pushinteger(s.L, LOOP);
        // The call consumes the function and its argument and asks for no results, so the stack
        // does not grow between iterations.
        if (lua_pcall(s.L, 1, 0, 0) != LUA_OK) {
            bench.SkipWithError(lua_tostring(s.L, -1));
            return;
        }
    }
    // Counts passes of the Lua loop, not chunk calls: 50 iterations make 5,000,000 items.
    bench.SetItemsProcessed(bench.iterations() * LOOP);
}

void method_number_bound(benchmark::State& b) { run_loop(b, "bound_input:set_movement_speed(i)"); }
void method_number_raw(benchmark::State& b) { run_loop(b, "raw_input:set_movement_speed(i)"); }
void property_read_bound(benchmark::State& b) { run_loop(b, "local x = bound_vec.y"); }
void property_read_raw(benchmark::State& b) { run_loop(b, "local x = raw_vec.y"); }
void vec3_result_bound(benchmark::State& b) { run_loop(b, "local v = bound_input:get_mouse_delta()"); }
void vec3_result_raw(benchmark::State& b) { run_loop(b, "local v = raw_input:get_mouse_delta()"); }
void vec3_construct_bound(benchmark::State& b) { run_loop(b, "local v = vec3(i, 2, 3)"); }
void vec3_construct_raw(benchmark::State& b) { run_loop(b, "local v = raw_vec3(i, 2, 3)"); }

} // namespace

BENCHMARK(method_number_bound);
BENCHMARK(method_number_raw);
BENCHMARK(property_read_bound);
BENCHMARK(property_read_raw);
BENCHMARK(vec3_result_bound);
BENCHMARK(vec3_result_raw);
BENCHMARK(vec3_construct_bound);
BENCHMARK(vec3_construct_raw);

BENCHMARK_MAIN();
