/*
 * Reads a glTF 1.0 document, as JSON text or inside a binary container, into a Scene with its
 * buffers, images and shader sources loaded. The public loaders lead into LoadFromString(), which
 * parses the JSON, checks required sections and member kinds, then runs a Reader method on the
 * entries of each collection. Buffers and buffer views are read first, because images and shaders
 * in a container may be cut out of them. A failing entry makes the whole load return false.
 * Messages gather in `err`, and some are left there by entries that are merely dropped.
 */
#include "tiny_gltf_loader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KORImage.h"

namespace tinygltf {

namespace {

using Object = picojson::object;

// A URI counts as embedded data only when it starts with exactly one of these; one with another
// media type, or without base64, is not decoded as a data URI.
const char* const DATA_URI_PREFIXES[] = {"data:application/octet-stream;base64,", "data:image/jpeg;base64,",
                                         "data:image/png;base64,", "data:text/plain;base64,"};

// Appends, so messages from several steps stay together. A null `err` drops the line, which
// payload() relies on for quiet file lookups.
void add(std::string* err, const std::string& line)
{
    if (err)
        *err += line;
}

// For failures of the document as a whole, where the new reason takes the place of whatever `err`
// held.
void replace(std::string* err, const std::string& text)
{
    if (err)
        *err = text;
}

// Null means absent. The pointer aims into the parsed tree, so it lasts only as long as the
// document's root value.
const Value* member(const Object& o, const char* name)
{
    auto it = o.find(name);
    return it == o.end() ? nullptr : &it->second;
}

// The JSON kind each member the reader takes must have. A member present with another kind
// refuses the document, named: read as absent, a mesh whose `primitives` is an object would load
// as a mesh with nothing in it, silently.
enum class Kind { STRING, NUMBER, OBJECT, STRINGS, NUMBERS, OBJECTS, STRING_MAP };

struct MemberKind {
    const char* name;
    Kind kind;
};

struct CollectionKinds {
    const char* collection;   // at the top level, an object of such entries
    const char* entry;        // how an entry is named in a message
    std::vector<MemberKind> members;
};

// Built once, on the first call. Shaders, programs, techniques and animations have no row, so
// their readers alone decide what to do with a member of the wrong kind. A member that its row
// does not list, such as `extras`, is not looked at here.
const std::vector<CollectionKinds>& member_kinds()
{
    static const std::vector<CollectionKinds> KINDS = {
        {"buffers", "buffer", {{"uri", Kind::STRING}, {"byteLength", Kind::NUMBER}, {"type", Kind::STRING}}},
        {"bufferViews", "bufferView",
         {{"buffer", Kind::STRING}, {"byteOffset", Kind::NUMBER}, {"byteLength", Kind::NUMBER}, {"target", Kind::NUMBER}}},
        {"accessors", "accessor",
         {{"bufferView", Kind::STRING}, {"byteOffset", Kind::NUMBER}, {"byteStride", Kind::NUMBER},
          {"componentType", Kind::NUMBER}, {"count", Kind::NUMBER}, {"type", Kind::STRING}, {"min", Kind::NUMBERS},
          {"max", Kind::NUMBERS}}},
        {"meshes", "mesh", {{"name", Kind::STRING}, {"primitives", Kind::OBJECTS}}},
        {"nodes", "node",
         {{"name", Kind::STRING}, {"children", Kind::STRINGS}, {"meshes", Kind::STRINGS}, {"matrix", Kind::NUMBERS},
          {"rotation", Kind::NUMBERS}, {"scale", Kind::NUMBERS}, {"translation", Kind::NUMBERS}}},
        {"scenes", "scene", {{"nodes", Kind::STRINGS}}},
        {"materials", "material", {{"name", Kind::STRING}, {"technique", Kind::STRING}, {"values", Kind::OBJECT}}},
        {"images", "image", {{"uri", Kind::STRING}}},
        {"textures", "texture",
         {{"sampler", Kind::STRING}, {"source", Kind::STRING}, {"format", Kind::NUMBER}, {"internalFormat", Kind::NUMBER},
          {"target", Kind::NUMBER}, {"type", Kind::NUMBER}}},
        {"samplers", "sampler",
         {{"minFilter", Kind::NUMBER}, {"magFilter", Kind::NUMBER}, {"wrapS", Kind::NUMBER}, {"wrapT", Kind::NUMBER}}},
    };
    return KINDS;
}

const std::vector<MemberKind>& primitive_kinds()
{
    static const std::vector<MemberKind> KINDS = {{"attributes", Kind::STRING_MAP}, {"indices", Kind::STRING},
                                                  {"material", Kind::STRING},       {"mode", Kind::NUMBER}};
    return KINDS;
}

// Tests the elements as well as the container: [1, "a"] is not NUMBERS. An empty array or object
// passes, since no element breaks the rule.
bool has_kind(const Value& v, Kind kind)
{
    auto all = [&v](auto test) {
        if (!v.is<picojson::array>())
            return false;
        for (const Value& item : v.get<picojson::array>())
            if (!test(item))
                return false;
        return true;
    };
    switch (kind) {
    case Kind::STRING: return v.is<std::string>();
    case Kind::NUMBER: return v.is<double>();
    case Kind::OBJECT: return v.is<Object>();
    case Kind::STRINGS: return all([](const Value& item) { return item.is<std::string>(); });
    case Kind::NUMBERS: return all([](const Value& item) { return item.is<double>(); });
    case Kind::OBJECTS: return all([](const Value& item) { return item.is<Object>(); });
    case Kind::STRING_MAP:
        if (!v.is<Object>())
            return false;
        for (const auto& [key, item] : v.get<Object>())
            if (!item.is<std::string>())
                return false;
        return true;
    }
    return false;
}

const char* kind_name(Kind kind)
{
    switch (kind) {
    case Kind::STRING: return "a string";
    case Kind::NUMBER: return "a number";
    case Kind::OBJECT: return "an object";
    case Kind::STRINGS: return "an array of strings";
    case Kind::NUMBERS: return "an array of numbers";
    case Kind::OBJECTS: return "an array of objects";
    case Kind::STRING_MAP: return "an object of strings";
    }
    return "";
}

// An absent member passes: whether it is required is left to the Reader methods. Stops at the
// first mismatch, with a line such as: 'count' of accessor "a1" is not a number.
bool members_have_their_kinds(const Object& o, const std::vector<MemberKind>& kinds, const std::string& where,
                              std::string* err)
{
    for (const MemberKind& m : kinds) {
        const Value* v = member(o, m.name);
        if (v && !has_kind(*v, m.kind)) {
            add(err, "'" + std::string(m.name) + "' of " + where + " is not " + kind_name(m.kind) + ".\n");
            return false;
        }
    }
    return true;
}

// Runs before anything is stored in the scene, so a document with a wrong kind leaves the scene
// untouched. Each collection is held against its row, and for meshes the check goes down to the
// primitives.
bool document_has_its_kinds(const Object& root, std::string* err)
{
    for (const CollectionKinds& c : member_kinds()) {
        const Value* v = member(root, c.collection);
        if (!v)
            continue;
        if (!v->is<Object>()) {
            add(err, "'" + std::string(c.collection) + "' is not an object.\n");
            return false;
        }
        for (const auto& [id, entry] : v->get<Object>()) {
            const std::string where = std::string(c.entry) + " \"" + id + "\"";
            if (!entry.is<Object>()) {
                add(err, where + " is not an object.\n");
                return false;
            }
            if (!members_have_their_kinds(entry.get<Object>(), c.members, where, err))
                return false;
            // Only meshes need a second level. The get() calls below rely on the step above, which
            // has already established that `primitives`, where present, is an array of objects.
            if (std::string(c.collection) != "meshes")
                continue;
            if (const Value* primitives = member(entry.get<Object>(), "primitives"))
                for (const Value& primitive : primitives->get<picojson::array>())
                    if (!members_have_their_kinds(primitive.get<Object>(), primitive_kinds(), "a primitive of " + where, err))
                        return false;
        }
    }
    return true;
}

// Gives true only when a string was written to *out; otherwise *out keeps its value, so a default
// set beforehand survives. A message appears only for a required member, and `context` adds the
// place to the one for a missing member.
bool get_string(std::string* out, std::string* err, const Object& o, const char* name, bool required,
                const char* context = nullptr)
{
    const Value* v = member(o, name);
    if (!v) {
        if (required)
            add(err, std::string("'") + name + "' property is missing" +
                         (context ? std::string(" in `") + context + "'.\n" : std::string(".\n")));
        return false;
    }
    if (!v->is<std::string>()) {
        if (required)
            add(err, std::string("'") + name + "' property is not a string type.\n");
        return false;
    }
    *out = v->get<std::string>();
    return true;
}

bool get_number(double* out, std::string* err, const Object& o, const char* name, bool required)
{
    const Value* v = member(o, name);
    if (!v) {
        if (required)
            add(err, std::string("'") + name + "' property is missing.\n");
        return false;
    }
    if (!v->is<double>()) {
        if (required)
            add(err, std::string("'") + name + "' property is not a number type.\n");
        return false;
    }
    *out = v->get<double>();
    return true;
}

// Numbers kept as doubles become counts and offsets by truncation; anything a size cannot be
// (negative, not finite, huge) becomes a size no data can satisfy.
size_t to_size(double d)
{
    // Written as !(d >= 0.0) so that NaN, for which the comparison is false, is caught too. 12.9
    // becomes 12, and -1 becomes the largest size_t.
    if (!(d >= 0.0) || d > 1e15)
        return static_cast<size_t>(-1);
    return static_cast<size_t>(d);
}

int to_int(double d)
{
    // The range test comes first because casting a double outside int's range is undefined. NaN
    // fails it as well, and the result is then 0; 5123.7 becomes 5123.
    if (!(d > -2147483648.0 && d < 2147483648.0))
        return 0;
    return static_cast<int>(d);
}

// Reads an optional number quietly. On false *out is left alone, which is how texture() and
// sampler() keep the values their items start with.
bool get_int(int* out, const Object& o, const char* name)
{
    double d = 0;
    if (!get_number(&d, nullptr, o, name, false))
        return false;
    *out = to_int(d);
    return true;
}

// Keeps the leading numbers and stops at the first other value: [1, 2, "x", 4] yields 1 and 2. For
// `min`, `max` and a node's lists the kind check has already refused such a mix.
void get_number_list(std::vector<double>* out, const Object& o, const char* name)
{
    const Value* v = member(o, name);
    if (!v || !v->is<picojson::array>())
        return;
    for (const Value& item : v->get<picojson::array>()) {
        if (!item.is<double>())
            break;
        out->push_back(item.get<double>());
    }
}

// All or nothing: the strings are gathered aside, so *out is unchanged when an element is not a
// string. An empty array is a success.
bool get_string_list(std::vector<std::string>* out, const Object& o, const char* name)
{
    const Value* v = member(o, name);
    if (!v || !v->is<picojson::array>())
        return false;
    std::vector<std::string> list;
    for (const Value& item : v->get<picojson::array>()) {
        if (!item.is<std::string>())
            return false;
        list.push_back(item.get<std::string>());
    }
    *out = list;
    return true;
}

// Entries are added to what *out holds, in key order, up to the first value that is not a string.
void get_string_map(std::map<std::string, std::string>* out, const Object& o, const char* name)
{
    const Value* v = member(o, name);
    if (!v || !v->is<Object>())
        return;
    for (const auto& [key, value] : v->get<Object>()) {
        if (!value.is<std::string>())
            break;
        (*out)[key] = value.get<std::string>();
    }
}

// Kept only when it is an object, and copied whole as JSON because the parsed tree goes away when
// the load ends.
void get_extras(Value* out, const Object& o)
{
    const Value* v = member(o, "extras");
    if (v && v->is<Object>())
        *out = *v;
}

// Sorts a JSON value into one of two forms: text, or a list of numbers, where a single number
// becomes a list of one (0.5 gives {0.5}). An array keeps its numbers up to the first other
// element. Booleans, objects and null are refused, and get_parameter_map() leaves such entries
// out.
bool get_parameter(Parameter* out, const Value& v)
{
    if (v.is<std::string>()) {
        out->string_value = v.get<std::string>();
        return true;
    }
    if (v.is<double>()) {
        out->number_array = {v.get<double>()};
        return true;
    }
    if (v.is<picojson::array>()) {
        for (const Value& item : v.get<picojson::array>()) {
            if (!item.is<double>())
                break;
            out->number_array.push_back(item.get<double>());
        }
        return true;
    }
    return false;
}

void get_parameter_map(ParameterMap* out, const Object& o, const char* name)
{
    const Value* v = member(o, name);
    if (!v || !v->is<Object>())
        return;
    for (const auto& [key, value] : v->get<Object>()) {
        Parameter p;
        if (get_parameter(&p, value))
            (*out)[key] = p;
    }
}

bool is_data_uri(const std::string& uri)
{
    for (const char* prefix : DATA_URI_PREFIXES)
        if (uri.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Decodes a data URI; `required` (when not 0) is the size it must have.
bool decode_data_uri(std::vector<unsigned char>* out, const std::string& uri, size_t required)
{
    // What follows the prefix is decoded. An empty result is a failure even when no size is
    // required, so false can mean unreadable text as well as a wrong length. *out is written only
    // on success.
    for (const char* prefix : DATA_URI_PREFIXES) {
        if (uri.rfind(prefix, 0) != 0)
            continue;
        std::vector<unsigned char> data = base64_decode(uri.substr(std::strlen(prefix)));
        if (data.empty() || (required && data.size() != required))
            return false;
        *out = std::move(data);
        return true;
    }
    return false;
}

// Puts a separator between the parts unless the directory already ends in one, a backslash
// included: "models" and "a.bin" give "models/a.bin". An empty directory leaves the name as it is.
std::string join_path(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    const char last = dir.back();
    return (last == '/' || last == '\\') ? dir + name : dir + "/" + name;
}

// How reading a file the document names ended.
enum class FileRead { OK, CANNOT_OPEN, NOT_REGULAR, SIZE_MISMATCH, READ_ERROR };

// Opens without waiting: a FIFO would otherwise block until someone writes to it.
int open_for_reading(const std::string& path)
{
    // O_NONBLOCK makes no difference to the later reads of a regular file. O_CLOEXEC keeps the
    // descriptor out of programs this process starts through exec.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// For files whose size nothing declares (images, shaders, the document itself).
const size_t NO_SIZE = static_cast<size_t>(-1);

// Reads the regular file open as `fd` into `out`, and closes it. A device or FIFO is refused:
// it may never end (../../dev/zero). The size is checked before anything is read, and no more
// than that is read, so a file bigger than declared costs nothing. `required` is the size the
// file must have, or NO_SIZE; `actual` receives the size found.
FileRead read_regular(int fd, std::vector<unsigned char>* out, size_t required, size_t* actual)
{
    // The open descriptor is asked, not the path, so the file tested is the one that is read even
    // if the name points elsewhere meanwhile.
    struct stat st {};
    FileRead result = FileRead::OK;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result = FileRead::NOT_REGULAR;
    } else {
        *actual = static_cast<size_t>(st.st_size);
        if (required != NO_SIZE && *actual != required) {
            result = FileRead::SIZE_MISMATCH;
        } else {
            out->resize(*actual);
            size_t done = 0;
            // read() may return less than asked, so the loop goes on from `done`. A signal (EINTR)
            // only repeats the call. A result of 0 means the file ended early; the partial data is
            // then dropped and reported as a read error.
            while (done < out->size()) {
                const ssize_t got = read(fd, out->data() + done, out->size() - done);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                done += static_cast<size_t>(got);
            }
            if (done != out->size()) {
                out->clear();
                result = FileRead::READ_ERROR;
            }
        }
    }
    // Reached on each path, which is why the failures above set `result` in place of returning.
    close(fd);
    return result;
}

// Reads an external file, looked for under the document's directory and then under ".".
bool load_external(std::vector<unsigned char>* out, std::string* err, const std::string& name,
                   const std::string& base_dir, bool check_size, size_t required)
{
    std::string found;
    int fd = -1;
    // The first directory in which the name opens wins. When that file is then refused for its
    // kind or size, the second directory is not tried.
    for (const std::string& dir : {base_dir, std::string(".")}) {
        found = join_path(dir, name);
        fd = open_for_reading(found);
        if (fd >= 0)
            break;
    }
    if (fd < 0) {
        add(err, "File not found : " + name + "\n");
        return false;
    }
    size_t actual = 0;
    switch (read_regular(fd, out, check_size ? required : NO_SIZE, &actual)) {
    case FileRead::OK: return true;
    case FileRead::NOT_REGULAR: add(err, "Not a regular file : " + found + "\n"); return false;
    case FileRead::SIZE_MISMATCH:
        add(err, "File size mismatch : " + found + ", requestedBytes " + std::to_string(required) + ", but got " +
                     std::to_string(actual) + "\n");
        return false;
    default: add(err, "File read error : " + found + "\n"); return false;
    }
}

std::string base_dir_of(const std::string& filename)
{
    const size_t slash = filename.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : filename.substr(0, slash);
}

// The document itself; on failure `err` is replaced by the reason.
bool read_document(std::vector<unsigned char>* out, std::string* err, const std::string& filename)
{
    const int fd = open_for_reading(filename);
    size_t actual = 0;
    const FileRead result = fd < 0 ? FileRead::CANNOT_OPEN : read_regular(fd, out, NO_SIZE, &actual);
    if (result == FileRead::NOT_REGULAR)
        replace(err, "Not a regular file: " + filename + "\n");
    else if (result != FileRead::OK)
        replace(err, "Failed to open file: " + filename + "\n");
    return result == FileRead::OK;
}

// State shared by the entry methods during one LoadFromString() call. Each of them fills one item
// from one JSON object, and a false return ends the load. The struct owns nothing, so the scene,
// the base directory and the body bytes must outlive it.
struct Reader {
    Scene* scene;
    std::string* err;
    const std::string& base_dir;
    bool binary;
    // The container's bytes after the JSON; null when the document is plain text.
    const unsigned char* body;
    size_t body_size;

    // Finds the bytes behind a buffer. Plain text takes them from a data URI or a file. A
    // container tries those as well, then falls back to its own body, which a buffer claims with
    // the URI data:, and with no other.
    bool buffer(Buffer* b, const Object& o)
    {
        double length = 0;
        if (!get_number(&length, err, o, "byteLength", true))
            return false;
        std::string uri;
        if (!get_string(&uri, err, o, "uri", true))
            return false;
        std::string type;
        get_string(&type, err, o, "type", false);
        get_string(&b->name, err, o, "name", false);
        const size_t size = to_size(length);
        if (!binary) {
            if (is_data_uri(uri)) {
                if (!decode_data_uri(&b->data, uri, size)) {
                    add(err, "Failed to decode 'uri'.\n");
                    return false;
                }
                return true;
            }
            return load_external(&b->data, err, uri, base_dir, true, size);
        }
        if (is_data_uri(uri) && decode_data_uri(&b->data, uri, size))
            return true;
        if (uri != "data:," && !is_data_uri(uri)) {
            // A file beside the container is tried first; its own message says why it failed.
            std::string lookup;
            if (load_external(&b->data, &lookup, uri, base_dir, true, size)) {
                add(err, lookup);
                return true;
            }
        }
        if (!body) {
            add(err, "Invalid binary data.\n");
            return false;
        }
        // A negative or huge byteLength has become the largest size_t by now, so this test refuses
        // it too.
        if (size > body_size) {
            add(err, "Invalid `byteLength'. Must be equal or less than binary size: `byteLength' = " +
                         std::to_string(size) + ", binary size = " + std::to_string(body_size) + "\n");
            return false;
        }
        if (uri != "data:,") {
            add(err, "Invalid URI for binary data.\n");
            return false;
        }
        // Copied from the body's first byte, so the scene does not need the container's bytes
        // afterwards. byteLength may be less than the body: 100 out of 104 keeps the first 100.
        b->data.assign(body, body + size);
        return true;
    }

    // Only the description is taken here. Whether the buffer exists and holds the range is tested
    // later, by payload() for images and shaders and by KORGLTFLoader::check_references() for
    // meshes. An absent byteLength keeps the value the item started with, and a target other than
    // the two accepted numbers is passed over.
    bool buffer_view(BufferView* v, const Object& o)
    {
        if (!get_string(&v->buffer, err, o, "buffer", true))
            return false;
        double offset = 0, length = 0;
        if (!get_number(&offset, err, o, "byteOffset", true))
            return false;
        v->byteOffset = to_size(offset);
        if (get_number(&length, err, o, "byteLength", false))
            v->byteLength = to_size(length);
        int target = 0;
        if (get_int(&target, o, "target") && (target == 34962 || target == 34963))
            v->target = target;
        get_string(&v->name, err, o, "name", false);
        return true;
    }

    // Requires what is needed to locate and size the elements: view, offset, component type, count
    // and type. Stride, name, bounds and extras may be absent. The range is not held against the
    // view here.
    bool accessor(Accessor* a, const Object& o)
    {
        if (!get_string(&a->bufferView, err, o, "bufferView", true))
            return false;
        double offset = 0, component = 0, count = 0, stride = 0;
        if (!get_number(&offset, err, o, "byteOffset", true))
            return false;
        a->byteOffset = to_size(offset);
        if (!get_number(&component, err, o, "componentType", true))
            return false;
        a->componentType = to_int(component);
        // Tested after truncation, so 5126.5 counts as 5126. A number outside int's range has
        // become 0 and is refused here.
        if (a->componentType < 5120 || a->componentType > 5127) {
            add(err, "Invalid `componentType` in accessor. Got " + std::to_string(a->componentType) + "\n");
            return false;
        }
        if (!get_number(&count, err, o, "count", true))
            return false;
        a->count = to_size(count);
        std::string type;
        if (!get_string(&type, err, o, "type", true))
            return false;
        static const std::map<std::string, int> TYPES = {{"SCALAR", TYPE_SCALAR}, {"VEC2", TYPE_VEC2}, {"VEC3", TYPE_VEC3},
                                                         {"VEC4", TYPE_VEC4},     {"MAT2", TYPE_MAT2}, {"MAT3", TYPE_MAT3},
                                                         {"MAT4", TYPE_MAT4}};
        auto it = TYPES.find(type);
        if (it == TYPES.end()) {
            add(err, "Unsupported `type` for accessor object. Got \"" + type + "\"\n");
            return false;
        }
        a->type = it->second;
        if (get_number(&stride, err, o, "byteStride", false))
            a->byteStride = to_size(stride);
        get_string(&a->name, err, o, "name", false);
        get_number_list(&a->minValues, o, "min");
        get_number_list(&a->maxValues, o, "max");
        get_extras(&a->extras, o);
        return true;
    }

    // Returns true in all cases: a mesh with no `primitives` is kept as an empty one. An absent
    // `indices` leaves that id empty, which the mesh loader takes as drawing in vertex order.
    bool mesh(Mesh* m, const Object& o)
    {
        get_string(&m->name, err, o, "name", false);
        const Value* primitives = member(o, "primitives");
        if (primitives && primitives->is<picojson::array>()) {
            for (const Value& item : primitives->get<picojson::array>()) {
                if (!item.is<Object>())
                    continue;
                const Object& p = item.get<Object>();
                Primitive primitive;
                // `material` counts as required, so dropping the primitive also leaves a message
                // in `err`. A caller that treats a non-empty `err` as failure, as KORGLTFLoader
                // does, then refuses the file.
                if (!get_string(&primitive.material, err, p, "material", true, "mesh.primitive"))
                    continue;   // dropped, the mesh kept
                int mode = 4;
                if (get_int(&mode, p, "mode"))
                    primitive.mode = mode;
                get_string(&primitive.indices, err, p, "indices", false);
                get_string_map(&primitive.attributes, p, "attributes");
                get_extras(&primitive.extras, p);
                m->primitives.push_back(primitive);
            }
        }
        get_extras(&m->extras, o);
        return true;
    }

    // Only a malformed `children` fails the node. The transform lists are stored as they come,
    // with no test of their length and without combining the matrix with rotation, scale and
    // translation.
    bool node(Node* n, const Object& o)
    {
        get_string(&n->name, err, o, "name", false);
        if (member(o, "children") && !get_string_list(&n->children, o, "children")) {
            add(err, "Invalid `children` array.\n");
            return false;
        }
        get_number_list(&n->rotation, o, "rotation");
        get_number_list(&n->scale, o, "scale");
        get_number_list(&n->translation, o, "translation");
        get_number_list(&n->matrix, o, "matrix");
        get_string_list(&n->meshes, o, "meshes");
        get_extras(&n->extras, o);
        return true;
    }

    bool material(Material* m, const Object& o)
    {
        get_string(&m->name, err, o, "name", false);
        get_string(&m->technique, err, o, "technique", false);
        get_parameter_map(&m->values, o, "values");
        get_extras(&m->extras, o);
        return true;
    }

    // Bytes of an image or shader: a data URI, a file, or (in a container) a buffer view.
    bool payload(std::vector<unsigned char>* out, const Object& o, const std::string& uri, const char* what,
                 Image* image)
    {
        // Plain text must succeed through the URI. In a container a failed decode or lookup is
        // passed over, silently for files since `err` is withheld, and the entry is then looked
        // for under extensions.KHR_binary_glTF.
        if (is_data_uri(uri)) {
            if (decode_data_uri(out, uri, 0))
                return true;
            if (!binary) {
                add(err, std::string("Failed to decode 'uri' for ") + what + " parameter.\n");
                return false;
            }
        } else if (load_external(out, binary ? nullptr : err, uri, base_dir, false, 0)) {
            return true;
        } else if (!binary) {
            add(err, std::string(what) == "image" ? "Failed to load external 'uri'. for image parameter\n"
                                                  : "Failed to load external 'uri' for shader parameter.\n");
            return false;
        }
        if (!body) {
            add(err, "Invalid binary data.\n");
            return false;
        }
        const Value* extensions = member(o, "extensions");
        if (!extensions) {
            add(err, "`extensions' property is missing.\n");
            return false;
        }
        if (!extensions->is<Object>()) {
            add(err, "Invalid `extensions' property.\n");
            return false;
        }
        const Value* khr = member(extensions->get<Object>(), "KHR_binary_glTF");
        if (!khr) {
            add(err, "`KHR_binary_glTF' property is missing in extension property.\n");
            return false;
        }
        if (!khr->is<Object>()) {
            add(err, "Invalid `KHR_binary_glTF' property.\n");
            return false;
        }
        const Object& k = khr->get<Object>();
        std::string view_id, mime;
        double width = 0, height = 0;
        // Images name their type and size; a shader's extension names only its view.
        if (!get_string(&view_id, err, k, "bufferView", true))
            return false;
        if (image && (!get_string(&mime, err, k, "mimeType", true) || !get_number(&width, err, k, "width", true) ||
                      !get_number(&height, err, k, "height", true)))
            return false;
        // The URI must be the marker data:, even though the bytes come from the named view. It is
        // compared after the lookups above, so another URI that could not be opened or decoded
        // ends here too.
        if (uri != "data:,") {
            add(err, "Invalid URI for binary data.\n");
            return false;
        }
        // Works because LoadFromString() reads buffers and buffer views before images and shaders.
        auto view = scene->bufferViews.find(view_id);
        if (view == scene->bufferViews.end()) {
            add(err, "bufferView \"" + view_id + "\" not found in the scene.\n");
            return false;
        }
        auto buffer = scene->buffers.find(view->second.buffer);
        // The start is tested first so that the subtraction cannot wrap, and start + length then
        // stays within the data. With 100 bytes, start 60 and length 50 fail because 50 > 40.
        const size_t start = view->second.byteOffset, length = view->second.byteLength;
        if (buffer == scene->buffers.end() || start > buffer->second.data.size() ||
            length > buffer->second.data.size() - start) {
            add(err, "bufferView \"" + view_id + "\" lies outside its buffer.\n");
            return false;
        }
        out->assign(buffer->second.data.begin() + static_cast<std::ptrdiff_t>(start),
                    buffer->second.data.begin() + static_cast<std::ptrdiff_t>(start + length));
        if (image) {
            image->bufferView = view_id;
            image->mimeType = mime;
            image->width = to_int(width);
            image->height = to_int(height);
        }
        return true;
    }

    // Gets the encoded bytes through payload(), decodes them and stores plain pixels. Each exit
    // after the decode first frees the decoder's array, and the scene keeps its own copy.
    bool image(Image* img, const Object& o)
    {
        get_string(&img->name, err, o, "name", false);
        std::string uri;
        if (!get_string(&uri, err, o, "uri", true))
            return false;
        std::vector<unsigned char> bytes;
        if (!payload(&bytes, o, uri, "image", img))
            return false;
        if (bytes.empty()) {
            add(err, "Image is empty.\n");
            return false;
        }
        // Saved before the fields take the decoded size. A declared side of 0 or less switches its
        // comparison off.
        const int expected_width = img->width, expected_height = img->height;
        int w = 0, h = 0, n = 0;
        // The decoder takes an int size, so longer data is cut at 2147483647 bytes. LOAD_AUTO
        // forces no channel count, and `n` tells how many channels the pixels have.
        unsigned char* pixels = KORImage::load_image_from_memory(bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 0x7FFFFFFF)),
                                                                 &w, &h, &n, KORImage::LOAD_AUTO);
        if (!pixels || w <= 0 || h <= 0) {
            KORImage::free_image_data(pixels);
            add(err, "Unknown image format.\n");
            return false;
        }
        if (expected_width > 0 && expected_width != w) {
            KORImage::free_image_data(pixels);
            add(err, "Image width mismatch.\n");
            return false;
        }
        if (expected_height > 0 && expected_height != h) {
            KORImage::free_image_data(pixels);
            add(err, "Image height mismatch.\n");
            return false;
        }
        img->width = w;
        img->height = h;
        img->component = n;
        // The product is taken in size_t because it can pass int's range: 30000 by 30000 pixels of
        // 4 channels are 3600000000 bytes.
        img->image.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(n));
        KORImage::free_image_data(pixels);
        return true;
    }

