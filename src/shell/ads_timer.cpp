/*
 * Starts the advert service and then asks it for an advert at intervals. The service reports ready
 * on its own thread, and all that crosses to the game thread is the atomic `start` flag, which
 * OnFrame polls before it counts down. The service holds a shared link instead of the component,
 * and Unlink empties that link under its mutex. The other two components act when their operations
 * are called: one shows a loaded advert, the other opens a web page.
 */
#include "shell/ads_timer.h"

#include "platform/ads/adverts.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/content/settings.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "shell/web_page.h"

#include <mutex>
#include <string>

namespace shell {
namespace {

std::string WaitLine(const platform::AdvertWait& wait)
{
    using Why = platform::AdvertWait::Why;
    // NothingLoaded breaks out to the return after the switch, so that text also answers for a
    // value no case names.
    switch (wait.why) {
    case Why::NothingLoaded:
        break;
    case Why::Fetching:
        return "advert timer done: no advert is loaded yet, the one asked for is on its way";
    case Why::HeldBack:
        return "advert timer done: an advert is loaded and held back until " + wait.until +
               ", nothing is requested";
    case Why::Off:
        return "advert timer done: adverts are off, nothing is requested";
    }
    return "advert timer done: no advert is loaded, a new one is requested";
}

}

// What the advert service holds on to instead of the component: the service's thread may raise
// the ready event after the component is gone, and then finds the link empty.
struct AdsTimer::ReadyLink
{
    std::mutex mutex;
    AdsTimer* timer = nullptr;
};

AdsTimer::~AdsTimer()
{
    Unlink();
}

void AdsTimer::OnStart()
{
    if (GetWorld().FindAllByTag(kManagerTag).size() >= 2)
        Owner().Destroy(); // another boot object runs the timer already
    Owner().KeepAcrossScenes();
    if (auto* ads = GetWorld().FindService<platform::AdvertService>()) {
        m_link = std::make_shared<ReadyLink>();
        m_link->timer = this;
        ads->Initialise([link = m_link] {
            std::lock_guard lock(link->mutex);
            if (link->timer)
                link->timer->loadL();
        });
    }
    if (auto* scenes = GetWorld().FindService<platform::SceneManager>())
        scenes->Load(1);
}

void AdsTimer::OnDestroy()
{
    Unlink();
}

void AdsTimer::Unlink()
{
    if (!m_link)
        return;
    // loadL runs under this same mutex: once the lock is held here, no ready event is halfway
    // through the component, and a later one finds null. Emptying the link a second time, from the
    // destructor, changes nothing.
    std::lock_guard lock(m_link->mutex);
    m_link->timer = nullptr;
}

void AdsTimer::loadL()
{
    start.store(true, std::memory_order_release);
}

void AdsTimer::OnFrame()
{
    // Pairs with the release store in loadL. The countdown stands still until the flag is seen.
    if (!start.load(std::memory_order_acquire))
        return;
    adTimeOut -= static_cast<float>(platform::TicksToSeconds(GetWorld().GetClock().FrameDelta()));
    if (adTimeOut > 0.0f)
        return;
    auto* ads = GetWorld().FindService<platform::AdvertService>();
    platform::Log& log = GetWorld().GetLog();
    if (ads && ads->IsLoaded()) {
        log.Info("advert timer done: an advert is ready to show");
    } else if (ads) {
        // The line says what the fetch that follows does: it asks for an advert only when
        // nothing is loaded or on its way.
        log.Info(WaitLine(ads->Waiting()));
        ads->Fetch();
    }
    SwitchTimeOut();
}

void AdsTimer::SwitchTimeOut()
{
    // From 0 the count rises to 1, so timeOutMax is used and the count returns to 0. Started at -2
    // it gives timeOutMin twice (at -1 and 0), then timeOutMax.
    ++counter;
    if (counter > 0) {
        adTimeOut = timeOutMax;
        counter = 0;
    } else {
        adTimeOut = timeOutMin;
    }
}

void AdsShow::ShowAd()
{
    auto* ads = GetWorld().FindService<platform::AdvertService>();
    if (ads && ads->IsLoaded())
        ads->Show();
}

void PrivacyOpen::OpenPP()
{
    OpenWebPage(GetWorld(), GetWorld().Service<platform::Settings>().Values().privacyPolicy1);
}

void RegisterAdsComponents(platform::ComponentRegistry& registry)
{
    registry.Register<AdsTimer>("AdsTimer");
    registry.Register<AdsShow>("AdsShow").Operation("ShowAd", &AdsShow::ShowAd);
    registry.Register<PrivacyOpen>("PrivacyOpen").Operation("OpenPP", &PrivacyOpen::OpenPP);
}

}
