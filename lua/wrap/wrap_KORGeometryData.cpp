/*
 * Binds the vertex data container, with its arrays open to scripts as properties.
 */
#include "KORGeometryData.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORGeometryData(luabind::Binding& binding)
{
    using D = ::KORGeometryData;
    // The properties point at the fields themselves, so no accessor runs and nothing here compares
    // the lengths of the arrays.
    binding.begin_class<D>("KORGeometryData")
        .constructor<Held::Shared>()
        .property("positions", &D::positions)
        .property("texcoords", &D::texcoords)
        .property("normals", &D::normals)
        .property("indexes", &D::indexes)
        .method("print_data", &D::print_data)
        .end_class();
}
