#pragma once

#include <string>
#include <string_view>

namespace platform {

/// `text` in double quotes for a message, with its control characters, quotes and backslashes
/// escaped: a key read from a file that holds a line break then stays on its own line of the log
/// instead of reading as a message of the game. "a\nb" becomes "\"a\\nb\"".
std::string Quoted(std::string_view text);

/// `text` with the same escapes as Quoted, without the quotes: for a text shown inside another
/// one, such as a key within a JSON pointer.
std::string Escaped(std::string_view text);

}
