#pragma once

// A content file's JSON: its values made in an arena that goes with the file, read through
// ContentNode with the JSON pointer of each value, and parsed with its problems told by line
// and pointer. Only the content loader's files include this.

#include "platform/content/registry.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::content_detail {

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
        if (s_current == nullptr) {
            std::fputs("dragrace: error: a JSON value made outside a file's arena\n", stderr);
            std::abort();
        }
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

std::string JsonTypeName(const Json& j);

std::string EscapePointer(const std::string& key);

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
    std::vector<std::string> Keys() const override;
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

// Parses JSON text into `out`; every problem goes to `file`.
bool ParseJson(const std::string& text, const FileScope& file, Document& out);

}
