/*
 * Passes an address on only after it is recognised as a web address, and only if an opener exists.
 */
#include "shell/web_page.h"

#include "platform/content/settings.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"

namespace shell {

bool OpenWebPage(platform::World& world, const std::string& address)
{
    auto* opener = world.FindService<platform::UrlOpener>();
    return opener && platform::IsWebAddress(address) && opener->OpenUrl(address);
}

}
