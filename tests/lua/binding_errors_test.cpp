// Misuse from a script ends in a Lua error with the binding's message, never in a crash.
#include "BindingFixtures.h"
#include "LuaTestState.h"

namespace {

class BindingErrors : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        fixtures::register_fixtures(L);
        ASSERT_EQ(run("keeper = Keeper()"), "");
    }
};

TEST_F(BindingErrors, MessagesOfMisuse)
{
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"keeper.echo('x')", "test:1: bad argument #1 to 'echo' (Keeper expected, got string); use ':' to call a method"},
        {"keeper.echo()", "test:1: bad argument #1 to 'echo' (Keeper expected, got no value); use ':' to call a method"},
        {"Keeper.___class.echo(vec3(1, 2, 3), 'x')", "test:1: bad argument #1 to 'echo' (Keeper expected, got vec3); use ':' to call a method"},
        {"keeper:needs_unregistered(keeper)",
         "test:1: unknown class, you need to register this class with lua-intf first by using LuaBinding"},
        {"vec3(1, 2, 3):nothing()", "test:1: attempt to call a nil value (method 'nothing')"},
        // An object is named by the class it was made as, not the one its tables show.
        {"KORAABB():intersect(Poly())", "test:1: bad argument #1 to 'intersect' (KORAABB expected, got Poly)"},
        {"KORFrameTimer():set_elapsed_frames(2.5)",
         "test:1: bad argument #1 to 'set_elapsed_frames' (number has no integer representation)"},
        {"KORFrameTimer():end_frame('soon')",
         "test:1: bad argument #1 to 'end_frame' (number expected, got string)"},
        {"InputHandler():key_held()", "test:1: bad argument #1 to 'key_held' (number expected, got no value)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.code), c.error) << c.code;
}

// A number the engine's type cannot hold is refused naming the argument, never cut to 32 bits
// or converted with undefined behaviour. Unsigned integers also take the negative numbers of
// their width, as two's complement.
TEST_F(BindingErrors, NumbersBeyondWhatTheEngineHoldsAreArgumentErrors)
{
    const std::string ints = "(value out of range (-2147483648 to 2147483647))";
    const std::string unsigneds = "(value out of range (-2147483648 to 4294967295))";
    struct Case {
        std::string code;
        std::string outcome;
    };
    const Case cases[] = {
        {"return ivec2(1e10, -1e10).x", "test:1: bad argument #1 to 'ivec2' " + ints},
        {"return ivec2(1, -1e10).y", "test:1: bad argument #2 to 'ivec2' " + ints},
        {"return ivec2(0/0, 1).x", "test:1: bad argument #1 to 'ivec2' (finite number expected, got nan)"},
        {"return ivec2(2147483520, -2147483648).y", "-2147483648"},
        {"KORFrameTimer():set_elapsed_frames(2^31)", "test:1: bad argument #1 to 'set_elapsed_frames' " + ints},
        {"local t = KORFrameTimer(); t:set_elapsed_frames(2^31 - 1); t:end_frame(1); return t:get_elapsed_frames()",
         "-2147483648"},
        {"local v = ivec2(0, 0); v.x = -2^31 - 1", "test:1: bad argument #2 to 'x' " + ints},
        {"local c = KORRenderContext(); c.elapsed_frames = -1; return c.elapsed_frames", "4294967295"},
        {"KORRenderContext().elapsed_frames = 2^32", "test:1: bad argument #2 to 'elapsed_frames' " + unsigneds},
        {"KORTextRenderer():set_draw_count(-2^31 - 1)", "test:1: bad argument #1 to 'set_draw_count' " + unsigneds},
        {"KORLight():set_type(2^31)", "test:1: bad argument #1 to 'set_type' " + ints},
        {"return keeper:count({1, 2^40})",
         "test:1: bad argument #1 to 'count' (element 2: value out of range (-2147483648 to 2147483647))"},
    };
    for (const Case& c : cases) {
        std::string error = run(c.code);
        EXPECT_EQ(error.empty() ? std::string(luaL_tolstring(L, -1, nullptr)) : error, c.outcome) << c.code;
    }
}

