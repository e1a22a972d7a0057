// The race map: one control per race scene; choosing one fixes the prize of a race against the
// computer and loads the race behind the loading screen.
#include "garage/main_menu.h"

#include "platform/content/scene_manager.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "profile/rules.h"

namespace garage {

void main_menu::OpenMap()
{
    SetMode(Mode::Map);
    ShowLadderProgress();
    Tone1();
}

void main_menu::ShowLoadingScreen()
{
    if (loadingScreen)
        loadingScreen->SetActive(true);
}

void main_menu::Race(std::string area)
{
    platform::World& world = GetWorld();
    auto& scenes = world.Service<platform::SceneManager>();
    // A race control that names no race scene would leave the loading screen up for good.
    if (scenes.IndexOf(area) < 0) {
        world.GetLog().Warn("the race map names \"" + area + "\", which is no scene of the list");
        return;
    }
    platform::ProfileStore& store = world.Store();
    // Cars further down the list race for more: 50 to 100 for the first, times 1.5 for the
    // second, and so on.
    store.SetInt(profile::kPrize,
                 profile::Prize(world.GetRandom().RangeReal(50.0f, 100.0f), SelectedCar()));
    Click1();
    store.SetInt(profile::kNetwork, 0);
    store.SetInt(profile::kLadderRung, 0);
    store.SetString(profile::kRacePass, "");
    ShowLoadingScreen();
    scenes.LoadInBackground(area);
}

}
