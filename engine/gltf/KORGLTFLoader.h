// Turns a glTF 1.0 file into one GPU mesh: GL buffers made straight from the file's buffer
// views (owned by the mesh, so they go with it), attributes bound at fixed locations
// (POSITION 0, TEXCOORD_0 2, NORMAL 3), drawn as the last primitive (of the last mesh of the
// last node, in id order) says: with its indices, or in vertex order when it has none. The
// parsed file itself is gone when the load returns.
//
//   auto mesh = KORGLTFLoader().load_gl_mesh(shader, dir + "/model.gltf");   // or .glb
//   if (!mesh) ...;   // the reader's messages are on standard output
//
// Any message from the reader refuses the file, and so does any reference that points outside
// the data it names or an index past the vertices its primitive holds, so a hostile file is
// never read out of bounds, by this loader or by the GL when it draws.
#pragma once

#include <memory>
#include <string>

#include "KORGL.h"

class KORGLMesh;
class KORGLShader;

namespace tinygltf {
struct Scene;
}

class KORGLTFLoader {
public:
    std::shared_ptr<KORGLMesh> load_gl_mesh(const std::shared_ptr<KORGLShader>& shader, const std::string& path);
    std::shared_ptr<KORGLMesh> create_gl_mesh(const std::shared_ptr<KORGLShader>& shader, const tinygltf::Scene& scene);

    static GLint get_attrib_location(const std::string& semantic);
    static GLint get_attrib_size(int type);
    static GLenum get_draw_mode(int mode);
    // One line for every buffer view, accessor or primitive that points outside its data, and
    // for every primitive whose indices are not indices or name a vertex it does not have.
    static std::string check_references(const tinygltf::Scene& scene);
};
