#include "platform/content/content.h"

#include "platform/content/registry.h"
#include "platform/core/files.h"
#include "platform/core/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

namespace platform {

// Defined with the audio service: decodes a sound clip, or says why it cannot.
std::shared_ptr<const AudioClip> LoadClipFile(const std::filesystem::path& file,
                                              std::string& error);

namespace {

// Memory for the JSON values of one file, given out in order and taken back all at once: a
// file's values are made together and go together, and the values of a large scene are tens of
// thousands of small pieces. Values are made only while a file is parsed, from the arena that
// its parse uses on that thread.
class JsonArena
{
public:
    JsonArena() = default;
    JsonArena(const JsonArena&) = delete;
    JsonArena& operator=(const JsonArena&) = delete;

    // The arena that this thread's values come from while it lasts.
    class Use
    {
    public:
        explicit Use(JsonArena& arena) : m_previous(s_current) { s_current = &arena; }
        ~Use() { s_current = m_previous; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        JsonArena* m_previous;
    };

    static void* Allocate(std::size_t size, std::size_t align)
    {
        if (s_current == nullptr)
            throw std::logic_error("a JSON value made outside a file's arena");
        return s_current->Take(size, align);
    }

private:
    // Blocks start on the alignment of new, which is all that the parts of a value need.
    void* Take(std::size_t size, std::size_t align)
    {
        std::size_t at = (m_used + align - 1) & ~(align - 1);
        if (m_blocks.empty() || at + size > m_size) {
            m_size = std::max(size, kBlock);
            m_blocks.emplace_back(new std::byte[m_size]);
            at = 0;
        }
        m_used = at + size;
        return m_blocks.back().get() + at;
    }

    static constexpr std::size_t kBlock = 64 * 1024;
    static thread_local JsonArena* s_current;
    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::size_t m_size = 0;
    std::size_t m_used = 0;
};

thread_local JsonArena* JsonArena::s_current = nullptr;

// The allocator of the JSON values: from the current arena, given back with it.
template <typename T> struct ArenaAllocator
{
    using value_type = T;
    ArenaAllocator() = default;
    template <typename U> ArenaAllocator(const ArenaAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        return static_cast<T*>(JsonArena::Allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T*, std::size_t) noexcept {}
    template <typename U> bool operator==(const ArenaAllocator<U>&) const noexcept { return true; }
};

using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, double, ArenaAllocator>;

// A file's JSON values and the arena they are made in, which goes after them.
struct Document
{
    JsonArena arena;
    Json json;
};

std::string JsonTypeName(const Json& j)
{
    switch (j.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return j.get<bool>() ? "true" : "false";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::object:
        return "an object";
    default:
        return j.dump();
    }
}

std::string EscapePointer(const std::string& key)
{
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return Escaped(out);
}

// One content file being read: its display name and the problems found so far.
struct FileScope
{
    std::string display;
    std::vector<std::string>* problems;
    void Add(const std::string& pointer, std::string_view message) const
    {
        Line(":" + (pointer.empty() ? std::string("/") : pointer) + ": " + std::string(message));
    }
    // One line after the file's name. Texts from the file are quoted where they stand; a control
    // character that still reaches here stays escaped, so that a line never breaks in two.
    void Line(const std::string& rest) const { problems->push_back(Escaped(display + rest)); }
};

class NodeStore;

class JsonNode final : public ContentNode
{
public:
    // The root value of a file: it keeps every value read under it until it goes.
    JsonNode(const Json& j, std::string pointer, const FileScope& file);
    ~JsonNode() override;
    JsonNode(JsonNode&&) noexcept;
    JsonNode(const JsonNode&) = delete;
    JsonNode& operator=(const JsonNode&) = delete;
    JsonNode& operator=(JsonNode&&) = delete;
    bool IsNull() const override { return m_json.is_null(); }
    bool IsBool() const override { return m_json.is_boolean(); }
    bool IsNumber() const override { return m_json.is_number(); }
    bool IsString() const override { return m_json.is_string(); }
    bool IsArray() const override { return m_json.is_array(); }
    bool IsObject() const override { return m_json.is_object(); }
    bool AsBool() const override { return m_json.is_boolean() && m_json.get<bool>(); }
    double AsNumber() const override { return m_json.is_number() ? m_json.get<double>() : 0.0; }
    std::string AsString() const override
    {
        return m_json.is_string() ? m_json.get<std::string>() : std::string();
    }
    std::size_t Size() const override { return m_json.is_array() ? m_json.size() : 0; }
    const ContentNode& At(std::size_t index) const override;
    const ContentNode* Get(std::string_view key) const override;
    std::string Describe() const override { return JsonTypeName(m_json); }
    void Expected(std::string_view expected) const override
    {
        m_file.Add(Pointer(), "expected " + std::string(expected) + ", got " + Describe());
    }
    void Problem(std::string_view message) const override { m_file.Add(Pointer(), message); }
    // The JSON pointer of this value, put together only when a problem or a path needs it.
    std::string Pointer() const
    {
        if (m_parent == nullptr)
            return m_prefix;
        return m_parent->Pointer() + "/" +
               (m_key.data() != nullptr ? EscapePointer(std::string(m_key))
                                        : std::to_string(m_index));
    }
    const Json& Value() const { return m_json; }
    const FileScope& File() const { return m_file; }

    // A value inside `parent`: under `key` of an object, or at `index` of an array (no key).
    JsonNode(const Json& j, const JsonNode& parent, std::string_view key, std::size_t index)
        : m_json(j), m_file(parent.m_file), m_parent(&parent), m_key(key), m_index(index),
          m_nodes(parent.m_nodes)
    {}

private:
    const Json& m_json;
    const FileScope& m_file;
    std::string m_prefix;
    const JsonNode* m_parent = nullptr;
    std::string_view m_key;
    std::size_t m_index = 0;
    std::unique_ptr<NodeStore> m_ownNodes; // the root's
    NodeStore* m_nodes;
};

// The values read under one root, in one store for the whole file: a file has thousands of
// them, kept in blocks that never move.
class NodeStore
{
public:
    template <typename... Args> const JsonNode& Add(Args&&... args)
    {
        if (m_blocks.empty() || m_blocks.back().size() == kBlock) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(kBlock);
        }
        return m_blocks.back().emplace_back(std::forward<Args>(args)...);
    }

private:
    static constexpr std::size_t kBlock = 64;
    std::vector<std::vector<JsonNode>> m_blocks;
};

JsonNode::JsonNode(const Json& j, std::string pointer, const FileScope& file)
    : m_json(j), m_file(file), m_prefix(std::move(pointer)),
      m_ownNodes(std::make_unique<NodeStore>()), m_nodes(m_ownNodes.get())
{}

JsonNode::~JsonNode() = default;

// A store's blocks are reserved in full and never move a value; a vector still asks for this.
JsonNode::JsonNode(JsonNode&& other) noexcept
    : m_json(other.m_json), m_file(other.m_file), m_prefix(std::move(other.m_prefix)),
      m_parent(other.m_parent), m_key(other.m_key), m_index(other.m_index),
      m_ownNodes(std::move(other.m_ownNodes)), m_nodes(other.m_nodes)
{}

const ContentNode& JsonNode::At(std::size_t index) const
{
    return m_nodes->Add(m_json.at(index), *this, std::string_view{}, index);
}

const ContentNode* JsonNode::Get(std::string_view key) const
{
    if (!m_json.is_object())
        return nullptr;
    auto it = m_json.find(key);
    if (it == m_json.end())
        return nullptr;
    return &m_nodes->Add(*it, *this, std::string_view(it.key()), 0);
}

// Content nests objects this deep at most (a scene's UI runs to about 14 levels); deeper text
// would take the loader, and every object tree made from it, deeper than the stack allows.
constexpr std::size_t kMaxNesting = 100;

// Builds the document of one content file from the parser's events: refuses duplicate keys
// (the library would keep the last silently) and nesting beyond kMaxNesting, and gives every
// parse error its line, and the JSON pointer of the value it was reading.
class DocumentBuilder final : public nlohmann::json_sax<Json>
{
public:
    DocumentBuilder(const std::string& text, const FileScope& file, Json& root)
        : m_text(text), m_file(file), m_root(root)
    {}

