// The floor for start-up: open the window the show opens (3.3 core context, the given size),
// present one cleared frame and exit. Timed from outside, like the program.
//
//   window_floor [WIDTH HEIGHT]
#include "FloorWindow.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 960, height = argc > 2 ? std::atoi(argv[2]) : 540;
    GLFWwindow* window = open_floor_window(width, height, true);
    if (!window)
        return 1;
    glClearColor(0.04f, 0.14f, 0.29f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    glFinish();
    glfwTerminate();
    return 0;
}
