#pragma once

namespace platform {
class ComponentRegistry;
}

namespace app {

/// Registers every component type content may name: the engine's and the game's.
void RegisterComponents(platform::ComponentRegistry& registry);

}