    bool Duplicate() const { return m_duplicate; }

    bool null() override { return Put(nullptr); }
    bool boolean(bool value) override { return Put(value); }
    bool number_integer(number_integer_t value) override { return Put(value); }
    bool number_unsigned(number_unsigned_t value) override { return Put(value); }
    bool number_float(number_float_t value, const string_t&) override { return Put(value); }
    bool string(string_t& value) override { return Put(std::move(value)); }
    bool binary(binary_t&) override { return false; } // JSON text holds none
    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& key) override
    {
        // The object's own map finds a key that is there already.
        Frame& top = m_frames.back();
        const auto [member, added] = top.value->get_ref<Json::object_t&>().try_emplace(key);
        top.key = &member->first;
        top.member = &member->second;
        if (!added) {
            m_file.Add(Pointer(m_frames.size()), "the key " + Quoted(key) + " appears twice");
            m_duplicate = true;
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) override
    {
        std::string what = error.what();
        const std::size_t bracket = what.find("] ");
        if (bracket != std::string::npos)
            what = what.substr(bracket + 2);
        if (what.starts_with("parse error"))
            m_file.Line(": " + what); // it says where
        else // a number too big for a double (1e999): `position` is just after it
            m_file.Add(Pointer(m_frames.size()),
                       At(position - std::min(position, token.size())) + ": " + what);
        return false;
    }

private:
    struct Frame
    {
        Json* value;
        std::size_t next = 0;             // arrays: index of the next element
        const std::string* key = nullptr; // objects: the key of the member being read
        Json* member = nullptr;           // and its place
    };

    // The pointer of the value being read in the innermost of the first `depth` open
    // containers: each outer array is inside its last element, the innermost one before its next.
    std::string Pointer(std::size_t depth) const
    {
        std::string pointer;
        for (std::size_t i = 0; i < depth; ++i) {
            const Frame& frame = m_frames[i];
            const bool inner = i + 1 == depth;
            pointer +=
                "/" + (frame.value->is_array() ? std::to_string(inner ? frame.next : frame.next - 1)
                                               : EscapePointer(*frame.key));
        }
        return pointer;
    }

    // "at line L, column C" of the byte at `offset` of the text, both counted from 1.
    std::string At(std::size_t offset) const
    {
        offset = std::min(offset, m_text.size());
        const auto begin = m_text.begin();
        const std::size_t line = static_cast<std::size_t>(
            std::count(begin, begin + static_cast<std::ptrdiff_t>(offset), '\n'));
        const std::size_t lineStart =
            offset == 0 ? std::string::npos : m_text.rfind('\n', offset - 1);
        const std::size_t column = lineStart == std::string::npos ? offset + 1 : offset - lineStart;
        return "at line " + std::to_string(line + 1) + ", column " + std::to_string(column);
    }

    // Puts `value` where the parser is and returns it in its place.
    Json* Place(Json value)
    {
        if (m_frames.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Frame& top = m_frames.back();
        if (top.value->is_array()) {
            ++top.next;
            top.value->push_back(std::move(value));
            return &top.value->back();
        }
        *top.member = std::move(value);
        return top.member;
    }

    bool Put(Json value)
    {
        Place(std::move(value));
        return true;
    }

    bool Open(Json container)
    {
        if (m_frames.size() >= kMaxNesting) {
            m_file.Add(Pointer(m_frames.size()), "nested deeper than " +
                                                     std::to_string(kMaxNesting) +
                                                     " levels of arrays and objects");
            return false;
        }
        m_frames.push_back(Frame{Place(std::move(container))});
        return true;
    }

    bool Close()
    {
        m_frames.pop_back();
        return true;
    }

    const std::string& m_text;
    const FileScope& m_file;
    Json& m_root;
    std::vector<Frame> m_frames;
    bool m_duplicate = false;
};

// Parses JSON text into `out`; every problem goes to `file`.
bool ParseJson(const std::string& text, const FileScope& file, Document& out)
{
    const JsonArena::Use use(out.arena);
    DocumentBuilder builder(text, file, out.json);
    const bool parsed = Json::sax_parse(text, &builder);
    return parsed && !builder.Duplicate();
}

// Bytes of an image read to find its size; a file with a longer prologue is read whole.
constexpr std::size_t kImageHead = 4096;

// True when `text` holds the whole opening tag of an <svg> element.
bool HasSvgTag(const std::string& text)
{
    const std::size_t start = text.find("<svg");
    return start != std::string::npos && text.find('>', start) != std::string::npos;
}

// Reads the declared size of an SVG's root element, in pixels.
bool SvgSize(const std::string& text, int& width, int& height, std::string& error)
{
    const std::size_t start = text.find("<svg");
    if (start == std::string::npos) {
        error = "no <svg> element";
        return false;
    }
    const std::size_t end = text.find('>', start);
    const std::string tag =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An attribute starts after any white space: editors break long tags over lines.
    auto find = [&tag](const std::string& key) {
        for (std::size_t at = tag.find(key); at != std::string::npos; at = tag.find(key, at + 1))
            if (at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1])))
                return at;
        return std::string::npos;
    };
    auto attribute = [&tag, &find](const char* name, double& value) {
        const std::string key = std::string(name) + "=\"";
        const std::size_t at = find(key);
        if (at == std::string::npos)
            return false;
        value = std::strtod(tag.c_str() + at + key.size(), nullptr);
        return std::isfinite(value) && value > 0.0 && value < 20000.0;
    };
    double w = 0.0;
    double h = 0.0;
    if (!attribute("width", w) || !attribute("height", h)) {
        error = "the <svg> element needs a width and a height in pixels";
        return false;
    }
    if (find("viewBox=\"") == std::string::npos) {
        error = "the <svg> element needs a viewBox";
        return false;
    }
    width = static_cast<int>(std::lround(w));
    height = static_cast<int>(std::lround(h));
    return true;
}

bool PngSize(const std::string& bytes, int& width, int& height, std::string& error)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        error = "not a PNG file";
        return false;
    }
    auto be32 = [&bytes](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    width = static_cast<int>(be32(16));
    height = static_cast<int>(be32(20));
    if (width <= 0 || height <= 0) {
        error = "a PNG without pixels";
        return false;
    }
    return true;
}