    bool texture(Texture* t, const Object& o)
    {
        if (!get_string(&t->sampler, err, o, "sampler", true) || !get_string(&t->source, err, o, "source", true))
            return false;
        get_string(&t->name, err, o, "name", false);
        get_int(&t->format, o, "format");
        get_int(&t->internalFormat, o, "internalFormat");
        get_int(&t->target, o, "target");
        get_int(&t->type, o, "type");
        get_extras(&t->extras, o);
        return true;
    }

    // The source is loaded before `type` is looked at, and an empty source fails the entry. The
    // null image tells payload() to ask the extension for a view alone.
    bool shader(Shader* s, const Object& o)
    {
        get_string(&s->name, err, o, "name", false);
        std::string uri;
        if (!get_string(&uri, err, o, "uri", true))
            return false;
        if (!payload(&s->source, o, uri, "shader", nullptr))
            return false;
        if (s->source.empty()) {
            add(err, "shader is empty.\n");
            return false;
        }
        double type = 0;
        if (!get_number(&type, err, o, "type", true))
            return false;
        s->type = to_int(type);
        get_extras(&s->extras, o);
        return true;
    }

    bool program(Program* p, const Object& o)
    {
        get_string(&p->name, err, o, "name", false);
        if (!get_string(&p->vertexShader, err, o, "vertexShader", true) ||
            !get_string(&p->fragmentShader, err, o, "fragmentShader", true))
            return false;
        get_string_list(&p->attributes, o, "attributes");
        get_extras(&p->extras, o);
        return true;
    }

