// Recording the show: videos with the music through ffmpeg, PNG frames that do not depend on the
// wall clock, the statistics table, and the failures a user can run into.
#include "RunProgram.h"
#include "TempDir.h"

#include "KORFileUtils.h"
#include "KORImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

const std::string EXE = AURELUNE_EXE;

ProgramResult run_show(std::vector<std::string> args, const ProgramEnv& env = {{}, {"SDL_AUDIODRIVER=dummy"}})
{
    std::vector<std::string> all = {"-x", "320", "-y", "180", "-a", "0"};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(EXE, all, env, 300.0);
}

TEST(Capture, VideosCarryEveryFrameAt60PerSecondAndTheMusic)
{
    for (const char* extension : {".mp4", ".mkv", ".webm"}) {
        TempDir dir;
        const std::string video = dir.file(std::string("show") + extension);
        // Scene 21 starts the music at 170 s; 90 frames are a second and a half of it.
        const ProgramResult r = run_show({"--scene", "21", "--frames", "90", "--capture", video});
        EXPECT_EQ(r.exit_status, 0) << extension << ": " << r.err;
        // Not a terminal: no progress line.
        EXPECT_EQ(r.err, "") << extension;

        const ProgramResult probe =
            run_program("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                             "stream=codec_type,r_frame_rate,nb_read_frames", "-of", "csv=p=0", video});
        ASSERT_EQ(probe.exit_status, 0) << extension << ": " << probe.err;
        EXPECT_NE(probe.out.find("video,60/1,90\n"), std::string::npos) << extension << ": " << probe.out;
        EXPECT_NE(probe.out.find("audio,"), std::string::npos) << extension << ": " << probe.out;
    }
}

TEST(Capture, AVideoWithoutFfmpegFailsBeforeAnythingRenders)
{
    TempDir dir;
    const ProgramResult r =
        run_show({"--capture", dir.file("show.mp4")}, {{}, {"SDL_AUDIODRIVER=dummy", "PATH=" + dir.path()}});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("capture: recording '" + dir.file("show.mp4") + "' needs the ffmpeg program"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("[loading]"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("show.mp4")));
}

// Two recordings of the same part of the show give the same pixels: nothing in a capture
// depends on how fast the machine renders.
TEST(Capture, TwoCapturesGiveIdenticalFrames)
{
    TempDir first, second;
    for (const TempDir* dir : {&first, &second}) {
        const ProgramResult r = run_show({"--scene", "13", "--frames", "45", "--capture", dir->path() + "/"});
        ASSERT_EQ(r.exit_status, 0) << r.err;
    }
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(first.path())) {
        const std::string other = second.file(entry.path().filename().string());
        EXPECT_TRUE(KORFileUtils::read_file_to_string(entry.path().string()) == KORFileUtils::read_file_to_string(other))
            << entry.path().filename();
        ++compared;
    }
    EXPECT_EQ(compared, 45);
}

