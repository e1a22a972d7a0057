#pragma once

#include "platform/content/assets.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/store/pass_file.h"
#include "race/time_slip.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
class Label;
class World;
}

namespace race {

class race_hud;

/// The physics layer of a ghost: its own, and it has no body or collider on it, so it touches
/// nothing.
inline constexpr int kGhostLayer = 30;
/// The ghost's opacity: a translucent copy of the car.
inline constexpr float kGhostAlpha = 0.45f;

/// Where a replayed pass's car was after one fixed step: its body and wheels, world units from
/// the race director's place (where the player's car starts), degrees.
struct GhostPose
{
    platform::Vec2 body;
    float bodyTurn = 0.0f;
    platform::Vec2 front;
    float frontTurn = 0.0f;
    platform::Vec2 rear;
    float rearTurn = 0.0f;
};

/// The way a pass's car went, one pose a step from the first step that saw the start signal.
struct GhostTrack
{
    std::vector<GhostPose> poses;
};

/// Makes the track of a pass by replaying it (the app's, app/replay.h): a world service.
class GhostMaker
{
public:
    virtual ~GhostMaker() = default;
    /// False when the pass cannot be replayed here (another content version).
    virtual bool Track(const platform::PassData& pass, GhostTrack& track) = 0;
};

/// The gap of the player to the ghost at each timing line the HUD shows it at: 60 ft, 330 ft,
/// the eighth mile and 1000 ft.
inline constexpr Line kGapLines[] = {Line::Ft60, Line::Ft330, Line::Eighth, Line::Ft1000};
/// The gap as the HUD shows it: "-0.082" when the player is ahead, "+0.105" behind, "0.000"
/// level.
std::string GapText(float seconds);

/// The ghost of the car's best pass in a race against the computer: a translucent copy of the
/// car in the player's lane that follows the pass's track step by step from the start signal,
/// with the pass's parts, rims and colours. It is tagged "ghost" on its own layer, so the
/// director, the HUD, the payout and the opponent never see it. It shows the player's gap to it
/// at each of kGapLines in the HUD's "GhostGap" panel, and the time slip its column.
class pass_ghost : public platform::Component
{
public:
    platform::Ref<race_hud> hud;
    /// The player's gap at the last line passed, seconds, negative ahead; and how many lines.
    float gap = 0.0f;
    int gaps = 0;

    void OnStart() override;
    void OnLateFixedStep() override;

    /// Sets the ghost up: `pass` and its `track`, placed from `origin`.
    void Follow(platform::PassData pass, GhostTrack track, platform::Vec3 origin);
    const platform::PassData& Pass() const { return m_pass; }

private:
    void ShowLooks();
    void Place(const GhostPose& pose);
    void ShowGaps();

    platform::PassData m_pass;
    GhostTrack m_track;
    platform::Vec3 m_origin;
    std::size_t m_step = 0;
    std::size_t m_nextGap = 0;
};

/// Makes the ghost of `pass`, whose `track` the car template `car` drove, at the director's
/// place `origin`, a little behind the player's car: the template without its bodies,
/// colliders, joints, sounds and particles.
platform::Object& MakeGhost(platform::World& world, const platform::TemplateRef& car,
                            platform::PassData pass, GhostTrack track, platform::Vec3 origin,
                            race_hud* hud);

/// Registers pass_ghost.
void RegisterGhostComponents(platform::ComponentRegistry& registry);

}
