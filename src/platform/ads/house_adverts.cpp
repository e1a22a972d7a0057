/*
 * Shows full-screen advert cards inside the game window. One worker thread starts the service,
 * runs the ready handlers and decodes pictures; the game thread does the rest. Initialise and
 * Fetch leave requests under m_mutex and wake Work, which puts a decoded card in m_loaded. Show
 * moves it to m_shown, CoverFrame runs the countdown and handles closing input, and Draw makes the
 * textures and releases them after Close. Initialise has to come before Fetch. The shown card,
 * countdown and textures need no lock because they stay on the game thread.
 */
#include "platform/ads/house_adverts.h"

#include "platform/core/log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>

namespace platform {
namespace {

// The cards are drawn for a 1280 × 720 screen and scaled to fit the output, letterboxed.
constexpr float kCardWidth = 1280.0f;
constexpr float kCardHeight = 720.0f;
// The close control: a round button of this size (reference pixels) whose centre sits this far
// in from the card's top right corner.
constexpr float kCloseSize = 76.0f;
constexpr float kCloseInset = 62.0f;

constexpr Color kSlate{0.118f, 0.145f, 0.188f, 1.0f};
constexpr Color kAccent{1.0f, 0.541f, 0.122f, 1.0f};
constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kShade{0.0f, 0.0f, 0.0f, 0.55f};

std::chrono::duration<double> Seconds(double s)
{
    return std::chrono::duration<double>(std::max(s, 0.0));
}

float RasterScale(PixelSize output)
{
    // The smaller ratio keeps the whole card on screen: 1920 × 1200 gives min(1.5, 1.67) = 1.5.
    // The clamp keeps the decode size usable for extreme outputs, such as a window of zero height.
    const float scale = std::min(static_cast<float>(output.width) / kCardWidth,
                                 static_cast<float>(output.height) / kCardHeight);
    return std::clamp(scale, 0.25f, 4.0f);
}

// "300 s", "120 s": a length of game time as the log gives it.
std::string SecondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f s", seconds);
    return text;
}

bool Inside(const RectPx& r, float x, float y)
{
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

}

HouseAdverts::HouseAdverts(HouseAdvertConfig config, Log& log)
    : m_config(std::move(config)), m_log(log), m_output(m_config.output), m_random(m_config.seed)
{
    // The check avoids a remainder by zero when there are no cards. m_random needs no lock here,
    // as the worker does not exist yet.
    if (!m_config.cards.empty())
        m_nextCard = static_cast<std::size_t>(m_random() % m_config.cards.size());
    // Started last, because Work reads the members set up above as soon as it runs.
    m_worker = std::thread([this] { Work(); });
}

HouseAdverts::~HouseAdverts()
{
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // condition and going to sleep.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void HouseAdverts::Initialise(std::function<void()> onReady)
{
    {
        std::lock_guard lock(m_mutex);
        m_started = true;
        // An empty handler still starts the service but is not queued, since calling an empty
        // std::function throws.
        if (onReady)
            m_toNotify.push_back(std::move(onReady));
    }
    m_wake.notify_all();
}

// Reads m_shown and calls the config's callbacks, so it belongs to the game thread and runs
// without m_mutex. With the default gap, an advert shown at 400 s holds the next one back until
// exactly 520 s.
std::optional<std::string> HouseAdverts::HeldUntil() const
{
    if (m_shown)
        return "the advert on show is closed";
    if (m_config.racesFinished && m_config.racesFinished() < m_config.firstRace)
        return "the player has finished " + std::to_string(m_config.firstRace) + " races";
    if (!m_config.gameTime)
        return std::nullopt;
    const double now = m_config.gameTime();
    if (now < m_config.firstAfter)
        return SecondsText(m_config.firstAfter) + " of play";
    if (m_lastShownAt && now - *m_lastShownAt < m_config.minimumGap)
        return SecondsText(m_config.minimumGap) + " after the last advert";
    return std::nullopt;
}

bool HouseAdverts::IsLoaded() const
{
    if (HeldUntil())
        return false;
    std::lock_guard lock(m_mutex);
    return m_loaded.has_value();
}

AdvertWait HouseAdverts::Waiting() const
{
    std::optional<std::string> held = HeldUntil();
    std::lock_guard lock(m_mutex);
    // A hold is reported only when a card is loaded. Without one a fetch is still useful, because
    // cards can be fetched ahead while the hold lasts.
    if (m_loaded && held)
        return {AdvertWait::Why::HeldBack, std::move(*held)};
    if (m_fetchWanted || m_busy)
        return {AdvertWait::Why::Fetching, {}};
    if (!m_started || m_config.cards.empty())
        return {AdvertWait::Why::Off, {}};
    return {AdvertWait::Why::NothingLoaded, {}};
}

void HouseAdverts::Show()
{
    // The card cannot vanish between this check and the lock below: the worker only fills
    // m_loaded, and this method alone empties it.
    if (!IsLoaded())
        return;
    std::lock_guard lock(m_mutex);
    m_shown = std::move(m_loaded);
    // A moved-from optional still has a value. Without the reset IsLoaded could answer true again
    // for an empty card, and Fetch would refuse to ask for a new one.
    m_loaded.reset();
    m_countdown = m_config.closeAfter;
    if (m_config.gameTime)
        m_lastShownAt = m_config.gameTime();
}

void HouseAdverts::Fetch()
{
    // The worker only stores a failure's text; it reaches the log here, on the caller's thread, at
    // the next Fetch.
    ReportFailure();
    {
        std::lock_guard lock(m_mutex);
        // Keeps at most one card loaded or under way. The empty check also protects the remainder
        // taken in Work.
        if (!m_started || m_loaded || m_fetchWanted || m_busy || m_config.cards.empty())
            return;
        m_fetchWanted = true;
    }
    m_wake.notify_all();
}

void HouseAdverts::ReportFailure()
{
    std::string failure;
    {
        std::lock_guard lock(m_mutex);
        failure = std::exchange(m_failure, {});
    }
    if (!failure.empty())
        m_log.Warn("an advert card cannot be shown: " + failure);
}

bool HouseAdverts::WorkWaiting() const
{
    // These cases must match the branches in Work, whose last branch takes whatever is left to be
    // a fetch. Handlers and fetches wait for m_ready, so a request made early stays pending until
    // start-up is done.
    return (m_started && !m_ready) || (m_ready && !m_toNotify.empty()) ||
           (m_ready && m_fetchWanted);
}

void HouseAdverts::Work()
{
    // Held for the whole loop except while waiting, decoding or calling handlers, so the game
    // thread is not blocked by slow work.
    std::unique_lock lock(m_mutex);
    const auto stopping = [this] { return m_stop; };
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || WorkWaiting(); });
        if (m_stop)
            return;
        m_busy = true;
        // One job per pass, in fixed order: start-up, then ready handlers, then a fetch. Handlers
        // subscribed after start-up take the second branch as well.
        if (!m_ready) {
            // The network's start-up; the close control's picture is made meanwhile.
            if (m_wake.wait_for(lock, Seconds(m_config.readyDelay), stopping))
                return;
            // The scale is read under the lock because the game thread changes m_output; the slow
            // decode then runs unlocked.
            const float scale = RasterScale(m_output);
            lock.unlock();
            std::string error;
            Image close = m_config.closeImage.empty()
                              ? Image{}
                              : DecodeImage(m_config.closeImage, scale, error);
            lock.lock();
            m_closePicture = std::move(close);
            if (!error.empty())
                m_failure = error;
            // Start-up completes even when the close picture fails to decode; that only leaves a
            // message for the log.
            m_ready = true;
        } else if (!m_toNotify.empty()) {
            // The ready event, raised from this thread; each handler only sets a flag.
            std::vector<std::function<void()>> handlers = std::exchange(m_toNotify, {});
            // The handlers were moved out first, so each is called once, and one that calls
            // Initialise neither deadlocks nor alters the list being walked.
            lock.unlock();
            for (const auto& handler : handlers)
                handler();
            lock.lock();
        } else {
            // From here m_busy marks the fetch as under way, so Fetch keeps refusing a second one.
            m_fetchWanted = false;
            // The distribution requires its lower bound not to exceed the upper one, so a maximum
            // below the minimum is raised to it.
            std::uniform_real_distribution<double> delay(
                m_config.fetchDelayMin, std::max(m_config.fetchDelayMin, m_config.fetchDelayMax));
            if (m_wake.wait_for(lock, Seconds(delay(m_random)), stopping))
                return;
            const std::size_t index = m_nextCard;
            // Moves on whether or not the decode succeeds, so a bad picture does not block the
            // rest. Three cards starting at index 2 come as 2, 0, 1.
            m_nextCard = (m_nextCard + 1) % m_config.cards.size();
            const std::filesystem::path file = m_config.cards[index].image;
            const float scale = RasterScale(m_output);
            lock.unlock();
            std::string error;
            Image picture = DecodeImage(file, scale, error);
            lock.lock();
            // Empty pixels mean the decode failed. m_loaded then stays empty, and a later Fetch
            // can ask for the next card.
            if (picture.rgba.empty())
                m_failure = error;
            else
                m_loaded = Card{index, std::move(picture)};
            ++m_fetchesDone;
        }
        m_busy = false;
        m_idle.notify_all();
    }
}

