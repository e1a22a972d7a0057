#pragma once

#include "platform/ads/adverts.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace platform {

/// The game's own adverts: full-screen cards of the showroom and the shops, shown inside the
/// game's window with a close control that works once a short countdown has run out.
///
/// A worker thread does what an advert network would do off the game thread: it starts up
/// (raising the ready event from that thread once readyDelay has passed), and fetches a card
/// (waiting a network's delay, then decoding the picture into pixels). The game thread never
/// waits for it: IsLoaded only looks, Fetch only asks, and Show only takes what is there; the
/// picture becomes a texture at the next Draw. The provider holds a loaded advert back (IsLoaded
/// answers false) within firstAfter seconds of game time from the start, before the player has
/// finished firstRace races, and within minimumGap seconds after the last advert was shown.
class HouseAdverts final : public AdvertService
{
public:
    HouseAdverts(HouseAdvertConfig config, Log& log);
    /// Stops the worker, cutting short any delay it is waiting out.
    ~HouseAdverts() override;
    HouseAdverts(const HouseAdverts&) = delete;
    HouseAdverts& operator=(const HouseAdverts&) = delete;

    void Initialise(std::function<void()> onReady) override;
    bool IsLoaded() const override;
    void Show() override;
    /// Asks the worker for a card unless one is loaded or on its way; ignored before
    /// Initialise, as a network that was never started ignores it.
    void Fetch() override;
    AdvertWait Waiting() const override;
    bool Covering() const override { return m_shown.has_value(); }
    void CoverFrame(const std::vector<InputEvent>& events, double seconds) override;
    void Draw(Display& display) override;
    std::optional<RectPx> CloseControl() const override;
    bool Settle(double timeoutSeconds) override;

    /// The card covering the game, or nullptr.
    const AdvertCard* ShownCard() const;
    /// Seconds left before the covering advert can be closed; 0 once it can.
    double CloseCountdown() const { return m_countdown; }
    /// Closes the covering advert as its close control does: false while the countdown runs or
    /// when nothing covers the game.
    bool Close();
    /// Fetches the worker has finished, failed ones included.
    int FetchesDone() const;

private:
    struct Card
    {
        std::size_t index = 0;
        Image picture;
    };
    // Where the parts of the covering advert go on an output of `size` pixels.
    struct Layout
    {
        RectPx card;
        RectPx close;
        float scale = 1.0f;
    };
    static Layout LayoutFor(PixelSize size);
    void Work();
    // Under m_mutex: the worker has something to do.
    bool WorkWaiting() const;
    // What holds an advert back now, for the log; nothing when one may show.
    std::optional<std::string> HeldUntil() const;
    void ReportFailure();

    HouseAdvertConfig m_config;
    Log& m_log;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    // Guarded by m_mutex.
    bool m_stop = false;
    bool m_started = false;
    bool m_ready = false;
    std::vector<std::function<void()>> m_toNotify;
    bool m_fetchWanted = false;
    bool m_busy = false;
    std::optional<Card> m_loaded;
    Image m_closePicture;
    PixelSize m_output;
    std::string m_failure;
    int m_fetchesDone = 0;
    // The worker's own.
    std::mt19937_64 m_random;
    std::size_t m_nextCard = 0;

    // The game thread's own.
    std::optional<Card> m_shown;
    double m_countdown = 0.0;
    std::optional<double> m_lastShownAt;
    TextureId m_cardTexture;
    TextureId m_closeTexture;
    std::vector<TextureId> m_toRelease;

    std::thread m_worker;
};

}
