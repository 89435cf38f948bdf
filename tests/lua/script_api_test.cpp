// The engine classes as a show script uses them: names, holder kinds and reference results.
#include "ClassTables.h"
#include "LuaTestState.h"

namespace {

using ScriptApi = LuaTest;

TEST_F(ScriptApi, TransformsAreValuesWhoseVectorsAreReferences)
{
    ASSERT_EQ(run("t = KORGLTransform(); t:get_translation().x = 5; t:set_rotation_deg(vec3(180, 0, 0))"), "");
    EXPECT_EQ(eval("t:get_translation().x"), "5.0");
    EXPECT_EQ(eval("math.abs(t:get_rotation_deg().x - 180) < 1e-4"), "true");
    EXPECT_EQ(eval("getmetatable(t:get_model()).___type"), "class<mat4>");
    EXPECT_EQ(eval("KORGLTransform.get_translation"), "nil");
    EXPECT_EQ(run("KORGLTransform.anything = 1"),
              "test:1: KORGLTransform has no property 'anything'");
    // A copy of a value object does not share its vectors.
    ASSERT_EQ(run("u = KORGLTransform(); u:set_translation(t:get_translation()); u:get_translation().y = 7"), "");
    EXPECT_EQ(eval("t:get_translation().y"), "0.0");
}

TEST_F(ScriptApi, TheCameraIsSharedAndItsVectorsAreLive)
{
    ASSERT_EQ(run("eye = KOROcularView(); front = eye:set_axis_rotation(vec3(-90, 36.5, 0))"), "");
    EXPECT_EQ(eval("string.format('%.4f %.4f', front.y, front.z)"), "0.5948 -0.8039");
    ASSERT_EQ(run("eye:get_pos().z = -3; eye:translate(vec3(0, 0, 1))"), "");
    EXPECT_EQ(eval("eye:get_pos().z"), "-2.0");
    EXPECT_EQ(run("eye:set_fov(180)"), "test:1: bad argument #1 to 'set_fov' (degrees between 0 and 180 expected, got 180)");
    EXPECT_EQ(eval("eye:get_fov() > 89.99"), "true");   // nothing stored by the failed call
}

// What an author gets wrong most often, said in the script's terms: a value out of an engine
// call's range, a misspelt property, and an object the engine cannot keep.
TEST_F(ScriptApi, MistakesAreNamedInTheScriptsTerms)
{
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"eye:set_fov(200)", "bad argument #1 to 'set_fov' (degrees between 0 and 180 expected, got 200)"},
        {"eye:set_fov(0/0)", "bad argument #1 to 'set_fov' (finite angle in degrees expected, got nan)"},
        // Called with '.', the script's own count of arguments.
        {"eye.set_fov(eye, -5)", "bad argument #2 to 'set_fov' (degrees between 0 and 180 expected, got -5)"},
        {"eye:set_planes(1, 0.5)",
         "bad argument #2 to 'set_planes' (a distance beyond the near plane (1) expected, got 0.5)"},
        {"eye:set_planes(0, 10)", "bad argument #1 to 'set_planes' (a distance above 0 expected, got 0)"},
        {"eye:set_near_plane(0.5); eye:set_far_plane(0.25)",
         "bad argument #1 to 'set_far_plane' (a distance beyond the near plane (0.5) expected, got 0.25)"},
        {"eye:set_viewport_aspect_ratio(-1.5)",
         "bad argument #1 to 'set_viewport_aspect_ratio' (a width-to-height ratio above 0 expected, got -1.5)"},
        {"KORTextRenderer():set_screen_size(-4)", "bad argument #1 to 'set_screen_size' (pixels, 0 or more expected, got -4)"},
        {"ctx.bgcolor = vec4(0, 0, 0, 1)", "KORRenderContext has no property 'bgcolor'; did you mean 'bg_color'?"},
        {"ctx.opactiy = 1", "KORRenderContext has no property 'opactiy'; did you mean 'opacity'?"},
        {"ctx.colour = 1", "KORRenderContext has no property 'colour'"},
        {"ctx[1] = 1", "KORRenderContext has no property '1'"},
        {"KORGLRenderer():render(KORRenderScene(), KORRenderContext(), eye)",
         "bad argument #2 to 'render' (shared KORRenderContext expected, got a KORRenderContext held by value "
         "(made with KORRenderContext()))"},
    };
    ASSERT_EQ(run("eye = KOROcularView(); ctx = KORRenderContext()"), "");
    for (const Case& c : cases) {
        ASSERT_EQ(run("eye = KOROcularView()"), "");
        EXPECT_EQ(run(c.code), std::string("test:1: ") + c.error) << c.code;
    }
    // A failed precondition that is not about an argument names the expression and the source
    // file as the project knows it, never the build machine's path.
    const std::string error = run("KORVideo():flip()");
    EXPECT_NE(error.find("Assertion failed: (_window != nullptr), function flip, file engine/platform/KORVideo.cpp, line "),
              std::string::npos)
        << error;
}

