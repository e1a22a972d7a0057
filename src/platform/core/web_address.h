#pragma once

#include <string_view>

namespace platform {

/// True for an address the game may hand to a browser: "http://" or "https://" (in any case)
/// followed by a host, and no space or control character anywhere. Anything else, such as a
/// file, a program or another scheme, is not a web page.
bool IsWebAddress(std::string_view url);

}