// Keeps each problem line once in a list that several loads fill: a broken template that
// every race scene uses is one problem, told once.
class Once
{
public:
    explicit Once(ContentProblems& problems) : m_problems(problems), m_before(problems.lines.size())
    {}
    ~Once()
    {
        std::vector<std::string>& lines = m_problems.lines;
        std::set<std::string> seen(lines.begin(),
                                   lines.begin() + static_cast<std::ptrdiff_t>(m_before));
        std::size_t kept = m_before;
        for (std::size_t i = m_before; i < lines.size(); ++i) {
            if (!seen.insert(lines[i]).second)
                continue;
            if (kept != i)
                lines[kept] = std::move(lines[i]);
            ++kept;
        }
        lines.resize(kept);
    }
    Once(const Once&) = delete;
    Once& operator=(const Once&) = delete;

private:
    ContentProblems& m_problems;
    std::size_t m_before;
};

const std::set<std::string> kObjectKeys = {"name",     "tag",   "layer",      "active",  "position",
                                           "rotation", "scale", "components", "children"};

}

struct ContentLoader::Impl
{
    const ComponentRegistry& registry;
    std::vector<std::filesystem::path> roots;
    std::recursive_mutex mutex;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>> assets;
    std::set<std::string> loadingTemplates;
    std::set<std::string, std::less<>> late;

    Impl(const ComponentRegistry& r, std::vector<std::filesystem::path> rs)
        : registry(r), roots(std::move(rs))
    {}

