// Writes the show's generated assets into one directory:
//
//   assetgen OUT_DIR FONT_DIR [images|music|model|icons ...]
//
// FONT_DIR holds the TrueType faces the cover is lettered with. Without a group name every group
// the show loads is written (the icons are the desktop's, not the show's). The build runs this once per group so that a change to one generator does not
// rebuild the others.
#include "Images.h"
#include "Model.h"
#include "Music.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: assetgen OUT_DIR FONT_DIR [images|music|model|icons ...]\n");
        return 1;
    }
    const std::string out = argv[1], fonts = argv[2];
    std::vector<std::string> groups(argv + 3, argv + argc);
    if (groups.empty())
        groups = {"images", "music", "model"};

    std::string error;
    for (const std::string& group : groups) {
        bool ok = false;
        if (group == "images")
            ok = assetgen::write_starfield(out, &error) && assetgen::write_model_texture(out, &error) &&
                 assetgen::write_cover(out, fonts, &error);
        else if (group == "music")
            ok = assetgen::write_show_track(out + "/demo_final_tuned.ogg", &error) &&
                 assetgen::write_section_marks(out + "/music_marks.lua", &error);
        else if (group == "model")
            ok = assetgen::write_seated_model(out, &error);
        else if (group == "icons")
            ok = assetgen::write_icons(out, &error);
        else
            error = "unknown group '" + group + "'";
        if (!ok) {
            std::fprintf(stderr, "assetgen: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