bool HouseAdverts::Settle(double timeoutSeconds)
{
    std::unique_lock lock(m_mutex);
    // Testing WorkWaiting as well as m_busy covers the moment when a request is made but the
    // worker has not woken yet.
    return m_idle.wait_for(lock, Seconds(timeoutSeconds),
                           [this] { return !m_busy && !WorkWaiting(); });
}

int HouseAdverts::FetchesDone() const
{
    std::lock_guard lock(m_mutex);
    return m_fetchesDone;
}

const AdvertCard* HouseAdverts::ShownCard() const
{
    // Points into the config's cards, which do not change after construction, so the pointer
    // outlives the advert itself.
    return m_shown ? &m_config.cards[m_shown->index] : nullptr;
}

HouseAdverts::Layout HouseAdverts::LayoutFor(PixelSize size)
{
    const auto w = static_cast<float>(size.width);
    const auto h = static_cast<float>(size.height);
    Layout layout;
    // At 1920 × 1200 the scale is 1.5, so the card is 1920 × 1080 with its top at y = 60. The
    // close centre is then (1827, 153) and its 114-pixel square starts at (1770, 96).
    layout.scale = std::min(w / kCardWidth, h / kCardHeight);
    const float s = layout.scale;
    layout.card = {(w - kCardWidth * s) * 0.5f, (h - kCardHeight * s) * 0.5f, kCardWidth * s,
                   kCardHeight * s};
    const float cx = layout.card.x + layout.card.w - kCloseInset * s;
    const float cy = layout.card.y + kCloseInset * s;
    layout.close = {cx - kCloseSize * s * 0.5f, cy - kCloseSize * s * 0.5f, kCloseSize * s,
                    kCloseSize * s};
    return layout;
}