    // The first root that holds the file `path`, or nullptr.
    const std::filesystem::path* RootOf(const std::string& path) const
    {
        if (path.empty() || path.find("..") != std::string::npos || path.front() == '/')
            return nullptr;
        for (const auto& root : roots) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(root / path, ec))
                return &root;
        }
        return nullptr;
    }

    std::filesystem::path Find(const std::string& path) const
    {
        const std::filesystem::path* root = RootOf(path);
        return root ? *root / path : std::filesystem::path();
    }

    // A content file: where it is (empty when no root holds it) and the name its problems give.
    struct Located
    {
        std::filesystem::path full;
        std::string display;
    };
    // Looks for the file once, for both.
    Located Locate(const std::string& path) const
    {
        const std::filesystem::path* root = RootOf(path);
        if (!root)
            return {{}, Display(path)};
        return {*root / path, root->filename().string() + "/" + path};
    }

    std::string Display(const std::string& path) const
    {
        for (const auto& root : roots) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(root / path, ec))
                return root.filename().string() + "/" + path;
        }
        return (roots.empty() ? std::string("content") : roots.front().filename().string()) + "/" +
               path;
    }

    // Reads one file's objects; the context below belongs to one file.
    class FileContext final : public LoadContext
    {
    public:
        FileContext(Impl& impl, const FileScope& file, bool isTemplate)
            : m_impl(impl), m_file(file), m_isTemplate(isTemplate)
        {}

        void RequirePath(const ContentNode& where, std::string path,
                         std::string componentType) override
        {
            const auto& node = static_cast<const JsonNode&>(where);
            m_paths.push_back({node.Pointer(), std::move(path), std::move(componentType)});
        }

        std::shared_ptr<const void> Asset(const ContentNode& where, std::type_index type,
                                          const std::string& path) override
        {
            ContentProblems problems;
            auto asset = m_impl.LoadAsset(type, path, problems);
            m_impl.Forward(problems, type, path, where);
            return asset;
        }

        void Located(const std::string& line) override
        {
            m_file.problems->push_back(Escaped(line));
        }

        std::string TypeName(std::type_index type) const override
        {
            const ComponentType* t = m_impl.registry.Find(type);
            return t ? t->Name() : std::string("?");
        }

        const ComponentRegistry& Registry() const override { return m_impl.registry; }

        // Builds one object definition from its JSON.
        bool ReadObject(const JsonNode& node, ObjectDef& def, bool needName)
        {
            if (!node.IsObject()) {
                node.Expected("an object");
                return false;
            }
            bool ok = true;
            for (auto it = node.Value().begin(); it != node.Value().end(); ++it) {
                if (!kObjectKeys.count(it.key())) {
                    node.Get(it.key())->Problem("unknown key " + Quoted(it.key()) +
                                                " (an object has name, tag, layer, active, "
                                                "position, rotation, scale, components, children)");
                    ok = false;
                }
            }
            if (const ContentNode* n = node.Get("name")) {
                if (!n->IsString() || n->AsString().empty() ||
                    n->AsString().find('/') != std::string::npos) {
                    n->Expected("a name without '/'");
                    ok = false;
                } else {
                    def.name = n->AsString();
                }
            } else if (needName) {
                node.Problem("missing \"name\"");
                ok = false;
            }
            if (const ContentNode* n = node.Get("tag")) {
                if (!n->IsString()) {
                    n->Expected("a string");
                    ok = false;
                } else {
                    def.tag = n->AsString();
                }
            }
            if (const ContentNode* n = node.Get("layer")) {
                int layer = 0;
                if (!FieldCodec<int>::ReadValue(*n, layer))
                    ok = false;
                else if (layer < 0 || layer > 31) {
                    n->Expected("a physics layer from 0 to 31");
                    ok = false;
                } else {
                    def.layer = layer;
                }
            }
            if (const ContentNode* n = node.Get("active")) {
                if (!n->IsBool()) {
                    n->Expected("true or false");
                    ok = false;
                } else {
                    def.active = n->AsBool();
                }
            }
            std::vector<float> v;
            const float big = 1e6f;
            if (const ContentNode* n = node.Get("position")) {
                if (ReadNumbers(*n, 2, 3, -big, big, v))
                    def.position = {v[0], v[1], v.size() == 3 ? v[2] : 0.0f};
                else
                    ok = false;
            }
            if (const ContentNode* n = node.Get("rotation")) {
                float r = 0.0f;
                if (FieldCodec<float>::ReadValue(*n, r))
                    def.rotation = r;
                else
                    ok = false;
            }
            if (const ContentNode* n = node.Get("scale")) {
                if (ReadNumbers(*n, 2, 3, -big, big, v))
                    def.scale = {v[0], v[1], v.size() == 3 ? v[2] : 1.0f};
                else
                    ok = false;
            }
            if (const ContentNode* n = node.Get("components")) {
                if (!n->IsArray()) {
                    n->Expected("an array of components");
                    ok = false;
                } else {
                    for (std::size_t i = 0; i < n->Size(); ++i)
                        ok = ReadComponent(static_cast<const JsonNode&>(n->At(i)), def) && ok;
                }
            }
            if (const ContentNode* n = node.Get("children")) {
                if (!n->IsArray()) {
                    n->Expected("an array of objects");
                    ok = false;
                } else {
                    for (std::size_t i = 0; i < n->Size(); ++i) {
                        ObjectDef child;
                        ok = ReadObject(static_cast<const JsonNode&>(n->At(i)), child, true) && ok;
                        def.children.push_back(std::move(child));
                    }
                }
            }
            return ok;
        }

        bool ReadComponent(const JsonNode& node, ObjectDef& owner)
        {
            if (!node.IsObject()) {
                node.Expected("a component object with a \"type\"");
                return false;
            }
            const ContentNode* typeNode = node.Get("type");
            if (!typeNode || !typeNode->IsString()) {
                node.Problem("a component needs a \"type\"");
                return false;
            }
            const ComponentType* type = m_impl.registry.Find(typeNode->AsString());
            if (!type) {
                typeNode->Problem("unknown component type " + Quoted(typeNode->AsString()));
                return false;
            }
            ComponentDef def;
            def.type = type->Name();
            def.make = [type] { return type->Make(); };
            bool ok = true;
            for (auto it = node.Value().begin(); it != node.Value().end(); ++it) {
                if (it.key() == "type")
                    continue;
                const ContentNode* value = node.Get(it.key());
                const FieldInfo* field = type->FindField(it.key());
                if (!field) {
                    value->Problem("unknown field " + Quoted(it.key()) + " of " + type->Name());
                    ok = false;
                    continue;
                }
                FieldBinder binder;
                if (field->read(*value, *this, binder))
                    def.fields.push_back(std::move(binder));
                else
                    ok = false;
            }
            for (const std::string& required : type->RequiredFields()) {
                if (!node.Get(required)) {
                    node.Problem("missing field \"" + required + "\" of " + type->Name());
                    ok = false;
                }
            }
            for (const ComponentCheck& check : type->Checks())
                m_checks.push_back({&node, check});
            owner.components.push_back(std::move(def));
            return ok;
        }

        // Runs the checks that need the whole file: object paths and cross-field checks.
        bool Finish(const std::vector<ObjectDef>& roots)
        {
            struct Lookup final : DefLookup
            {
                const std::vector<ObjectDef>& roots;
                bool relative;
                Lookup(const std::vector<ObjectDef>& r, bool rel) : roots(r), relative(rel) {}
                const ObjectDef* Find(std::string_view path) const override
                {
                    if (roots.empty())
                        return nullptr;
                    const ObjectDef* current = nullptr;
                    if (relative) {
                        current = &roots.front();
                    } else {
                        const std::size_t slash = path.find('/');
                        const std::string_view first = path.substr(0, slash);
                        for (const ObjectDef& r : roots)
                            if (r.name == first)
                                current = &r;
                        if (!current)
                            return nullptr;
                        path = slash == std::string_view::npos ? std::string_view{}
                                                               : path.substr(slash + 1);
                    }
                    while (!path.empty()) {
                        const std::size_t slash = path.find('/');
                        const std::string_view name = path.substr(0, slash);
                        path = slash == std::string_view::npos ? std::string_view{}
                                                               : path.substr(slash + 1);
                        if (name.empty() || name == ".")
                            continue;
                        const ObjectDef* next = nullptr;
                        for (const ObjectDef& c : current->children)
                            if (c.name == name) {
                                next = &c;
                                break;
                            }
                        if (!next)
                            return nullptr;
                        current = next;
                    }
                    return current;
                }
            };
            const Lookup lookup(roots, m_isTemplate);
            const std::size_t before = m_file.problems->size();
            for (const PathCheck& p : m_paths) {
                const ObjectDef* target = lookup.Find(p.path);
                if (!target) {
                    m_file.Add(p.pointer, "no object at the path " + Quoted(p.path));
                    continue;
                }
                if (p.componentType.empty())
                    continue;
                bool found = false;
                for (const ComponentDef& c : target->components)
                    found |= c.type == p.componentType;
                if (!found)
                    m_file.Add(p.pointer,
                               "the object at " + Quoted(p.path) + " has no " + p.componentType);
            }
            for (const auto& [node, check] : m_checks)
                check(*node, lookup);
            return m_file.problems->size() == before;
        }

    private:
        struct PathCheck
        {
            std::string pointer;
            std::string path;
            std::string componentType;
        };
        Impl& m_impl;
        const FileScope& m_file;
        bool m_isTemplate;
        std::vector<PathCheck> m_paths;
        std::vector<std::pair<const JsonNode*, ComponentCheck>> m_checks;
    };

    std::shared_ptr<const void> LoadAsset(std::type_index type, const std::string& path,
                                          ContentProblems& problems)
    {
        std::lock_guard lock(mutex);
        auto key = std::make_pair(type, path);
        if (auto it = assets.find(key); it != assets.end())
            return it->second;
        auto asset = Read(type, path, problems);
        if (asset)
            assets[key] = asset;
        return asset;
    }

    std::shared_ptr<const void> Read(std::type_index type, const std::string& path,
                                     ContentProblems& problems)
    {
        if (type == typeid(Prefab))
            return LoadTemplate(path, problems);
        if (type == typeid(ImageAsset))
            return LoadImage(path, problems);
        if (type == typeid(ClipAsset))
            return LoadClip(path, problems);
        if (type == typeid(PhysicsMaterial))
            return LoadMaterial(path, problems);
        if (type == typeid(TemplateList))
            return LoadTemplateList(path, problems);
        problems.lines.push_back("an asset of a kind the loader does not know: " + Escaped(path));
        return nullptr;
    }

    // Passes on the problems of the asset at `path`, which the value `where` names. A content
    // file that exists names itself and the place of each of its problems, the same for every
    // file that uses it: its lines go on as they are. Any other line (a missing file, a broken
    // image) is told at `where`.
    void Forward(const ContentProblems& problems, std::type_index type, const std::string& path,
                 const ContentNode& where) const
    {
        if (problems.Empty())
            return;
        const bool document = type == typeid(Prefab) || type == typeid(TemplateList) ||
                              type == typeid(PhysicsMaterial);
        const bool located = document && !Find(path).empty();
        for (const std::string& line : problems.lines) {
            if (located)
                static_cast<const JsonNode&>(where).File().problems->push_back(line);
            else
                where.Problem(line);
        }
    }

    std::shared_ptr<const void> LoadImage(const std::string& path, ContentProblems& problems)
    {
        const std::filesystem::path file = Find(path);
        if (file.empty()) {
            problems.lines.push_back("cannot find the image " + Escaped(path));
            return nullptr;
        }
        // The size is in the first bytes: the <svg> element's attributes, or a PNG's header.
        std::string bytes;
        std::string why = "it cannot be read";
        if (!ReadFileHead(file, bytes, kImageHead) ||
            (file.extension() == ".svg" && !HasSvgTag(bytes) &&
             !ReadFile(file, bytes, kMaxSvgFileBytes, why))) {
            problems.lines.push_back("cannot read the image " + Escaped(path) + ": " + why);
            return nullptr;
        }
        auto image = std::make_shared<ImageAsset>();
        image->source = path;
        image->file = file.string();
        std::string error;
        const bool ok =
            file.extension() == ".svg"   ? SvgSize(bytes, image->width, image->height, error)
            : file.extension() == ".png" ? PngSize(bytes, image->width, image->height, error)
                                         : (error = "an image must be .svg or .png", false);
        if (!ok) {
            problems.lines.push_back("the image " + Escaped(path) + " is unusable: " + error);
            return nullptr;
        }
        return image;
    }

    std::shared_ptr<const void> LoadClip(const std::string& path, ContentProblems& problems)
    {
        const std::filesystem::path file = Find(path);
        if (file.empty() && late.contains(path)) {
            auto asset = std::make_shared<ClipAsset>();
            asset->source = path;
            return asset;
        }
        if (file.empty()) {
            problems.lines.push_back("cannot find the sound " + Escaped(path));
            return nullptr;
        }
        std::string error;
        auto clip = LoadClipFile(file, error);
        if (!clip) {
            problems.lines.push_back("the sound " + Escaped(path) + " is unusable: " + error);
            return nullptr;
        }
        auto asset = std::make_shared<ClipAsset>();
        asset->source = path;
        asset->clip = std::move(clip);
        return asset;
    }

    std::shared_ptr<const void> LoadMaterial(const std::string& path, ContentProblems& problems)
    {
        Document doc;
        const Json& j = doc.json;
        const auto at = Locate(path);
        const FileScope file{at.display, &problems.lines};
        if (!ReadJsonFile(at.full, file, kMaxListFileBytes, doc))
            return nullptr;
        const JsonNode node(j, "", file);
        auto material = std::make_shared<PhysicsMaterial>();
        material->source = path;
        if (!node.IsObject()) {
            node.Expected("an object with \"friction\" and \"bounciness\"");
            return nullptr;
        }
        bool ok = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const ContentNode& value = *node.Get(it.key());
            float v = 0.0f;
            if (it.key() != "friction" && it.key() != "bounciness") {
                value.Problem("unknown key " + Quoted(it.key()) +
                              " (a material has friction and bounciness)");
                ok = false;
            } else if (!FieldCodec<float>::ReadValue(value, v)) {
                ok = false;
            } else if (v < 0.0f || (it.key() == "bounciness" && v > 1.0f) || v > 1000.0f) {
                value.Expected(it.key() == "friction" ? "a friction from 0 to 1000"
                                                      : "a bounciness from 0 to 1");
                ok = false;
            } else {
                (it.key() == "friction" ? material->friction : material->bounciness) = v;
            }
        }
        return ok ? material : nullptr;
    }

    std::shared_ptr<const void> LoadTemplateList(const std::string& path, ContentProblems& problems)
    {
        Document doc;
        const Json& j = doc.json;
        const auto at = Locate(path);
        const FileScope file{at.display, &problems.lines};
        if (!ReadJsonFile(at.full, file, kMaxListFileBytes, doc))
            return nullptr;
        const JsonNode node(j, "", file);
        const ContentNode* templates = node.Get("templates");
        if (!templates || !templates->IsArray() || templates->Size() == 0 || j.size() != 1) {
            node.Expected("an object with one key, \"templates\": an array of template paths");
            return nullptr;
        }
        auto list = std::make_shared<TemplateList>();
        list->source = path;
        bool ok = true;
        for (std::size_t i = 0; i < templates->Size(); ++i) {
            const ContentNode& e = templates->At(i);
            if (!e.IsString()) {
                e.Expected("a template path");
                ok = false;
                continue;
            }
            ContentProblems inner;
            auto t = std::static_pointer_cast<const Prefab>(
                LoadAsset(typeid(Prefab), e.AsString(), inner));
            Forward(inner, typeid(Prefab), e.AsString(), e);
            list->places.push_back(file.display + ":" + static_cast<const JsonNode&>(e).Pointer());
            ok = ok && t;
            list->templates.push_back(t);
        }
        return ok ? list : nullptr;
    }

    bool ReadJsonFile(const std::filesystem::path& full, const FileScope& file,
                      std::size_t maxBytes, Document& j)
    {
        std::string text;
        std::string why;
        if (full.empty() || !ReadFile(full, text, maxBytes, why)) {
            file.Line(": cannot read the file" + (why.empty() ? "" : ": " + why));
            return false;
        }
        return ParseJson(text, file, j);
    }

    TemplateRef ReadTemplate(const std::string& path, const Json& j, const FileScope& file)
    {
        FileContext context(*this, file, true);
        auto prefab = std::make_shared<Prefab>();
        prefab->source = path;
        prefab->root.templateRoot = true;
        const JsonNode node(j, "", file);
        bool ok = context.ReadObject(node, prefab->root, true);
        std::vector<ObjectDef> roots;
        if (ok) {
            roots.push_back(prefab->root);
            ok = context.Finish(roots);
        }
        return ok ? prefab : nullptr;
    }

    TemplateRef LoadTemplate(const std::string& path, ContentProblems& problems)
    {
        std::lock_guard lock(mutex);
        const auto at = Locate(path);
        const FileScope file{at.display, &problems.lines};
        if (!loadingTemplates.insert(path).second) {
            file.Line(": the template contains itself");
            return nullptr;
        }
        Document doc;
        const Json& j = doc.json;
        TemplateRef prefab;
        if (ReadJsonFile(at.full, file, kMaxTemplateFileBytes, doc))
            prefab = ReadTemplate(path, j, file);
        loadingTemplates.erase(path);
        return prefab;
    }

    // A scene file parsed and not yet read: where it is, the problems so far and its values.
    struct ParsedScene
    {
        std::string path;
        Located at;
        ContentProblems problems;
        Document doc;
        bool ok = false;
    };

    // A file's own work, which needs nothing that other files share.
    void ParseScene(ParsedScene& scene)
    {
        scene.at = Locate(scene.path);
        const FileScope file{scene.at.display, &scene.problems.lines};
        scene.ok = ReadJsonFile(scene.at.full, file, kMaxSceneFileBytes, scene.doc);
    }

    std::shared_ptr<const SceneDef> ReadParsedScene(const ParsedScene& scene,
                                                    ContentProblems& problems)
    {
        std::lock_guard lock(mutex);
        const Once once(problems);
        problems.lines.insert(problems.lines.end(), scene.problems.lines.begin(),
                              scene.problems.lines.end());
        if (!scene.ok)
            return nullptr;
        const FileScope file{scene.at.display, &problems.lines};
        return ReadScene(std::filesystem::path(scene.path).stem().string(), scene.path,
                         scene.doc.json, file);
    }

    std::shared_ptr<const SceneDef> ReadScene(const std::string& name, const std::string& path,
                                              const Json& j, const FileScope& file)
    {
        const JsonNode node(j, "", file);
        if (!node.IsObject()) {
            node.Expected("a scene object with \"objects\"");
            return nullptr;
        }
        auto scene = std::make_shared<SceneDef>();
        scene->name = name;
        scene->source = path;
        bool ok = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() != "objects" && it.key() != "physics" && it.key() != "background") {
                node.Get(it.key())->Problem("unknown key " + Quoted(it.key()) +
                                            " (a scene has objects, physics, background)");
                ok = false;
            }
        }
        FileContext context(*this, file, false);
        const ContentNode* objects = node.Get("objects");
        if (!objects || !objects->IsArray()) {
            (objects ? *objects : static_cast<const ContentNode&>(node))
                .Expected("an array \"objects\"");
            return nullptr;
        }
        std::set<std::string> rootNames;
        for (std::size_t i = 0; i < objects->Size(); ++i) {
            ObjectDef def;
            const auto& child = static_cast<const JsonNode&>(objects->At(i));
            ok = context.ReadObject(child, def, true) && ok;
            if (!def.name.empty() && !rootNames.insert(def.name).second) {
                child.Problem("two root objects are named " + Quoted(def.name));
                ok = false;
            }
            scene->roots.push_back(std::move(def));
        }
        if (const ContentNode* physics = node.Get("physics"))
            ok = ReadPhysics(static_cast<const JsonNode&>(*physics), scene->physics) && ok;
        if (const ContentNode* background = node.Get("background")) {
            std::function<void(Color&, const InstanceContext&)> bind;
            if (FieldCodec<Color>::Read(*background, context, bind))
                bind(scene->background, InstanceContext({}, true));
            else
                ok = false;
        }
        if (ok)
            ok = context.Finish(scene->roots);
        return ok ? scene : nullptr;
    }

    bool ReadPhysics(const JsonNode& node, PhysicsSettings& physics)
    {
        if (!node.IsObject()) {
            node.Expected("an object with \"gravity\" and \"ignore\"");
            return false;
        }
        bool ok = true;
        for (auto it = node.Value().begin(); it != node.Value().end(); ++it) {
            const ContentNode& value = *node.Get(it.key());
            std::vector<float> v;
            if (it.key() == "gravity") {
                if (ReadNumbers(value, 2, 2, -1000.0f, 1000.0f, v))
                    physics.gravity = {v[0], v[1]};
                else
                    ok = false;
            } else if (it.key() == "ignore") {
                if (!value.IsArray()) {
                    value.Expected("an array of layer pairs");
                    ok = false;
                    continue;
                }
                for (std::size_t i = 0; i < value.Size(); ++i) {
                    if (ReadNumbers(value.At(i), 2, 2, 0.0f, 31.0f, v) &&
                        v[0] == std::floor(v[0]) && v[1] == std::floor(v[1]))
                        physics.ignoredPairs.emplace_back(static_cast<int>(v[0]),
                                                          static_cast<int>(v[1]));
                    else {
                        value.At(i).Expected("a pair of physics layers from 0 to 31");
                        ok = false;
                    }
                }
            } else {
                value.Problem("unknown key " + Quoted(it.key()) +
                              " (physics has gravity and ignore)");
                ok = false;
            }
        }
        return ok;
    }
};

