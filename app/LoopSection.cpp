/*
 * Turns the text of a loop section into two times or two scenes, and times into frame numbers. The
 * parser splits the text at its single colon, tries both halves as scenes, then both as seconds,
 * and checks the order of the ends. The caller's section is written only on success; a failure
 * leaves it as it was and sets the reason.
 */
#include "LoopSection.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "KORAudio.h"

namespace {

// Scenes are numbered by the script; a million is beyond any show and keeps sums in range.
const long MAX_SCENE = 1000000;
// A day of show: beyond any track, and far from where frame counts lose precision.
const double MAX_SECONDS = 86400.0;

bool read_scene(const std::string& text, int& scene)
{
    // The digit after the s is required because strtol would also skip spaces and take a sign, as
    // in "s+3".
    if (text.size() < 2 || text[0] != 's' || text[1] < '0' || text[1] > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str() + 1, &end, 10);
    // Scene 0 is refused because start_scene() uses 0 for none.
    if (errno != 0 || *end != '\0' || value < 1 || value > MAX_SCENE)
        return false;
    scene = static_cast<int>(value);
    return true;
}

bool read_seconds(const std::string& text, double& seconds)
{
    // Plain decimals only: strtod would also take hexadecimal, exponents and "inf".
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // A second point stops strtod early, so "1.2.3" leaves ".3" and is refused; so is a lone ".".
    if (*end != '\0' || !std::isfinite(value) || value < 0 || value > MAX_SECONDS)
        return false;
    seconds = value;
    return true;
}

} // namespace

long LoopSection::from_frame() const
{
    return std::lround(from_seconds * KORAudio::FRAME_RATE);
}

long LoopSection::to_frame() const
{
    return std::lround(to_seconds * KORAudio::FRAME_RATE);
}

bool LoopSection::parse(const std::string& text, LoopSection& section, std::string& why)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) {
        why = "needs FROM:TO, two times in seconds (12:20.5) or two scenes (s3:s5)";
        return false;
    }
    const std::string from = text.substr(0, colon), to = text.substr(colon + 1);
    LoopSection parsed;
    if (read_scene(from, parsed.from_scene) && read_scene(to, parsed.to_scene)) {
        // Equal scenes pass: s3:s3 loops scene 3 alone.
        if (parsed.to_scene < parsed.from_scene) {
            why = "plays scenes forward: the first scene cannot come after the last";
            return false;
        }
        parsed.kind = SCENES;
    } else if (read_seconds(from, parsed.from_seconds) && read_seconds(to, parsed.to_seconds)) {
        parsed.kind = TIMES;
        // Compares rounded frames, not seconds: 1:1.005 gives frame 60 twice and is refused.
        if (parsed.to_frame() <= parsed.from_frame()) {
            why = "needs the end at least a frame (1/60 s) after the start";
            return false;
        }
    } else {
        why = "needs two times in seconds from 0 to 86400 (12:20.5) or two scenes from s1 (s3:s5), not a mix";
        return false;
    }
    section = parsed;
    return true;
}
