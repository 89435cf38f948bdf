// A Lua state with the script API registered, for tests that run snippets and read results.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "LuaHeaders.h"
#include "ScriptApi.h"

class LuaTest : public testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        bind_script_api(L);
    }
    void TearDown() override { lua_close(L); }

    // Runs `code`; returns "" on success, otherwise the error message.
    std::string run(const std::string& code)
    {
        lua_settop(L, 0);
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            std::string message = luaL_tolstring(L, -1, nullptr);
            lua_settop(L, 0);
            return message;
        }
        return "";
    }

    // Evaluates `expression` and returns its value as text (tostring of the result).
    std::string eval(const std::string& expression)
    {
        std::string code = "return tostring(" + expression + ")";
        std::string failed = run(code);
        if (!failed.empty())
            return "error: " + failed;
        std::string value = lua_tostring(L, -1);
        lua_settop(L, 0);
        return value;
    }

    lua_State* L = nullptr;
};