// A method the class lacks, as the host's message handler reports it: named with the object's
// class where the failing frame shows which object the call was on.
TEST_F(ScriptApi, AMissingMethodIsNamedWithItsClass)
{
    const auto handled = [this](const std::string& code) {
        lua_settop(L, 0);
        lua_pushcfunction(L, [](lua_State* S) {
            const std::string named = luabind::name_missing_method(S, lua_tostring(S, 1));
            lua_pushstring(S, named.c_str());
            return 1;
        });
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(L, 0, 0, 1) == LUA_OK)
            return std::string("ran");
        return std::string(lua_tostring(L, -1));
    };
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"eye:set_fv(60)", "KOROcularView has no method 'set_fv'; did you mean 'set_fov'?"},
        {"local e = eye; e:get_poss()", "KOROcularView has no method 'get_poss'; did you mean 'get_pos'?"},
        {"print(eye:turn_around())", "KOROcularView has no method 'turn_around'"},
        // A method of the base class is a method of the derived one.
        {"KORRenderMesh():get_transfrom()", "KORRenderMesh has no method 'get_transfrom'; did you mean 'get_transform'?"},
        // Arguments that could also be the object: of the same class, still named.
        {"eye:set_fv(nil, eye)", "KOROcularView has no method 'set_fv'; did you mean 'set_fov'?"},
        // Objects of two classes in the frame: which one is not certain, and Lua's words stay.
        {"eye:set_fv(nil, KORRenderMesh())", "attempt to call a nil value (method 'set_fv')"},
        {"local t = {}; t:nothing()", "attempt to call a nil value (method 'nothing')"},
    };
    ASSERT_EQ(run("eye = KOROcularView()"), "");
    for (const Case& c : cases)
        EXPECT_EQ(handled(c.code), std::string("test:1: ") + c.error) << c.code;
}

TEST_F(ScriptApi, OscillatorsRunFromTheScript)
{
    ASSERT_EQ(run("s = KORScaler(); s:set_freq(0.05); for i = 1, 600 do s:inc_phase(1000 / 60) end"), "");
    EXPECT_EQ(eval("string.format('%.4f', s:get_cosine_eased_phase())"), "1.0000");
    ASSERT_EQ(run("s:inc_phase(1000 / 60)"), "");
    EXPECT_EQ(eval("s:get_half_cycles()"), "1");
    ASSERT_EQ(run("c = KORCycler(); c:set_phase(0.96)"), "");
    EXPECT_EQ(eval("c:passed_max()"), "1");   // a flag, not a boolean
    EXPECT_EQ(eval("c:passed_max()"), "0");
}

TEST_F(ScriptApi, GeometryComesAsSharedDataWithListProperties)
{
    ASSERT_EQ(run("sky = KORGeometry.cube_inverted(); cover = KORGeometry.plane(10, true)"), "");
    EXPECT_EQ(eval("getmetatable(sky).___type"), "class<KORGeometryData>");
    EXPECT_EQ(eval("#sky.positions .. ' ' .. #sky.indexes"), "24 36");
    EXPECT_EQ(eval("cover.texcoords[5].y"), "1.0");   // repeated texture: every cell starts at (0, 1)
    EXPECT_EQ(eval("#KORGeometry.icosahedron(1).normals"), "72");
    EXPECT_EQ(eval("string.format('%.4f', KORGeometry.create_poly(3, 90, 2)[2].y)"), "-1.7321");

    // Lists are read and written whole.
    ASSERT_EQ(run("d = KORGeometryData(); d.indexes = {0, 1, 2}; d.positions = {vec3(1, 2, 3)}"), "");
    EXPECT_EQ(eval("table.concat(d.indexes, ',')"), "0,1,2");
    EXPECT_EQ(eval("d.positions[1].z"), "3.0");
    ASSERT_EQ(run("d.positions[1].z = 9"), "");   // a copy of the list
    EXPECT_EQ(eval("d.positions[1].z"), "3.0");
    EXPECT_EQ(run("d.indexes = {1.5}"), "test:1: bad argument #2 to 'indexes' (element 1: number has no integer representation)");
}