ContentLoader::ContentLoader(const ComponentRegistry& registry,
                             std::vector<std::filesystem::path> roots)
    : m_impl(std::make_unique<Impl>(registry, roots)), m_roots(std::move(roots))
{}

ContentLoader::~ContentLoader() = default;

std::shared_ptr<const SceneDef> ContentLoader::LoadScene(const std::string& path,
                                                         ContentProblems& problems)
{
    Impl::ParsedScene scene;
    scene.path = path;
    m_impl->ParseScene(scene);
    return m_impl->ReadParsedScene(scene, problems);
}

std::vector<std::shared_ptr<const SceneDef>>
ContentLoader::LoadScenes(const std::vector<std::string>& paths, ContentProblems& problems)
{
    std::vector<Impl::ParsedScene> parsed(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        parsed[i].path = paths[i];
    // The scenes are read here one by one, in order, and what they share is read once, by the
    // first one that uses it; the texts after the first are parsed meanwhile on another thread,
    // as a scene's text is its own.
    std::vector<std::packaged_task<void()>> parses;
    std::vector<std::future<void>> parsedLater(paths.size());
#ifndef __EMSCRIPTEN__ // a page has no thread to spare
    if (std::thread::hardware_concurrency() > 1)
        for (std::size_t i = 1; i < paths.size(); ++i) {
            parses.emplace_back([this, &parsed, i] { m_impl->ParseScene(parsed[i]); });
            parsedLater[i] = parses.back().get_future();
        }
#endif
    std::future<void> helper;
    if (!parses.empty())
        helper = std::async(std::launch::async, [&parses] {
            for (std::packaged_task<void()>& parse : parses)
                parse();
        });
    std::vector<std::shared_ptr<const SceneDef>> scenes(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (parsedLater[i].valid())
            parsedLater[i].get();
        else
            m_impl->ParseScene(parsed[i]);
        scenes[i] = m_impl->ReadParsedScene(parsed[i], problems);
    }
    return scenes;
}

TemplateRef ContentLoader::LoadTemplate(const std::string& path, ContentProblems& problems)
{
    const Once once(problems);
    return std::static_pointer_cast<const Prefab>(
        m_impl->LoadAsset(typeid(Prefab), path, problems));
}

std::shared_ptr<const void> ContentLoader::LoadAsset(std::type_index type, const std::string& path,
                                                     ContentProblems& problems)
{
    const Once once(problems);
    return m_impl->LoadAsset(type, path, problems);
}

std::vector<std::string> ContentLoader::LoadSceneList(const std::string& path,
                                                      ContentProblems& problems)
{
    std::lock_guard lock(m_impl->mutex);
    const auto at = m_impl->Locate(path);
    const FileScope file{at.display, &problems.lines};
    Document doc;
    const Json& j = doc.json;
    if (!m_impl->ReadJsonFile(at.full, file, kMaxListFileBytes, doc))
        return {};
    const JsonNode node(j, "", file);
    const ContentNode* scenes = node.Get("scenes");
    if (!scenes || !scenes->IsArray() || scenes->Size() == 0 || j.size() != 1) {
        node.Expected("an object with one key, \"scenes\": an array of scene names");
        return {};
    }
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < scenes->Size(); ++i) {
        const ContentNode& n = scenes->At(i);
        const std::string name = n.AsString();
        if (!n.IsString() || name.empty() || name.find_first_of("/\\.") != std::string::npos) {
            n.Expected("a scene name (a file name under scenes/ without .json)");
            return {};
        }
        if (!seen.insert(name).second) {
            n.Problem("the scene " + Quoted(name) + " is listed twice");
            return {};
        }
        names.push_back(name);
    }
    return names;
}

