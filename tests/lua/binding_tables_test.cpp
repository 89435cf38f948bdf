// Class tables, static tables, constants and modules as a script sees them.
#include "LuaTestState.h"
#include "core/Binding.h"

#include <glm/glm.hpp>

namespace {

// Checks the class, static and module tables by running short Lua snippets and comparing text. The
// tests use eval for the value of an expression and run for the error a chunk raises, which is
// empty on success. Some tests first register a class or module of their own through
// luabind::Binding on the fixture's state, with this struct as the native side. The later tests
// change metatables, members and upvalues from Lua and expect a named error, or the right class,
// instead of a misread object.
struct Gadget {
    static int add(int a, int b) { return a + b; }
};

using BindingTables = LuaTest;

TEST_F(BindingTables, ClassesAreGlobalsWithTheirTypeNames)
{
    struct Case {
        const char* expression;
        const char* value;
    };
    // A class has two tables: the global one, typed static_class<...>, and the one its objects use
    // as metatable, typed class<...>. They are linked both ways, through ___class and class, and
    // ___parent leads to the enclosing table, here _G.
    const Case cases[] = {
        {"vec3.___type", "static_class<vec3>"},
        {"getmetatable(vec3) == vec3", "true"},
        {"vec3.___class.___type", "class<vec3>"},
        {"getmetatable(vec3(1, 2, 3)).___type", "class<vec3>"},
        {"getmetatable(vec3(1, 2, 3)).class == vec3", "true"},
        {"vec3.___parent == _G", "true"},
        {"KORVideo.___type", "static_class<KORVideo>"},
        {"type(KORVideo.___class.init)", "function"},
        {"KORVideo.___super", "nil"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.expression), c.value) << c.expression;
}

// Reading an unknown name gives nil, so a script can probe for a member, while writing one raises
// an error and a misspelt property cannot vanish unnoticed.
TEST_F(BindingTables, UnknownMembersReadAsNilButCannotBeWritten)
{
    EXPECT_EQ(eval("vec3(1, 2, 3).nothing"), "nil");
    EXPECT_EQ(eval("KORVideo.get_window_width"), "nil");   // methods live on objects, not the class
    EXPECT_EQ(run("KORVideo.extra = 1"),
              "test:1: KORVideo has no property 'extra'");
    EXPECT_EQ(run("local v = vec3(1, 2, 3); v.w = 1"), "test:1: vec3 has no property 'w'");
    // The property exists here and only the value is wrong. It is argument #2 because the object
    // counts as the first.
    EXPECT_EQ(run("local v = vec3(1, 2, 3); v.x = 'seven'"),
              "test:1: bad argument #2 to 'x' (number expected, got string)");
}

TEST_F(BindingTables, ConstantsAreReadOnlyIntegers)
{
    luabind::Binding(L).begin_class<Gadget>("Gadget").constant("LIMIT", 6).constant("OTHER", 33).end_class();
    EXPECT_EQ(eval("Gadget.LIMIT"), "6");
    EXPECT_EQ(eval("math.type(Gadget.OTHER)"), "integer");
    // A known constant gets a different error from an unknown name, and the next check shows that
    // the refused write left 6 in place.
    EXPECT_EQ(run("Gadget.LIMIT = 7"), "test:1: property 'static_class<Gadget>.LIMIT' is read-only");
    EXPECT_EQ(eval("Gadget.LIMIT"), "6");
}

// Unlike a class table, a module accepts new fields from a script, so the assignment to extra
// succeeds and reads back.
TEST_F(BindingTables, ModulesHoldFunctionsAndTakeNewFields)
{
    luabind::Binding(L).begin_module("Tools").function("add", &Gadget::add).end_module();
    EXPECT_EQ(eval("Tools.add(2, 40)"), "42");
    EXPECT_EQ(eval("Tools.___type"), "module<Tools>");
    EXPECT_EQ(eval("Tools.missing"), "nil");
    EXPECT_EQ(run("Tools.extra = 5"), "");
    EXPECT_EQ(eval("Tools.extra"), "5");
    // The parameters of add are int, so 1.5 is refused rather than truncated to 1.
    EXPECT_EQ(run("Tools.add(1.5, 2)"), "test:1: bad argument #1 to 'add' (number has no integer representation)");
}

TEST_F(BindingTables, RegisteringAgainContinuesIntoTheSameClass)
{
    // The text of a plain table contains its address, so equal text before and after means that
    // the second registration did not replace the table.
    std::string before = eval("tostring(vec3)");
    luabind::Binding(L).begin_class<glm::vec3>("vec3").constant("ZERO", 0).end_class();
    EXPECT_EQ(eval("tostring(vec3)"), before);
    EXPECT_EQ(eval("vec3.ZERO"), "0");
    // The constructor and the property readers from the first registration must survive the
    // second.
    EXPECT_EQ(eval("vec3(1, 2, 3).y"), "2.0");
}

TEST_F(BindingTables, ForgedMetatablesAreRefused)
{
    // Calls the handler directly with a plain table whose metatable carries the right ___type
    // text. The name alone must not be enough to have the table read as a vec3.
    EXPECT_EQ(run("local fake = setmetatable({}, { ___type = 'class<vec3>' }); "
                  "return getmetatable(vec3(1,2,3)).__index(fake, 'x')"),
              "test:1: invalid meta table found when try to get property 'class<vec3>.x'");
    EXPECT_EQ(run("local fake = setmetatable({}, { ___type = 'class<vec3>' }); "
                  "return getmetatable(vec3(1,2,3)).__newindex(fake, 'x', 1)"),
              "test:1: invalid meta table found when try to set property 'class<vec3>.x'");
    // A foreign userdata dressed in our metatable is not taken for an object.
    EXPECT_EQ(run("debug.setmetatable(io.stdout, getmetatable(vec3(1, 2, 3))); return io.stdout.x"),
              "test:1: bad argument #1 to '__index' (vec3 expected, got a foreign userdata)");
}

// The tables are the script's to read and, with some effort, to change; an object is still
// only ever used as the class it was made as.
TEST_F(BindingTables, MembersCheckTheClassAnObjectWasMadeAsWhereverTheyAreFound)
{
    // The code is a whole chunk, and the outcome is either its error message or the text of the
    // value it returns.
    struct Case {
        const char* code;
        const char* outcome;
    };
    // The cases share one Lua state and their changes stay, so the order matters. The fourth
    // expects get_elapsed_frames to ask for a KORFrameTimer, and must run before the case that
    // swaps that method's upvalue, after which it asks for a vec3.
    const Case cases[] = {
        // A property reader moved into another class's getters.
        {"getmetatable(vec2(0, 0)).___getters.ov = getmetatable(KORRenderContext()).___getters.ocular_view; "
         "return vec2(1, 2).ov",
         "test:1: bad argument #1 to '__index' (KORRenderContext expected, got vec2)"},
        // An object given another class's metatable.
        {"local v = vec2(1, 2); debug.setmetatable(v, getmetatable(KORRenderContext())); return v.ocular_view",
         "test:1: bad argument #1 to '__index' (KORRenderContext expected, got vec2)"},
        {"local v = vec2(1, 2); debug.setmetatable(v, getmetatable(KORRenderContext())); v.opacity = 0",
         "test:1: bad argument #1 to '?' (KORRenderContext expected, got vec2)"},
        {"local v = vec3(1, 2, 3); debug.setmetatable(v, getmetatable(KORFrameTimer())); "
         "return v:get_elapsed_frames()",
         "test:1: calling 'get_elapsed_frames' on bad self (KORFrameTimer expected, got vec3)"},
        // A method moved into another class.
        {"rawset(vec3.___class, 'flip', KORVideo.___class.flip); vec3(1, 2, 3):flip()",
         "test:1: calling 'flip' on bad self (KORVideo expected, got vec3)"},
        // A reader's upvalue moved into a method, and an upvalue taken away.
        {"local _, cell = debug.getupvalue(rawget(vec3.___class.___getters, 'x'), 1); "
         "debug.setupvalue(KORFrameTimer.___class.get_elapsed_frames, 1, cell); "
         "return KORFrameTimer():get_elapsed_frames()",
         "test:1: calling 'get_elapsed_frames' on bad self (vec3 expected, got KORFrameTimer)"},
        {"debug.setupvalue(KORFrameTimer.___class.reset, 1, 'nothing'); KORFrameTimer():reset()",
         "test:1: a native function of the binding has lost its upvalue"},
        // Whatever a script puts into a class table, finding the run-time class calls none of it.
        {"local found = {}; for key, value in pairs(vec3.___class) do "
         "  if type(value) == 'userdata' then found[#found + 1] = value end end; "
         "rawset(KORRenderObj.___class, '__downcast', found); "
         "local scene = KORRenderScene(); scene:add(Poly()); return getmetatable(scene:get_render_objs()[1]).___type",
         "class<Poly>"},
        // The class tables keep their metatables.
        {"setmetatable(vec3, nil)", "test:1: cannot change a protected metatable"},
        {"setmetatable(KORGeometry, {})", "test:1: cannot change a protected metatable"},
        {"return getmetatable(vec3) == vec3 and getmetatable(vec3(1, 2, 3)) == vec3.___class", "true"},
    };
    for (const Case& c : cases) {
        std::string error = run(c.code);
        // An empty error means success, with the returned value on top of the stack;
        // luaL_tolstring also turns a boolean into text, such as "true". Each case therefore has
        // to fail or return something.
        std::string outcome = error.empty() ? luaL_tolstring(L, -1, nullptr) : error;
        EXPECT_EQ(outcome, c.outcome) << c.code;
    }
    // After all the moved members and swapped upvalues, vec3 must still construct and read its own
    // y.
    EXPECT_EQ(eval("vec3(1, 2, 3).y"), "2.0");
}

} // namespace