TEST_F(ScriptApi, BoxesAreValues)
{
    ASSERT_EQ(run("a = KORAABB(); b = KORAABB(); b:set_min(vec3(0.5, -0.5, -0.5)); b:set_max(vec3(1.5, 0.5, 0.5))"), "");
    EXPECT_EQ(eval("a:intersect(b)"), "false");   // touching faces
    EXPECT_EQ(eval("a:contains_point(vec3(0.49, 0, 0))"), "true");
    EXPECT_EQ(run("a:intersect(vec3(1, 2, 3))"), "test:1: bad argument #1 to 'intersect' (KORAABB expected, got vec3)");
}

// A reference result keeps the object it points into alive, whatever the script does with the
// object itself: the shared render mesh, the value-held transform, and a reference taken
// through another reference.
TEST_F(ScriptApi, ReferenceResultsKeepTheirOwnerAlive)
{
    ASSERT_EQ(run(R"lua(
        kept = {}
        for i = 1, 50 do
          local mesh = KORRenderMesh()
          mesh:get_transform():set_translation(vec3(i, 0, 0))
          local transform = KORGLTransform()
          transform:set_scaling(vec3(i, i, i))
          kept[i] = { transform = mesh:get_transform(), box = mesh:get_aabb(),
                      scaling = transform:get_scaling(), x = KORRenderMesh():get_transform():get_translation() }
        end
        collectgarbage(); collectgarbage()
        -- New objects of the same sizes take whatever memory was given back.
        others = {}
        for i = 1, 200 do
          local mesh = KORRenderMesh()
          mesh:get_transform():set_translation(vec3(-i, -i, -i))
          others[i] = { mesh, KORGLTransform() }
        end
        for i = 1, 50 do
          kept[i].transform:get_translation().y = 7
          kept[i].x.x = 9
          kept[i].box:set_min(vec3(-2, -2, -2))
        end)lua"),
              "");
    EXPECT_EQ(eval("(function() for i = 1, 50 do if kept[i].transform:get_translation().x ~= i or "
                   "kept[i].scaling.z ~= i or kept[i].x.x ~= 9 or kept[i].box:get_min().x ~= -2 then return i end end "
                   "return 'all' end)()"),
              "all");
    EXPECT_EQ(eval("(function() for i = 1, 200 do local t = others[i][1]:get_transform():get_translation() "
                   "if t.x ~= -i or t.y ~= -i then return i end end return 'untouched' end)()"),
              "untouched");
}

// Pushing a list or an object allocates, and an allocation may run finalizers; one that
// replaces the very property being read must not change (or free) what is being pushed.
TEST_F(ScriptApi, FinalizersRunningDuringAPushLeaveItIntact)
{
    ASSERT_EQ(run(R"lua(
        data = KORGeometry.icosahedron(2)
        context = KORRenderContext()
        local original = data.positions
        finalized, during, intact = 0, 0, 0
        local function arm()
          setmetatable({}, { __gc = function()
            finalized = finalized + 1
            data.positions = nil
            context.ocular_view = KOROcularView()
            arm()
          end })
        end
        collectgarbage("setpause", 0); collectgarbage("setstepmul", 1000)
        arm()
        for round = 1, 20 do
          context.ocular_view = KOROcularView()
          local camera = context.ocular_view
          data.positions = original   -- reading the table allocates nothing: no finalizer between
          local before = finalized
          local got = data.positions
          if finalized > before then during = during + 1 end
          if #got == #original and got[#got].x == original[#original].x and camera:get_fov() > 0 then
            intact = intact + 1
          end
        end
        collectgarbage("setpause", 200); collectgarbage("setstepmul", 200)
        data.positions = nil)lua"),
              "");
    EXPECT_NE(eval("during"), "0");   // the finalizer did run in the middle of reads
    EXPECT_EQ(eval("intact"), "20");
}

// Drawing follows children; a child that leads back to its parent would be drawn forever.
TEST_F(ScriptApi, ChildrenThatWouldMakeACycleAreRefused)
{
    ASSERT_EQ(run("a, b, c, d = KORRenderMesh(), KORRenderMesh(), KORRenderMesh(), KORRenderMesh()\n"
                  "a:add_child(b); b:add_child(c); a:add_child(d); d:add_child(c)"),   // shared, not a cycle
              "");
    const std::string expected = "test:1: bad argument #1 to 'add_child' (an object that does not contain this one expected, got ";
    EXPECT_EQ(run("a:add_child(a)"), expected + "the object itself)");
    for (const char* code : {"b:add_child(a)", "c:add_child(a)", "c:add_child(d)"})
        EXPECT_EQ(run(code), expected + "one that contains it)") << code;
    EXPECT_EQ(eval("a:get_child_count() .. b:get_child_count() .. c:get_child_count() .. d:get_child_count()"), "2101");
}

