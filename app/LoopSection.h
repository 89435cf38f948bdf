// The section of a show --loop plays again and again: two times in seconds ("12:20.5") or two
// scenes ("s3:s5", from the start of scene 3 to the end of scene 5).
//
//   LoopSection loop;
//   std::string why;
//   if (!LoopSection::parse("s3:s5", loop, why)) fail(why);
#pragma once

#include <string>

struct LoopSection {
    enum Kind { NONE, TIMES, SCENES };
    Kind kind = NONE;
    double from_seconds = 0;
    double to_seconds = 0;
    int from_scene = 0;
    int to_scene = 0;

    bool is_set() const { return kind != NONE; }
    // The frame the section starts on (times), counted in the show's 1/60 s frames.
    long from_frame() const;
    // Where a pass begins, as a run again takes it: a frame (0: none) and a scene (0: none).
    long start_frame() const { return kind == TIMES ? from_frame() : 0; }
    int start_scene() const { return kind == SCENES ? from_scene : 0; }
    // The first frame past the section (times).
    long to_frame() const;
    // Whether the section is over once `scene` has begun (scenes).
    bool past_end(int scene) const { return kind == SCENES && scene > to_scene; }

    // False with a reason for anything but two times with the first earlier, or two scenes
    // with the first not later.
    static bool parse(const std::string& text, LoopSection& section, std::string& why);
};
