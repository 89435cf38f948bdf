// What a page may ask of a live show: the editor page's transport (play and pause, jumps, a scene
// to rehearse to, a section to loop) and what it shows of where the show is. Each call is taken at
// the show's next frame's end, as a key would be; without a live show (no --watch or --loop) it
// does nothing and reports 0. The page calls these between the program's frames, never inside one.
#include "LiveControl.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "KORAudio.h"
#include "LiveSession.h"

void kor_live_key(int key)
{
    if (LiveSession* live = LiveSession::current())
        live->press(key);
}

void kor_live_seek(double seconds)
{
    if (LiveSession* live = LiveSession::current())
        live->seek(seconds > 0 ? static_cast<long>(seconds * KORAudio::FRAME_RATE + 0.5) : 0);
}

void kor_live_rehearse(int scene)
{
    if (LiveSession* live = LiveSession::current())
        live->rehearse(scene);
}

namespace {

char g_section[LIVE_TEXT_BYTES];

} // namespace

char* kor_live_text()
{
    return g_section;
}

int kor_live_loop(const char* section)
{
    LiveSession* live = LiveSession::current();
    if (!live)
        return 0;
    std::string why;
    const std::string text = section ? std::string(section, strnlen(section, LIVE_TEXT_BYTES)) : std::string();
    if (live->set_loop(text, why))
        return 1;
    std::fprintf(stderr, "[watch] cannot loop '%s': %s\n", text.c_str(), why.c_str());
    return 0;
}

int kor_live_frame()
{
    LiveSession* live = LiveSession::current();
    return live ? static_cast<int>(live->frame()) : 0;
}

int kor_live_paused()
{
    LiveSession* live = LiveSession::current();
    return live && live->paused() ? 1 : 0;
}
