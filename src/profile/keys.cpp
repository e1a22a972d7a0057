/*
 * Appends the text and index parts that Key joins into a profile key.
 */
#include "profile/keys.h"

#include <cassert>
#include <charconv>

namespace profile {

void AppendKeyPart(std::string& key, std::string_view text)
{
    key += text;
}

void AppendKeyPart(std::string& key, int index)
{
    assert(index >= 0 && "indices in profile keys are never negative");
    // Sixteen chars exceed the longest 32-bit int.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    key.append(digits, end);
}

}
