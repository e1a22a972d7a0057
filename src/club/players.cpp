/*
 * Checks and normalises what identifies a player: the name shown on the board and the secret key
 * sent in a header. The functions keep no state and build on one another only through the caller:
 * a name is percent-decoded before it is checked and folded, and a key is cut from its header,
 * checked for form and then digested. Bad input is reported through the return value, not by an
 * exception.
 */
#include "club/players.h"

#include "platform/server/digest.h"

#include <algorithm>
#include <cstdint>

namespace club {

namespace {

// Decodes the UTF-8 sequence at `text[i]` into `code`, advancing `i`; false for a malformed,
// overlong or surrogate sequence.
bool NextCodePoint(std::string_view text, std::size_t& i, std::uint32_t& code)
{
    // Plain char may be signed, so without the cast bytes from 0x80 up could turn negative in the
    // comparisons below.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // The smallest code point that needs this many bytes; anything below it is an overlong
    // spelling.
    std::uint32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        ++i;
        return true;
    }
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        code = lead & 0x1f;
        least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        code = lead & 0x0f;
        least = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return false;
    }
    // Tested before the continuation bytes are read, so a sequence cut off at the end never reads
    // past the text.
    if (i + length > text.size())
        return false;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80)
            return false;
        // Each continuation byte adds six bits: for C3 A9, 3 * 64 + 0x29 = 233, which is U+00E9.
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return false;
    i += length;
    return true;
}

// Characters that print nothing or change how the text around them reads.
bool IsHidden(std::uint32_t c)
{
    // The last test catches the two final code points of each plane, such as U+FFFE and U+1FFFF.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xad || c == 0x34f || c == 0x61c ||
           (c >= 0x115f && c <= 0x1160) || (c >= 0x17b4 && c <= 0x17b5) ||
           (c >= 0x180b && c <= 0x180f) || (c >= 0x200b && c <= 0x200f) ||
           (c >= 0x2028 && c <= 0x202f) || (c >= 0x205f && c <= 0x206f) || c == 0x3164 ||
           (c >= 0xfe00 && c <= 0xfe0f) || c == 0xfeff || c == 0xffa0 ||
           (c >= 0xfff0 && c <= 0xfffb) || (c >= 0xe0000 && c <= 0xe0fff) ||
           (c >= 0xe000 && c <= 0xf8ff) || (c >= 0xf0000) || (c & 0xfffe) == 0xfffe;
}

bool IsSpace(std::uint32_t c)
{
    return c == 0x20 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x3000;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}

std::string NameProblem(std::string_view name)
{
    if (name.empty())
        return "the name is empty";
    std::size_t count = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    // NextCodePoint advances `i` itself, so the loop has no step of its own.
    for (std::size_t i = 0; i < name.size();) {
        std::uint32_t code = 0;
        if (!NextCodePoint(name, i, code))
            return "the name is not valid UTF-8";
        if (IsHidden(code))
            return "the name has a character that does not print";
        if (count == 0)
            first = code;
        last = code;
        // Code points are counted, not bytes: 20 two-byte letters pass although they take 40
        // bytes. The 21st ends the loop at once, however long the rest is.
        if (++count > kNameLimit)
            return "the name is longer than 20 characters";
    }
    if (IsSpace(first) || IsSpace(last))
        return "the name starts or ends with a space";
    return "";
}

std::string FoldedName(std::string_view name)
{
    std::string folded(name);
    // Bytes of multi-byte UTF-8 characters lie outside A to Z, so they pass through untouched and
    // accented capitals stay distinct from their small forms.
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return folded;
}

bool IsPlayerKey(std::string_view key)
{
    // Upper-case digits are refused, which leaves one spelling, and so one digest, for a key.
    return key.size() == 64 && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string KeyDigest(std::string_view key)
{
    // The digest is taken over the characters as given, not over the bytes the hexadecimal digits
    // stand for.
    return platform::Sha256Hex(key);
}

std::string BearerKey(std::string_view authorization)
{
    constexpr std::string_view kScheme = "Bearer ";
    // The length test comes first because std::equal reads as many characters as the scheme has.
    // Only the first letter may differ in case: "bearer " is accepted and "BEARER " is not.
    if (authorization.size() <= kScheme.size() ||
        !std::equal(kScheme.begin(), kScheme.end(), authorization.begin(),
                    [](char a, char b) { return a == b || (a == 'B' && b == 'b'); }))
        return "";
    std::string_view key = authorization.substr(kScheme.size());
    while (!key.empty() && key.front() == ' ')
        key.remove_prefix(1);
    while (!key.empty() && key.back() == ' ')
        key.remove_suffix(1);
    // A value of nothing but spaces after the scheme ends up empty; the form of the key is left to
    // IsPlayerKey.
    return std::string(key);
}

bool DecodePercent(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must be there: "%20" passes with 2 < 3 and gives 2 * 16 + 0 = 32, a space,
        // while "%4" fails with 2 >= 2.
        if (i + 2 >= text.size())
            return false;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

}
