// Holders and conversions: what crosses the boundary by value, by reference and shared.
#include "BindingFixtures.h"
#include "LuaTestState.h"

namespace {

class BindingHolders : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        fixtures::register_fixtures(L);
        ASSERT_EQ(run("keeper = Keeper()"), "");
    }
};

TEST_F(BindingHolders, ValueTypesConstructAndConvert)
{
    struct Case {
        const char* expression;
        const char* value;
    };
    const Case cases[] = {
        {"vec3(1, 2, 3).z", "3.0"},
        {"vec2(0.5, 7).y", "7.0"},
        {"vec4(1, 2, 3, 4).w", "4.0"},
        {"ivec2(1.9, -1.9).x", "1"},
        {"ivec2(1.9, -1.9).y", "-1"},
        {"math.type(ivec2(3, 4).x)", "integer"},
        {"mat4(1).x", "nil"},
        {"vec3('2', 3, 4).x", "2.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.expression), c.value) << c.expression;
    EXPECT_EQ(run("vec3(1, 2)"), "test:1: bad argument #3 to 'vec3' (number expected, got no value)");
}

TEST_F(BindingHolders, ReferenceResultsWriteThroughCopiesDoNot)
{
    EXPECT_EQ(run("keeper:get_position().x = 5"), "");
    EXPECT_EQ(eval("keeper:copy_position().x"), "5.0");
    EXPECT_EQ(run("keeper:copy_position().x = 9"), "");
    EXPECT_EQ(eval("keeper:get_position().x"), "5.0");

    // A property of class type is read as a copy, assigned as a whole.
    EXPECT_EQ(run("keeper.color.x = 1"), "");
    EXPECT_EQ(eval("keeper.color.x"), "0.0");
    EXPECT_EQ(run("keeper.color = vec4(1, 0, 0, 1)"), "");
    EXPECT_EQ(eval("keeper.color.x"), "1.0");

    // A reference argument lets the callee change the caller's object.
    EXPECT_EQ(run("v = vec3(1, 1, 1); keeper:move(v)"), "");
    EXPECT_EQ(eval("v.x"), "11.0");
}

TEST_F(BindingHolders, NumbersFlagsAndStrings)
{
    struct Case {
        const char* expression;
        const char* value;
    };
    const Case cases[] = {
        {"keeper:all_bits()", "4294967295"},
        {"keeper:is_on(0)", "1"},   // 0 is true in Lua
        {"keeper:is_on(false)", "0"},
        {"keeper:is_on(nil)", "0"},
        {"keeper:truth(0)", "true"},
        {"keeper:truth()", "false"},
        {"keeper:echo(42)", "42"},
        {"keeper:echo('a\\0b'):len()", "3"},
        {"keeper.label", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.expression), c.value) << c.expression;
    EXPECT_EQ(run("keeper:echo({})"), "test:1: bad argument #1 to 'echo' (string expected, got table)");
    EXPECT_EQ(run("keeper:count({1, 2.5})"),
              "test:1: bad argument #1 to 'count' (element 2: number has no integer representation)");
}

TEST_F(BindingHolders, ListsAreSequenceTables)
{
    EXPECT_EQ(eval("keeper:count(nil)"), "0");
    EXPECT_EQ(eval("keeper:count()"), "0");
    EXPECT_EQ(eval("keeper:count({})"), "0");
    EXPECT_EQ(eval("keeper:count({1, 2, 3, 4, 5})"), "5");
    // The length operator decides how far the list goes; a hole inside it is an error.
    EXPECT_EQ(run("keeper:count({1, 2, 3, nil, 5})"),
              "test:1: bad argument #1 to 'count' (element 4: number expected, got nil)");
    EXPECT_EQ(eval("keeper:count(setmetatable({}, {__len = function() return 2 end, "
                   "__index = function() return 1 end}))"),
              "2");
    EXPECT_EQ(eval("table.concat(keeper:halves({1, 3}), ',')"), "0.5,1.5");
    EXPECT_EQ(eval("#keeper:halves({})"), "0");
    EXPECT_EQ(run("keeper:count(5)"), "test:1: bad argument #1 to 'count' (table expected, got number)");
}

TEST_F(BindingHolders, SharedArgumentsNeedSharedHolders)
{
    EXPECT_EQ(run("keeper:add(Square())"), "");
    EXPECT_EQ(run("keeper:add(Shape())"), "test:1: bad argument #1 to 'add' (shared Shape expected, got a Shape held by value (made with Shape()))");
    EXPECT_EQ(run("keeper:add(nil)"), "test:1: bad argument #1 to 'add' (Shape expected, got nil)");
    EXPECT_EQ(run("keeper:add()"), "test:1: bad argument #1 to 'add' (Shape expected, got no value)");
    EXPECT_EQ(run("keeper:add(vec3(1, 2, 3))"), "test:1: bad argument #1 to 'add' (Shape expected, got vec3)");
    EXPECT_EQ(run("keeper:add({})"), "test:1: bad argument #1 to 'add' (Shape expected, got table)");
    EXPECT_EQ(eval("#keeper:all()"), "1");
    EXPECT_EQ(eval("keeper:none()"), "nil");
    EXPECT_EQ(eval("keeper.favourite"), "nil");
    EXPECT_EQ(run("keeper.favourite = Circle()"), "");
    EXPECT_EQ(eval("keeper.favourite:radius()"), "1.5");
}

TEST_F(BindingHolders, ObjectsComeBackAsTheirRunTimeClass)
{
    ASSERT_EQ(run("keeper:add(Square()); keeper:add(Circle())"), "");
    EXPECT_EQ(eval("keeper:all()[1]:corner_count()"), "4");
    EXPECT_EQ(eval("keeper:all()[2]:radius()"), "1.5");
    EXPECT_EQ(eval("keeper:all()[2].corner_count"), "nil");
    EXPECT_EQ(eval("keeper:all()[2]:name()"), "circle");   // a virtual member dispatches
    EXPECT_EQ(eval("getmetatable(keeper:first()).___type"), "class<Square>");
    EXPECT_EQ(eval("keeper:first():get_sides()"), "4");    // a base method through ___super
    EXPECT_EQ(eval("keeper:first().sides"), "4");          // a base property through ___super
    EXPECT_EQ(run("keeper:first().sides = 9"), "");
    EXPECT_EQ(eval("keeper:all()[1].sides"), "9");
    EXPECT_EQ(run("keeper:first().bogus = 1"), "test:1: Square has no property 'bogus'");
}

TEST_F(BindingHolders, HoldersReleaseWhatTheyOwn)
{
    fixtures::g_destroyed = 0;
    ASSERT_EQ(run("do local s = Shape() end; collectgarbage(); collectgarbage()"), "");
    EXPECT_EQ(fixtures::g_destroyed, 1);   // the value holder's object

    // A shared object lives on while the engine still refers to it.
    fixtures::g_destroyed = 0;
    ASSERT_EQ(run("do keeper:add(Square()) end; collectgarbage(); collectgarbage()"), "");
    EXPECT_EQ(fixtures::g_destroyed, 0);
    ASSERT_EQ(run("do local first = keeper:first() end; collectgarbage(); collectgarbage()"), "");
    EXPECT_EQ(fixtures::g_destroyed, 0);   // a pointer holder owns nothing
    ASSERT_EQ(run("keeper = nil; collectgarbage(); collectgarbage()"), "");
    EXPECT_EQ(fixtures::g_destroyed, 1);
}

// Values with nothing to destroy (a vec3) are made without a finalizer, by setting the class
// table's __gc aside for a moment: it must be back as it was, whatever a script put there,
// and objects made later are finalized as before.
TEST_F(BindingHolders, SmallValuesLeaveTheClassTablesFinalizerAsItWas)
{
    ASSERT_EQ(run("mt = getmetatable(vec3(0, 0, 0)); ours = rawget(mt, '__gc')\n"
                  "mt.__gc = print; local v = vec3(1, 2, 3)\n"
                  "assert(rawget(mt, '__gc') == print, 'the script\\'s __gc was lost')\n"
                  "mt.__gc = ours; v = vec3(4, 5, 6)\n"
                  "assert(rawget(mt, '__gc') == ours, 'the binding\\'s __gc was lost')"),
              "");
    // A value brought back by another object's finalizer is still whole.
    ASSERT_EQ(run("do setmetatable({v = vec3(4, 5, 6)}, {__gc = function(t) kept = t.v end}) end\n"
                  "collectgarbage(); collectgarbage()"),
              "");
    EXPECT_EQ(eval("kept.y"), "5.0");
    fixtures::g_destroyed = 0;
    ASSERT_EQ(run("do local s = Shape(); local v = vec3(1, 2, 3) end; collectgarbage(); collectgarbage()"), "");
    EXPECT_EQ(fixtures::g_destroyed, 1);
}

} // namespace
