/*
 * Empties the typed maps together, or prints each one through the shared visitor.
 */
#include "KORUniformMap.h"

void KORUniformMap::clear()
{
    _floats.clear();
    _ints.clear();
    _bools.clear();
    _vec3s.clear();
    _vec4s.clear();
    _mat3s.clear();
    _mat4s.clear();
}

void KORUniformMap::print_maps() const
{
    for_each_map([](const auto& map) { map.print_map(); });
}
