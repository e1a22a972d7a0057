#pragma once

#include <functional>

namespace platform {

/// The interstitial advert service. Show is called only right after IsLoaded answered true and
/// returns at once; the advert then covers the game until the player closes it.
class AdvertService
{
public:
    virtual ~AdvertService() = default;
    /// Starts the service. `onReady` is called once, possibly from another thread, when the
    /// service is ready; it must only set a flag.
    virtual void Initialise(std::function<void()> onReady) = 0;
    /// True when an advert can be shown at once.
    virtual bool IsLoaded() const = 0;
    /// Shows the loaded advert over the game and returns at once.
    virtual void Show() = 0;
    /// Asks for a new advert; does not wait for it.
    virtual void Fetch() = 0;
};

}
