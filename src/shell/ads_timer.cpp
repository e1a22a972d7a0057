/*
 * Boots the advert service, then asks for adverts on a countdown, beside two small controls that
 * show an advert or open a web page. The service reports ready through a callback, which only
 * raises an atomic flag; the game thread polls that flag in OnFrame and does the countdown and the
 * fetching. The link the callback holds must be cut before the component goes away, so both
 * OnDestroy and the destructor cut it.
 */
#include "shell/ads_timer.h"

#include "platform/ads/adverts.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/content/settings.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "shell/web_page.h"

#include <mutex>

namespace shell {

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
            // Held while loadL runs, so that Unlink on another thread waits until a running ready
            // event has finished with the component.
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
    // Without an advert service no link was ever made.
    if (!m_link)
        return;
    std::lock_guard lock(m_link->mutex);
    m_link->timer = nullptr;
}

void AdsTimer::loadL()
{
    // Pairs with the acquire load in OnFrame, which does nothing, countdown included, until it
    // sees this.
    start.store(true, std::memory_order_release);
}

void AdsTimer::OnFrame()
{
    if (!start.load(std::memory_order_acquire))
        return;
    adTimeOut -= static_cast<float>(platform::TicksToSeconds(GetWorld().GetClock().FrameDelta()));
    if (adTimeOut > 0.0f)
        return;
    auto* ads = GetWorld().FindService<platform::AdvertService>();
    if (ads && ads->IsLoaded()) {
        GetWorld().GetLog().Info("advert timer done: an advert is ready to show");
    } else {
        GetWorld().GetLog().Info("advert timer done: no advert is loaded, a new one is requested");
        if (ads)
            ads->Fetch();
    }
    SwitchTimeOut();
}

void AdsTimer::SwitchTimeOut()
{
    // From 0 a check raises this to 1, which picks timeOutMax and puts it back to 0; timeOutMin is
    // picked only from -1 or lower.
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
    if (const auto* settings = GetWorld().FindService<platform::Settings>())
        OpenWebPage(GetWorld(), settings->Values().privacyPolicy1);
}

void RegisterAdsComponents(platform::ComponentRegistry& registry)
{
    registry.Register<AdsTimer>("AdsTimer");
    registry.Register<AdsShow>("AdsShow").Operation("ShowAd", &AdsShow::ShowAd);
    registry.Register<PrivacyOpen>("PrivacyOpen").Operation("OpenPP", &PrivacyOpen::OpenPP);
}

}
