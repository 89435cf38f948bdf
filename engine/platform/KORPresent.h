// Showing a drawn frame. On the desktop the swap puts it on screen. A page's canvas is shown only
// when the page hands control back to the browser, so there the swap only marks the frame, and
// the frame's end waits for the browser's next animation frame unless a wait already gave it one.
//
//   KORPresent::swap(window);    // where glfwSwapBuffers would be
//   ... the frame's remaining work: statistics, scheduling, perhaps a wait ...
//   KORPresent::frame_done();    // once per frame, drawn or not
//
// A page's canvas may also be given another size to draw at while the show runs (the page
// follows its place on the screen); drawable_size says what it is now. A desktop window keeps the
// size it opened with.
#pragma once

struct GLFWwindow;

namespace KORPresent {
void swap(GLFWwindow* window);
void frame_done();
// The size the window's frames are to be drawn at now, where it may change; false where not.
bool drawable_size(GLFWwindow* window, int& width, int& height);
} // namespace KORPresent
