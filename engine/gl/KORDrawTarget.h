// Where the frames of the current GL context are drawn: the framebuffer the video of that
// context's window registered (a multisample one, resolved into the window before the swap), or
// 0, the window's own. The renderer draws there without knowing of windows.
//
//   KORDrawTarget::set(window, framebuffer);                          // the video, once made
//   glBindFramebuffer(GL_FRAMEBUFFER, KORDrawTarget::current());      // the renderer, each frame
//   KORDrawTarget::forget(window);                                    // the video, as it closes
#pragma once

struct GLFWwindow;

namespace KORDrawTarget {
void set(GLFWwindow* window, unsigned framebuffer);
void forget(GLFWwindow* window);
unsigned current();
} // namespace KORDrawTarget
