// Named uniform values a render object writes to its shader on every draw.
//
//   map.add_float("u_glow", 0.5f);                 // a constant
//   map.add_vec3("u_target", &target);            // read at each draw
//   map.add_mat4("u_mvp", [this] { return mvp(); });   // called at each draw
//
// One typed map per uniform type, so each entry is written with its own GL call and carries no
// type tag. Adding a name that is already there changes nothing: clear() and add again.
#pragma once

#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "KORTypeMap.h"

class KORUniformMap {
public:
    template <typename V>
    void add_float(const std::string& name, V&& v) { _floats.add(name, std::forward<V>(v)); }
    template <typename V>
    void add_int(const std::string& name, V&& v) { _ints.add(name, std::forward<V>(v)); }
    template <typename V>
    void add_bool(const std::string& name, V&& v) { _bools.add(name, std::forward<V>(v)); }
    template <typename V>
    void add_vec3(const std::string& name, V&& v) { _vec3s.add(name, std::forward<V>(v)); }
    template <typename V>
    void add_vec4(const std::string& name, V&& v) { _vec4s.add(name, std::forward<V>(v)); }
    template <typename V>
    void add_mat3(const std::string& name, V&& v) { _mat3s.add(name, std::forward<V>(v)); }
    template <typename V>
    void add_mat4(const std::string& name, V&& v) { _mat4s.add(name, std::forward<V>(v)); }

    void clear();
    void print_maps() const;

    // Visits the seven maps in their fixed order: float, int, bool, vec3, vec4, mat3, mat4.
    template <typename Visitor>
    void for_each_map(Visitor&& visit) const
    {
        visit(_floats);
        visit(_ints);
        visit(_bools);
        visit(_vec3s);
        visit(_vec4s);
        visit(_mat3s);
        visit(_mat4s);
    }

private:
    KORTypeMap<float> _floats;
    KORTypeMap<int> _ints;
    KORTypeMap<uint8_t> _bools;
    KORTypeMap<glm::vec3> _vec3s;
    KORTypeMap<glm::vec4> _vec4s;
    KORTypeMap<glm::mat3> _mat3s;
    KORTypeMap<glm::mat4> _mat4s;
};