    // A parameter without a numeric `type` is dropped with a message, and the technique goes on.
    // One whose value is missing, or of a kind get_parameter() refuses, is still kept.
    bool technique(Technique* t, const Object& o)
    {
        if (!get_string(&t->program, err, o, "program", true))
            return false;
        get_string(&t->name, err, o, "name", false);
        get_string_map(&t->attributes, o, "attributes");
        get_string_map(&t->uniforms, o, "uniforms");
        const Value* parameters = member(o, "parameters");
        if (parameters && parameters->is<Object>()) {
            for (const auto& [key, value] : parameters->get<Object>()) {
                if (!value.is<Object>())
                    continue;
                const Object& p = value.get<Object>();
                TechniqueParameter param;
                double type = 0;
                if (!get_number(&type, err, p, "type", true))
                    continue;   // dropped
                param.type = to_int(type);
                get_int(&param.count, p, "count");
                get_string(&param.node, err, p, "node", false);
                get_string(&param.semantic, err, p, "semantic", false);
                if (const Value* v = member(p, "value"))
                    get_parameter(&param.value, *v);
                t->parameters[key] = param;
            }
        }
        get_extras(&t->extras, o);
        return true;
    }

    // Channels and samplers fail differently: a channel lacking a required field is dropped and
    // the next is read, while a sampler lacking one fails the animation and with it the document.
    // Either leaves two messages, one from get_string() and one naming the place.
    bool animation(Animation* a, const Object& o)
    {
        get_string(&a->name, err, o, "name", false);
        const Value* channels = member(o, "channels");
        if (channels && channels->is<picojson::array>()) {
            for (const Value& item : channels->get<picojson::array>()) {
                if (!item.is<Object>())
                    continue;
                const Object& c = item.get<Object>();
                AnimationChannel channel;
                if (!get_string(&channel.sampler, err, c, "sampler", true)) {
                    add(err, "`sampler` field is missing in animation channels\n");
                    continue;
                }
                const Value* target = member(c, "target");
                if (target && target->is<Object>()) {
                    const Object& t = target->get<Object>();
                    if (!get_string(&channel.target_id, err, t, "id", true)) {
                        add(err, "`id` field is missing in animation.channels.target\n");
                        continue;
                    }
                    if (!get_string(&channel.target_path, err, t, "path", true)) {
                        add(err, "`path` field is missing in animation.channels.target\n");
                        continue;
                    }
                }
                get_extras(&channel.extras, c);
                a->channels.push_back(channel);
            }
        }
        const Value* samplers = member(o, "samplers");
        if (samplers && samplers->is<Object>()) {
            for (const auto& [key, value] : samplers->get<Object>()) {
                if (!value.is<Object>())
                    continue;
                const Object& s = value.get<Object>();
                AnimationSampler sampler;
                if (!get_string(&sampler.input, err, s, "input", true)) {
                    add(err, "`input` field is missing in animation.sampler\n");
                    return false;
                }
                if (!get_string(&sampler.interpolation, err, s, "interpolation", true)) {
                    add(err, "`interpolation` field is missing in animation.sampler\n");
                    return false;
                }
                if (!get_string(&sampler.output, err, s, "output", true)) {
                    add(err, "`output` field is missing in animation.sampler\n");
                    return false;
                }
                a->samplers[key] = sampler;
            }
        }
        get_parameter_map(&a->parameters, o, "parameters");
        get_extras(&a->extras, o);
        return true;
    }

