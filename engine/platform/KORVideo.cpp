/*
 * Opens the GLFW window with an OpenGL 3.3 core context, draws through an optional multisample
 * framebuffer and shows the finished frames at a chosen pace. init() has to succeed before the
 * calls that need a window, and its steps depend on each other: context, viewport size, entry
 * points, framebuffer, pacing. Each frame then ends in flip(), which resolves and swaps a drawn
 * picture and leaves the waiting to a frame-end hook or, without one, to the pacer. Input travels
 * the other way, from GLFW's static callbacks through the window's user pointer to the input
 * handler.
 */
#include "KORVideo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "KORGL.h"
#include <GLFW/glfw3.h>

#include "InputHandler.h"
#include "KORAssert.h"
#include "KORClock.h"
#include "KORDrawTarget.h"
#include "KORFrameMode.h"
#include "KORGLUtils.h"
#include "KORGlobals.h"
#include "KORPresent.h"
#include "KORReport.h"

namespace {

// GLFW's complaints while they are ours to explain (no display at start-up) are kept here
// instead of printed.
bool g_quiet_glfw_errors = false;
std::string g_last_quiet_error;

} // namespace

KORVideo::KORVideo()
{
    _pacer.set_rate(_target_frame_rate);
}

void KORVideo::set_window_size(int width, int height)
{
    _requested_width = width;
    _requested_height = height;
}

void KORVideo::set_target_frame_rate(double fps)
{
    // Negative and NaN rates fail the comparison as well and become 0, which turns the pacer off.
    _target_frame_rate = fps > 0.0 ? fps : 0.0;
    // A rate set before init() is weighed there against the display's refresh rate; one set later
    // goes straight to the pacer.
    _pacer.set_rate(_target_frame_rate);
}

void KORVideo::set_cursor_visible(bool visible)
{
    KOR_ASSERT(_window != nullptr);
    // The disabled mode does more than hide the cursor: GLFW also locks it to the window and
    // reports unbounded virtual positions, so movement doesn't stop at a screen edge.
    glfwSetInputMode(_window, GLFW_CURSOR, visible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_DISABLED);
    glfwSetCursorPos(_window, 0.0, 0.0);
}

std::tuple<int, int, float> KORVideo::get_viewport_dimensions() const
{
    return {_window_width, _window_height, _viewport_aspect_ratio};
}

void KORVideo::error_callback(int code, const char* description)
{
    if (g_quiet_glfw_errors) {
        // Copied, because GLFW guarantees the description only until this callback returns, while
        // init() reads it after glfwInit has failed.
        g_last_quiet_error = description ? description : "";
        return;
    }
    std::printf("GLFW error %d: %s", code, description);
    std::fflush(stdout);
}

void KORVideo::set_window_hints() const
{
    // GLFW keeps hints from one window to the next, so they are put back to their defaults before
    // these are set.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    // The samples go to the video's own framebuffer, never to the window's.
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, _visible ? GLFW_TRUE : GLFW_FALSE);
}

GLFWmonitor* KORVideo::get_fullscreen_monitor() const
{
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (!monitors || count <= 0)
        return nullptr;
    // An index outside the list falls back to the first entry, which GLFW makes the primary
    // monitor: with two monitors, both -1 and 2 select monitors[0].
    return (_monitor_index >= 0 && _monitor_index < count) ? monitors[_monitor_index] : monitors[0];
}

GLFWwindow* KORVideo::create_window(GLFWmonitor* monitor)
{
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (mode) {
        // Fullscreen takes the monitor's current size and overwrites the requested one; a window,
        // with no monitor passed in, keeps what set_window_size stored.
        _requested_width = mode->width;
        _requested_height = mode->height;
    }
    set_window_hints();
    if (mode) {
        // With size, colour depths and refresh rate all equal to the current mode, GLFW has no
        // reason to switch the display to another one. These must follow set_window_hints, which
        // resets every hint.
        glfwWindowHint(GLFW_RED_BITS, mode->redBits);
        glfwWindowHint(GLFW_GREEN_BITS, mode->greenBits);
        glfwWindowHint(GLFW_BLUE_BITS, mode->blueBits);
        glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
    }
    return glfwCreateWindow(_requested_width, _requested_height, _window_title.c_str(), monitor, nullptr);
}

