// Live authoring: a show that runs again whenever one of its files is saved, shows its errors in
// the window instead of ending, loops a section, and answers a few keys.
//
//   LiveSession live(options, video, audio, show, frames);
//   live.start();                                // after FrameHost::start, with the window open
//   host.set_interrupt([&] { return live.should_stop_script(); });
//   for (;;) {
//       ... host.init(), host.run_main() ...
//       if (live.after_run(failed, host.last_error()) == LiveSession::QUIT) break;
//       host.close();
//       live.run_again();
//   }
//
// A run is stopped from inside the script's frame (FrameHost's frame-end hook throws, and the
// binding turns that into a Lua error) or from the host's interrupt check; either way the
// script's main returns, its state is closed, and the show starts over from frame 0, running
// logic-only and silent to the frame it was on (or to a loop's start, or 5 s back).
//
// In a page, the program shares the page's thread: the page gives keys, jumps, rehearsals and loops
// through app/LiveControl.cpp, and writes the script it edits into the page's file system, where
// --watch sees it saved like any other file.
//
// --watch: the script's file, the modules it requires and the files the engine read for it
// (shader stages, textures, models, fonts), as KORLoadedFiles notes them, are polled every 50 ms. An error in the script, or a
// shader that does not compile or link, is printed on standard error and drawn over the last
// frame the show drew; the next save runs the show again. Keys: Space pauses and resumes picture
// and music, Left and Right jump 5 s, F1 shows frame, time, scene and frame rate, Escape (also
// on an error screen or while paused) quits.
// --loop A:B: the section runs again from A each time the show reaches B or ends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "CommandLineOptions.h"
#include "FileWatch.h"
#include "FrameHost.h"
#include "KORAudio.h"
#include "KORHeldFrame.h"
#include "KORTextPanel.h"
#include "KORVideo.h"
#include "ShowState.h"

class LiveSession {
public:
    enum Next { QUIT, RUN_AGAIN };

    static const int KEY_PAUSE = 32;     // Space
    static const int KEY_BACK = 263;     // Left
    static const int KEY_AHEAD = 262;    // Right
    static const int KEY_OVERLAY = 290;  // F1
    static const int KEY_QUIT = 256;     // Escape
    static constexpr double JUMP_SECONDS = 5.0;

    LiveSession(const CommandLineOptions& options, std::shared_ptr<KORVideo> video, std::shared_ptr<KORAudio> audio,
                std::shared_ptr<ShowState> show, FrameHost& frames);
    ~LiveSession();
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // Whether the options ask for any of this.
    static bool wanted(const CommandLineOptions& options) { return options.watch || options.loop.is_set(); }

    void start();
    // Says once, on standard error, what is watched (the script named on the command line, or
    // the embedded show when none is) and which keys work.
    void announce(const std::string& script);
    // The script host's interrupt check: true while the running script should stop.
    bool should_stop_script();
    // True while the running script is being stopped on purpose (a reload, a jump, Escape).
    bool is_stopping() const { return _stopping; }
    // After the script's main returned (or the script failed to load or run): what next. An
    // error, while watching, stays on screen until a save (RUN_AGAIN) or Escape (QUIT).
    Next after_run(bool failed, const std::string& error);
    // Starts the show over, to where the last stop asked for.
    void run_again();
    // True when the last run ended in an error nobody fixed.
    bool ended_in_error() const { return _ended_in_error; }

    // What a page around the program asks of the running session (app/LiveControl.cpp), taken
    // at the next frame's end like a key: a key as the window would give it, a jump to a frame
    // (forward runs on, back runs again), a rehearsal to a scene, and a section to loop ("" ends
    // the loop; false with a reason for a section LoopSection does not take).
    void press(int key) { pressed(key); }
    void seek(long frame) { _seek_frame = std::max(0L, frame); }
    void rehearse(int scene) { _rehearse_scene = scene; }
    bool set_loop(const std::string& section, std::string& why);
    long frame() const { return frame_now(); }
    bool paused() const { return _paused; }
    // The session of the running show, or null.
    static LiveSession* current();

private:
    struct Restart {
        bool pending = false;
        long frame = 0;
        int scene = 0;
    };

    void after_drawn();
    void frame_ended();
    void scene_changed(int scene);
    void pressed(int key);
    void apply_keys();
    bool files_changed();
    void request_restart(long frame, int scene);
    // Where a run again should go: where this run is, or is still on its way to.
    Restart here() const;
    void reload_here();
    void restart_loop();
    void hold_paused();
    // The last frame the show drew, back in the window.
    void show_held(int width, int height);
    // Over the last frame: the script has stopped finishing frames.
    void show_stall();
    // `notes`: what the engine said during the run, shown below the message.
    Next wait_on_screen(const std::string& title, const std::string& message, const std::vector<std::string>& notes,
                        const std::string& footer);
    void draw_overlay(int width, int height, bool paused);
    void draw_message(int width, int height, const std::string& title, const std::vector<std::string>& lines,
                      const std::vector<std::string>& notes, const std::vector<std::string>& footer);
    bool user_quit() const;
    long frame_now() const;

    const CommandLineOptions& _options;
    LoopSection _loop;           // the command line's, until the page sets another
    std::shared_ptr<KORVideo> _video;
    std::shared_ptr<KORAudio> _audio;
    std::shared_ptr<ShowState> _show;
    FrameHost& _frames;

    bool _watching = false;
    FileWatch _watch;
    int64_t _last_poll_ns = 0;
    int64_t _last_frame_end_ns = 0;
    int64_t _last_event_poll_ns = 0;  // the window asked by the interrupt check, for a stuck script
    KORHeldFrame _held;
    KORTextPanel _panel;

    Restart _restart;
    std::string _problem;        // a shader's failure, shown in place of the script's error
    bool _stopping = false;      // the running script is being stopped (restart, problem or quit)
    bool _quit = false;
    bool _announced = false;
    bool _ended_in_error = false;
    bool _loop_done = false;
    bool _paused = false;
    bool _drawn_this_run = false;
    bool _overlay = false;
    int64_t _reload_started_ns = 0;   // when a save was noticed, until the show is back
    std::vector<int> _keys;      // pressed since the last look, in order
    long _seek_frame = -1;       // asked for since the last look; -1: none
    int _rehearse_scene = 0;
    std::deque<int64_t> _drawn_ns;   // when the frames of the last second were drawn
    std::deque<std::string> _engine_lines;   // the engine's last lines in this run
};