    bool sampler(Sampler* s, const Object& o)
    {
        get_string(&s->name, err, o, "name", false);
        get_int(&s->minFilter, o, "minFilter");
        get_int(&s->magFilter, o, "magFilter");
        get_int(&s->wrapS, o, "wrapS");
        get_int(&s->wrapT, o, "wrapT");
        get_extras(&s->extras, o);
        return true;
    }

    // Reads each entry of one named collection with the given Reader method, in id order. An
    // absent collection, or one that is not an object, is an empty success, and entries that are
    // not objects are passed over. The first failing entry ends the reading; those before it stay
    // in the map.
    template <typename T, typename Read>
    bool collection(const Object& root, const char* name, std::map<std::string, T>* into, Read read)
    {
        const Value* v = member(root, name);
        if (!v || !v->is<Object>())
            return true;
        for (const auto& [id, value] : v->get<Object>()) {
            if (!value.template is<Object>())
                continue;
            // Filled aside and stored only after its reader succeeds, so the map receives no
            // half-read item.
            T item;
            if (!(this->*read)(&item, value.template get<Object>()))
                return false;
            (*into)[id] = std::move(item);
        }
        return true;
    }
};

} // namespace

// Four characters of 6 bits make three bytes: "TWFu" has the values 19, 22, 5 and 46 and gives 77,
// 97 and 110. Decoding ends without an error at the first '=' or other character outside the
// alphabet, a line break included, and returns what came before.
std::vector<unsigned char> base64_decode(const std::string& text)
{
    static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> out;
    unsigned group[4];
    size_t n = 0;
    for (char c : text) {
        const size_t value = ALPHABET.find(c);
        if (c == '=' || value == std::string::npos)
            break;
        group[n++] = static_cast<unsigned>(value);
        if (n == 4) {
            out.push_back(static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4)));
            out.push_back(static_cast<unsigned char>(((group[1] & 0xF) << 4) | (group[2] >> 2)));
            out.push_back(static_cast<unsigned char>(((group[2] & 0x3) << 6) | group[3]));
            n = 0;
        }
    }
    // An unfinished group of two characters holds one byte and one of three holds two; a single
    // character has only 6 bits and gives nothing. "TWE=" stops with n at 3 and gives 77 and 97.
    if (n >= 2)
        out.push_back(static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4)));
    if (n == 3)
        out.push_back(static_cast<unsigned char>(((group[1] & 0xF) << 4) | (group[2] >> 2)));
    return out;
}

