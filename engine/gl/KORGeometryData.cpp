/*
 * Prints the vertex streams and the index list, but not the buffer or attribute descriptions,
 * through KORGLUtils' labelled printers.
 */
#include "KORGeometryData.h"

#include "KORGLUtils.h"

void KORGeometryData::print_data() const
{
    KORGLUtils::print_vectors_of_glm("positions", positions);
    KORGLUtils::print_vectors_of_glm("colors", colors);
    KORGLUtils::print_vectors_of_glm("normals", normals);
    KORGLUtils::print_vectors_of_glm("texcoords", texcoords);
    KORGLUtils::print_vectors("indexes", indexes);
}
