#include "app/components.h"

#include "platform/registry.h"

namespace app {

void RegisterComponents(platform::ComponentRegistry& registry)
{
    (void)registry;
}

}