// Where the cover's light comes up and it starts to shake (scenes 5 to 7), every recorded frame
// moves: no scene change spends a frame showing the one before again.
TEST(Capture, EveryFrameFromTheCoversLightToItsShakingMoves)
{
    TempDir dir;
    const ProgramResult r = run_show({"--scene", "5", "--frames", "175", "--trace-scenes", "--capture", dir.path() + "/"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    ASSERT_NE(r.out.find("[scene] 7 frame"), std::string::npos) << r.out;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 175u);
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_FALSE(KORFileUtils::read_file_to_string(dir.file(names[i])) ==
                     KORFileUtils::read_file_to_string(dir.file(names[i - 1])))
            << names[i] << " repeats " << names[i - 1];
}

// A white cube turned about the view axis on black, from a script of its own: the captured
// frames keep the blended edges multisampling makes, and `-a 0` makes none.
TEST(Capture, FramesKeepTheBlendedEdgesOfMultisamplingAndNoSamplesGiveNone)
{
    TempDir dir;
    const std::string script = dir.write("cube.lua", R"lua(
local VERTEX = [[#version 330 core
layout(location = 0) in vec3 a_position;
uniform mat4 u_model_view_projection_matrix;
void main() { gl_Position = u_model_view_projection_matrix * vec4(a_position, 1.0); }]]
local FRAGMENT = [[#version 330 core
out vec4 outColor;
void main() { outColor = vec4(1.0); }]]
function main()
  local renderer = KORGLRenderer()
  renderer:set_msaa_samples(vortigo_video:get_msaa_samples())
  renderer:init()
  local context = renderer:get_context()
  context.bg_color = vec4(0, 0, 0, 1)
  local shader = KORGLShader()
  shader:create_program()
  shader:add_from_string(0, VERTEX)
  shader:add_from_string(2, FRAGMENT)
  shader:compile()
  shader:add_uniforms()
  local material = KORGLMaterial()
  material:set_shader(shader)
  material:set_lit(false)
  local cube = KORRenderMesh()
  cube:set_material(material)
  cube:set_geometry(KORGeometry.cube())
  cube:init()
  cube:get_transform():set_rotation_deg(vec3(0, 0, 20))
  local scene = KORRenderScene()
  scene:add(cube)
  local camera = KOROcularView()
  camera:set_viewport_aspect_ratio(vortigo_video:get_viewport_aspect_ratio())
  camera:set_fov(60)
  camera:set_pos(vec3(0, 0, 2.5))
  camera:set_axis_rotation(vec3(-90, 0, 0))
  while vortigo_video:should_close_window() == 0 do
    vortigo_video:poll_events()
    renderer:render(scene, context, camera)
    vortigo_video:flip()
  end
end
)lua");
    const struct {
        const char* samples;
        bool blended;
    } cases[] = {{"0", false}, {"4", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        TempDir frames;
        const ProgramResult r = run_program(EXE,
                                            {"-x", "160", "-y", "120", "-a", c.samples, "-s", script, "--frames", "2",
                                             "--capture", frames.path() + "/"},
                                            {{}, {"SDL_AUDIODRIVER=dummy"}}, 60.0);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        // The frame limit closes the window once the first frame is shown; the script, which
        // checks at the top of its loop, draws no second one.
        int width = 0, height = 0;
        unsigned char* rgb =
            KORImage::load_image(frames.file("frame_000000.png"), &width, &height, nullptr, KORImage::LOAD_RGB);
        ASSERT_NE(rgb, nullptr);
        int lit = 0, blended = 0;
        for (int k = 0; k < width * height; ++k) {
            lit += rgb[k * 3] >= 247;
            blended += rgb[k * 3] > 8 && rgb[k * 3] < 247;
        }
        KORImage::free_image_data(rgb);
        EXPECT_GT(lit, width * height / 20);   // the cube is there
        if (c.blended)
            EXPECT_GT(blended, 40);
        else
            EXPECT_EQ(blended, 0);
    }
}

TEST(Capture, StatsPrintATableOfMeasuredFrames)
{
    // Offline every frame is drawn and no music is heard; watched, the music heard is measured
    // against every drawn frame. Either way the script runs one frame past --frames, undrawn.
    const std::regex scene_row("stats: +9 +(\\d+) +(\\d+) +([0-9.]+) +([0-9.]+) +(\\d+) +(-|[-+][0-9.]+) +(-|[-+][0-9.]+) +(-|[0-9.]+)\n");
    for (const bool offline : {true, false}) {
        SCOPED_TRACE(offline ? "offline" : "watched");
        std::vector<std::string> args = {"-f", "--scene", "9", "--frames", "90", "--stats"};
        if (offline)
            args.push_back("--offline-clock");
        const ProgramResult r = run_show(args);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(r.out.find("stats: scene  frames  drawn median ms    p99 ms   late  music ms  start ms  first ms\n"),
                  std::string::npos)
            << r.out;
        std::smatch m;
        const std::string out = r.out;
        ASSERT_TRUE(std::regex_search(out, m, scene_row)) << r.out;
        EXPECT_EQ(std::stoi(m[1]), 91);
        EXPECT_GT(std::stod(m[3]), 0.0);
        EXPECT_GE(std::stod(m[4]), std::stod(m[3]));
        std::smatch totals;
        ASSERT_TRUE(std::regex_search(out, totals, std::regex("stats: frames drawn (\\d+), logic-only (\\d+), largest "
                                                              "picture-music difference (-|[0-9.]+) ms, (\\d+) more "
                                                              "than 50 ms\n")))
            << r.out;
        EXPECT_EQ(std::stoi(totals[1]) + std::stoi(totals[2]), 91);
        EXPECT_EQ(std::stoi(totals[1]), std::stoi(m[2]));
        if (offline) {
            EXPECT_EQ(std::stoi(m[2]), 90);
            EXPECT_EQ(m[6], "-");
            EXPECT_EQ(totals[3], "-");
            EXPECT_EQ(totals[4], "0");   // no music heard, nothing to be out of step with
        } else {
            // The picture keeps to the music heard: well within the 100 ms a viewer would notice.
            EXPECT_LT(std::fabs(std::stod(m[6])), 100.0) << r.out;
            EXPECT_NE(totals[3], "-");
        }
    }
}

// The tunnel drawn the way shows written for the geometry stage draw it (bands generated by a
// geometry stage, captured as triangles, each band drawn on its own with its matrix and colour in
// uniforms, far bands widened to a pixel) looks as the show draws it (strips shared by alike
// figures, drawn together a level of all of them at once, far levels as lines): the same show,
// exported, with only those two programs swapped, with and without multisampling. The two orders
// blend overlapping faint bands a little differently, and lines light pixels a little otherwise
// than bands a pixel wide, most where no samples smooth them; a generator or a drawing path gone
// wrong moves the whole tunnel.
TEST(Capture, TheTunnelDrawnTheOldWayLooksTheSame)
{
    TempDir dir;
    const std::string exported = dir.file("old_way.lua");
    ASSERT_EQ(run_program(EXE, {"--export-show", exported}).exit_status, 0);
    std::string show = KORFileUtils::read_file_to_string(exported);
    const std::string shaders = dir.file("shaders");
    std::filesystem::copy(std::string(AURELUNE_ASSET_DIR) + "/shaders", shaders);
    std::filesystem::copy_file(shaders + "/band_draw_uniform.vert", shaders + "/band_draw.vert",
                               std::filesystem::copy_options::overwrite_existing);
    const struct {
        std::string from, to;
    } swaps[] = {
        {R"({ "poly", { { T.VERTEX, "band_strip.vert" }, { T.FRAGMENT, "band_strip.frag" } }, { "gl_Position" } },)",
         R"({ "poly", { { T.VERTEX, "band.vert" }, { T.GEOMETRY, "band.geom" } }, { "gl_Position" } },)"},
        {R"(kor.shader.shader_dir = path.join(_asset_dir, "shaders"))", "kor.shader.shader_dir = \"" + shaders + "\""},
    };
    for (const auto& swap : swaps) {
        const size_t at = show.find(swap.from);
        ASSERT_NE(at, std::string::npos) << swap.from;
        show.replace(at, swap.from.size(), swap.to);
    }
    dir.write("old_way.lua", show);

    for (const char* samples : {"0", "4"}) {
        SCOPED_TRACE(std::string(samples) + " samples");
        TempDir new_frames, old_frames;
        const std::vector<std::string> common = {"-x", "320", "-y", "180", "-a", samples, "--scene", "18",
                                                 "--frames", "3", "--capture"};
        std::vector<std::string> new_way = common, old_way = common;
        new_way.push_back(new_frames.path() + "/");
        old_way.push_back(old_frames.path() + "/");
        old_way.insert(old_way.end(), {"-s", dir.file("old_way.lua")});
        const ProgramResult n = run_program(EXE, new_way, {{}, {"SDL_AUDIODRIVER=dummy"}}, 120.0);
        const ProgramResult o = run_program(EXE, old_way, {{}, {"SDL_AUDIODRIVER=dummy"}}, 120.0);
        ASSERT_EQ(n.exit_status, 0) << n.err;
        ASSERT_EQ(o.exit_status, 0) << o.err;
        // Mean difference per channel, 0 to 255: measured at 1.9 without samples and 0.5 with 4.
        const double most = std::string(samples) == "0" ? 3.0 : 1.0;
        for (int frame = 0; frame < 3; ++frame) {
            const std::string name = "frame_00000" + std::to_string(frame) + ".png";
            int width = 0, height = 0, old_width = 0, old_height = 0;
            unsigned char* drawn = KORImage::load_image(new_frames.file(name), &width, &height, nullptr, KORImage::LOAD_RGB);
            unsigned char* old = KORImage::load_image(old_frames.file(name), &old_width, &old_height, nullptr,
                                                      KORImage::LOAD_RGB);
            ASSERT_TRUE(drawn && old) << name;
            ASSERT_TRUE(width == old_width && height == old_height) << name;
            double difference = 0.0, light = 0.0;
            const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
            for (size_t i = 0; i < bytes; ++i) {
                difference += std::abs(drawn[i] - old[i]);
                light += drawn[i];
            }
            KORImage::free_image_data(drawn);
            KORImage::free_image_data(old);
            EXPECT_GT(light / static_cast<double>(bytes), 30.0) << name << ": a tunnel frame, not an empty one";
            EXPECT_LE(difference / static_cast<double>(bytes), most) << name;
        }
    }
}

}  // namespace
