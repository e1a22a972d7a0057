#pragma once

#include <string>

namespace platform {
class World;
}

namespace shell {

/// Hands `address` to the system's browser (the world's UrlOpener) when it is an http or https
/// address; anything else is never opened. False when nothing was handed over.
bool OpenWebPage(platform::World& world, const std::string& address);

}