// The file's own directory becomes the base for the URIs inside it. `bytes` lives until the
// return, which is long enough because the scene keeps copies.
bool TinyGLTFLoader::LoadASCIIFromFile(Scene* scene, std::string* err, const std::string& filename,
                                       unsigned required_sections)
{
    std::vector<unsigned char> bytes;
    if (!read_document(&bytes, err, filename))
        return false;
    if (bytes.empty()) {
        replace(err, "Empty file.");
        return false;
    }
    return LoadASCIIFromString(scene, err, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                               base_dir_of(filename), required_sections);
}

// Resets the body fields, so that a loader used earlier for a container does not take those bytes
// for this text. `str` needs no terminating zero, since the length is passed along.
bool TinyGLTFLoader::LoadASCIIFromString(Scene* scene, std::string* err, const char* str, size_t length,
                                         const std::string& base_dir, unsigned required_sections)
{
    _is_binary = false;
    _bin_data = nullptr;
    _bin_size = 0;
    return LoadFromString(scene, err, str, length, base_dir, required_sections);
}

bool TinyGLTFLoader::LoadBinaryFromFile(Scene* scene, std::string* err, const std::string& filename,
                                        unsigned required_sections)
{
    std::vector<unsigned char> bytes;
    if (!read_document(&bytes, err, filename))
        return false;
    if (bytes.empty()) {
        replace(err, "Empty binary file.\n");
        return false;
    }
    return LoadBinaryFromMemory(scene, err, bytes.data(), bytes.size(), base_dir_of(filename), required_sections);
}

