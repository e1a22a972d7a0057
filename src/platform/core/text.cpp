/*
 * Makes text printable on one line by a single pass over its bytes; the two public functions
 * differ in whether quotes and backslashes are escaped too.
 */
#include "platform/core/text.h"

namespace platform {
namespace {

std::string Escape(std::string_view text, bool quotes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (quotes && (c == '\\' || c == '"'))
            out += std::string("\\") + c;
        else if (byte < 0x20 || byte == 0x7f)
            out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xf];
        else
            out += c;
    }
    return out;
}

}

std::string Quoted(std::string_view text)
{
    return "\"" + Escape(text, true) + "\"";
}

std::string Escaped(std::string_view text)
{
    return Escape(text, false);
}

}