bool ContentLoader::CheckText(const std::string& name, const std::string& text, bool isTemplate,
                              ContentProblems& problems)
{
    std::lock_guard lock(m_impl->mutex);
    const FileScope file{name, &problems.lines};
    Document doc;
    const Json& j = doc.json;
    if (!ParseJson(text, file, doc))
        return false;
    if (isTemplate)
        return m_impl->ReadTemplate(name, j, file) != nullptr;
    return m_impl->ReadScene(name, name, j, file) != nullptr;
}

void ContentLoader::ExpectLater(std::vector<std::string> paths)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->late.insert(paths.begin(), paths.end());
}

bool ContentLoader::SoundArrived(const std::string& path, ContentProblems& problems)
{
    std::lock_guard lock(m_impl->mutex);
    const auto key = std::make_pair(std::type_index(typeid(ClipAsset)), path);
    const auto it = m_impl->assets.find(key);
    const auto decoded =
        std::static_pointer_cast<const ClipAsset>(m_impl->LoadClip(path, problems));
    if (!decoded || !decoded->clip)
        return false;
    if (it == m_impl->assets.end())
        m_impl->assets[key] = decoded;
    else
        std::static_pointer_cast<const ClipAsset>(it->second)->clip = decoded->clip;
    return true;
}

std::filesystem::path ContentLoader::Find(const std::string& path) const
{
    return m_impl->Find(path);
}

}
