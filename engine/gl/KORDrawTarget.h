// Where the frames of the current GL context are drawn: the framebuffer the video of that
// context's window registered (a multisample one, resolved into the window before the swap), or
// 0, the window's own. The renderer draws there without knowing of windows.
//
//   KORDrawTarget::set(window, framebuffer);                          // the video, once made
//   glBindFramebuffer(GL_FRAMEBUFFER, KORDrawTarget::current());      // the renderer, each frame
//   KORDrawTarget::forget(window);                                    // the video, as it closes
//
// The video also says what size its viewport is, so that a frame need not ask GL (a query waits
// for the browser's GPU process in a page): viewport() answers from that, and asks GL only for a
// context no video has described.
#pragma once

#include <glm/glm.hpp>

struct GLFWwindow;

namespace KORDrawTarget {
void set(GLFWwindow* window, unsigned framebuffer);
void set_viewport(GLFWwindow* window, int width, int height);
void forget(GLFWwindow* window);
unsigned current();
// The current context's viewport's width and height, in pixels.
glm::vec2 viewport();
} // namespace KORDrawTarget
