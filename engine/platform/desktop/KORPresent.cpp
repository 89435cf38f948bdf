/*
 * Swaps through GLFW; drawable_size returns false and leaves width and height untouched.
 */
#include "KORPresent.h"

#include <GLFW/glfw3.h>

void KORPresent::swap(GLFWwindow* window)
{
    glfwSwapBuffers(window);
}

void KORPresent::frame_done() {}

bool KORPresent::drawable_size(GLFWwindow* /*window*/, int& /*width*/, int& /*height*/)
{
    return false;
}