std::optional<RectPx> HouseAdverts::CloseControl() const
{
    if (!m_shown || m_countdown > 0.0)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    return LayoutFor(m_output).close;
}

bool HouseAdverts::Close()
{
    if (!m_shown || m_countdown > 0.0)
        return false;
    m_shown.reset();
    // Releasing a texture needs the Display, which is not at hand here, so the ids wait for the
    // next Draw. Clearing them makes the next advert create its own.
    for (TextureId* texture : {&m_cardTexture, &m_closeTexture})
        if (texture->Valid())
            m_toRelease.push_back(std::exchange(*texture, {}));
    return true;
}

void HouseAdverts::CoverFrame(const std::vector<InputEvent>& events, double seconds)
{
    if (!m_shown)
        return;
    // Close and CloseControl test for a countdown above zero, so a tiny remainder left by rounding
    // would keep the advert shut for one more frame.
    m_countdown -= std::max(seconds, 0.0);
    // Frames of 1/60 s add up to the countdown's seconds only within rounding.
    if (m_countdown < 1e-6)
        m_countdown = 0.0;
    for (const InputEvent& event : events) {
        // Applied in event order, so a click later in the same frame is tested against the new
        // size.
        if (const auto* resized = std::get_if<WindowResizedEvent>(&event)) {
            std::lock_guard lock(m_mutex);
            m_output = {resized->width, resized->height};
            continue;
        }
        bool closing = false;
        // Key repeats are ignored, so holding Escape through the countdown does not close the
        // advert when it ends. Close itself refuses while time remains.
        if (const auto* key = std::get_if<KeyEvent>(&event))
            closing = key->key == Key::Escape && key->down && !key->repeat;
        if (const auto* pad = std::get_if<PadButtonEvent>(&event))
            closing = pad->button == PadButton::B && pad->down;
        // Worked out per event because a resize may have come just before. It is empty during the
        // countdown, which rules out mouse and touch; both act on release.
        const std::optional<RectPx> close = CloseControl();
        if (const auto* button = std::get_if<MouseButtonEvent>(&event))
            closing = close && button->button == MouseButton::Left && !button->down &&
                      Inside(*close, button->x, button->y);
        if (const auto* finger = std::get_if<FingerEvent>(&event))
            closing =
                close && finger->phase == FingerPhase::Up && Inside(*close, finger->x, finger->y);
        if (closing && Close())
            return;
    }
}

