#include "KORDrawTarget.h"

#include <map>

#include <GLFW/glfw3.h>

namespace {

std::map<GLFWwindow*, unsigned>& targets()
{
    static std::map<GLFWwindow*, unsigned> framebuffers;
    return framebuffers;
}

} // namespace

void KORDrawTarget::set(GLFWwindow* window, unsigned framebuffer)
{
    targets()[window] = framebuffer;
}

void KORDrawTarget::forget(GLFWwindow* window)
{
    targets().erase(window);
}

unsigned KORDrawTarget::current()
{
    const auto found = targets().find(glfwGetCurrentContext());
    return found == targets().end() ? 0 : found->second;
}
