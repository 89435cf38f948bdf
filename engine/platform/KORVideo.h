// The program's one window and its OpenGL 3.3 core context.
//
//   auto video = std::make_shared<KORVideo>();
//   video->set_window_size(960, 540);
//   video->set_fullscreen(true);     // opens at the monitor's desktop resolution instead
//   video->set_msaa_samples(8);      // falls back to 4, 2, 0 where the driver grants fewer
//   video->set_input(input);         // keyboard and mouse state, fed inside poll_events()
//   if (!video->init()) return 255;
//   while (!video->should_close_window()) { video->poll_events(); draw(); video->flip(); }
//
// With samples asked for, frames are drawn into a multisample framebuffer the video owns (the
// renderer finds it through KORDrawTarget) and flip() resolves it into the window
// before the swap; the window itself has one sample per pixel (see KORMultisampleFramebuffer).
// Settings take effect at init(). The show counts frames of 1/60 s, so where swaps are not
// throttled by the display flip() sleeps to a 60 Hz grid (see KORFramePacer);
// set_target_frame_rate(0) turns that off for offline rendering and tests. In a logic-only frame
// (KORFrameMode) flip() swaps nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "KORFramePacer.h"
#include "KORMultisampleFramebuffer.h"

struct GLFWwindow;
struct GLFWmonitor;
class InputHandler;

class KORVideo {
public:
    enum monitorType { MONITOR_PRIMARY = 0, MONITOR_RIFT = 1 };

    static const int DEF_SCREEN_WIDTH = 960;
    static const int DEF_SCREEN_HEIGHT = 540;
    static const int DEF_MSAA_SAMPLES = 8;
    static constexpr double DEF_TARGET_FRAME_RATE = 60.0;

    KORVideo();

    void set_window_size(int width, int height);
    void set_fullscreen(bool fullscreen) { _fullscreen = fullscreen; }
    void set_cursor_visible(bool visible);
    void set_msaa_samples(int samples) { _msaa_samples = samples; }
    void set_window_title(const std::string& title) { _window_title = title; }
    void set_vsync(bool vsync) { _vsync = vsync; }
    void set_use_rift_monitor(bool use) { _use_rift_monitor = use; }
    void set_active_monitor(monitorType monitor) { _active_monitor = monitor; }
    void set_monitor_index(int index) { _monitor_index = index; }
    // A hidden window still renders and swaps: an offline capture needs no picture on screen.
    void set_visible(bool visible) { _visible = visible; }
    // Frames per second flip() holds to when the display does not; 0 turns pacing off.
    void set_target_frame_rate(double fps);
    // The window's keyboard and mouse events go to `input` while poll_events() runs.
    void set_input(const std::shared_ptr<InputHandler>& input) { _input = input; }
    // Runs inside flip() while the finished, resolved frame is in the back buffer (framebuffer 0
    // bound), before the swap: frame capture and clocks that count frames hang here.
    void set_before_swap(std::function<void()> hook) { _before_swap = std::move(hook); }
    // Runs at the end of every flip(), drawn frame or logic-only (KORFrameMode), in place of the
    // window's own pacing: a program that schedules frames itself decides the next one here.
    void set_frame_end(std::function<void()> hook) { _frame_end = std::move(hook); }
    // Sees every key pressed (GLFW's key code; not repeats or releases) after the input handler:
    // keys the program itself answers to, whatever the script does with the same events.
    void set_key_press_listener(std::function<void(int)> listener) { _key_press_listener = std::move(listener); }
    // While throttled, poll_events asks the window system at most every 50 ms of wall time: for
    // frames a program runs far ahead of the picture (a rehearsal, a reload), where asking every
    // frame would cost more than the frame itself. Escape and the close button still answer.
    void set_polls_throttled(bool throttled) { _polls_throttled = throttled; }

    float get_viewport_aspect_ratio() const { return _viewport_aspect_ratio; }
    int get_msaa_samples() const { return _msaa_samples; }
    // What the driver granted, known after init(); the fallback may have lowered it.
    int get_granted_msaa_samples() const { return _multisample.get_samples(); }
    unsigned char get_fullscreen() const { return _fullscreen ? 1 : 0; }
    unsigned int get_window_width() const { return static_cast<unsigned int>(_window_width); }
    unsigned int get_window_height() const { return static_cast<unsigned int>(_window_height); }
    monitorType get_active_monitor() const { return _active_monitor; }
    int get_monitor_index() const { return _monitor_index; }
    std::string get_window_title() const { return _window_title; }
    GLFWwindow* get_window() const { return _window; }
    std::tuple<int, int, float> get_viewport_dimensions() const;
    double get_target_frame_rate() const { return _target_frame_rate; }
    // True when flip() sleeps to the target rate (false when vsync is known to pace already).
    bool is_pacing() const { return _pacer.get_rate() > 0.0; }
    // How frames are held to their rate, as the status line says it: "paced to 60 frames/s",
    // "paced by vsync" or "not paced".
    std::string pacing_text() const;

    unsigned char init();
    void flip();
    // Shows what was drawn into the window's own framebuffer and nothing more: no resolve, no
    // hooks, no pacing. For the program's own screens between a show's frames.
    void swap_window();
    void poll_events();
    int should_close_window() const;
    void set_window_should_close();
    void resize_viewport(int width, int height);
    GLFWmonitor* get_fullscreen_monitor() const;
    void shutdown();

    void print_opengl_extensions() const;
    std::string get_opengl_version_str() const;
    void print_msaa_samples() const;
    void print_viewport_dimensions() const;

    // The text get_opengl_version_str builds from a context's attributes.
    static std::string version_text(int major, int minor, int profile);
    static void error_callback(int code, const char* description);

private:
    static void key_event(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void cursor_event(GLFWwindow* window, double x, double y);
    static void button_event(GLFWwindow* window, int button, int action, int mods);
    static InputHandler* input_of(GLFWwindow* window);
    void set_window_hints() const;
    GLFWwindow* create_window(GLFWmonitor* monitor);
    void create_multisample_target();
    void update_pacing(GLFWmonitor* monitor);

    GLFWwindow* _window = nullptr;
    int _window_width = 0;
    int _window_height = 0;
    float _viewport_aspect_ratio = 0.0f;
    int _requested_width = 0;
    int _requested_height = 0;
    monitorType _active_monitor = MONITOR_PRIMARY;
    int _msaa_samples = 0;
    bool _use_rift_monitor = false;
    bool _fullscreen = false;
    bool _vsync = false;
    int _monitor_index = 0;
    std::string _window_title;

    double _target_frame_rate = DEF_TARGET_FRAME_RATE;
    KORFramePacer _pacer;
    KORMultisampleFramebuffer _multisample;
    std::function<void()> _before_swap;
    std::function<void()> _frame_end;
    std::function<void(int)> _key_press_listener;
    bool _polls_throttled = false;
    int64_t _last_poll_ns = 0;
    bool _visible = true;
    std::shared_ptr<InputHandler> _input;
};
