/*
 * Drains GL's pending error flags and writes matrices and vector lists to standard output. The glm
 * overloads share one template, while the integer list has its own loop that puts its values on
 * one line.
 */
#include "KORGLUtils.h"

#include <iomanip>
#include <iostream>

#include "KORGL.h"
#include <glm/gtx/string_cast.hpp>

bool KORGLUtils::check_error(const char* /*file*/, int /*line*/)
{
    // GL may hold several error flags at once and glGetError clears one per call, hence the loop.
    bool any = false;
    while (glGetError() != GL_NO_ERROR)
        any = true;
    return any;
}

void KORGLUtils::print_mat4(const glm::mat4& m)
{
    // Fill and precision persist on a stream, so std::cout's format is saved here and put back at
    // the end.
    std::ostream& out = std::cout;
    std::ios saved(nullptr);
    saved.copyfmt(out);
    out << std::setfill('-') << std::setw(19) << "\n";
    out << std::setfill(' ') << std::setprecision(3);
    for (int row = 0; row < 4; ++row) {
        // setw lasts for one output, so it is set per number; glm indexes the column first.
        for (int col = 0; col < 4; ++col)
            out << std::setw(3) << m[col][row] << " ";
        out << "\n";
    }
    out.copyfmt(saved);
    out.flush();
}

namespace {

template <typename Vec>
void print_glm_list(const std::string& label, const std::vector<Vec>& list)
{
    std::cout << label << "(" << list.size() << ") =" << std::endl;
    for (const Vec& v : list)
        std::cout << glm::to_string(v) << std::endl;
}

} // namespace

void KORGLUtils::print_vectors_of_glm(const std::string& label, const std::vector<glm::vec2>& list)
{
    print_glm_list(label, list);
}

void KORGLUtils::print_vectors_of_glm(const std::string& label, const std::vector<glm::vec3>& list)
{
    print_glm_list(label, list);
}

void KORGLUtils::print_vectors_of_glm(const std::string& label, const std::vector<glm::vec4>& list)
{
    print_glm_list(label, list);
}

void KORGLUtils::print_vectors(const std::string& label, const std::vector<uint32_t>& list)
{
    std::cout << label << "(" << list.size() << ") =" << std::endl;
    for (uint32_t v : list)
        std::cout << v << ", ";
    std::cout << std::endl;
}
