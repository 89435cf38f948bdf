// A Lua state with the script API and a GL context current, as scripts run in the program.
#pragma once

#include "GLTestContext.h"
#include "LuaTestState.h"

class LuaGLTest : public LuaTest {
protected:
    void SetUp() override
    {
        _gl.open();
        LuaTest::SetUp();
    }
    void TearDown() override
    {
        LuaTest::TearDown();
        _gl.close();
    }

    HiddenGLWindow _gl;
};
