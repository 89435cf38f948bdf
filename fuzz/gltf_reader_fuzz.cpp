// libFuzzer target: any document or container given to the glTF reader must be read or refused
// without reading outside the input, and every reference the loader would follow is checked.
#include <cstdint>
#include <string>

#include "KORGLTFLoader.h"
#include "tiny_gltf_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (unsigned required : {0u, static_cast<unsigned>(tinygltf::REQUIRE_ALL)}) {
        tinygltf::Scene scene;
        tinygltf::TinyGLTFLoader reader;
        std::string err;
        bool ok = size >= 4 && data[0] == 'g' && data[1] == 'l' && data[2] == 'T' && data[3] == 'F'
                      ? reader.LoadBinaryFromMemory(&scene, &err, data, size, "/nonexistent", required)
                      : reader.LoadASCIIFromString(&scene, &err, reinterpret_cast<const char*>(data), size,
                                                   "/nonexistent", required);
        if (ok)
            KORGLTFLoader::check_references(scene);
    }
    return 0;
}
