// Shader sources written once as GLSL 3.30 core, compiled as GLSL ES 3.00 where only that exists:
// the version line the engine writes, and every shader the program and its examples load checked
// by the reference compiler as ES after that rewrite.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KORGL.h"
#include "KORTextPanel.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace {

const std::string ES_HEAD = "#version 300 es\nprecision highp float;\nprecision highp int;\n";

TEST(GLDialect, TheVersionLineBecomesESWithPrecisionsAndTheFilesLineNumbers)
{
    const struct {
        const char* name;
        std::string source, es;
    } cases[] = {
        {"plain", "#version 330 core\nvoid main() {}\n", ES_HEAD + "#line 2\nvoid main() {}\n"},
        {"after comments and blank lines", "// a band\n\n  #version 330 core\nout vec4 c;\n",
         "// a band\n\n" + ES_HEAD + "#line 4\nout vec4 c;\n"},
        {"extensions stay before the precisions", "#version 330 core\n#extension GL_OES_x : enable\nint k;\n",
         "#version 300 es\n#extension GL_OES_x : enable\nprecision highp float;\nprecision highp int;\n#line 3\nint k;\n"},
        {"no newline after the version", "#version 330 core", ES_HEAD + "#line 2\n"},
        {"spaces inside the directive", "# version 330 core\nint k;\n", ES_HEAD + "#line 2\nint k;\n"},
        // Nothing to rewrite: the compiler reports these as written.
        {"no version line", "void main() {}\n", "void main() {}\n"},
        {"version after code", "int k;\n#version 330 core\n", "int k;\n#version 330 core\n"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KORGLDialect::rewrite_version(c.source, KORGLSLDialect::ES_300), c.es) << c.name;
        // The desktop compiles every source as written, a version above 3.30 included.
        EXPECT_EQ(KORGLDialect::rewrite_version(c.source, KORGLSLDialect::DESKTOP_330), c.source) << c.name;
    }
    EXPECT_EQ(KORGLDialect::rewrite_version("#version 450 core\nint k;\n", KORGLSLDialect::DESKTOP_330),
              "#version 450 core\nint k;\n");
}

// glslangValidator judges by the file's extension which stage it is.
bool validates_as_es(const TempDir& dir, const std::string& name, const std::string& source, std::string& log)
{
    const std::string path = dir.file(name);
    std::ofstream(path) << KORGLDialect::rewrite_version(source, KORGLSLDialect::ES_300);
    const ProgramResult r = run_program("/usr/bin/glslangValidator", {path});
    log = r.out + r.err;
    return r.exit_status == 0;
}

TEST(GLDialect, EveryShaderTheProgramLoadsCompilesAsGLSLES300)
{
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/glslangValidator"))
        << "glslangValidator is missing: the set-up script installs glslang-tools";
    TempDir dir;
    std::string log;
    // A source that is not ES must fail, or the check below proves nothing.
    EXPECT_FALSE(validates_as_es(dir, "desktop_only.frag",
                                 "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(gl_ClipDistance[0]); }\n",
                                 log));

    // The show's and the examples' shaders; the geometry stages are the desktop's alone.
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(AURELUNE_SOURCE_DIR) + "/assets/shaders")) {
        const std::string extension = entry.path().extension();
        if (extension == ".geom")
            continue;
        ASSERT_TRUE(extension == ".vert" || extension == ".frag") << entry.path();
        std::ifstream in(entry.path());
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(validates_as_es(dir, entry.path().filename(), source, log)) << entry.path() << "\n" << log;
        ++checked;
    }
    EXPECT_GE(checked, 10);
    EXPECT_TRUE(validates_as_es(dir, "panel.vert", KORTextPanel::vertex_source(), log)) << log;
    EXPECT_TRUE(validates_as_es(dir, "panel.frag", KORTextPanel::fragment_source(), log)) << log;
}

} // namespace
