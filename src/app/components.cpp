/*
 * Fills one registry with the component types of the engine (sprites, physics, audio, UI) and of
 * the game (vehicles, races, garage, shell and showcase). It holds no types itself: the caller's
 * registry is passed by reference to one register function after another, each of which belongs to
 * the module that owns the components.
 */
#include "app/components.h"

#include "app/showcase.h"
#include "garage/car_bests.h"
#include "garage/garage_figures.h"
#include "garage/main_menu.h"
#include "platform/audio/audio_components.h"
#include "platform/content/registry.h"
#include "platform/draw/sprites.h"
#include "platform/physics/physics_components.h"
#include "platform/ui/ui_system.h"
#include "race/net_race.h"
#include "race/race1.h"
#include "race/race_board.h"
#include "race/rival_card.h"
#include "race/start_lights.h"
#include "race/telemetry_page.h"
#include "race/time_slip.h"
#include "shell/cam1.h"
#include "vehicle/car.h"
#include "vehicle/rival.h"

namespace app {

// A module that gains a register function of its own needs a call here as well; including its
// header does not add its components to the registry.
void RegisterComponents(platform::ComponentRegistry& registry)
{
    platform::RegisterSpriteComponents(registry);
    platform::RegisterPhysicsComponents(registry);
    platform::RegisterAudioComponents(registry);
    platform::RegisterUIComponents(registry);
    vehicle::RegisterVehicleComponents(registry);
    vehicle::RegisterRivalComponents(registry);
    race::RegisterRaceComponents(registry);
    race::RegisterNetRaceComponent(registry);
    race::RegisterStripComponents(registry);
    race::RegisterSlipComponents(registry);
    race::RegisterTelemetryComponents(registry);
    race::RegisterBoardComponents(registry);
    race::RegisterRivalCardComponents(registry);
    garage::RegisterGarageComponents(registry);
    garage::RegisterCarBestsComponents(registry);
    garage::RegisterGarageFiguresComponents(registry);
    shell::RegisterShellComponents(registry);
    RegisterShowcaseComponents(registry);
}

}
