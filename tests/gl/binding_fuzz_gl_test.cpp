// Calls every registered constructor, method and property with random argument lists, with a
// GL context current as in the program. Each call may fail with a Lua error; none may crash,
// hang or corrupt the state. Run by hand under AddressSanitizer with more rounds and other
// seeds: AURELUNE_FUZZ_ROUNDS, AURELUNE_FUZZ_SEED.
#include <cstdlib>

#include "GLTestContext.h"
#include "LuaGLTest.h"

namespace {

const char* const FUZZ_SCRIPT = R"lua(
local seed, rounds = ...
local state = seed
local function random(n)
  state = (state * 1103515245 + 12345) % 2147483648
  return state % n + 1
end

-- Calls that would open windows or devices: their own tests cover them.
local skip = { ["KORVideo.init"] = true, ["KORAudio.init"] = true }

local values = { 0, 1, -1, 2.5, -0.0, 1e300, math.huge, -math.huge, 0/0, math.maxinteger,
  math.mininteger, 4294967295, "", "text", "12", "%s%n", {}, {1, 2, 3}, {"a", {}}, true, false,
  print, coroutine.create(function() end), io.stdout }
local nothing = {}   -- stands for nil, which a table cannot hold

local classes = {}
for name, value in pairs(_G) do
  if type(value) == "table" and rawget(value, "___class") then classes[#classes + 1] = name end
end
table.sort(classes)

local function pick()
  local v = values[random(#values)]
  if v == nothing then return nil end
  return v
end
values[#values + 1] = nothing

local function arguments()
  local args, n = {}, random(5) - 1
  for i = 1, n do args[i] = pick() end
  return args, n
end

local calls, failures = 0, 0
local function try(f, ...)
  calls = calls + 1
  local ok = pcall(f, ...)
  if not ok then failures = failures + 1 end
end

for round = 1, rounds do
  local class_name = classes[random(#classes)]
  local class = _G[class_name]
  local args, n = arguments()
  local ok, object = pcall(class, table.unpack(args, 1, n))
  if ok and object ~= nil then
    values[#values + 1] = object
    local members = class.___class
    local names = {}
    for key, v in pairs(members) do
      if type(key) == "string" and key:sub(1, 2) ~= "__" and type(v) == "function" and key ~= "class" then
        names[#names + 1] = key
      end
    end
    for key in pairs(rawget(members, "___getters")) do names[#names + 1] = key end
    table.sort(names)
    for _, name in ipairs(names) do
      if not skip[class_name .. "." .. name] then
        local member = rawget(members, name)
        if member then
          local a, count = arguments()
          try(member, object, table.unpack(a, 1, count))
          try(member, pick(), table.unpack(a, 1, count))   -- a wrong self
        else
          try(function() return object[name] end)
          try(function() object[name] = pick() end)
        end
      end
    end
  end
  if #values > 200 then table.remove(values, random(#values)) end
end
collectgarbage()
return calls, failures
)lua";

using BindingFuzz = LuaGLTest;

TEST_F(BindingFuzz, RandomCallsOnEveryRegisteredClassOnlyEverRaiseLuaErrors)
{
    const char* rounds_text = std::getenv("AURELUNE_FUZZ_ROUNDS");
    const char* seed_text = std::getenv("AURELUNE_FUZZ_SEED");
    lua_Integer rounds = rounds_text ? std::atoll(rounds_text) : 3000;
    lua_Integer seed = seed_text ? std::atoll(seed_text) : 20261215;

    ASSERT_EQ(luaL_loadstring(L, FUZZ_SCRIPT), LUA_OK) << lua_tostring(L, -1);
    lua_pushinteger(L, seed);
    lua_pushinteger(L, rounds);
    ASSERT_EQ(lua_pcall(L, 2, 2, 0), LUA_OK) << lua_tostring(L, -1);
    lua_Integer calls = lua_tointeger(L, -2);
    lua_Integer failures = lua_tointeger(L, -1);
    EXPECT_GT(calls, rounds);          // the objects were made and exercised, not just refused
    EXPECT_GT(calls - failures, 100);  // some calls went through to the engine
    RecordProperty("calls", static_cast<int>(calls));

    // The state still works.
    EXPECT_EQ(eval("vec3(1, 2, 3).y"), "2.0");
}

} // namespace
