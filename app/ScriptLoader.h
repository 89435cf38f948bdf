// The script host: one Lua state with the engine's API, the show's globals and its `main`.
//
//   ScriptLoader host;
//   host.set_video(video); host.set_audio(audio); host.set_input(input); host.set_options(options);
//   host.set_show(show);                      // the asset folder, and where the script reports its scene
//   host.set_script_string(embedded_show);   // optional: without it a script file is loaded
//   host.init();       // 0 when the script's top level ran
//   host.run_main();   // 0 when main returned normally
//
// Which script runs: the one named on the command line (-s or alone: a path to a file, or a
// name looked up as <asset dir>/scripts/NAME or NAME.lua); otherwise the embedded text;
// otherwise the file <asset dir>/scripts/<main_script_name>.lua. The script's globals are the four objects, the
// options and the show's state (`vortigo_show`). Failures are printed on standard error with
// "[host] " in front, and kept for the caller (last_error).
//
// At exit the Lua state is left open: objects the script holds live until the process ends.
// Live authoring runs a script again in a fresh state: close() first, then init() and run_main()
// again. While it is live, the script's Lua code is stopped (as an error) whenever the interrupt
// check says so, so a save reloads even a script stuck in a loop that never draws; a module
// the script requires is noted with the engine's loaded files; and os.exit with a failure
// status is an error like any other instead of the end of the program.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "CommandLineOptions.h"
#include "InputHandler.h"
#include "KORAudio.h"
#include "KORVideo.h"
#include "ShowState.h"

struct lua_State;

class ScriptLoader {
public:
    ~ScriptLoader();

    void set_video(const std::shared_ptr<KORVideo>& video) { _video = video; }
    void set_audio(const std::shared_ptr<KORAudio>& audio) { _audio = audio; }
    void set_input(const std::shared_ptr<InputHandler>& input) { _input = input; }
    void set_options(const std::shared_ptr<CommandLineOptions>& options) { _options = options; }
    void set_show(const std::shared_ptr<ShowState>& show) { _show = show; }
    void set_script_string(const std::string& text);

    // `should_stop` is asked every few thousand Lua instructions while set before init: true
    // stops the script. While `stopping` says so, a failure is the program's own doing (a run
    // stopped to be run again): it is kept but not printed.
    void set_interrupt(std::function<bool()> should_stop, std::function<bool()> stopping)
    {
        _interrupt = std::move(should_stop);
        _stopping = std::move(stopping);
    }
    // Asked as often, before `should_stop`, to notice a script that stopped finishing frames:
    // null goes on, a text stops the script with it as the error.
    void set_watchdog(std::function<const char*()> check) { _watchdog = std::move(check); }

    int init();
    int run_main();
    void close();
    // The last failure as printed, without the "[host] " in front; "" after a run that failed not.
    const std::string& last_error() const { return _last_error; }
    // The file the script was loaded from, "" for the embedded show.
    const std::string& script_file() const { return _script_file; }
    bool bind_lua();
    lua_State* getState() const { return _lua; }

    // The file a script name refers to; "" when a name from the command line names none.
    static std::string script_path(const std::string& asset_dir, const std::string& name, bool from_command_line);
    // What is said when script_path finds nothing, without the "[host] " in front.
    static std::string missing_script(const std::string& asset_dir, const std::string& name);

private:
    static int set_up_state(lua_State* L);
    static void interrupt_hook(lua_State* L, struct lua_Debug* ar);
    void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int load_script();
    void publish_globals();

    lua_State* _lua = nullptr;
    std::shared_ptr<KORVideo> _video;
    std::shared_ptr<KORAudio> _audio;
    std::shared_ptr<InputHandler> _input;
    std::shared_ptr<CommandLineOptions> _options;
    std::shared_ptr<ShowState> _show;
    bool _script_set = false;
    std::string _script;
    std::string _script_file;
    std::string _last_error;
    std::function<bool()> _interrupt;
    std::function<const char*()> _watchdog;
    std::function<bool()> _stopping;
};
