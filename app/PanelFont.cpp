#include "PanelFont.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <unistd.h>

#include "KORTextPanel.h"

namespace {

// Fixed-width fonts found on common systems, tried in order; the show's own font is the last
// resort.
const char* const PANEL_FONTS[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/freefont/FreeMono.ttf",
};

} // namespace

bool open_panel_font(KORTextPanel& panel, const std::string& asset_dir, int window_height)
{
    const int size = std::clamp(window_height / 40, 12, 28);
    std::vector<std::string> fonts(std::begin(PANEL_FONTS), std::end(PANEL_FONTS));
    fonts.push_back(asset_dir + "/UnicaOne-Regular.ttf");
    for (const std::string& font : fonts)
        if (access(font.c_str(), R_OK) == 0 && panel.init(font, size))
            return true;
    return false;
}
