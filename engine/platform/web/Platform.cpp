#include "Platform.h"

#include <GLFW/glfw3.h>
#include <emscripten.h>

#include "KORBrowser.h"

extern "C" void kor_page_show_ended(int status);

bool Platform::is_sandboxed()
{
    return true;
}

void Platform::ended(int status)
{
    // The desktop's window goes with its process. A page keeps running and may play the show
    // again on the same canvas, which takes one window at a time: this run's goes now, after
    // the script's state (and the GL objects it held) went.
    if (GLFWwindow* window = glfwGetCurrentContext())
        glfwDestroyWindow(window);
    kor_page_show_ended(status);
}

bool Platform::stops_stuck_scripts()
{
    return true;
}

void Platform::give_page_a_turn()
{
    kor_browser_yield_until(emscripten_get_now());
}