// Lua strings carry NUL bytes and a C path ends at the first, so "crate.png\0.evil" would open
// crate.png. Every file name a script gives the engine is refused with an argument error instead,
// before the engine (or GL) sees it.
TEST_F(BindingErrors, FileNamesWithANulAreArgumentErrors)
{
    const std::string nul = "(file name expected, got a string with a NUL byte at 10)";
    const struct {
        std::string code, error;
    } cases[] = {
        {"KORGLTexture():load_from_file('crate.png\\0.evil')", "test:1: bad argument #1 to 'load_from_file' " + nul},
        {"KORGLTexture():load_cube_map({'a.png', 'crate.png\\0.evil'})",
         "test:1: bad argument #1 to 'load_cube_map' (element 2: file name expected, got a string with a NUL byte at 10)"},
        {"KORGLTFLoader():load_gl_mesh(KORGLShader(), 'crate.png\\0.gltf')", "test:1: bad argument #2 to 'load_gl_mesh' " + nul},
        {"KORGLShader():add_from_file(0, 'crate.png\\0.vert')", "test:1: bad argument #2 to 'add_from_file' " + nul},
        {"KORFontAtlas():set_font_path('crate.png\\0.ttf')", "test:1: bad argument #1 to 'set_font_path' " + nul},
        {"KORAudio():load_file('crate.png\\0.ogg')", "test:1: bad argument #1 to 'load_file' " + nul},
        {"KORResourceManager():load_shader('s', 'a.vert', 'crate.png\\0.frag')",
         "test:1: bad argument #3 to 'load_shader' " + nul},
        {"KORResourceManager():load_shader('s', 'a.vert', 'b.frag', 'crate.png\\0.geom')",
         "test:1: bad argument #4 to 'load_shader' " + nul},
        {"KORFontAtlas():set_font_path({})", "test:1: bad argument #1 to 'set_font_path' (file name expected, got table)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.code), c.error) << c.code;
    // A name without one still reaches the engine whole.
    ASSERT_EQ(run("a = KORFontAtlas(); a:set_font_path('fonts/a b.ttf')"), "");
    EXPECT_EQ(run("assert(a:get_font_path() == 'fonts/a b.ttf')"), "");
}

TEST_F(BindingErrors, EngineExceptionsBecomeLuaErrorsWithTheirText)
{
    EXPECT_EQ(run("keeper:fail('no luck')"), "test:1: no luck");
    // The text is never used as a format.
    EXPECT_EQ(run("keeper:fail('%s%s%n%d')"), "test:1: %s%s%n%d");
    EXPECT_EQ(run("keeper:first()"), "test:1: vector::_M_range_check: __n (which is 0) >= this->size() (which is 0)");
    // The state is still usable afterwards.
    EXPECT_EQ(eval("keeper:echo('alive')"), "alive");
}

TEST_F(BindingErrors, PreconditionsBecomeLuaErrorsNamingTheCheck)
{
    std::string error = run("keeper:misuse()");
    EXPECT_NE(error.find("Assertion failed: (shapes.size() > 99), function misuse"), std::string::npos) << error;
    error = run("KORVideo():flip()");
    EXPECT_NE(error.find("Assertion failed: (_window != nullptr), function flip"), std::string::npos) << error;
    error = run("KORVideo():set_cursor_visible(true)");
    EXPECT_NE(error.find("_window != nullptr"), std::string::npos) << error;
}

TEST_F(BindingErrors, ErrorsCaughtInsideTheScriptLeaveItRunning)
{
    EXPECT_EQ(run("local ok, err = pcall(keeper.fail, keeper, 'inner'); "
                  "assert(not ok and err:find('inner')); result = keeper:echo('after')"),
              "");
    EXPECT_EQ(eval("result"), "after");
}

} // namespace
