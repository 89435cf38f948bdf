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
// "[host] " in front. The Lua state is never closed: objects the script holds live until exit.
#pragma once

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

    int init();
    int run_main();
    bool bind_lua();
    lua_State* getState() const { return _lua; }

    // The file a script name refers to; "" when a name from the command line names none.
    static std::string script_path(const std::string& asset_dir, const std::string& name, bool from_command_line);

private:
    static int set_up_state(lua_State* L);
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
};