// The container holds little-endian 32-bit fields: total length at byte 8, JSON length at 12 and
// JSON format at 16. The JSON starts at byte 20 and the body follows it. The bytes have to stay
// valid during the call, since the body is read in place.
bool TinyGLTFLoader::LoadBinaryFromMemory(Scene* scene, std::string* err, const unsigned char* bytes, size_t size,
                                          const std::string& base_dir, unsigned required_sections)
{
    // The header takes 20 bytes, and u32() below reads up to byte 19 with no test of its own.
    if (size < 20) {
        replace(err, "Too short data size for glTF Binary.");
        return false;
    }
    if (std::memcmp(bytes, "glTF", 4) != 0) {
        replace(err, "Invalid magic.");
        return false;
    }
    auto u32 = [bytes](size_t at) {
        return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
               (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
    };
    // Held in 64 bits so that 20 + content_length cannot wrap. The >= below also refuses a
    // container with no byte after its JSON.
    const uint64_t total = u32(8), content_length = u32(12), content_format = u32(16);
    if (content_format != 0 || content_length == 0 || 20 + content_length >= size) {
        replace(err, "Invalid glTF binary.");
        return false;
    }
    // The body ends where the container says, but never past the data received.
    if (total < 20 + content_length || total > size) {
        replace(err, "Invalid glTF binary: the header's total length does not match the data.");
        return false;
    }
    _is_binary = true;
    // With a total of 1000 and 300 bytes of JSON the body starts at byte 320 and is 1000 - 320 =
    // 680 bytes long; data past the total is left out.
    _bin_data = bytes + 20 + content_length;
    _bin_size = static_cast<size_t>(total - 20 - content_length);
    return LoadFromString(scene, err, reinterpret_cast<const char*>(bytes + 20), static_cast<size_t>(content_length),
                          base_dir, required_sections);
}

// Where the public loaders meet. The document is parsed and checked before the scene is touched;
// after that, a failure leaves in the scene what was read so far.
bool TinyGLTFLoader::LoadFromString(Scene* scene, std::string* err, const char* str, size_t length,
                                    const std::string& base_dir, unsigned required_sections)
{
    picojson::value root;
    std::string parse_error;
    try {
        parse_error = picojson::parse(root, str, str + length);
    } catch (const std::exception&) {
        // picojson throws for a number beyond a double's range (1e999) instead of reporting it.
        parse_error = "syntax error: a number is out of range";
    }
    if (!parse_error.empty()) {
        replace(err, parse_error);
        return false;
    }
    if (!root.is<Object>()) {
        replace(err, "Root is not an object.");
        return false;
    }
    const Object& o = root.get<Object>();
    struct Section {
        unsigned bit;
        const char* name;
        bool string;
    };
    // `scene` is the id of the default scene, so it must be a string; the others are collections
    // and thus objects. Only sections whose bit is set in `required_sections` are demanded.
    const Section sections[] = {{REQUIRE_SCENE, "scene", true},         {REQUIRE_SCENES, "scenes", false},
                                {REQUIRE_NODES, "nodes", false},         {REQUIRE_ACCESSORS, "accessors", false},
                                {REQUIRE_BUFFERS, "buffers", false},     {REQUIRE_BUFFER_VIEWS, "bufferViews", false}};
    for (const Section& s : sections) {
        if (!(required_sections & s.bit))
            continue;
        const Value* v = member(o, s.name);
        if (!v || (s.string ? !v->is<std::string>() : !v->is<Object>())) {
            add(err, std::string("\"") + s.name + "\" object not found in .gltf\n");
            return false;
        }
    }

    if (!document_has_its_kinds(o, err))
        return false;

    scene->buffers.clear();
    scene->bufferViews.clear();
    scene->accessors.clear();
    scene->meshes.clear();
    scene->nodes.clear();
    scene->defaultScene.clear();

    Reader r {scene, err, base_dir, _is_binary, _is_binary ? _bin_data : nullptr, _is_binary ? _bin_size : 0};

    if (const Value* asset = member(o, "asset"); asset && asset->is<Object>()) {
        const Object& a = asset->get<Object>();
        get_string(&scene->asset.generator, err, a, "generator", false);
        if (const Value* p = member(a, "premultipliedAlpha"); p && p->is<bool>())
            scene->asset.premultipliedAlpha = p->get<bool>();
        get_string(&scene->asset.version, err, a, "version", false);
        if (const Value* profile = member(a, "profile"); profile && profile->is<Object>()) {
            get_string(&scene->asset.profile_api, err, profile->get<Object>(), "api", false);
            get_string(&scene->asset.profile_version, err, profile->get<Object>(), "version", false);
        }
    }
    if (!r.collection(o, "buffers", &scene->buffers, &Reader::buffer) ||
        !r.collection(o, "bufferViews", &scene->bufferViews, &Reader::buffer_view) ||
        !r.collection(o, "accessors", &scene->accessors, &Reader::accessor) ||
        !r.collection(o, "meshes", &scene->meshes, &Reader::mesh) ||
        !r.collection(o, "nodes", &scene->nodes, &Reader::node))
        return false;
    // Read without collection() because a scene is stored as a bare list of node ids, not as a
    // struct. One without a `nodes` list fails the load, with no message from here.
    if (const Value* scenes = member(o, "scenes"); scenes && scenes->is<Object>()) {
        for (const auto& [id, value] : scenes->get<Object>()) {
            if (!value.is<Object>()) {
                add(err, "`scenes' does not contain an object.");
                return false;
            }
            std::vector<std::string> nodes;
            if (!get_string_list(&nodes, value.get<Object>(), "nodes"))
                return false;
            scene->scenes[id] = nodes;
        }
    }
    if (const Value* s = member(o, "scene"); s && s->is<std::string>())
        scene->defaultScene = s->get<std::string>();
    return r.collection(o, "materials", &scene->materials, &Reader::material) &&
           r.collection(o, "images", &scene->images, &Reader::image) &&
           r.collection(o, "textures", &scene->textures, &Reader::texture) &&
           r.collection(o, "shaders", &scene->shaders, &Reader::shader) &&
           r.collection(o, "programs", &scene->programs, &Reader::program) &&
           r.collection(o, "techniques", &scene->techniques, &Reader::technique) &&
           r.collection(o, "animations", &scene->animations, &Reader::animation) &&
           r.collection(o, "samplers", &scene->samplers, &Reader::sampler);
}

} // namespace tinygltf
