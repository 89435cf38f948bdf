/*
 * Keeps one record per window in a map and answers for the window whose context is current. Either
 * setter creates the record on first use.
 */
#include "KORDrawTarget.h"

#include <map>

#include "KORGL.h"
#include <GLFW/glfw3.h>

namespace {

struct Target {
    unsigned framebuffer = 0;
    glm::vec2 viewport {0.0f};
};

std::map<GLFWwindow*, Target>& targets()
{
    // Local to the function, so it is built at the first call, whatever the order of static
    // initialisation.
    static std::map<GLFWwindow*, Target> described;
    return described;
}

} // namespace

void KORDrawTarget::set(GLFWwindow* window, unsigned framebuffer)
{
    targets()[window].framebuffer = framebuffer;
}

void KORDrawTarget::set_viewport(GLFWwindow* window, int width, int height)
{
    targets()[window].viewport = glm::vec2(static_cast<float>(width), static_cast<float>(height));
}

void KORDrawTarget::forget(GLFWwindow* window)
{
    targets().erase(window);
}

unsigned KORDrawTarget::current()
{
    const auto found = targets().find(glfwGetCurrentContext());
    return found == targets().end() ? 0 : found->second.framebuffer;
}

glm::vec2 KORDrawTarget::viewport()
{
    const auto found = targets().find(glfwGetCurrentContext());
    // A window that registered only its framebuffer still has width 0 here and falls through to
    // the GL query.
    if (found != targets().end() && found->second.viewport.x > 0.0f)
        return found->second.viewport;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return glm::vec2(static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
}
