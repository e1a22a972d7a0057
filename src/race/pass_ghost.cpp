/*
 * Builds a translucent, bodiless copy of a car and drives it along recorded poses while comparing
 * the player's times with the recorded pass. MakeGhost cuts down the car's template, creates the
 * object, attaches the component and hands it the pass through Follow. OnStart then dresses the
 * copy from the pass's set-up values, so Follow has to come first. From the HUD's start on, each
 * late fixed step places one pose and lets ShowGaps publish the gaps at the lines the player has
 * reached.
 */
#include "race/pass_ghost.h"

#include "platform/content/registry.h"
#include "platform/core/object_def.h"
#include "platform/core/world.h"
#include "platform/draw/sprites.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "race/race_hud.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

namespace race {
namespace {

// What a ghost leaves out of its car's template: everything that would touch the world or be
// heard. Its sprites stay.
constexpr std::string_view kLeftOut[] = {"RigidBody",       "CircleCollider", "BoxCollider",
                                         "PolygonCollider", "EdgeCollider",   "WheelJoint",
                                         "AudioSource",     "ParticleEmitter"};

constexpr float kGhostLeanStep = 0.5f;

// Works down through the children, so wheels and other parts lose their listed components and get
// the ghost layer too. Components are matched by exact type name: a new kind that collides or
// makes sound must be added to kLeftOut.
void Strip(platform::ObjectDef& def)
{
    std::erase_if(def.components, [](const platform::ComponentDef& c) {
        return std::find(std::begin(kLeftOut), std::end(kLeftOut), c.type) != std::end(kLeftOut);
    });
    def.layer = kGhostLayer;
    for (platform::ObjectDef& child : def.children)
        Strip(child);
}

// Multiplies the alpha already there, so partly clear sprites stay in proportion. It must run once
// per ghost: a second pass would turn 0.45 into about 0.2.
void Fade(platform::Object& object)
{
    if (auto* sprite = object.Get<platform::Sprite>())
        sprite->color.a *= kGhostAlpha;
    for (platform::Object* child : object.Children())
        Fade(*child);
}

const char* LineName(Line line)
{
    switch (line) {
    case Line::Ft60:
        return "60 ft";
    case Line::Ft330:
        return "330 ft";
    case Line::Eighth:
        return "1/8 mile";
    case Line::Ft1000:
        return "1000 ft";
    default:
        return "";
    }
}

// A line without a case here gives no split and ShowGaps passes over it silently, so a line added
// to kGapLines needs a case both here and in LineName.
std::optional<float> GhostSplit(const platform::PassSplits& splits, Line line)
{
    switch (line) {
    case Line::Ft60:
        return splits.ft60;
    case Line::Ft330:
        return splits.ft330;
    case Line::Eighth:
        return splits.eighth;
    case Line::Ft1000:
        return splits.ft1000;
    default:
        return std::nullopt;
    }
}

}

std::string GapText(float seconds)
{
    // The signed format below would print a level gap as "+0.000".
    if (seconds == 0.0f)
        return "0.000";
    char text[32];
    std::snprintf(text, sizeof text, "%+.3f", static_cast<double>(seconds));
    return text;
}

// Rewinds both the pose and the gap counters, so a new pass begins at its first pose and first
// line. The component must already be attached, because Place moves its owner; an empty track
// leaves the object where it stands.
void pass_ghost::Follow(platform::PassData pass, GhostTrack track, platform::Vec3 origin)
{
    m_pass = std::move(pass);
    m_track = std::move(track);
    m_origin = origin;
    m_step = 0;
    m_nextGap = 0;
    if (!m_track.poses.empty())
        Place(m_track.poses.front());
}

void pass_ghost::OnStart()
{
    ShowLooks();
}

void pass_ghost::ShowLooks()
{
    vehicle::car* car = Owner().Get<vehicle::car>();
    if (!car)
        return;
    // Returns the first entry with the key, or null. The two readers below turn a missing key, or
    // a value of the other number type, into 0, so an incomplete set-up still gives a complete
    // car.
    auto value = [this](const std::string& key) -> const platform::PassSetupValue* {
        for (const platform::PassSetupValue& v : m_pass.setup)
            if (v.key == key)
                return &v;
        return nullptr;
    };
    auto whole = [&value](const std::string& key) {
        const platform::PassSetupValue* v = value(key);
        return v && !v->isFloat ? v->intValue : 0;
    };
    auto real = [&value](const std::string& key) {
        const platform::PassSetupValue* v = value(key);
        return v && v->isFloat ? v->floatValue : 0.0f;
    };
    const std::string& name = m_pass.car;
    for (const profile::BodyPart& part : profile::kBodyParts)
        car->FitPart(part, whole(profile::PartKey(name, part)));
    // A car never painted shows white, as its first set-up paints it.
    using profile::ColorChannel;
    const platform::Color body =
        whole(profile::NewColorKey(name)) == 1
            ? platform::Color{real(profile::BodyColorKey(name, ColorChannel::R)),
                              real(profile::BodyColorKey(name, ColorChannel::G)),
                              real(profile::BodyColorKey(name, ColorChannel::B)), 1.0f}
            : platform::Color{1.0f, 1.0f, 1.0f, 1.0f};
    car->SetBodyColor(body);
    // The rim fitted and the drag tires the tire stage gives, on both wheels.
    const int rim = whole(profile::RimsKey(name));
    const int tires =
        whole(profile::StageKey(name, profile::EngineStageWith(profile::StageEffect::Grip)));
    // A wheel's children are its rims in index order, with the drag tire last. With five children,
    // rim 2 and tire stage 4, children 2 and 4 are shown; at stage 3 just child 2 is.
    for (const char* wheelName : {"F", "R"}) {
        platform::Object* wheel = Owner().FindChild(wheelName);
        if (!wheel || wheel->ChildCount() == 0)
            continue;
        const std::size_t count = wheel->ChildCount();
        for (std::size_t i = 0; i < count; ++i)
            wheel->Child(i)->SetActive(static_cast<int>(i) == rim ||
                                       (i + 1 == count && tires >= 4));
    }
    if (platform::Object* glow = Owner().FindChild("shadow"))
        glow->SetActive(false);
    // Fading comes last, after the body has been given a colour of full opacity.
    Fade(Owner());
}

// Poses are offsets from m_origin in x and y; the depth of the body and wheels is left as it was.
// A lean of 1.3 degrees becomes 2.6 half degrees, rounds to 3 and is shown as 1.5.
void pass_ghost::Place(const GhostPose& pose)
{
    const platform::Vec3 at = Owner().Position();
    Owner().SetPosition({m_origin.x + pose.body.x, m_origin.y + pose.body.y, at.z});
    // The body leans in half degrees: a turned copy of its translucent picture then serves
    // many steps, where each new lean would turn the whole picture again.
    Owner().SetRotation(std::round(pose.bodyTurn / kGhostLeanStep) * kGhostLeanStep);
    // Wheel positions also count from m_origin, not from the body, and their turn is not rounded.
    for (const auto& [wheelName, p, turn] :
         {std::tuple{"F", pose.front, pose.frontTurn}, std::tuple{"R", pose.rear, pose.rearTurn}}) {
        if (platform::Object* wheel = Owner().FindChild(wheelName)) {
            wheel->SetPosition({m_origin.x + p.x, m_origin.y + p.y, wheel->Position().z});
            wheel->SetRotation(turn);
        }
    }
}

void pass_ghost::OnLateFixedStep()
{
    // Without a HUD, or before its start, m_step stays at 0 and the ghost waits at its first pose.
    race_hud* h = hud.Get();
    if (!h || !h->Started || m_track.poses.empty())
        return;
    // After the last pose the ghost stays there: three poses give indices 0, 1, 2, 2 and so on.
    // The empty test above keeps size() - 1 from wrapping. Gaps are still checked after the track
    // ends, for a player slower than the ghost.
    Place(m_track.poses[std::min(m_step, m_track.poses.size() - 1)]);
    ++m_step;
    ShowGaps();
}

void pass_ghost::ShowGaps()
{
    if (m_nextGap >= std::size(kGapLines))
        return;
    const LaneTimes* lane = nullptr;
    for (const time_slip* slip : GetWorld().ComponentsOf<time_slip>())
        if (slip->PlayerTimes())
            lane = &*slip->PlayerTimes();
    if (!lane)
        return;
    platform::Object* panel = GetWorld().FindByPath("HUD/GhostGap");
    // Lines are taken in order, stopping at the first one the player has no time for; the next
    // step resumes there. The loop catches up if several times appear at once.
    while (m_nextGap < std::size(kGapLines)) {
        const Line line = kGapLines[m_nextGap];
        const std::optional<float> mine = lane->Time(line);
        if (!mine)
            return;
        // Moves on before looking at the ghost's split, so a line the pass has no time for cannot
        // hold up the later ones.
        ++m_nextGap;
        const std::optional<float> theirs = GhostSplit(m_pass.splits, line);
        if (!theirs)
            continue;
        // A player's 1.905 against the ghost's 1.987 gives -0.082, shown in green. gap and gaps
        // are updated even when the HUD has no panel.
        gap = *mine - *theirs;
        ++gaps;
        if (!panel)
            continue;
        panel->SetActive(true);
        if (platform::Object* o = panel->FindChild("line"))
            if (auto* label = o->Get<platform::Label>())
                label->text = std::string("GHOST ") + LineName(line);
        if (platform::Object* o = panel->FindChild("gap")) {
            if (auto* label = o->Get<platform::Label>()) {
                label->text = GapText(gap);
                // Green ahead of the ghost, red behind it, as the result reads; white level.
                label->color = gap < 0.0f   ? platform::Color{0.263f, 0.627f, 0.278f, 1.0f}
                               : gap > 0.0f ? platform::Color{0.898f, 0.224f, 0.208f, 1.0f}
                                            : platform::Color{1.0f, 1.0f, 1.0f, 1.0f};
            }
        }
    }
}

platform::Object& MakeGhost(platform::World& world, const platform::TemplateRef& car,
                            platform::PassData pass, GhostTrack track, platform::Vec3 origin,
                            race_hud* hud)
{
    // Strip edits this copy, so the shared template keeps its bodies and sounds for real cars.
    platform::ObjectDef def = car->root;
    Strip(def);
    def.name = "ghost";
    def.tag = "ghost";
    // Behind the player's car, in front of the opponent's lane.
    platform::Object& ghost = world.Instantiate(def, {origin.x, origin.y, origin.z + 1.0f}, 0.0f);
    ghost.SetName("ghost");
    if (auto* c = ghost.Get<vehicle::car>())
        c->Ghost = true;
    auto component = std::make_unique<pass_ghost>();
    // The reference is taken before the pointer is moved away; the component itself stays at the
    // same address under its new owner.
    pass_ghost& follower = *component;
    ghost.AttachComponent(std::move(component), "pass_ghost");
    follower.hud = hud;
    follower.Follow(std::move(pass), std::move(track), origin);
    return ghost;
}

void RegisterGhostComponents(platform::ComponentRegistry& registry)
{
    // The pass and its track are not registered as fields; they come in through Follow.
    registry.Register<pass_ghost>("pass_ghost")
        .Field("hud", &pass_ghost::hud)
        .Field("gap", &pass_ghost::gap)
        .Field("gaps", &pass_ghost::gaps);
}

}
