// Builds shader programs from files and keeps them by name.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

class KORGLShader;

class KORResourceManager {
public:
    // Vertex, fragment and (when the path is not empty) geometry stages; null on any failure,
    // which is reported on standard error. A shader loaded under a name replaces the earlier one.
    std::shared_ptr<KORGLShader> load_shader(const std::string& name, const std::string& vertex_path,
                                             const std::string& fragment_path, const std::string& geometry_path = "");
    std::shared_ptr<KORGLShader> get_shader(const std::string& name) const;

private:
    std::unordered_map<std::string, std::shared_ptr<KORGLShader>> _shaders;
};
