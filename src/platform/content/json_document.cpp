#include "platform/content/json_document.h"

#include "platform/core/std_compat.h"
#include "platform/core/text.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

// Reading a content file's JSON.

namespace platform::content_detail {

thread_local JsonArena* JsonArena::s_current = nullptr;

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

std::vector<std::string> JsonNode::Keys() const
{
    std::vector<std::string> keys;
    if (m_json.is_object())
        for (auto it = m_json.begin(); it != m_json.end(); ++it)
            keys.push_back(it.key());
    return keys;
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

// Reads well-formed JSON text in one pass over its bytes into a document builder, as the
// library's parser would feed it. It gives up at the first thing it does not read as plainly
// well-formed (a parse error, a \u escape, a number near the limits of its kind): the library's
// own parser then reads the text again, and tells any problem as it always has.
class QuickReader
{
public:
    QuickReader(const std::string& text, DocumentBuilder& builder)
        : m_at(text.data()), m_end(text.data() + text.size()), m_builder(builder)
    {}

    // Whether the whole text was read.
    bool Read()
    {
        if (!Value())
            return false;
        SkipSpace();
        return m_at == m_end;
    }

private:
    void SkipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    bool Word(std::string_view word)
    {
        if (static_cast<std::size_t>(m_end - m_at) < word.size() ||
            std::string_view(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    // A value, and whatever it holds; containers are read with a stack of their own, not by
    // recursion, so that no text can run the reader out of stack.
    bool Value()
    {
        std::vector<char> open; // '{' or '[' for each container being read
        for (;;) {
            SkipSpace();
            if (m_at == m_end)
                return false;
            const char c = *m_at;
            if (c == '{' || c == '[') {
                ++m_at;
                if (!(c == '{' ? m_builder.start_object(kUnknownSize)
                               : m_builder.start_array(kUnknownSize)))
                    return false;
                SkipSpace();
                if (m_at != m_end && *m_at == (c == '{' ? '}' : ']')) {
                    ++m_at;
                    if (!(c == '{' ? m_builder.end_object() : m_builder.end_array()))
                        return false;
                } else {
                    open.push_back(c);
                    if (c == '{' && !Key())
                        return false;
                    continue;
                }
            } else if (!Scalar()) {
                return false;
            }
            // After a value: the next member or element, or the end of containers.
            for (;;) {
                if (open.empty())
                    return true;
                SkipSpace();
                if (m_at == m_end)
                    return false;
                const char inside = open.back();
                if (*m_at == ',') {
                    ++m_at;
                    if (inside == '{' && !Key())
                        return false;
                    break;
                }
                if (*m_at != (inside == '{' ? '}' : ']'))
                    return false;
                ++m_at;
                open.pop_back();
                if (!(inside == '{' ? m_builder.end_object() : m_builder.end_array()))
                    return false;
            }
        }
    }

    // A member's key and its colon.
    bool Key()
    {
        SkipSpace();
        std::string key;
        if (m_at == m_end || *m_at != '"' || !String(key) || !m_builder.key(key))
            return false;
        SkipSpace();
        if (m_at == m_end || *m_at != ':')
            return false;
        ++m_at;
        return true;
    }

    bool Scalar()
    {
        switch (*m_at) {
        case '"': {
            std::string value;
            return String(value) && m_builder.string(value);
        }
        case 't':
            return Word("true") && m_builder.boolean(true);
        case 'f':
            return Word("false") && m_builder.boolean(false);
        case 'n':
            return Word("null") && m_builder.null();
        default:
            return Number();
        }
    }

    // A string from its opening quote: plain characters, the short escapes, and UTF-8 as the
    // library accepts it.
    bool String(std::string& out)
    {
        ++m_at;
        const char* run = m_at;
        while (m_at != m_end) {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                out.append(run, m_at);
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                out.append(run, m_at);
                if (++m_at == m_end)
                    return false;
                switch (*m_at) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                default:
                    return false; // \u and anything else: the library's reading
                }
                run = ++m_at;
                continue;
            }
            if (c < 0x80) {
                ++m_at;
                continue;
            }
            if (!Utf8())
                return false;
        }
        return false;
    }

    // One character of two to four bytes, well formed (no overlong form, no surrogate, nothing
    // past U+10FFFF).
    bool Utf8()
    {
        const auto lead = static_cast<unsigned char>(*m_at);
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        int follow = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (m_end - m_at <= follow)
            return false;
        for (int i = 1; i <= follow; ++i) {
            const auto next = static_cast<unsigned char>(m_at[i]);
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
                return false;
        }
        m_at += follow + 1;
        return true;
    }

    static bool Digit(char c) { return c >= '0' && c <= '9'; }

    // A number as JSON writes one: a whole one without a sign an unsigned integer, with a
    // minus a signed one, any other a double, each as the library makes it.
    bool Number()
    {
        const char* begin = m_at;
        const char* p = m_at;
        if (p != m_end && *p == '-')
            ++p;
        if (p == m_end || !Digit(*p))
            return false;
        if (*p == '0')
            ++p;
        else
            while (p != m_end && Digit(*p))
                ++p;
        const char* wholeEnd = p;
        bool whole = true;
        if (p != m_end && *p == '.') {
            whole = false;
            if (++p == m_end || !Digit(*p))
                return false;
            while (p != m_end && Digit(*p))
                ++p;
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            whole = false;
            if (++p != m_end && (*p == '+' || *p == '-'))
                ++p;
            if (p == m_end || !Digit(*p))
                return false;
            while (p != m_end && Digit(*p))
                ++p;
        }
        m_at = p;
        if (whole) {
            // Up to 18 digits fit either kind; longer ones are the library's to judge.
            const bool negative = *begin == '-';
            const char* digits = begin + (negative ? 1 : 0);
            if (wholeEnd - digits > 18)
                return false;
            std::uint64_t value = 0;
            for (const char* d = digits; d != wholeEnd; ++d)
                value = value * 10 + static_cast<std::uint64_t>(*d - '0');
            return negative ? m_builder.number_integer(-static_cast<std::int64_t>(value))
                            : m_builder.number_unsigned(value);
        }
        double value = 0.0;
        if (!ReadNumber(std::string_view(begin, static_cast<std::size_t>(p - begin)), value) ||
            !std::isfinite(value))
            return false;
        std::string text;
        return m_builder.number_float(value, text);
    }

    static constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);
    const char* m_at;
    const char* m_end;
    DocumentBuilder& m_builder;
};

bool ParseJson(const std::string& text, const FileScope& file, Document& out)
{
    const JsonArena::Use use(out.arena);
    {
        // The quick reading is kept only when it read the whole text and found nothing to say.
        std::vector<std::string> said;
        const FileScope quiet{file.display, &said};
        DocumentBuilder builder(text, quiet, out.json);
        if (QuickReader(text, builder).Read() && said.empty() && !builder.Duplicate())
            return true;
        out.json = Json();
    }
    DocumentBuilder builder(text, file, out.json);
    const bool parsed = Json::sax_parse(text, &builder);
    return parsed && !builder.Duplicate();
}

}
