#pragma once

#include "platform/core/object.h"

#include <atomic>
#include <memory>

namespace platform {
class ComponentRegistry;
}

namespace shell {

/// The boot object's component. At start-up it starts the advert service, keeps its object
/// across every later scene load and loads scene 1 of the list at once, without waiting for the
/// service. Once the service is ready it checks, every `timeOutMax` seconds of game time (the
/// first check 2 s after the ready event), whether an advert is loaded, and asks for one when
/// none is. It never shows an advert itself.
class AdsTimer : public platform::Component
{
public:
    /// The tag of the boot object, by which a second copy of it finds the first.
    static constexpr const char* kManagerTag = "manager";

    /// The advert service has reported ready; the timer runs only while set. Written by the
    /// service's own thread, read by the game thread.
    std::atomic<bool> start{false};
    /// Countdowns after a check, seconds: timeOutMin while `counter` is 0 or below, timeOutMax
    /// once it has risen above 0.
    float timeOutMin = 150.0f;
    float timeOutMax = 150.0f;
    /// Seconds of game time left until the next check.
    float adTimeOut = 2.0f;
    /// Checks since the last use of timeOutMax.
    int counter = 0;

    /// Boot: before the first frame.
    void OnStart() override;
    /// The refresh timer.
    void OnFrame() override;
    /// Lets go of the ready event, so that a late event never reaches a freed component.
    void OnDestroy() override;
    ~AdsTimer() override;

    /// The advert service's ready event: only sets `start`.
    void loadL();
    /// Restarts the countdown; the last step of every check.
    void SwitchTimeOut();

private:
    struct ReadyLink;
    void Unlink();
    std::shared_ptr<ReadyLink> m_link;
};

/// Shows an advert from a control, when one is loaded.
class AdsShow : public platform::Component
{
public:
    /// Shows the loaded advert; without one it does nothing and says nothing.
    void ShowAd();
};

/// Opens the first privacy-policy page (the advert network's) in the system's browser.
class PrivacyOpen : public platform::Component
{
public:
    void OpenPP();
};

/// Registers AdsTimer, AdsShow (operation ShowAd) and PrivacyOpen (operation OpenPP).
void RegisterAdsComponents(platform::ComponentRegistry& registry);

}
