// GL error draining and debug printers shared by everything that touches GL.
//
// GL errors are never reported: after a batch of GL work a caller drains the queue with
// KOR_CHECK_GL() so that a stale flag cannot be mistaken for a fault of later code.
// The printers write vectors and matrices to standard output for debugging sessions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

class KORGLUtils {
public:
    // Clears every pending GL error flag; true if at least one was pending.
    // Needs a current context.
    static bool check_error(const char* file, int line);

    static void print_mat4(const glm::mat4& m);
    static void print_vectors_of_glm(const std::string& label, const std::vector<glm::vec2>& list);
    static void print_vectors_of_glm(const std::string& label, const std::vector<glm::vec3>& list);
    static void print_vectors_of_glm(const std::string& label, const std::vector<glm::vec4>& list);
    static void print_vectors(const std::string& label, const std::vector<uint32_t>& list);
};

#define KOR_CHECK_GL() KORGLUtils::check_error(__FILE__, __LINE__)
