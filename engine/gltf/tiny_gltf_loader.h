// A reader for glTF 1.0: JSON documents (.gltf) and the KHR_binary_glTF container (.glb), with
// buffers from data URIs, files beside the document, or the container's body, and images
// decoded to pixels. It does not interpret the scene.
//
//   tinygltf::Scene scene;
//   std::string err;
//   tinygltf::TinyGLTFLoader loader;
//   bool ok = loader.LoadASCIIFromFile(&scene, &err, "model.gltf", tinygltf::REQUIRE_ALL);
//
// Problems are collected as lines in `err`; a load can succeed and still leave lines (a dropped
// primitive, say). Every length a file states is checked against the bytes it really has.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <picojson.h>

namespace tinygltf {

// Each section is one bit, so callers can OR a selection into the unsigned required_sections
// argument: scenes and nodes alone give 2 + 4 = 6, and all six bits add up to 63.
enum RequiredSections {
    REQUIRE_SCENE = 1,
    REQUIRE_SCENES = 2,
    REQUIRE_NODES = 4,
    REQUIRE_ACCESSORS = 8,
    REQUIRE_BUFFERS = 16,
    REQUIRE_BUFFER_VIEWS = 32,
    REQUIRE_ALL = 63,
};

// Only the vector values equal their component counts. A matrix is 32 plus its order, so TYPE_MAT3
// is 35 but has nine components, and TYPE_SCALAR is 64 + 1.
enum AccessorType { TYPE_VEC2 = 2, TYPE_VEC3 = 3, TYPE_VEC4 = 4, TYPE_MAT2 = 34, TYPE_MAT3 = 35, TYPE_MAT4 = 36, TYPE_SCALAR = 65 };

using Value = picojson::value;

// No tag says which form a parameter took, so a reader has to test which member is filled.
struct Parameter {
    std::string string_value;
    std::vector<double> number_array;
};
using ParameterMap = std::map<std::string, Parameter>;

struct Asset {
    std::string generator;
    bool premultipliedAlpha = false;
    std::string version;
    std::string profile_api;
    std::string profile_version;
};

struct Buffer {
    std::string name;
    std::vector<unsigned char> data;
};

struct BufferView {
    std::string name;
    std::string buffer;
    size_t byteOffset = 0;
    size_t byteLength = 0;
    int target = 0;
};

// Offsets add up: byteOffset counts from the start of the buffer view, which itself starts at
// BufferView::byteOffset. A view at 100 and an accessor at 12 put the first element at byte 112 of
// Buffer::data.
struct Accessor {
    std::string bufferView;
    std::string name;
    size_t byteOffset = 0;
    // In glTF 1.0, 0 means tightly packed, so the step is then the element size: 12 bytes for a
    // VEC3 of four-byte components.
    size_t byteStride = 0;
    int componentType = 0;
    size_t count = 0;
    int type = 0;
    std::vector<double> minValues;
    std::vector<double> maxValues;
    Value extras;
};

struct Primitive {
    // Maps an attribute semantic such as POSITION to an accessor id.
    std::map<std::string, std::string> attributes;
    std::string material;
    std::string indices;
    int mode = 4;
    Value extras;
};

struct Mesh {
    std::string name;
    std::vector<Primitive> primitives;
    Value extras;
};

struct Node {
    std::string name;
    std::vector<std::string> children;
    // glTF 1.0 places a node either by a matrix or by the other three; an empty vector has to be
    // ruled out before indexing.
    std::vector<double> rotation, scale, translation, matrix;
    std::vector<std::string> meshes;
    Value extras;
};

struct Material {
    std::string name;
    std::string technique;
    // Keyed by the technique's parameter names; a value here takes precedence over the default in
    // TechniqueParameter::value.
    ParameterMap values;
    Value extras;
};

struct Image {
    std::string name;
    int width = 0;
    int height = 0;
    int component = 0;
    std::vector<unsigned char> image;
    // KHR_binary_glTF lets an image lie in a buffer view instead of behind a URI; mimeType then
    // names its encoding.
    std::string bufferView;
    std::string mimeType;
};

struct Texture {
    std::string name;
    std::string sampler;
    std::string source;
    // These four defaults are the values glTF 1.0 assumes for properties a document leaves out.
    int format = 6408;
    int internalFormat = 6408;
    int target = 3553;
    int type = 5121;
    Value extras;
};

struct Shader {
    std::string name;
    std::vector<unsigned char> source;
    int type = 0;
    Value extras;
};

struct Program {
    std::string name;
    std::string vertexShader;
    std::string fragmentShader;
    std::vector<std::string> attributes;
    Value extras;
};

struct TechniqueParameter {
    int count = 1;
    int type = 0;
    std::string node;
    std::string semantic;
    Parameter value;
};

struct Technique {
    std::string name;
    std::string program;
    std::map<std::string, TechniqueParameter> parameters;
    // Attributes and uniforms both map a GLSL name to a key of `parameters`, not directly to a
    // value.
    std::map<std::string, std::string> attributes;
    std::map<std::string, std::string> uniforms;
    Value extras;
};

struct AnimationChannel {
    std::string sampler;
    std::string target_id;
    std::string target_path;
    Value extras;
};

struct AnimationSampler {
    std::string input;
    std::string interpolation;
    std::string output;
};

// Data is reached in steps: a channel names a key of `samplers`, the sampler's input and output
// name keys of `parameters`, and those parameters name the accessors with the key times and
// values.
struct Animation {
    std::string name;
    std::vector<AnimationChannel> channels;
    std::map<std::string, AnimationSampler> samplers;
    ParameterMap parameters;
    Value extras;
};

struct Sampler {
    std::string name;
    int minFilter = 9986;
    int magFilter = 9729;
    int wrapS = 10497;
    int wrapT = 10497;
    Value extras;
};

// Objects refer to each other by string id, not by pointer, so following a link means a lookup in
// the matching map. Use find for it: operator[] would insert an empty object for an unknown id.
struct Scene {
    std::map<std::string, Accessor> accessors;
    std::map<std::string, Animation> animations;
    std::map<std::string, Buffer> buffers;
    std::map<std::string, BufferView> bufferViews;
    std::map<std::string, Material> materials;
    std::map<std::string, Mesh> meshes;
    std::map<std::string, Node> nodes;
    std::map<std::string, Texture> textures;
    std::map<std::string, Image> images;
    std::map<std::string, Shader> shaders;
    std::map<std::string, Program> programs;
    std::map<std::string, Technique> techniques;
    std::map<std::string, Sampler> samplers;
    // Scene id to the ids of its root nodes; defaultScene is a key into this map.
    std::map<std::string, std::vector<std::string>> scenes;
    std::string defaultScene;
    Asset asset;
};

class TinyGLTFLoader {
public:
    bool LoadASCIIFromFile(Scene* scene, std::string* err, const std::string& filename, unsigned required_sections);
    bool LoadASCIIFromString(Scene* scene, std::string* err, const char* str, size_t length,
                             const std::string& base_dir, unsigned required_sections);
    bool LoadBinaryFromFile(Scene* scene, std::string* err, const std::string& filename, unsigned required_sections);
    bool LoadBinaryFromMemory(Scene* scene, std::string* err, const unsigned char* bytes, size_t size,
                              const std::string& base_dir, unsigned required_sections);
    bool LoadFromString(Scene* scene, std::string* err, const char* str, size_t length, const std::string& base_dir,
                        unsigned required_sections);

private:
    bool _is_binary = false;
    // Borrowed, not owned: the container's bytes have to outlive their use through this pointer.
    const unsigned char* _bin_data = nullptr;
    size_t _bin_size = 0;
};

// Standard base64 (RFC 4648): stops at '=' or at the first character outside the alphabet.
std::vector<unsigned char> base64_decode(const std::string& text);

} // namespace tinygltf
