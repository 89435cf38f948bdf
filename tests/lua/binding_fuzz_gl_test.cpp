// Calls every registered constructor, method and property with random argument lists, with a
// GL context current as in the program, and meanwhile does what a hostile script would: moves
// members between classes' tables, gives objects other classes' metatables, runs the API from
// finalizers in the middle of calls, links render objects into cycles and draws them, and keeps
// reference results after their owners are gone. Each call may fail with a Lua error; none may
// crash, hang or corrupt the state. Run by hand under AddressSanitizer with more rounds and other
// seeds: AURELUNE_FUZZ_ROUNDS, AURELUNE_FUZZ_SEED.
#include <cstdlib>

#include "GLTestContext.h"
#include "LuaGLTest.h"

namespace {

// Runs one Lua chunk that fuzzes the registered classes, then checks the tallies it returns. The
// chunk draws from a single pool of values: odd numbers, strings and tables at first, joined by
// objects that constructors make or calls return, so later rounds reuse the results of earlier
// ones as arguments, wrong selves and targets. Each round tries one constructor, plants
// finalizers, pokes the new object's members and up to three older values, and in three draws out
// of ten also tampers, recasts or renders. The test passes in the seed and round count and reads
// the counts table back from the Lua stack.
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

-- The methods and property names of an object table, in a fixed order.
local function member_names(members)
  local names = {}
  for key, v in pairs(members) do
    if type(key) == "string" and key:sub(1, 2) ~= "__" and type(v) == "function" and key ~= "class" then
      names[#names + 1] = key
    end
  end
  local getters = rawget(members, "___getters")
  if type(getters) == "table" then
    for key in pairs(getters) do
      if type(key) == "string" and rawget(members, key) == nil then names[#names + 1] = key end
    end
  end
  table.sort(names)
  return names
end

local counts = { calls = 0, failures = 0, tampered = 0, recast = 0, finalized = 0, children = 0, renders = 0 }

-- Results that are objects join the values: a reference into an object outlives it there.
local function keep(ok, result)
  if ok and type(result) == "userdata" then values[#values + 1] = result end
end

local function try(f, ...)
  counts.calls = counts.calls + 1
  local ok, result = pcall(f, ...)
  if not ok then counts.failures = counts.failures + 1 end
  keep(ok, result)
end

local function class_name_of(object)
  local mt = debug.getmetatable(object)
  local type_name = type(mt) == "table" and rawget(mt, "___type")
  return type(type_name) == "string" and type_name:match("<(.*)>") or "?"
end

-- One member of an object: a method called with random arguments, or a property read or written.
local function poke(object, members, name)
  if skip[class_name_of(object) .. "." .. name] then return end
  local member = rawget(members, name)
  local a, count = arguments()
  if type(member) == "function" then
    try(member, object, table.unpack(a, 1, count))
    try(member, pick(), table.unpack(a, 1, count))   -- a wrong self
  else
    try(function() return object[name] end)
    try(function() object[name] = a[1] end)
  end
end

-- Only members a class of ours put there: a foreign userdata (io.stdout) is an argument to ours,
-- and its own methods are the Lua library's, which would read and write the test's stdout and ask
-- the allocator for whatever size a random number says.
local function poke_any(object)
  local members = debug.getmetatable(object)
  if type(members) ~= "table" or type(rawget(members, "___type")) ~= "string" then return end
  local names = member_names(members)
  if #names > 0 then poke(object, members, names[random(#names)]) end
end

-- Garbage whose finalizers use the API: collections run inside calls, so these run in the
-- middle of argument reads and result pushes, and may replace what is being read or pushed.
local function plant_finalizers(n)
  for _ = 1, n do
    setmetatable({}, { __gc = function()
      counts.finalized = counts.finalized + 1
      local object = values[random(#values)]
      if type(object) == "userdata" then poke_any(object) end
    end })
  end
end

-- A member moved from one class's tables into another's, used there, and put back.
local function tamper()
  local from = rawget(_G[classes[random(#classes)]], "___class")
  local to = rawget(_G[classes[random(#classes)]], "___class")
  local part = ({ false, "___getters", "___setters" })[random(3)]
  if part then from, to = rawget(from, part), rawget(to, part) end
  local keys = {}
  for key, v in pairs(from) do
    if type(key) == "string" and key:sub(1, 2) ~= "__" and type(v) == "function" then keys[#keys + 1] = key end
  end
  if #keys == 0 then return end
  table.sort(keys)
  local key = keys[random(#keys)]
  local old = rawget(to, key)
  rawset(to, key, rawget(from, key))
  counts.tampered = counts.tampered + 1
  for _, object in ipairs(values) do
    if type(object) == "userdata" and (debug.getmetatable(object) == to or part)
        and not skip[class_name_of(object) .. "." .. key] then
      local a, count = arguments()
      try(function() return object[key] end)
      try(function() object[key] = a[1] end)
      try(function() return object[key](object, table.unpack(a, 1, count)) end)
    end
  end
  rawset(to, key, old)
end

-- An object given another class's metatable, for good.
local function recast()
  local object = values[random(#values)]
  if type(object) ~= "userdata" then return end
  debug.setmetatable(object, rawget(_G[classes[random(#classes)]], "___class"))
  counts.recast = counts.recast + 1
  poke_any(object)
end

-- Children among whatever render objects there are, cycles attempted, then a frame of them.
local renderer, context, camera = KORGLRenderer(), KORRenderContext(), KOROcularView()
local function family()
  local objects = {}
  for _, v in ipairs(values) do
    if type(v) == "userdata" and pcall(function() return v.add_child end) and v.add_child then
      objects[#objects + 1] = v
    end
  end
  if #objects == 0 then return end
  local scene = KORRenderScene()
  for _ = 1, 4 do
    local parent, child = objects[random(#objects)], objects[random(#objects)]
    counts.children = counts.children + 1
    try(parent.add_child, parent, child)
    try(scene.add, scene, parent)
  end
  counts.renders = counts.renders + 1
  try(renderer.render, renderer, scene, context, camera)
end

collectgarbage("setpause", 50)
for round = 1, rounds do
  local class_name = classes[random(#classes)]
  local class = _G[class_name]
  local args, n = arguments()
  local ok, object = pcall(class, table.unpack(args, 1, n))
  plant_finalizers(random(4) - 1)
  if ok and object ~= nil then
    values[#values + 1] = object
    local members = class.___class
    for _, name in ipairs(member_names(members)) do poke(object, members, name) end
  end
  -- Objects made earlier, some of them references whose owner has gone since.
  for _ = 1, 3 do
    local old = values[random(#values)]
    if type(old) == "userdata" then poke_any(old) end
  end
  local mischief = random(10)
  if mischief == 1 then tamper() elseif mischief == 2 then recast() elseif mischief == 3 then family() end
  while #values > 200 do table.remove(values, random(#values)) end
  if round % 100 == 0 then collectgarbage() end
end
collectgarbage()
return counts
)lua";

using BindingFuzz = LuaGLTest;

// Member calls run under pcall inside the chunk, so a Lua error there is only tallied, while a
// crash or a hang takes the test process with it. The closing vec3 check can hold because tamper
// puts the old member back even when using the moved one raised an error, and because recast
// changes the metatable of one object, not the class tables.
TEST_F(BindingFuzz, RandomCallsOnEveryRegisteredClassOnlyEverRaiseLuaErrors)
{
    const char* rounds_text = std::getenv("AURELUNE_FUZZ_ROUNDS");
    const char* seed_text = std::getenv("AURELUNE_FUZZ_SEED");
    // Text that is not a number becomes 0 in atoll; the chunk then runs no round and the checks on
    // the counts fail instead of passing on nothing. A very short run can fail as well, since each
    // kind of mischief is drawn in about one round of ten: 3000 rounds give some 300 draws of
    // each.
    lua_Integer rounds = rounds_text ? std::atoll(rounds_text) : 3000;
    // Feeds the chunk's own generator, not math.random. With seed 1 the first state is 1103515245
    // + 12345 = 1103527590, which is below 2^31, so random(10) gives 1103527590 % 10 + 1 = 1.
    // Finalizers draw from the same sequence, so an exact replay also needs the collections to
    // fall at the same points.
    lua_Integer seed = seed_text ? std::atoll(seed_text) : 20261215;

    // Only compiles the chunk and leaves it on the stack as a function. The streamed text is
    // evaluated only when the assertion fails, and then the top of the stack is the error message.
    ASSERT_EQ(luaL_loadstring(L, FUZZ_SCRIPT), LUA_OK) << lua_tostring(L, -1);
    // The order must match "local seed, rounds = ..." in the chunk; swapped, the defaults would
    // ask for 20261215 rounds.
    lua_pushinteger(L, seed);
    lua_pushinteger(L, rounds);
    // Takes the function and its two arguments off the stack and leaves the counts table. An error
    // that arrives here was raised outside the chunk's own pcalls, for example by KORGLRenderer()
    // while the chunk sets up its renderer.
    ASSERT_EQ(lua_pcall(L, 2, 1, 0), LUA_OK) << lua_tostring(L, -1);
    // Expects the counts table on top of the stack and leaves it there: the field is pushed, read
    // and popped, so calls can follow one another in any order.
    auto count = [&](const char* name) {
        lua_getfield(L, -1, name);
        // A field that is missing reads as 0, so a misspelt kind in the list below fails its
        // check.
        lua_Integer n = lua_tointeger(L, -1);
        lua_pop(L, 1);
        // Puts the tally into the test report under the same name. The value is narrowed to int
        // for the report alone; the checks use the full lua_Integer.
        RecordProperty(name, static_cast<int>(n));
        return n;
    };
    const lua_Integer calls = count("calls");
    // Constructors go through a bare pcall and are not part of this tally, so it grows only when
    // members are used. Poking one member adds two calls, such as a read and a write of a
    // property.
    EXPECT_GT(calls, rounds);                   // the objects were made and exercised, not just refused
    // Both tallies come from the same helper in the chunk, so the difference is the number of
    // calls that returned without an error. The threshold is fixed and does not grow with the
    // rounds.
    EXPECT_GT(calls - count("failures"), 100);  // some calls went through to the engine
    // Each kind of mischief happened, not just the plain calls.
    for (const char* kind : {"tampered", "recast", "finalized", "children", "renders"})
        EXPECT_GT(count(kind), 0) << kind;
    // Must come after the last use of count, which looks for the table on top. It brings the stack
    // back to the height it had before the chunk was loaded.
    lua_pop(L, 1);

    // The state still works.
    EXPECT_EQ(eval("vec3(1, 2, 3).y"), "2.0");
}

} // namespace
