// An invisible window with a 3.3 core context, current on this thread, for tests that need GL.
#pragma once

#include "KORGL.h"
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <vector>

// The bottom-left width x height pixels of the bound read framebuffer, RGBA, bottom row first.
inline std::vector<unsigned char> read_rgba(int width, int height)
{
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// The window itself, for fixtures that need GL alongside something else.
struct HiddenGLWindow {
    void open(int width = 64, int height = 64)
    {
        ASSERT_TRUE(glfwInit()) << "no display: GL tests need DISPLAY (the test command starts Xvfb)";
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        window = glfwCreateWindow(width, height, "test", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        glewExperimental = GL_TRUE;
        ASSERT_EQ(glewInit(), GLEW_OK);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void close()
    {
        if (window)
            glfwDestroyWindow(window);
        window = nullptr;
    }

    GLFWwindow* window = nullptr;
};

class GLTestContext : public testing::Test {
protected:
    void SetUp() override
    {
        _gl.open();
        _window = _gl.window;
    }
    void TearDown() override { _gl.close(); }

    HiddenGLWindow _gl;
    GLFWwindow* _window = nullptr;
};

