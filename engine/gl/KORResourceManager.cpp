/*
 * Each load builds a fresh program stage by stage, compiles it, collects its uniforms and only
 * then files it under its name; get_shader() hands out that same shared object.
 */
#include "KORResourceManager.h"

#include <cstdio>

#include "KORAssert.h"
#include "KORGLShader.h"
#include "KORReport.h"

std::shared_ptr<KORGLShader> KORResourceManager::load_shader(const std::string& name, const std::string& vertex_path,
                                                             const std::string& fragment_path,
                                                             const std::string& geometry_path)
{
    auto shader = std::make_shared<KORGLShader>();
    shader->set_name(name);
    if (shader->create_program() == -1)
        return nullptr;
    if (!shader->add_from_file(shaderType::VERTEX, vertex_path)) {
        kor_report("Failed adding vertex shader from path '%s'", vertex_path.c_str());
        return nullptr;
    }
    if (!shader->add_from_file(shaderType::FRAGMENT, fragment_path)) {
        kor_report("Failed adding fragment shader from path '%s'", fragment_path.c_str());
        return nullptr;
    }
    if (!geometry_path.empty() && !shader->add_from_file(shaderType::GEOMETRY, geometry_path)) {
        kor_report("Failed adding geometry shader from path '%s'", geometry_path.c_str());
        return nullptr;
    }
    if (shader->compile() == -1) {
        kor_report("Failed compiling shader '%s'", name.c_str());
        return nullptr;
    }
    shader->add_uniforms();
    // Stored last, so a failed reload leaves the earlier shader in place. Code still holding a
    // replaced one keeps it alive through its own pointer.
    _shaders[name] = shader;
    return shader;
}

std::shared_ptr<KORGLShader> KORResourceManager::get_shader(const std::string& name) const
{
    // The name must have been loaded before; at() throws for an unknown one if the assertion does
    // not stop first.
    KOR_ASSERT(_shaders.count(name) > 0);
    return _shaders.at(name);
}
