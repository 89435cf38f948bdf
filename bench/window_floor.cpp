// The floor for start-up: open the window the show opens (3.3 core context, the given size),
// present one cleared frame and exit. Timed from outside, like the program.
//
//   window_floor [WIDTH HEIGHT]
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 960, height = argc > 2 ? std::atoi(argv[2]) : 540;
    if (!glfwInit())
        return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(width, height, "floor", nullptr, nullptr);
    if (!window)
        return 1;
    glfwMakeContextCurrent(window);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK)
        return 1;
    glClearColor(0.04f, 0.14f, 0.29f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    glFinish();
    glfwTerminate();
    return 0;
}