void HouseAdverts::Draw(Display& display)
{
    // Comes before the early return below, so a closed advert's textures are freed even though
    // nothing covers the game any more.
    for (TextureId texture : std::exchange(m_toRelease, {}))
        display.ReleaseImage(texture);
    const PixelSize output = display.OutputSize();
    Image closePicture;
    {
        std::lock_guard lock(m_mutex);
        // Updated on every call, covering or not, so that the worker's next decode fits the real
        // window.
        m_output = output;
        if (m_shown && !m_closeTexture.Valid())
            closePicture = m_closePicture;
    }
    if (!m_shown)
        return;
    if (!m_cardTexture.Valid()) {
        m_cardTexture = display.CreateTexture(m_shown->picture);
        m_shown->picture = {}; // the texture holds it now
    }
    if (!m_closeTexture.Valid() && !closePicture.rgba.empty())
        m_closeTexture = display.CreateTexture(closePicture);

    const Layout layout = LayoutFor(output);
    const float s = layout.scale;
    const RectPx& card = layout.card;
    // Fills the whole output first, which colours the bars beside or above the card when the
    // shapes differ.
    display.FillRect(
        {0.0f, 0.0f, static_cast<float>(output.width), static_cast<float>(output.height)}, kSlate);
    display.DrawImage(
        m_cardTexture,
        {{card.x, card.y}, {card.w, card.h}, 0.0f, kWhite, false, false, {0.0f, 0.0f}});

    const AdvertCard& shown = m_config.cards[m_shown->index];
    TextStyle title;
    // Text sizes and offsets are in the card's 1280 × 720 pixels times s: at 1920 × 1080 the title
    // is 58 × 1.5 = 87 pixels.
    title.sizePx = static_cast<int>(std::lround(58.0f * s));
    title.bold = true;
    title.color = kWhite;
    title.verticalAlign = TextVerticalAlign::Top;
    display.DrawText(shown.title, title,
                     {card.x + 72.0f * s, card.y + 96.0f * s, card.w * 0.6f, 80.0f * s});
    TextStyle line = title;
    line.sizePx = static_cast<int>(std::lround(28.0f * s));
    line.bold = false;
    display.DrawText(shown.line, line,
                     {card.x + 74.0f * s, card.y + 172.0f * s, card.w * 0.6f, 40.0f * s});

    // The badge that says what this is, in the top left corner.
    const RectPx badge{card.x + 24.0f * s, card.y + 24.0f * s, 108.0f * s, 34.0f * s};
    display.FillRect(badge, kAccent);
    TextStyle badgeText;
    badgeText.sizePx = static_cast<int>(std::lround(20.0f * s));
    badgeText.bold = true;
    badgeText.color = kWhite;
    badgeText.align = TextAlign::Centre;
    display.DrawText("ADVERT", badgeText, badge);

    const RectPx& close = layout.close;
    display.DrawImage(m_closeTexture, {{close.x, close.y},
                                       {close.w, close.h},
                                       0.0f,
                                       m_countdown > 0.0 ? kShade : kSlate,
                                       false,
                                       false,
                                       {0.0f, 0.0f}});
    TextStyle mark = badgeText;
    mark.sizePx = static_cast<int>(std::lround((m_countdown > 0.0 ? 30.0f : 44.0f) * s));
    // Rounding up shows 5 for 4.2 s left and 1 for 0.3 s, so the cross replaces the number just
    // when the advert can be closed.
    const std::string text =
        m_countdown > 0.0 ? std::to_string(static_cast<int>(std::ceil(m_countdown))) : "\u00d7";
    display.DrawText(text, mark, close);
}

}
