#pragma once

#include <string>
#include <string_view>

namespace platform {

/// `text` in double quotes for a message, with its control characters, quotes and backslashes
/// escaped: a text read from a file that holds a line break then stays on its own line of the
/// log instead of reading as a message of the game. a"b<newline>c becomes "a\"b\nc".
std::string Quoted(std::string_view text);

/// `text` with its control characters escaped as Quoted does (and nothing else), for a text
/// shown without quotes: a key within a JSON pointer, a whole line of a message.
std::string Escaped(std::string_view text);

}
