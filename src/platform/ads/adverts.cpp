/*
 * Puts an on/off switch in front of an advert provider and picks that provider by name. While the
 * switch is off, requests to start, show or fetch stop here, and ready handlers queue until
 * SetOn(true) passes them on. Calls that concern an advert already on screen, and Settle, reach
 * the provider whatever the switch says.
 */
#include "platform/ads/adverts.h"

#include "platform/ads/house_adverts.h"
#include "platform/core/log.h"

#include <utility>

namespace platform {
namespace {

// A platform without adverts: it never becomes ready and never has an advert to show.
class UnavailableAdverts final : public AdvertService
{
public:
    void Initialise(std::function<void()>) override {}
    bool IsLoaded() const override { return false; }
    void Show() override {}
    void Fetch() override {}
    AdvertWait Waiting() const override { return {AdvertWait::Why::Off, {}}; }
};

}

AdvertSwitch::AdvertSwitch(std::unique_ptr<AdvertService> provider, bool on)
    : m_provider(std::move(provider)), m_on(on)
{}

void AdvertSwitch::SetOn(bool on)
{
    m_on = on;
    if (!m_on)
        return;
    // The queue is emptied before the handlers are passed on, so a second SetOn(true) finds
    // nothing and subscribes no handler twice.
    for (auto& handler : std::exchange(m_waiting, {}))
        m_provider->Initialise(std::move(handler));
}

void AdvertSwitch::Initialise(std::function<void()> onReady)
{
    if (m_on)
        m_provider->Initialise(std::move(onReady));
    else
        m_waiting.push_back(std::move(onReady));
}

bool AdvertSwitch::IsLoaded() const
{
    return m_on && m_provider->IsLoaded();
}

void AdvertSwitch::Show()
{
    if (m_on)
        m_provider->Show();
}

void AdvertSwitch::Fetch()
{
    if (m_on)
        m_provider->Fetch();
}

AdvertWait AdvertSwitch::Waiting() const
{
    if (!m_on)
        return {AdvertWait::Why::Off, {}};
    return m_provider->Waiting();
}

bool AdvertSwitch::Covering() const
{
    // Not tied to m_on: if it were, switching off under a covering advert would hide it from the
    // app while the provider still held it as shown.
    return m_provider->Covering();
}

void AdvertSwitch::CoverFrame(const std::vector<InputEvent>& events, double seconds)
{
    m_provider->CoverFrame(events, seconds);
}

void AdvertSwitch::Draw(Display& display)
{
    m_provider->Draw(display);
}

std::optional<RectPx> AdvertSwitch::CloseControl() const
{
    return m_provider->CloseControl();
}

bool AdvertSwitch::Settle(double timeoutSeconds)
{
    return m_provider->Settle(timeoutSeconds);
}

std::unique_ptr<AdvertSwitch> CreateAdvertService(const std::string& provider, bool on,
                                                  HouseAdvertConfig house, Log& log)
{
    std::unique_ptr<AdvertService> made;
    if (provider == kHouseAdverts) {
        made = std::make_unique<HouseAdverts>(std::move(house), log);
    } else {
        // Asking for kNoAdverts by name is a normal choice and gives no warning; other unknown
        // names end in the same provider.
        if (provider != kNoAdverts)
            log.Warn("there is no advert provider \"" + provider + "\": playing without adverts");
        made = std::make_unique<UnavailableAdverts>();
    }
    return std::make_unique<AdvertSwitch>(std::move(made), on);
}

}
