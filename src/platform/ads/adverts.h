#pragma once

#include "platform/content/advert_cards.h"
#include "platform/draw/render.h"
#include "platform/input/window_events.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Log;

/// What stands between the game and an advert while IsLoaded answers false, as the advert timer
/// writes it in its log.
struct AdvertWait
{
    enum class Why
    {
        /// Nothing is loaded and nothing is on its way: a fetch asks for an advert.
        NothingLoaded,
        /// A fetch asked for earlier is under way: another one asks for nothing more.
        Fetching,
        /// An advert is loaded but the provider holds it back for now (`until`).
        HeldBack,
        /// Adverts are off, or the provider has nothing to fetch: a fetch asks for nothing.
        Off
    };
    Why why = Why::NothingLoaded;
    /// While held back: until when, as the log says it ("120 s after the last advert").
    std::string until;
};

/// The interstitial advert service. Show is called only right after IsLoaded answered true and
/// returns at once; the advert then covers the game until the player closes it.
///
/// A provider whose adverts the platform shows in a window of its own (a phone's advert
/// network) needs only the first four operations. A provider that shows its adverts inside the
/// game's own window also covers the game: while Covering answers true the app pauses the
/// game, gives the player's input to CoverFrame and draws the advert with Draw, over
/// everything else.
class AdvertService
{
public:
    virtual ~AdvertService() = default;
    /// Starts the service. `onReady` is called once, possibly from another thread, when the
    /// service is ready; it must only set a flag. Each call subscribes one more handler.
    virtual void Initialise(std::function<void()> onReady) = 0;
    /// True when an advert can be shown at once.
    virtual bool IsLoaded() const = 0;
    /// Shows the loaded advert over the game and returns at once.
    virtual void Show() = 0;
    /// Asks for a new advert; does not wait for it.
    virtual void Fetch() = 0;
    /// While IsLoaded answers false: why, and so what a Fetch now would do. A network that
    /// reports nothing of its own answers NothingLoaded.
    virtual AdvertWait Waiting() const { return {}; }

    /// True while a shown advert covers the game window.
    virtual bool Covering() const { return false; }
    /// One frame while Covering: the player's input of the frame, and how long the frame
    /// lasted, seconds (real time in a window, the fixed frame in a headless run).
    virtual void CoverFrame(const std::vector<InputEvent>& events, double seconds)
    {
        (void)events;
        (void)seconds;
    }
    /// Draws the covering advert over the frame; called every drawn frame, covering or not.
    virtual void Draw(Display& display) { (void)display; }
    /// Where the advert's close control lies (output pixels, from the top left, y down) once
    /// the player can close the advert; nothing before that or while nothing covers the game.
    virtual std::optional<RectPx> CloseControl() const { return std::nullopt; }
    /// Waits, in real time and at most `timeoutSeconds`, until the work in hand (the start, a
    /// fetch) is done. True when nothing is left in hand. Scripted runs wait here, so that a
    /// run repeats whatever the machine's speed.
    virtual bool Settle(double timeoutSeconds)
    {
        (void)timeoutSeconds;
        return true;
    }
};

/// The player's switch for adverts, in front of any provider: while it is off nothing is
/// loaded, shown or fetched, and a provider not yet started is not started until it is on.
class AdvertSwitch final : public AdvertService
{
public:
    AdvertSwitch(std::unique_ptr<AdvertService> provider, bool on);

    /// Turns adverts on or off. An advert already covering the game stays until it is closed.
    void SetOn(bool on);
    bool On() const { return m_on; }

    void Initialise(std::function<void()> onReady) override;
    bool IsLoaded() const override;
    void Show() override;
    void Fetch() override;
    AdvertWait Waiting() const override;
    bool Covering() const override;
    void CoverFrame(const std::vector<InputEvent>& events, double seconds) override;
    void Draw(Display& display) override;
    std::optional<RectPx> CloseControl() const override;
    bool Settle(double timeoutSeconds) override;

private:
    std::unique_ptr<AdvertService> m_provider;
    bool m_on;
    // Handlers subscribed while adverts were off: they reach the provider when turned on.
    std::vector<std::function<void()>> m_waiting;
};

/// How the house provider, the game's own adverts, behaves. The defaults are what the game
/// ships with; tests shorten the delays.
struct HouseAdvertConfig
{
    /// The cards shown in turn; at least one, or the provider never loads an advert.
    std::vector<AdvertCard> cards;
    /// The picture of the close control (a round button drawn in light grey).
    std::filesystem::path closeImage;
    /// Real seconds from Initialise until the ready event, as a network's start-up takes.
    double readyDelay = 0.6;
    /// Real seconds a fetch takes, drawn between the two for each fetch.
    double fetchDelayMin = 0.8;
    double fetchDelayMax = 2.4;
    /// Seconds of play after an advert is closed before another is loaded: no two adverts
    /// within two minutes.
    double minimumGap = 120.0;
    /// Seconds of play from the start of the program before the first advert is loaded: none
    /// in the first five minutes.
    double firstAfter = 300.0;
    /// Races the player must have finished before an advert is loaded: none before the
    /// player's third race (so none as a new player leaves the first race, won, lost or left).
    int firstRace = 3;
    /// The races the player has finished on this profile; called on the game thread only.
    /// Without it the races are not counted.
    std::function<int()> racesFinished;
    /// Seconds an advert shows before the player can close it.
    double closeAfter = 5.0;
    /// The game time now, seconds (the gap is counted in it; it stands still while an advert
    /// covers the game). Called on the game thread only.
    std::function<double()> gameTime;
    /// Output size the cards are rasterised for until the first Draw tells the real one.
    PixelSize output{1280, 720};
    /// Seeds the fetch delays and the order of the cards.
    std::uint64_t seed = 1;
};

/// The names CreateAdvertService knows: "house", the game's own cards, and "unavailable", a
/// provider that never becomes ready (a platform without adverts, such as a browser).
inline constexpr const char* kHouseAdverts = "house";
inline constexpr const char* kNoAdverts = "unavailable";

/// Makes the provider named `provider` behind a switch set to `on`. An unknown name writes one
/// warning and gives the unavailable provider: the game plays on without adverts.
std::unique_ptr<AdvertSwitch> CreateAdvertService(const std::string& provider, bool on,
                                                  HouseAdvertConfig house, Log& log);

}
