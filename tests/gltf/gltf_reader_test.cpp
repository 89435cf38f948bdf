// The glTF 1.0 reader: messages, defaults, bounds, and the real sample files.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "KORFileUtils.h"
#include "KORGLTFLoader.h"
#include "TempDir.h"
#include "tiny_gltf_loader.h"

namespace {

using namespace tinygltf;

// A triangle: positions then three unsigned short indices, 42 bytes.
std::string triangle_bytes()
{
    // Nine floats take 36 bytes and three indices 6. document() repeats these numbers: its
    // vertices view covers bytes 0 to 35, its indices view starts at 36, and the buffer declares
    // 42.
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t indices[3] = {0, 1, 2};
    std::string bytes(reinterpret_cast<const char*>(positions), sizeof(positions));
    bytes.append(reinterpret_cast<const char*>(indices), sizeof(indices));
    return bytes;
}

// Encodes three bytes at a time into four letters, then pads what is left. The 42-byte triangle
// leaves no remainder, while its 41-byte cut ends in a two-byte group and a single '='.
std::string base64(const std::string& bytes)
{
    static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size() and not i < size() - 2, because the unsigned subtraction would
    // wrap on an empty string.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter where char is signed: a byte of 0x80 or more would otherwise spread its
        // sign bits over v, and A[v >> 18] would index outside the alphabet.
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += {A[v >> 18], A[(v >> 12) & 63], A[(v >> 6) & 63], A[v & 63]};
    }
    // One byte left. For "f", v is 0x660000, so v >> 18 is 25 ('Z') and the next six bits are 32
    // ('g'), which gives "Zg==".
    if (i + 1 == bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {A[v >> 18], A[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {A[v >> 18], A[(v >> 12) & 63], A[(v >> 6) & 63], '='};
    }
    return out;
}

// A minimal document: one node, one mesh, one indexed triangle; `buffer_uri` and the pieces can
// be changed per test.
std::string document(const std::string& buffer_uri, const std::string& buffer_length = "42",
                     const std::string& primitive_extra = "", bool with_scene = true,
                     const std::string& accessor_extra = "")
{
    // with_scene drops only the top-level "scene" key; the "scenes" object stays. The two extra
    // strings land inside an open object, so text passed in them has to begin with a comma. Many
    // tests search for exact pieces of this text, spaces included, so rewording it means changing
    // their patterns too.
    return std::string("{") + (with_scene ? "\"scene\": \"s\"," : "") +
           R"("scenes": {"s": {"nodes": ["n"]}},
  "nodes": {"n": {"meshes": ["m"]}},
  "meshes": {"m": {"primitives": [{"attributes": {"POSITION": "pos"}, "indices": "idx", "material": "mat")" +
           primitive_extra + R"(}]}},
  "accessors": {
    "pos": {"bufferView": "vertices", "byteOffset": 0, "byteStride": 12, "componentType": 5126, "count": 3, "type": "VEC3"},
    "idx": {"bufferView": "indices", "byteOffset": 0, "componentType": 5123, "count": 3, "type": "SCALAR")" +
           accessor_extra + R"(}},
  "bufferViews": {
    "vertices": {"buffer": "b", "byteOffset": 0, "byteLength": 36, "target": 34962},
    "indices": {"buffer": "b", "byteOffset": 36, "byteLength": 6, "target": 34963}},
  "buffers": {"b": {"byteLength": )" +
           buffer_length + R"(, "uri": ")" + buffer_uri + R"("}}
})";
}

std::string embedded_uri()
{
    return "data:application/octet-stream;base64," + base64(triangle_bytes());
}

// A new reader is made on each call, so nothing carries over between documents through it. The
// base folder matters only to documents whose uris name files; an embedded buffer needs none.
bool load_text(Scene* scene, std::string* err, const std::string& text, unsigned required = REQUIRE_ALL,
               const std::string& base = "")
{
    TinyGLTFLoader reader;
    return reader.LoadASCIIFromString(scene, err, text.data(), text.size(), base, required);
}

TEST(GltfReader, AMinimalDocumentReadsWithItsDefaults)
{
    Scene scene;
    std::string err;
    ASSERT_TRUE(load_text(&scene, &err, document(embedded_uri()))) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(scene.defaultScene, "s");
    const std::string bytes = triangle_bytes();
    EXPECT_EQ(scene.buffers.at("b").data, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    const Primitive& p = scene.meshes.at("m").primitives.at(0);
    // The document gives no mode, so this is the glTF default, 4, which is GL_TRIANGLES.
    EXPECT_EQ(p.mode, 4);
    EXPECT_EQ(scene.accessors.at("pos").type, TYPE_VEC3);
    // An empty string means no broken reference. The material "mat" is defined nowhere in the
    // document, and that does not count as one.
    EXPECT_EQ(KORGLTFLoader::check_references(scene), "");
}

TEST(GltfReader, MessagesOfBadDocuments)
{
    struct Case {
        std::string text;
        unsigned required;
        bool ok;
        std::string err;
    };
    const std::string uri = embedded_uri();
    // Valid base64, but it decodes to 41 bytes where the document declares 42, so the refusal
    // comes from the length.
    const std::string short_uri = "data:application/octet-stream;base64," + base64(triangle_bytes().substr(0, 41));
    // A message does not always mean failure: the case without a material loads and still leaves a
    // line in err. The second case has the same text as the first and passes only because the
    // REQUIRE_SCENE bit is cleared.
    const Case cases[] = {
        {document(uri, "42", "", false), REQUIRE_ALL, false, "\"scene\" object not found in .gltf\n"},
        {document(uri, "42", "", false), REQUIRE_ALL & ~REQUIRE_SCENE, true, ""},
        {document(short_uri), REQUIRE_ALL, false, "Failed to decode 'uri'.\n"},
        {std::regex_replace(document(uri), std::regex("5123"), "5130"), REQUIRE_ALL, false,
         "Invalid `componentType` in accessor. Got 5130\n"},
        {std::regex_replace(document(uri), std::regex("\"SCALAR\""), "\"MAT5\""), REQUIRE_ALL, false,
         "Unsupported `type` for accessor object. Got \"MAT5\"\n"},
        {std::regex_replace(document(uri), std::regex(", \"material\": \"mat\""), ""), REQUIRE_ALL, true,
         "'material' property is missing in `mesh.primitive'.\n"},
        {"{ not json", REQUIRE_ALL, false, "syntax error at line 1 near: not json"},
        // Found by fuzzing: the JSON parser throws for a number too large for a double.
        {R"({"scene": "s", "scenes": {"s": {"nodes": [1e999]}}})", REQUIRE_ALL, false,
         "syntax error: a number is out of range"},
    };
    for (const Case& c : cases) {
        Scene scene;
        std::string err;
        EXPECT_EQ(load_text(&scene, &err, c.text, c.required), c.ok) << c.err;
        // Only the start of the message is compared, so a parser may add detail after it. An empty
        // expectation would match any text this way, which is why that case is checked again
        // below.
        EXPECT_EQ(err.substr(0, c.err.size()), c.err);
        if (c.err.empty()) {
            EXPECT_EQ(err, "");
        }
    }
}

// A member the reader takes, present with the wrong JSON kind, refuses the document with a line
// naming it, where it used to read as absent: a mesh whose primitives are an object loaded as a
// mesh that draws nothing.
TEST(GltfReader, AMemberOfTheWrongKindIsNamed)
{
    const std::string good = document(embedded_uri());
    // Each case replaces one literal piece of the good document. One wrong element is enough to
    // refuse an array, as in [42, {...}], and an unused entry such as the view "odd" is checked as
    // well.
    const struct {
        std::string from, to, err;
    } cases[] = {
        {R"("primitives": [{"attributes": {"POSITION": "pos"}, "indices": "idx", "material": "mat"}])",
         R"("primitives": {"p": {"attributes": {"POSITION": "pos"}, "indices": "idx", "material": "mat"}})",
         "'primitives' of mesh \"m\" is not an array of objects.\n"},
        {R"("primitives": [{)", R"("primitives": [42, {)", "'primitives' of mesh \"m\" is not an array of objects.\n"},
        {R"({"POSITION": "pos"})", R"(["pos"])", "'attributes' of a primitive of mesh \"m\" is not an object of strings.\n"},
        {R"({"POSITION": "pos"})", R"({"POSITION": 7})", "'attributes' of a primitive of mesh \"m\" is not an object of strings.\n"},
        {R"("indices": "idx")", R"("indices": ["idx"])", "'indices' of a primitive of mesh \"m\" is not a string.\n"},
        {R"("meshes": ["m"])", R"("meshes": "m")", "'meshes' of node \"n\" is not an array of strings.\n"},
        {R"("byteStride": 12)", R"("byteStride": "12")", "'byteStride' of accessor \"pos\" is not a number.\n"},
        {R"("target": 34962)", R"("target": [34962])", "'target' of bufferView \"vertices\" is not a number.\n"},
        {R"("nodes": {"n": {)", R"("nodes": {"n": {"translation": {"x": 1}, )",
         "'translation' of node \"n\" is not an array of numbers.\n"},
        {R"("bufferViews": {)", R"("bufferViews": {"odd": [], )", "bufferView \"odd\" is not an object.\n"},
        {R"("accessors": {)", R"("materials": [], "accessors": {)", "'materials' is not an object.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // Only the first match is replaced. The assertion stops the test when document() no longer
        // contains the piece, since replace() with npos would throw.
        const size_t at = good.find(c.from);
        ASSERT_NE(at, std::string::npos);
        std::string text = good;
        text.replace(at, c.from.size(), c.to);
        Scene scene;
        std::string err;
        EXPECT_FALSE(load_text(&scene, &err, text));
        // The whole text is compared, so a second message about the same mistake would fail the
        // case too.
        EXPECT_EQ(err, c.err);
    }
    // The unchanged document still loads, which shows that the refusals above come from the
    // replacements alone.
    Scene scene;
    std::string err;
    EXPECT_TRUE(load_text(&scene, &err, good)) << err;
}

TEST(GltfReader, ViewTargetsPrimitiveModesAndIndices)
{
    Scene scene;
    std::string err;
    // 1234 is neither of the two targets the document normally uses, 34962 and 34963. The load
    // still succeeds and the view's target reads as 0.
    std::string text = std::regex_replace(document(embedded_uri()), std::regex("34962"), "1234");
    text = std::regex_replace(text, std::regex(", \"indices\": \"idx\""), "");
    ASSERT_TRUE(load_text(&scene, &err, text)) << err;
    EXPECT_EQ(scene.bufferViews.at("vertices").target, 0);
    EXPECT_EQ(scene.bufferViews.at("indices").target, 34963);
    EXPECT_EQ(scene.meshes.at("m").primitives.at(0).indices, "");
    // Without indices the primitive is drawn in vertex order; a name that leads nowhere is refused.
    EXPECT_EQ(KORGLTFLoader::check_references(scene), "");
    // The loaded scene is changed directly, so this exercises check_references alone, without the
    // reader.
    scene.meshes.at("m").primitives.at(0).indices = "gone";
    EXPECT_EQ(KORGLTFLoader::check_references(scene), "a primitive of mesh \"m\" names no indices accessor \"gone\".\n");
}

// Reading and checking are separate steps: each of these documents loads successfully, and only
// check_references, run on the finished scene, reports the problem. A caller that skips the second
// step would go on with offsets and indices outside the data.
TEST(GltfReader, ReferencesOutsideTheDataAreFound)
{
    struct Case {
        std::string from, to, line;
    };
    // The sums behind the first two: a view at 36 with 600 bytes ends at 636 in a 42-byte buffer,
    // and four vertices at stride 12 need 48 bytes of a 36-byte view. With a count of 2 the data
    // fits, but the highest index, 2, is one past the last vertex, 1.
    const Case cases[] = {
        {"\"byteLength\": 6, \"target\": 34963", "\"byteLength\": 600, \"target\": 34963", "bufferView \"indices\" reaches past its buffer.\n"},
        {"\"count\": 3, \"type\": \"VEC3\"", "\"count\": 4, \"type\": \"VEC3\"", "accessor \"pos\" reaches past its bufferView.\n"},
        {"\"buffer\": \"b\", \"byteOffset\": 36", "\"buffer\": \"x\", \"byteOffset\": 36", "bufferView \"indices\" names no buffer \"x\".\n"},
        {"\"POSITION\": \"pos\"", "\"POSITION\": \"nowhere\"", "names no POSITION accessor \"nowhere\""},
        // An empty accessor still hands its offset to the GL.
        {"\"byteOffset\": 0, \"byteStride\": 12, \"componentType\": 5126, \"count\": 3",
         "\"byteOffset\": 1000000000000, \"byteStride\": 12, \"componentType\": 5126, \"count\": 0",
         "accessor \"pos\" reaches past its bufferView.\n"},
        // Index values are held to the vertices the primitive's attributes hold.
        {"\"count\": 3, \"type\": \"VEC3\"", "\"count\": 2, \"type\": \"VEC3\"",
         "a primitive of mesh \"m\" draws vertex 2 (accessor \"idx\") of the 2 its attributes hold.\n"},
        {"\"componentType\": 5123", "\"componentType\": 5126",
         "a primitive of mesh \"m\" takes indices of componentType 5126 from accessor \"idx\" (5121, 5123 or 5125 can be drawn).\n"},
    };
    for (const Case& c : cases) {
        Scene scene;
        std::string err;
        std::string text = document(embedded_uri());
        ASSERT_NE(text.find(c.from), std::string::npos) << c.from;
        text.replace(text.find(c.from), c.from.size(), c.to);
        ASSERT_TRUE(load_text(&scene, &err, text)) << err;
        // Searched for and not compared whole, because one change can break several rules: three
        // float indices also need 12 bytes where their view holds 6. The "nowhere" case gives only
        // part of its line.
        EXPECT_NE(KORGLTFLoader::check_references(scene).find(c.line), std::string::npos) << c.line;
    }
}

TEST(GltfReader, ExternalBuffersBesideTheDocumentThenHere)
{
    TempDir dir;
    // The uri is a bare file name, so it is found through the base folder passed to load_text.
    dir.write("tri.bin", triangle_bytes());
    Scene scene;
    std::string err;
    ASSERT_TRUE(load_text(&scene, &err, document("tri.bin"), REQUIRE_ALL, dir.path())) << err;
    EXPECT_EQ(scene.buffers.at("b").data.size(), 42u);

    // Two bytes fewer than declared. A file must match byteLength exactly: this one is too short,
    // and a later test refuses one that is too long.
    dir.write("short.bin", triangle_bytes().substr(0, 40));
    // Cleared before each further load, so that the comparison sees the message of that load
    // alone.
    err.clear();
    EXPECT_FALSE(load_text(&scene, &err, document("short.bin"), REQUIRE_ALL, dir.path()));
    EXPECT_EQ(err, "File size mismatch : " + dir.file("short.bin") + ", requestedBytes 42, but got 40\n");
    err.clear();
    EXPECT_FALSE(load_text(&scene, &err, document("absent.bin"), REQUIRE_ALL, dir.path()));
    // A size mismatch names the full path, but a file that was not found is named by its uri as
    // the document wrote it.
    EXPECT_EQ(err, "File not found : absent.bin\n");
}

// Peak resident memory since the last reset, in bytes (/proc/self/status VmHWM).
size_t peak_resident_bytes()
{
    // The kernel writes the value in kB, hence the factor 1024. substr(6) drops "VmHWM:", and
    // stoull skips the blanks before the number and stops at the unit.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    // Zero stands for no reading, when the file or the line is not there.
    return 0;
}

void reset_peak_resident()
{
    // Writing 5 sets the peak back to the memory resident now. The temporary stream closes at the
    // end of the statement, so the write has reached the kernel before the next reading.
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string document_with_image(const std::string& uri)
{
    // The last '}' closes the whole document, so the inserted text, which brings its own comma,
    // becomes a top-level member after "buffers". The buffer stays embedded and valid, leaving the
    // image as the only thing that can fail.
    std::string text = document(embedded_uri());
    text.insert(text.rfind('}'), R"(, "images": {"i": {"uri": ")" + uri + R"("}})");
    return text;
}

// A uri may name a device, a FIFO or a folder ("../../dev/zero" reads forever, a FIFO blocks);
// only regular files are read, and the document itself is held to the same rule.
TEST(GltfReader, OnlyRegularFilesAreRead)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe.bin");
    // Nothing ever writes to this FIFO, so a plain open for reading would block and the test would
    // hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.bin"));
    // TempDir is /tmp/aurelune-test-XXXXXX: two levels below the root.
    const std::string device = "../../dev/null";
    struct Case {
        std::string text, err;
    };
    // /dev/null ends at once when read, so a reader that did open it would fail on the message and
    // not run forever. The image case expects two lines: the refusal of the file, then that of the
    // image which needed it.
    const Case cases[] = {
        {document(device), "Not a regular file : " + dir.path() + "/" + device + "\n"},
        {document("folder.bin"), "Not a regular file : " + dir.file("folder.bin") + "\n"},
        {document("pipe.bin"), "Not a regular file : " + fifo + "\n"},
        {document_with_image(device),
         "Not a regular file : " + dir.path() + "/" + device + "\nFailed to load external 'uri'. for image parameter\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        Scene scene;
        std::string err;
        EXPECT_FALSE(load_text(&scene, &err, c.text, REQUIRE_ALL, dir.path()));
        EXPECT_EQ(err, c.err);
    }
    Scene scene;
    std::string err;
    // The document's own path goes through a different message, without the blank before the colon
    // that the buffer and image messages have.
    EXPECT_FALSE(TinyGLTFLoader().LoadASCIIFromFile(&scene, &err, fifo, REQUIRE_ALL));
    EXPECT_EQ(err, "Not a regular file: " + fifo + "\n");
}

// A buffer file far bigger than its byteLength is refused by its size alone, before a byte of it
// is read into memory.
TEST(GltfReader, ABufferFileIsNotReadBeyondItsDeclaredLength)
{
    TempDir dir;
    const std::string big = dir.file("big.bin");
    // 256 MiB, far above the 16 MiB of growth allowed at the end, so reading the file whole could
    // not go unnoticed.
    const size_t size = 256u << 20;
    {
        std::ofstream out(big, std::ios::binary);
        // Seeking to the last byte and writing just that one gives the file its full size without
        // writing the rest. The enclosing block closes the stream, so the size is on disk before
        // the loader looks at it.
        out.seekp(static_cast<std::streamoff>(size) - 1);
        out.put('\0');
    }
    // Must come before the first reading. A high peak left by an earlier test would otherwise hide
    // a large read here, because the value only moves when it is exceeded.
    reset_peak_resident();
    const size_t before = peak_resident_bytes();
    Scene scene;
    std::string err;
    EXPECT_FALSE(load_text(&scene, &err, document("big.bin"), REQUIRE_ALL, dir.path()));
    EXPECT_EQ(err, "File size mismatch : " + big + ", requestedBytes 42, but got " + std::to_string(size) + "\n");
    // The slack covers what parsing and the messages take.
    EXPECT_LT(peak_resident_bytes() - before, size_t(16) << 20);
}

TEST(GltfReader, Base64Groups)
{
    struct Case {
        std::string text, bytes;
    };
    // Padding may be left out, as in "Zm9vYg". A single leftover letter carries six bits, less
    // than a byte, and is dropped, so "Zm9vY" gives "foo". A character outside the alphabet ends
    // the decoding and is not skipped: what follows '!' is lost.
    const Case cases[] = {{"Zm9v", "foo"}, {"Zm8=", "fo"}, {"Zg==", "f"}, {"Zm9vYg", "foob"}, {"Zm9vY", "foo"},
                          {"Zm9v!Zm9v", "foo"}, {"", ""}};
    for (const Case& c : cases) {
        std::vector<unsigned char> got = base64_decode(c.text);
        EXPECT_EQ(std::string(got.begin(), got.end()), c.bytes) << c.text;
    }
    std::ifstream vectors(std::string(AURELUNE_SOURCE_DIR) + "/../shared/testdata/base64/rfc4648-base64-vectors.tsv");
    std::string line;
    while (std::getline(vectors, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        // getline yields no field after a trailing tab, so a row whose fourth column is empty
        // counts only three and is passed over below. The empty input is covered by the table
        // above.
        for (std::string field; std::getline(ss, field, '\t');)
            f.push_back(field);
        // Rows beginning with '#' are comments. In the others, column 1 holds the expected bytes
        // in hex and column 3 the base64 text, counted from zero. An empty line is harmless here,
        // as line[0] is then the terminating NUL.
        if (line[0] == '#' || f.size() < 4)
            continue;
        std::vector<unsigned char> got = base64_decode(f[3]);
        std::string hex;
        for (unsigned char b : got) {
            // Two hex digits and the NUL that snprintf adds.
            char two[3];
            std::snprintf(two, sizeof(two), "%02x", b);
            hex += two;
        }
        EXPECT_EQ(hex, f[1]) << f[3];
    }
}

// Builds a glTF 1.0 binary: a 20-byte header of magic, version 1, total length, JSON length and
// JSON format 0, then the JSON and the body. total_adjust falsifies only the total length field;
// the data stay as they are.
std::string container(const std::string& json, const std::string& body, int32_t total_adjust = 0)
{
    // Shifts write the low byte first on any host: 42 becomes 2A 00 00 00.
    auto le = [](uint32_t v) {
        return std::string {static_cast<char>(v & 255), static_cast<char>((v >> 8) & 255),
                            static_cast<char>((v >> 16) & 255), static_cast<char>(v >> 24)};
    };
    const uint32_t total = static_cast<uint32_t>(20 + json.size() + body.size() + total_adjust);
    return "glTF" + le(1) + le(total) + le(static_cast<uint32_t>(json.size())) + le(0) + json + body;
}

TEST(GltfReader, BinaryContainers)
{
    // Turns the plain document into one whose buffer is the container's body. The buffer and both
    // views are renamed to "binary_glTF", the id reserved for that body, and the uri "data:,"
    // carries no bytes, so the 42 bytes can come only from behind the JSON.
    std::string json = std::regex_replace(document("data:,"), std::regex("\"uri\""), "\"type\": \"arraybuffer\", \"uri\"");
    json = std::regex_replace(json, std::regex("\"buffers\": \\{\"b\""), "\"buffers\": {\"binary_glTF\"");
    json = std::regex_replace(json, std::regex("\"buffer\": \"b\""), "\"buffer\": \"binary_glTF\"");
    struct Case {
        std::string bytes;
        bool ok;
        std::string err;
    };
    const std::string good = container(json, triangle_bytes());
    // Each bad case changes one thing in the good container: 19 bytes is one short of the header,
    // "glTX" spoils the magic, the third has no body, and the last claims 1000 bytes more than it
    // has.
    const Case cases[] = {
        {good, true, ""},
        {good.substr(0, 19), false, "Too short data size for glTF Binary."},
        {"glTX" + good.substr(4), false, "Invalid magic."},
        {container(json, ""), false, "Invalid glTF binary."},
        {container(json, triangle_bytes(), 1000), false, "Invalid glTF binary: the header's total length does not match the data."},
    };
    for (const Case& c : cases) {
        Scene scene;
        std::string err;
        TinyGLTFLoader reader;
        EXPECT_EQ(reader.LoadBinaryFromMemory(&scene, &err, reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                              c.bytes.size(), "", REQUIRE_ALL),
                  c.ok)
            << c.err;
        EXPECT_EQ(err, c.err);
        if (c.ok) {
            EXPECT_EQ(scene.buffers.at("binary_glTF").data.size(), 42u);
        }
    }
    TempDir dir;
    Scene scene;
    std::string err;
    TinyGLTFLoader reader;
    // A file of no bytes gets a message of its own from the file function, not the "Too short" one
    // that the memory function gives for 19 bytes.
    EXPECT_FALSE(reader.LoadBinaryFromFile(&scene, &err, dir.write("empty.glb", ""), REQUIRE_ALL));
    EXPECT_EQ(err, "Empty binary file.\n");
}

// The structure the sample catalogue records for each file: counts of buffers, views,
// accessors, meshes and nodes.
std::map<std::string, std::vector<int>> catalogue(const std::string& root)
{
    std::map<std::string, std::vector<int>> files;
    std::ifstream in(root + "/ANALYSIS-structure.txt");
    std::string line, current;
    // The counts pattern matches the catalogue's spacing exactly, two blanks between the pairs.
    const std::regex header("^# (\\S+) size"), counts("buffers: (\\d+)  bufferViews: (\\d+)  accessors: (\\d+)  meshes: (\\d+)  nodes: (\\d+)");
    std::smatch m;
    // A header line sets the current file, and a later counts line is stored under it. Counts
    // before the first header are ignored, and a second counts line for the same file replaces the
    // first. The matches in m point into line, so they are read before the next getline.
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, header))
            current = m[1];
        else if (!current.empty() && std::regex_search(line, m, counts))
            files[current] = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])};
    }
    return files;
}

TEST(GltfSamples, EverySampleReadsWithItsRecordedStructure)
{
    const std::string root = std::string(AURELUNE_SOURCE_DIR) + "/../shared/testdata/gltf1";
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "the shared test data is not beside the checkout";
    auto files = catalogue(root);
    // Counts the samples really read. Catalogued files that are not on disk are skipped, and the
    // minimum at the end keeps the test from passing with hardly any of them present.
    int read = 0;
    for (const auto& [name, counts] : files) {
        const std::string path = root + "/" + name;
        if (!std::filesystem::exists(path))
            continue;
        SCOPED_TRACE(name);
        Scene scene;
        std::string err;
        TinyGLTFLoader reader;
        // The length test comes first, since size() - 4 would wrap for a shorter name.
        const bool binary = name.size() > 4 && name.substr(name.size() - 4) == ".glb";
        const bool ok = binary ? reader.LoadBinaryFromFile(&scene, &err, path, REQUIRE_ALL)
                               : reader.LoadASCIIFromFile(&scene, &err, path, REQUIRE_ALL);
        EXPECT_TRUE(ok) << err;
        // Stricter than success alone: a warning that does not stop the load, such as a missing
        // material, fails here too.
        EXPECT_EQ(err, "");
        // The indices follow the order in which catalogue() stores its captures: buffers, views,
        // accessors, meshes, nodes.
        EXPECT_EQ(static_cast<int>(scene.buffers.size()), counts[0]);
        EXPECT_EQ(static_cast<int>(scene.bufferViews.size()), counts[1]);
        EXPECT_EQ(static_cast<int>(scene.accessors.size()), counts[2]);
        EXPECT_EQ(static_cast<int>(scene.meshes.size()), counts[3]);
        EXPECT_EQ(static_cast<int>(scene.nodes.size()), counts[4]);
        if (name.find("/glTF-Embedded/") != std::string::npos) {
            // Each embedded buffer holds the bytes of the separate .bin file (where the sample set
            // made them from the same data: SmilingFace's embedded buffer is a different, shorter one).
            const std::string model = name.substr(0, name.find('/'));
            for (const auto& [id, buffer] : scene.buffers) {
                // For a name such as "Box/glTF-Embedded/Box.gltf" the model is "Box" and the file
                // compared is "Box/glTF/Box.bin".
                std::vector<unsigned char> separate = KORFileUtils::read_file(root + "/" + model + "/glTF/" + model + ".bin");
                // Bytes are compared only when there is a separate file, a single buffer and equal
                // sizes. Otherwise the two are not known to hold the same data.
                if (!separate.empty() && scene.buffers.size() == 1 && separate.size() == buffer.data.size()) {
                    EXPECT_EQ(buffer.data, separate) << id;
                }
            }
        }
        ++read;
    }
    EXPECT_GE(read, 30);
}

} // namespace