// No number the engine takes may be infinite or NaN: in a position, a matrix or a size one of
// them turns everything computed from it into NaN and the picture goes blank without a word. The
// script hears of it at the call, whichever way the number arrives, and nothing is stored.
TEST_F(ScriptApi, NonFiniteNumbersAreRefusedWhereverTheyEnterTheEngine)
{
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"eye:set_planes(0.1, math.huge)", "bad argument #2 to 'set_planes' (finite distance expected, got inf)"},
        {"eye:set_far_plane(1/0)", "bad argument #1 to 'set_far_plane' (finite distance expected, got inf)"},
        {"eye:set_viewport_aspect_ratio(math.huge)",
         "bad argument #1 to 'set_viewport_aspect_ratio' (finite width-to-height ratio expected, got inf)"},
        {"eye:set_yaw(-math.huge)", "bad argument #1 to 'set_yaw' (finite angle in degrees expected, got -inf)"},
        {"eye:rotate(0/0, vec3(0, 1, 0))", "bad argument #1 to 'rotate' (finite angle in radians expected, got nan)"},
        // Vectors carry positions, directions, scales and colours: they are never non-finite.
        {"eye:set_pos(vec3(0, math.huge, 0))", "bad argument #2 to 'vec3' (finite number expected, got inf)"},
        {"eye:get_pos().z = 0/0", "bad argument #2 to 'z' (finite number expected, got nan)"},
        {"vec4(1, 1, 1, -1/0)", "bad argument #4 to 'vec4' (finite number expected, got -inf)"},
        {"mat4(math.huge)", "bad argument #1 to 'mat4' (finite number expected, got inf)"},
        {"ivec2(math.huge, 0)", "bad argument #1 to 'ivec2' (finite number expected, got inf)"},
        // Finite in Lua, but a float's infinity once the engine has it.
        {"t:set_scaling(vec3(1e39, 1, 1))", "bad argument #1 to 'vec3' (number within \u00b13.402823e+38 expected, got 1e+39)"},
        {"poly:set_radius(-1e300)", "bad argument #1 to 'set_radius' (number within \u00b13.402823e+38 expected, got -1e+300)"},
        {"poly:set_rotation(0/0)", "bad argument #1 to 'set_rotation' (finite number expected, got nan)"},
        {"config.radius = math.huge", "bad argument #2 to 'radius' (finite number expected, got inf)"},
        {"KORAudio():set_volume(0/0)", "bad argument #1 to 'set_volume' (finite volume expected, got nan)"},
        {"KORAudio():set_volume(-math.huge)", "bad argument #1 to 'set_volume' (finite volume expected, got -inf)"},
        {"text:set_screen_size(math.huge)", "bad argument #1 to 'set_screen_size' (finite size in pixels expected, got inf)"},
        {"text:set_screen_size_normalised(0/0)",
         "bad argument #1 to 'set_screen_size_normalised' (finite fraction of the window's height expected, got nan)"},
        {"text:set_screen_position(16, 1/0)",
         "bad argument #2 to 'set_screen_position' (finite position in pixels expected, got inf)"},
        {"ctx.elapsed_time = math.huge", "bad argument #2 to 'elapsed_time' (finite number expected, got inf)"},
        // A number given as a string is converted first, and judged as the number it became.
        {"eye:set_near_plane('1e999')", "bad argument #1 to 'set_near_plane' (finite distance expected, got inf)"},
    };
    ASSERT_EQ(run("eye = KOROcularView(); t = KORGLTransform(); poly = Poly(); config = PolyConfig()\n"
                  "text = KORTextRenderer(); ctx = KORRenderContext()"),
              "");
    const std::string before = eval("table.concat({eye:get_near_plane(), eye:get_far_plane(), eye:get_yaw(), "
                                    "eye:get_pos().z, poly:get_radius(), poly:get_rotation(), config.radius, "
                                    "ctx.elapsed_time}, ' ')");
    for (const Case& c : cases)
        EXPECT_EQ(run(c.code), std::string("test:1: ") + c.error) << c.code;
    EXPECT_EQ(eval("table.concat({eye:get_near_plane(), eye:get_far_plane(), eye:get_yaw(), eye:get_pos().z, "
                   "poly:get_radius(), poly:get_rotation(), config.radius, ctx.elapsed_time}, ' ')"),
              before);
    // Large finite numbers still pass, and the volume still clamps them.
    EXPECT_EQ(run("eye:set_planes(0.1, 3e38); KORAudio():set_volume(8); t:set_scaling(vec3(1e30, 1, 1))"), "");
}

} // namespace
