// Showing a drawn frame. On the desktop the swap puts it on screen. A page's canvas is shown only
// when the page hands control back to the browser, so there the swap only marks the frame, and
// the frame's end waits for the browser's next animation frame unless a wait already gave it one.
//
//   KORPresent::swap(window);    // where glfwSwapBuffers would be
//   ... the frame's remaining work: statistics, scheduling, perhaps a wait ...
//   KORPresent::frame_done();    // once per frame, drawn or not
#pragma once

struct GLFWwindow;

namespace KORPresent {
void swap(GLFWwindow* window);
void frame_done();
} // namespace KORPresent