void KORVideo::update_pacing(GLFWmonitor* monitor)
{
    // A display that throttles swaps at the target rate already paces the show; sleeping as
    // well would only add latency and could miss a vertical blank.
    if (!monitor)
        monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    // With vsync and a 60 frames/s target, a 59 or 60 Hz display is left to do the pacing, but a
    // 144 Hz one is not, and the pacer holds the 60. An unknown refresh rate or mode also leaves
    // the work to the pacer.
    bool display_paces = _vsync && mode && mode->refreshRate > 0 &&
                         std::fabs(mode->refreshRate - _target_frame_rate) <= 1.0;
    _pacer.set_rate(display_paces ? 0.0 : _target_frame_rate);
}

unsigned char KORVideo::init()
{
    // Installed before glfwInit, which GLFW allows, so that a failing initialisation already
    // reports through error_callback.
    glfwSetErrorCallback(&KORVideo::error_callback);
    // On X11 the only way initialisation fails is without a display to connect to; GLFW's own
    // words for it say neither that nor what to do instead.
    g_quiet_glfw_errors = true;
    const bool initialised = glfwInit();
    g_quiet_glfw_errors = false;
    if (!initialised) {
        kor_report("video: no display to open a window on (%s); to record the show without one: "
                   "xvfb-run -a %s --capture show.mp4",
                   g_last_quiet_error.c_str(), KORGlobals::programName.c_str());
        return 0;
    }
    static bool terminate_registered = false;
    if (!terminate_registered) {
        // Registered once however often init() runs. Termination waits for process exit because it
        // would destroy every remaining window, while shutdown() ends just this one.
        std::atexit(&glfwTerminate);
        terminate_registered = true;
    }

    if (_use_rift_monitor)
        _active_monitor = MONITOR_RIFT;

    GLFWmonitor* monitor = _fullscreen ? get_fullscreen_monitor() : nullptr;
    _window = create_window(monitor);
    if (!_window)
        return 0;
    glfwMakeContextCurrent(_window);
    // The static callbacks find their KORVideo through this pointer, so the object must not move
    // or die while the window can still deliver events.
    glfwSetWindowUserPointer(_window, this);
    glfwSetKeyCallback(_window, &KORVideo::key_event);
    glfwSetCursorPosCallback(_window, &KORVideo::cursor_event);
    glfwSetMouseButtonCallback(_window, &KORVideo::button_event);

    if (_fullscreen) {
        glfwSetInputMode(_window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
        glfwSetCursorPos(_window, 0.0, 0.0);
    }
    // The swap interval belongs to the current context, so this has to come after
    // glfwMakeContextCurrent.
    if (_vsync)
        glfwSwapInterval(1);

    int width = 0, height = 0;
    glfwGetFramebufferSize(_window, &width, &height);
    resize_viewport(width, height);
    KOR_CHECK_GL();

    if (!KORGLDesktop::load_entry_points())
        return 0;

    // Uses the width and height that resize_viewport stored above, which are framebuffer pixels
    // and can differ from the requested window size.
    create_multisample_target();
    print_msaa_samples();
    print_viewport_dimensions();
    update_pacing(monitor);

    std::printf("video: %dx%d %s, %s, %d MSAA samples (%d requested), %s\n", _window_width, _window_height,
                _fullscreen ? "fullscreen" : "window", get_opengl_version_str().c_str(), get_granted_msaa_samples(),
                _msaa_samples, pacing_text().c_str());
    std::fflush(stdout);

    glfwSetCursorPos(_window, 0.0, 0.0);
    return 1;
}

void KORVideo::create_multisample_target()
{
    // Below 2 samples there is nothing to average, so no framebuffer is made and drawing stays on
    // the window's own.
    if (_msaa_samples < 2)
        return;
    if (_multisample.create(_window_width, _window_height, _msaa_samples) == 0) {
        kor_report("video: no multisample framebuffer with %d samples; drawing without antialiasing",
                   _msaa_samples);
        return;
    }
    // Registered as this window's draw target and then bound, so that the first frame already
    // lands in it.
    KORDrawTarget::set(_window, _multisample.get_name());
    _multisample.bind();
}

std::string KORVideo::pacing_text() const
{
    if (is_pacing()) {
        char text[64];
        std::snprintf(text, sizeof text, "paced to %g frames/s", _pacer.get_rate());
        return text;
    }
    return _vsync ? "paced by vsync" : "not paced";
}

void KORVideo::flip()
{
    KOR_ASSERT(_window != nullptr);
    if (KORFrameMode::is_drawing()) {
        // The samples have to be resolved before the swap. The hook runs between the two, while
        // the finished picture has not yet been swapped away.
        if (_multisample.get_name() != 0)
            _multisample.resolve();
        if (_before_swap)
            _before_swap();
        KORPresent::swap(_window);
        // Whatever draws before the next flip lands where the next resolve looks.
        if (_multisample.get_name() != 0)
            _multisample.bind();
    }
    // This also runs for frames that were not drawn. A hook replaces the pacer altogether, so it
    // must do whatever waiting the frames need beyond the swap's own.
    if (_frame_end)
        _frame_end();
    else
        _pacer.pace();
    KORPresent::frame_done();
}

// Shows the picture outside the frame cycle: it resolves nothing, calls no hook and does not pace,
// so the picture must already be in the window's own framebuffer. The multisample framebuffer is
// bound again afterwards for the next frame's drawing.
void KORVideo::swap_window()
{
    KOR_ASSERT(_window != nullptr);
    KORPresent::swap(_window);
    KORPresent::frame_done();
    if (_multisample.get_name() != 0)
        _multisample.bind();
}

// Null when the window has no KORVideo or that has no input handler; the callbacks then drop the
// event.
InputHandler* KORVideo::input_of(GLFWwindow* window)
{
    auto* video = static_cast<KORVideo*>(glfwGetWindowUserPointer(window));
    return video ? video->_input.get() : nullptr;
}

void KORVideo::key_event(GLFWwindow* window, int key, int /*scancode*/, int action, int mods)
{
    // A key held down repeats: every event but the release says it is down.
    if (InputHandler* input = input_of(window)) {
        input->set_key(key, action != GLFW_RELEASE ? 1 : 0);
        input->set_modifiers(mods);
    }
    // The listener hears only the initial press, so holding a key calls it once, while the handler
    // above is told "down" again at each repeat.
    auto* video = static_cast<KORVideo*>(glfwGetWindowUserPointer(window));
    if (action == GLFW_PRESS && video && video->_key_press_listener)
        video->_key_press_listener(key);
}

void KORVideo::cursor_event(GLFWwindow* window, double x, double y)
{
    if (InputHandler* input = input_of(window))
        input->set_cursor_pos(x, y);
}

void KORVideo::button_event(GLFWwindow* window, int button, int action, int /*mods*/)
{
    if (InputHandler* input = input_of(window))
        input->set_mouse_button(button, action == GLFW_PRESS ? 1 : 0);
}

void KORVideo::poll_events()
{
    const int64_t THROTTLED_POLL_NS = 50000000;
    if (_polls_throttled) {
        const int64_t now = KORClock::monotonic_ns();
        // Throttled polling runs at most once per 50 ms, or 20 times a second. The early return
        // skips the size check below too, so a new canvas size can wait as long.
        if (now - _last_poll_ns < THROTTLED_POLL_NS)
            return;
        _last_poll_ns = now;
    }
    glfwPollEvents();
    // A page's canvas may have been given another size to draw at (it follows its place on screen).
    int width = 0, height = 0;
    // The stored size is compared first, so the framebuffer is resized only on a real change and
    // not at every poll.
    if (KORPresent::drawable_size(_window, width, height) && (width != _window_width || height != _window_height))
        resize_viewport(width, height);
}

int KORVideo::should_close_window() const
{
    KOR_ASSERT(_window != nullptr);
    return glfwWindowShouldClose(_window);
}

void KORVideo::set_window_should_close()
{
    KOR_ASSERT(_window != nullptr);
    // Only raises GLFW's close flag; the window stays open until the caller sees it through
    // should_close_window and shuts down.
    glfwSetWindowShouldClose(_window, 1);
}

void KORVideo::resize_viewport(int width, int height)
{
    // A minimised window can report a height of 0. Raising it to 1 keeps the aspect ratio finite:
    // 1280x0 gives 1280.0 instead of a division by zero.
    if (height < 1)
        height = 1;
    glViewport(0, 0, width, height);
    KORDrawTarget::set_viewport(_window, width, height);
    _multisample.resize(width, height);
    _window_width = width;
    _window_height = height;
    _viewport_aspect_ratio = static_cast<float>(width) / static_cast<float>(height);
}

void KORVideo::shutdown()
{
    if (_window) {
        // The framebuffer's names belong to this window's context.
        glfwMakeContextCurrent(_window);
        _multisample.destroy();
        // The entry is keyed by the window pointer, so it is dropped while that pointer still
        // names a live window.
        KORDrawTarget::forget(_window);
        glfwDestroyWindow(_window);
    }
    // Cleared so that a second shutdown() skips the block above and the asserts elsewhere catch
    // late use.
    _window = nullptr;
}

void KORVideo::print_opengl_extensions() const
{
    // Without a window there is no context, and no GL entry point to call.
    KOR_ASSERT(_window != nullptr);
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    GLfloat anisotropy = 0.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    GLint value = 0;
    glGetIntegerv(GL_MAX_GEOMETRY_OUTPUT_VERTICES, &value);
    glGetIntegerv(GL_GEOMETRY_VERTICES_OUT, &value);
    glGetIntegerv(GL_MAX_GEOMETRY_OUTPUT_COMPONENTS, &value);
    glGetIntegerv(GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS, &value);
    KOR_CHECK_GL();
}

std::string KORVideo::get_opengl_version_str() const
{
    KOR_ASSERT(_window != nullptr);
    // Asks the window what was granted: a driver may answer the 3.3 request with a higher
    // compatible version.
    int major = glfwGetWindowAttrib(_window, GLFW_CONTEXT_VERSION_MAJOR);
    int minor = glfwGetWindowAttrib(_window, GLFW_CONTEXT_VERSION_MINOR);
    int profile = glfwGetWindowAttrib(_window, GLFW_OPENGL_PROFILE);
    return version_text(major, minor, profile);
}

std::string KORVideo::version_text(int major, int minor, int profile)
{
    std::string profile_name;
    // Profiles are named only from major version 3 on. 3.3 core gives "OpenGL version 3.3
    // (GLFW_OPENGL_CORE_PROFILE)", while 2.1 leaves the brackets empty.
    if (major >= 3)
        profile_name = profile == GLFW_OPENGL_COMPAT_PROFILE ? "GLFW_OPENGL_COMPAT_PROFILE" : "GLFW_OPENGL_CORE_PROFILE";
    return "OpenGL version " + std::to_string(major) + "." + std::to_string(minor) + " (" + profile_name + ")";
}

void KORVideo::print_msaa_samples() const
{
    GLint buffers = 0, samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
    glGetIntegerv(GL_SAMPLES, &samples);
}

void KORVideo::print_viewport_dimensions() const
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
}
