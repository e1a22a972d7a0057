/*
 * Simulates one drag car and builds its looks and tuning. OnCreate records the factory figures,
 * then OnStart takes one of three paths: the player's car from the saved profile, a bot from
 * random draws, or a remote car whose looks arrive through the Sync calls. On each physics step
 * OnFixedStep measures the speed, burns nitrous, runs the wheel and turbo effects, and lets Drive
 * turn the wheels unless the clutch is open or the car is parked. The pitch of the engine sound
 * doubles as the engine speed: torque, limiter, bot shifts and backfires are all worked out from
 * it, so a change to the sound changes the driving.
 */
#include "vehicle/car.h"

#include "platform/audio/audio_components.h"
#include "platform/content/registry.h"
#include "platform/core/polygon.h"
#include "platform/core/world.h"
#include "platform/draw/sprites.h"
#include "platform/input/input.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vehicle {
namespace {

using platform::Clamp;
using platform::Lerp;

// Every rate below is a fraction per physics step, not scaled by the step length.
constexpr float kSpeedFactor = 2.3f; // km/h per world unit per second
constexpr float kFastSpin = 2000.0f; // degrees per second: the blurred rim shows above it
// At 100 km/h the divisor is 11, so a wheel slips above 5500 degrees per second. Up to 30 km/h the
// threshold is at most 2000, so there each wheel fast enough for the blurred rim also counts as
// slipping.
constexpr float kSlipRatio = 500.0f; // wheel degrees per second per (km/h ÷ 10 + 1): tire smoke

// Passes null through, so SetOrder and Tint can be given the result of a failed FindChild or an
// empty reference and do nothing.
platform::Sprite* SpriteOf(platform::Object* o)
{
    return o ? o->Get<platform::Sprite>() : nullptr;
}

void SetOrder(platform::Object* o, int order)
{
    if (auto* s = SpriteOf(o))
        s->order = order;
}

void Tint(platform::Object* o, platform::Color c)
{
    if (auto* s = SpriteOf(o))
        s->color = c;
}

// Whether the convex quadrilateral `corners` lies wholly inside the polygon `shape`: its
// corners inside and no side of it meeting a side of the shape.
bool Within(const std::vector<platform::Vec2>& shape, const std::array<platform::Vec2, 4>& corners)
{
    // Corners alone are not enough: across a notch in the outline, a side can leave the shape
    // while both its ends are inside. The second loop catches that.
    for (const platform::Vec2& c : corners)
        if (!platform::InsidePolygon(shape, c))
            return false;
    // Starting `j` at the last point includes the side that closes the outline. The shape must not
    // be empty, or size() - 1 wraps round; KeepOnBody passes three points or more.
    for (std::size_t i = 0, j = shape.size() - 1; i < shape.size(); j = i++)
        for (std::size_t k = 0; k < corners.size(); ++k)
            if (platform::SegmentsMeet(shape[j], shape[i], corners[k],
                                       corners[(k + 1) % corners.size()]))
                return false;
    return true;
}

// The problem with a body outline, or nothing: it has at least three points, some area, and
// no two of its sides cross.
std::string OutlineProblem(const std::vector<platform::Vec2>& shape)
{
    if (shape.size() < 3)
        return "at least three points";
    // Written as a negated comparison so that an area that is not a number is refused too.
    if (!(std::fabs(platform::PolygonArea(shape)) > 0.5e-4f))
        return "an outline with some area";
    const std::size_t n = shape.size();
    // Side i runs from point i to the next one. Neighbouring sides share a point and would always
    // meet, so k starts two further on. With four points the pairs tested are 0 with 2 and 1 with
    // 3.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = i + 2; k < n; ++k) {
            // The first and the last side share point 0, so they are neighbours as well. In a
            // triangle this leaves no pair to test.
            if (i == 0 && k == n - 1)
                continue;
            if (platform::SegmentsMeet(shape[i], shape[(i + 1) % n], shape[k], shape[(k + 1) % n]))
                return "an outline whose sides do not cross (sides from points " +
                       std::to_string(i) + " and " + std::to_string(k) + " do)";
        }
    return {};
}

void ShowOnly(const std::vector<platform::ObjectRef>& variants, int a)
{
    // Hides all variants before showing one, so the variant on show before does not matter. An
    // index out of range, such as -1 or a stale saved number, leaves the part with nothing shown.
    for (const auto& v : variants)
        if (v)
            v->SetActive(false);
    if (a >= 0 && a < static_cast<int>(variants.size()) && variants[static_cast<std::size_t>(a)])
        variants[static_cast<std::size_t>(a)]->SetActive(true);
}

// The car's fields of one body part, found by the field names the profile's table gives it.
struct PartFields
{
    std::string_view variantsName;
    std::vector<platform::ObjectRef> car::*variants;
    int car::*fitted;
};

// Ties each part to two members of the car: its list of variants and the number of the one fitted.
// A part added to the profile's table needs a row here, under the same variants name.
constexpr PartFields kPartFields[] = {
    {"f_bumpers", &car::f_bumpers, &car::f_bumper},
    {"r_bumpers", &car::r_bumpers, &car::r_bumper},
    {"sideskirts", &car::sideskirts, &car::sideskirt},
    {"hoods", &car::hoods, &car::hood},
    {"trunks", &car::trunks, &car::trunk},
    {"wings", &car::wings, &car::wing},
    {"headlights", &car::headlights, &car::headlight},
    {"taillights", &car::taillights, &car::taillight},
};

const PartFields& FieldsOf(const profile::BodyPart& part)
{
    for (const PartFields& fields : kPartFields)
        if (fields.variantsName == part.variants)
            return fields;
    // With asserts compiled out, an unknown part falls back to the front bumper's row.
    assert(false && "every body part of the profile's table is a field of the car");
    return kPartFields[0];
}

}

int RevLimits::Hold(int rpm) const
{
    // Both ends are allowed values.
    return std::clamp(rpm, lowest, highest);
}

RevLimits RevLimitsFor(int factory)
{
    // A factory limit of 7000 rpm can be tuned from 5500 to 7500.
    return {factory - 1500, factory + 500};
}

WheelTorques PullingTorques(float hp, float pitch, float driveTrain, float top, int nitroPower,
                            int nitroActive)
{
    // The lower bound gives the engine some pull at standstill, where the note is near 0.1; the
    // upper bound caps the gain from a high note.
    const float p = Clamp(pitch, 0.4f, 2.0f);
    // The nitrous term goes to both wheels whatever the drive split.
    const float n = static_cast<float>(nitroPower * nitroActive) * -5.0f;
    // Negative torque drives the car forward. The pull falls as the gear's top speed rises: 200 hp
    // at pitch 1 gives -1000 in a gear with a top of 60 km/h and -500 in one of 120. driveTrain is
    // the rear wheel's share, so 1 sends all of it to the rear. `top` must be above 0.
    const float engine = hp * p * -5.0f / (top / 60.0f);
    return {engine * (1.0f - driveTrain) + n, engine * driveTrain + n};
}

platform::ProfileStore& car::Store() const
{
    return GetWorld().Store();
}

void car::OnCreate()
{
    // Overrides any amount set in content. OnFixedStep takes 0.02 off per burning step, so the
    // supply lasts about 150 steps.
    nitroAmount = 3.0f;
    // Must be taken before OnStart loads the tuning, which overwrites HP and MaxRPM. Later loads
    // start from these copies, so loading twice does not add the upgrades twice.
    FactoryHP = HP;
    FactoryMaxRPM = MaxRPM;
    if (Skid)
        Skid->minDistance = 7.0f;
    // Outside a networked race every car is driven here. In a networked race the flag keeps the
    // value it already has.
    if (Store().GetInt(profile::kNetwork) != 1)
        isMine = true;
}

void car::OnStart()
{
    // The order of the tests matters: a ghost gets no setup at all, and a car that is not ours is
    // a remote car even if Bot is set.
    if (Ghost)
        return;
    if (!isMine)
        SetUpRemoteCar();
    else if (Bot)
        SetUpBotCar();
    else
        SetUpOwnCar();
}

void car::DetachShadow(const char* groundName, float depth)
{
    // Once detached, the shadow is no longer found as a child, so a second call returns here and
    // leaves it where it is. SetNeonColor relies on that.
    platform::Object* shadow = Owner().FindChild("shadow");
    if (!shadow)
        return;
    Shadow = shadow;
    // Freed from the car so that it does not tilt or bounce with the body; from then on
    // OnFixedStep moves it along. Without the named ground object it keeps its own height.
    shadow->SetParent(nullptr);
    const platform::Object* ground = GetWorld().FindByName(groundName);
    const platform::Vec3 p = shadow->Position();
    shadow->SetPosition({p.x, ground ? ground->Position().y : p.y, depth});
}

void car::SetUpOwnCar()
{
    // Each step reads the profile under the object's name, so the car must carry its final name by
    // now. The shadow is detached before the colours are set because the neon is a tint on the
    // shadow.
    ResetTuning();
    DetachShadow("ground", 1.0f);
    rims = Store().GetInt(profile::RimsKey(Owner().Name()));
    LoadEnginePower();
    LoadRims(rims);
    LoadDecals();
    LoadGearBox();
    for (const auto& w : wings)
        SetOrder(w.Get(), 3);

    const std::string& name = Owner().Name();
    // The first time a car is set up, white is saved as its body paint and the key marks that as
    // done, so later races keep the colour the player chose. The neon colour gets no such default.
    if (Store().GetInt(profile::NewColorKey(name)) != 1) {
        profile::SaveColor(Store(), name, profile::Paint::Body, {1.0f, 1.0f, 1.0f, 1.0f});
        Store().SetInt(profile::NewColorKey(name), 1);
    }
    SetBodyColor(profile::SavedColor(Store(), name, profile::Paint::Body));
    SetNeonColor(profile::SavedColor(Store(), name, profile::Paint::Neon));
}

void car::JoinOpponentLane()
{
    // The opponent carries the tag the HUD binds it by and drives on its own ground line: the
    // layer takes the whole car, its wheels and its parts' pick regions with it.
    Owner().SetTag("bot");
    Owner().SetLayer(9);
}

void car::QuietEngine()
{
    // The opponent's engine note is loud only right beside it.
    if (EngineSound)
        EngineSound->minDistance = 0.5f;
}

void car::OpponentDrawingOrder()
{
    // Below the player's car, which draws at the templates' orders in front of it. The body
    // parts go down with the body, so that the mask, made after them, still draws over them.
    SetOrder(Owner().FindChild("mask"), 1);
    SetOrder(Owner().FindChild("gloss"), 2);
    SetOrder(&Owner(), 1);
    for (const auto* part :
         {&f_bumpers, &r_bumpers, &sideskirts, &hoods, &trunks, &headlights, &taillights})
        for (const platform::ObjectRef& variant : *part)
            SetOrder(variant.Get(), 1);
}

void car::SetUpBotCar()
{
    // The whole look comes from one generator in a fixed sequence. Adding, removing or moving a
    // draw changes every draw after it for the same generator state.
    platform::Random& random = GetWorld().GetRandom();
    JoinOpponentLane();
    DetachShadow("ground_bot", 3.0f);
    QuietEngine();

    auto pick = [&random](const std::vector<platform::ObjectRef>& list) {
        // An empty list gives 0, which ShowOnly treats as out of range, so nothing is shown.
        return list.empty() ? 0 : random.Range(0, static_cast<int>(list.size()) - 1);
    };
    SetFrontBumper(pick(f_bumpers));
    SetRearBumper(pick(r_bumpers));
    SetSideSkirt(pick(sideskirts));
    SetHood(pick(hoods));
    SetTrunk(pick(trunks));
    SetWing(pick(wings));
    SetHeadLight(pick(headlights));
    SetTailLight(pick(taillights));

    // A gear the jitter took to zero or below would divide the engine note by nothing: every
    // gear keeps a top speed of at least 1 km/h.
    for (float& top : Gears)
        top = std::max(1.0f, top + static_cast<float>(random.Range(-15, 14)));

    const float r = random.Unit();
    const float gr = random.Unit();
    const float b = random.Unit();
    SetBodyColor({r, gr, b, 1.0f});
    // About half of the bots get a neon colour; the others keep the shadow's own.
    if (random.Range(0, 1) == 1) {
        const float nr = random.Unit();
        const float ng = random.Unit();
        const float nb = random.Unit();
        SetNeonColor({nr, ng, nb, 1.0f});
    }

    OpponentDrawingOrder();

    if (!decals.empty() && sticker_mold) {
        // The number of tries, not of stickers: one that fits nowhere is dropped and not replaced.
        const int n = random.Range(0, 9);
        for (int i = 0; i < n; ++i) {
            const platform::Vec3 p = Owner().Position();
            const float dx = random.RangeReal(-4.6f, 4.6f);
            const float dy = random.RangeReal(-1.0f, 1.0f);
            const int image = random.Range(0, static_cast<int>(decals.size()) - 1);
            platform::Object* sticker = MakeDecal(image, {p.x + dx, p.y + dy, p.z});
            if (!sticker)
                continue;
            // MakeDecal names a sticker after its image number; a bot's stickers take the mould's
            // name instead.
            sticker->SetName(sticker_mold->root.name);
            // Taken once before the search, so each try scales and turns from the mould's values
            // and not from the try before.
            const platform::Vec3 s = sticker->LocalScale();
            const float upright = sticker->LocalRotation();
            const float grow = random.RangeReal(1.0f, 1.5f);
            const int turn = random.Range(-50, 49);
            // One that fits nowhere on the body as drawn is turned back towards level ten
            // degrees at a time, then shrunk a tenth at a time towards the mould's size; one
            // that fits nowhere even so is left off.
            bool placed = false;
            // A draw of 1.25 tries 1.25, 1.15, 1.05 and 1. The max makes the last size exactly 1,
            // which the equality test below needs to end the loop.
            for (float g = grow; !placed; g = std::max(1.0f, g - 0.1f)) {
                sticker->SetLocalScale({s.x * g, s.y * g, s.z * g});
                // A turn of 37 tries 37, 27, 17, 7 and 0; -25 tries -25, -15, -5 and 0. Zero steps
                // to zero again, so without the break below the loop would not end.
                for (int t = turn; !placed; t = t > 0 ? std::max(0, t - 10) : std::min(0, t + 10)) {
                    sticker->SetLocalRotation(upright + static_cast<float>(t));
                    // Moves the sticker only when it finds a place, so every failed try starts
                    // from the same drawn position.
                    placed = KeepOnBody(*sticker);
                    if (t == 0)
                        break;
                }
                if (g == 1.0f)
                    break;
            }
            if (!placed) {
                sticker->Destroy();
                continue;
            }
            SetOrder(sticker, 2);
        }
    }

    auto& physics = GetWorld().Service<platform::PhysicsSystem>();
    auto* fc = F ? F.GetObject()->Get<platform::CircleCollider>() : nullptr;
    auto* rc = R ? R.GetObject()->Get<platform::CircleCollider>() : nullptr;
    // The same limits as in LoadRims, 22 in front and 9 at the rear. A bot's friction is only read
    // here, never set.
    if ((fc && fc->Material() && physics.Friction(fc->Material()) > 22.0f) ||
        (rc && rc->Material() && physics.Friction(rc->Material()) > 9.0f))
        DragTires = true;

    platform::Object* front = F ? F.GetObject() : nullptr;
    platform::Object* rear = R ? R.GetObject() : nullptr;
    // A wheel's children are its rims followed by the drag-tire overlay, so the last index is not
    // a rim: with five children the draw runs from 0 to 3.
    if (front && front->ChildCount() >= 2) {
        rims = random.Range(0, static_cast<int>(front->ChildCount()) - 2);
        for (platform::Object* wheel : {front, rear}) {
            if (!wheel || wheel->ChildCount() == 0)
                continue;
            // Hides the first rim before showing the chosen one; if the draw was 0, the next step
            // shows it again.
            wheel->Child(0)->SetActive(false);
            if (platform::Object* rim = wheel->Child(static_cast<std::size_t>(rims)))
                rim->SetActive(true);
            if (DragTires)
                wheel->Child(wheel->ChildCount() - 1)->SetActive(true);
        }
    }
}

void car::SetUpRemoteCar()
{
    JoinOpponentLane();
    QuietEngine();
    OpponentDrawingOrder();
    // Looks at the components of the root objects only and takes the first one that can name a
    // spawn position. Without one the car stays where it was created. Parts, paint and stickers
    // are not loaded from the local profile here.
    for (const auto& c : GetWorld().Roots()) {
        for (const auto& component : c->Components()) {
            if (auto* spawn = dynamic_cast<const SpawnPointProvider*>(component.get())) {
                const platform::Vec3 p = spawn->OpponentSpawnPosition();
                Owner().SetPosition({p.x, p.y, p.z + 2.0f});
                return;
            }
        }
    }
}

void car::LoadEnginePower()
{
    // Stages come from the saved profile, which a hand edit can fill with any number: the sums
    // run in 64 bits and are kept within an int.
    auto stage = [this](const profile::EngineStage& kind) -> std::int64_t {
        return Store().GetInt(profile::StageKey(Owner().Name(), kind));
    };
    // Power and boost stages both add horsepower, each stage worth its kind's step. The sum goes
    // on top of FactoryHP, so calling this again after an upgrade gives the right total.
    std::int64_t gain = 0;
    for (const profile::EngineStage& kind : profile::kEngineStages)
        if (kind.effect == profile::StageEffect::Power ||
            kind.effect == profile::StageEffect::Boost)
            gain += kind.step * stage(kind);
    HP = FactoryHP + static_cast<float>(platform::SaturateToInt(gain));
    using profile::EngineStageWith;
    using profile::StageEffect;
    // Each stage takes 0.025 s off a base of 0.4 s: stage 4 shifts in 0.3 s.
    ShiftTime = static_cast<float>(stage(EngineStageWith(StageEffect::ShiftTime))) / -40.0f + 0.4f;
    // Boost stage 2 gives 0.8. A value above 0 is what ShiftUp and TurboWhistle take as having a
    // turbo.
    bar = static_cast<float>(stage(EngineStageWith(StageEffect::Boost))) * 0.4f;
    const profile::EngineStage& nitrous = EngineStageWith(StageEffect::Nitrous);
    nitroPower = platform::SaturateToInt(stage(nitrous) * nitrous.step);
}

void car::ShowWheelChild(std::size_t index, bool shown)
{
    // Applies one index to both wheels, which works because both list the same children in the
    // same order. An index past the end finds no child and is skipped.
    for (const auto* wheel : {&F, &R}) {
        if (!*wheel)
            continue;
        if (platform::Object* child = wheel->GetObject()->Child(index))
            child->SetActive(shown);
    }
}

void car::LoadRims(int rim)
{
    // The friction is set first because DragTires is worked out below from the friction the
    // colliders then report. Where the front wheel uses f_tire, stage 3 gives 20.2 and stage 4
    // gives 22.6, the first above the limit of 22. The rear gets the stage plus 5, which passes 9
    // at stage 5.
    const int tires = Store().GetInt(
        profile::StageKey(Owner().Name(), profile::EngineStageWith(profile::StageEffect::Grip)));
    auto& physics = GetWorld().Service<platform::PhysicsSystem>();
    if (f_tire)
        physics.SetFriction(f_tire, static_cast<float>(tires) * 2.4f + 13.0f);
    if (r_tire)
        physics.SetFriction(r_tire,
                            static_cast<float>(platform::SaturateToInt(std::int64_t{tires} + 5)));

    // Hides all children, overlay included, so that a change of rims or tires leaves nothing of
    // the old set behind. The overlay is shown last, on top of the chosen rim.
    const std::size_t count = F ? F.GetObject()->ChildCount() : 0;
    for (std::size_t i = 0; i < count; ++i)
        ShowWheelChild(i, false);
    if (rim >= 0)
        ShowWheelChild(static_cast<std::size_t>(rim), true);

    auto* fc = F ? F.GetObject()->Get<platform::CircleCollider>() : nullptr;
    auto* rc = R ? R.GetObject()->Get<platform::CircleCollider>() : nullptr;
    const float front = fc && fc->Material() ? physics.Friction(fc->Material()) : 0.0f;
    const float rear = rc && rc->Material() ? physics.Friction(rc->Material()) : 0.0f;
    DragTires = front > 22.0f || rear > 9.0f;
    if (DragTires && count > 0)
        ShowWheelChild(count - 1, true);
}

void car::LoadGearBox()
{
    const std::string rev = profile::MaxRPMKey(Owner().Name());
    // Zero means nothing saved yet; the current limit is then written so that the profile holds a
    // number to tune from.
    if (Store().GetInt(rev) == 0)
        Store().SetInt(rev, MaxRPM);
    MaxRPM = SavedRevLimit();
    for (std::size_t n = 1; n <= Gears.size(); ++n) {
        const std::string key = profile::GearRatioKey(Owner().Name(), static_cast<int>(n));
        if (Store().GetFloat(key) == 0.0f)
            Store().SetFloat(key, 400.0f / (Gears[n - 1] * 2.6f));
        // Turns the saved ratio back into a top speed; a higher ratio gives a lower one. A top of
        // 100 is first saved as 400 / 260 = 1.538 and comes back as 0.39 / 1.538 * 400 = 101.4, so
        // untouched gears end up 1.4% above their content values. Later calls work from the saved
        // ratio, so the gain does not build up.
        Gears[n - 1] = (0.39f / Store().GetFloat(key)) * 400.0f;
    }
}

int car::SavedRevLimit() const
{
    const int saved = Store().GetInt(profile::MaxRPMKey(Owner().Name()));
    // Falls back to the factory limit when nothing is saved, and holds any saved number to the
    // tuning range around that limit.
    return RevLimitsFor(FactoryMaxRPM).Hold(saved == 0 ? FactoryMaxRPM : saved);
}

void car::OnFrame()
{
    // Keys reach only the car driven by this player. Parked cars do not shift.
    if (!isMine || Bot || Parked || Ghost)
        return;
    auto* input = GetWorld().FindService<platform::Input>();
    if (!input)
        return;
    // The listener hears of the key press itself, before the shift starts and also in top gear,
    // where ShiftUp then does nothing.
    if (input->KeyDown(platform::Key::LeftShift)) {
        if (auto* listener = GetWorld().FindService<DriverListener>())
            listener->DriverShift(true);
        StartRoutine(ShiftUp());
    }
    if (input->KeyDown(platform::Key::LeftControl)) {
        if (auto* listener = GetWorld().FindService<DriverListener>())
            listener->DriverShift(false);
        StartRoutine(ShiftDown());
    }
}

void car::WheelEffects(platform::RigidBody& wheel, platform::ParticleEmitter* smoke)
{
    platform::Object& w = wheel.Owner();
    // Relies on the wheel's layout: child number `rims` is the rim on show, the last child is the
    // drag-tire overlay, and the first child of each is its blurred version. Each lookup may come
    // back empty.
    platform::Object* rim = w.Child(static_cast<std::size_t>(rims));
    platform::Object* rimBlur = rim ? rim->Child(0) : nullptr;
    platform::Object* drag = w.ChildCount() > 0 ? w.Child(w.ChildCount() - 1) : nullptr;
    platform::Object* dragBlur = DragTires && drag ? drag->Child(0) : nullptr;
    const float omega = std::fabs(wheel.AngularVelocity());
    if (omega > kFastSpin) {
        // The wheel turns much faster than the car moves: smoke and squeal.
        const bool slipping = omega / (Speed / 10.0f + 1.0f) > kSlipRatio;
        if (slipping && smoke)
            smoke->Emit(1);
        // Both wheels share one squeal, so its volume is eased twice per step, rear wheel first.
        // With only the rear slipping, a silent squeal goes to 0.15 and then back to 0.1275 in the
        // first step.
        if (Skid)
            Skid->volume = Lerp(Skid->volume, slipping ? 1.0f : 0.0f, 0.15f);
        if (rimBlur)
            rimBlur->SetActive(true);
        if (dragBlur)
            dragBlur->SetActive(true);
    } else {
        if (rimBlur)
            rimBlur->SetActive(false);
        if (dragBlur)
            dragBlur->SetActive(false);
        if (Skid)
            Skid->volume = Lerp(Skid->volume, 0.0f, 0.15f);
    }
}

void car::TurboWhistle(float enginePitch)
{
    if (!Turbo)
        return;
    float& volume = Turbo->volume;
    float& pitch = Turbo->pitch;
    // Three cases. With drive on and a turbo, or standing with the clutch open and gas on, the
    // whistle climbs slowly toward the engine note times `bar`: 0.8 with a bar of 0.8 aims at a
    // volume of 0.64. With drive on and no turbo, or standing without gas, it fades. What remains
    // is an open clutch at 10 km/h or more, a shift under way, where it fades a little faster.
    if ((!Clutch && bar > 0.0f) || (Clutch && Speed < 10.0f && Gas)) {
        volume = Lerp(volume, Clamp(enginePitch * bar, 0.0f, 1.0f), 0.016f);
        if (enginePitch > 0.5f)
            pitch = Lerp(pitch, Clamp(enginePitch * 3.0f, 0.0f, 3.0f), 0.016f);
        else
            pitch = Lerp(pitch, 0.0f, 0.15f);
    } else if ((!Clutch && bar <= 0.0f) || (Clutch && Speed < 10.0f && !Gas)) {
        volume = Lerp(volume, 0.0f, 0.05f);
        pitch = Lerp(pitch, 0.0f, 0.03f);
    } else {
        volume = Lerp(volume, 0.0f, 0.06f);
        pitch = Lerp(pitch, 0.0f, 0.04f);
    }
}

void car::Drive()
{
    // The note is the engine speed, so a car without an engine sound gets no torque either.
    if (!EngineSound || Gears.empty())
        return;
    const float k = LimiterPitch();
    const float top =
        Gears[static_cast<std::size_t>(std::clamp(g, 0, static_cast<int>(Gears.size()) - 1))];
    float& volume = EngineSound->volume;
    float& pitch = EngineSound->pitch;
    volume = Lerp(volume, 1.0f, 0.3f);
    // The note aims at the limiter pitch times the share of the gear's top speed, so half of top
    // speed aims at half of k. Up to 20 km/h it moves only 2% of the way per step, which lets a
    // car launched at high revs keep its high note, and with it its torque, for the first moments.
    pitch = Lerp(pitch, Clamp(k * Speed / top, 0.1f, k), Speed > 20.0f ? 0.25f : 0.02f);

    // Positive torque works against the driving direction. Braking stops at 4 km/h so that the
    // wheel is not spun backwards, and the return leaves out the engine's pull. Gas is not read in
    // this method: with the clutch closed the car pulls unless Brake is set.
    if (Brake) {
        if (Speed > 4.0f && F)
            F->AddTorque(1000.0f);
        return;
    }
    if (Speed < top) {
        const WheelTorques t = PullingTorques(HP, pitch, DriveTrain, top, nitroPower, nitroActive);
        if (F)
            F->AddTorque(t.front);
        if (R)
            R->AddTorque(t.rear);
    } else {
        // At top speed the engine sits on its limiter: a note within 0.5% of the limit is knocked
        // down by 0.15 and climbs again, which makes it bounce. The small positive torque on both
        // wheels holds the car near the gear's top speed.
        if (pitch > k * 0.995f) {
            StartRoutine(ShotBackFire());
            pitch -= 0.15f;
            volume = 0.5f;
        }
        if (F)
            F->AddTorque(100.0f);
        if (R)
            R->AddTorque(100.0f);
    }
}

void car::ClutchInNote()
{
    if (!EngineSound)
        return;
    const float k = LimiterPitch();
    float& volume = EngineSound->volume;
    float& pitch = EngineSound->pitch;
    if (Bot) {
        if (!Clutch) {
            // The bot shifts at 97% of the limiter pitch, a little before the 99.5% at which Drive
            // starts cutting the note. Once nitrous is switched on it burns until the supply is
            // gone.
            if (pitch > k * 0.97f) {
                StartRoutine(ShiftUp());
                // The bot rolls its nitrous die only when it starts a shift.
                if (nitroPower >= 1 && GetWorld().GetRandom().Range(0, 1) == 1)
                    nitroActive = 1;
            }
        } else if (Speed >= 10.0f) {
            volume = Lerp(volume, 0.5f, 0.2f);
            pitch = Lerp(pitch, 0.1f, 0.03f);
        } else {
            volume = Lerp(volume, 1.0f, 0.3f);
            // Waiting on the line, the bot holds its revs just under the limiter, whatever Gas
            // says.
            pitch = Lerp(pitch, k * 0.98f, 0.05f);
        }
        return;
    }
    if (!Clutch)
        return;
    // At 10 km/h or more an open clutch means a gear change, so the note falls. Below that the
    // player is revving on the line.
    if (Speed >= 10.0f) {
        volume = Lerp(volume, 0.5f, 0.2f);
        pitch = Lerp(pitch, 0.1f, 0.02f);
    } else if (Gas) {
        volume = Lerp(volume, 1.0f, 0.4f);
        // Gas raises the note by 0.03 a step up to the limiter, which knocks it back by 0.15, so
        // it bounces about every five steps. Letting go of the gas lowers it by 0.014 a step until
        // it is near 0.1.
        if (pitch < k * 0.995f) {
            pitch += 0.03f;
        } else {
            StartRoutine(ShotBackFire());
            pitch -= 0.15f;
            volume = 0.5f;
        }
    } else {
        volume = Lerp(volume, 0.5f, 0.3f);
        if (pitch > 0.1f)
            pitch -= 0.014f;
    }
}

void car::OnFixedStep()
{
    if (Ghost)
        return;
    auto* body = Owner().Get<platform::RigidBody>();
    // Worked out first because the shadow, the effects, the drive and the note below all read it.
    // A body moving at 20 units per second reads 46 km/h.
    Speed = body ? body->Velocity().Length() * kSpeedFactor : 0.0f;

    if (platform::Object* shadow = Shadow.Get()) {
        const platform::Vec3 p = Owner().Position();
        // The shadow runs ahead of the car with speed, by 2 units at 200 km/h, and keeps the
        // height DetachShadow gave it.
        shadow->SetPosition({p.x + Speed / 100.0f, shadow->Position().y, 1.0f});
    }
    // A remote car needs only its speed and shadow here; its flames and valve sounds come through
    // the Sync calls.
    if (!isMine)
        return;

    // Nitrous burns on each step while active, also while the clutch is open and no torque reaches
    // the wheels. When the supply is gone nitroPower goes to 0 first, and the next step then
    // clears nitroActive.
    if (nitroPower < 1) {
        nitroActive = 0;
    } else if (nitroActive == 1) {
        if (nitroAmount > 0.0f) {
            nitroAmount -= 0.02f;
            ShotNitroFire();
        } else {
            nitroPower = 0;
        }
    }

    if (R)
        WheelEffects(*R, Rsmoke.Get());
    if (F)
        WheelEffects(*F, Fsmoke.Get());

    TurboWhistle(EngineSound ? EngineSound->pitch : 0.0f);
    // Parking stops the wheels on every step and skips Drive, but the note is still updated below,
    // so a parked car can be revved.
    if (Parked) {
        for (platform::RigidBody* wheel : {F.Get(), R.Get()})
            if (wheel)
                wheel->SetAngularVelocity(0.0f);
    } else if (!Clutch) {
        Drive();
    }
    ClutchInNote();
}

platform::Routine car::ShiftUp()
{
    // A gear change cuts the drive for ShiftTime seconds; overlapping changes are allowed and
    // each one lets the clutch in when its own wait ends.
    if (g >= static_cast<int>(Gears.size()) - 1)
        co_return;
    // Clutch true means the drive is cut: OnFixedStep skips Drive until it is cleared.
    Clutch = true;
    if (EngineSound) {
        // Added before the tests below, so their limits of 0.5 and 0.9 apply to the raised note.
        // With a turbo the blow-off and backfire come at a much lower note than without. The
        // blow-off is counted even when the car has no valve sound.
        EngineSound->pitch += kShiftBlip;
        const float pitch = EngineSound->pitch;
        if (bar > 0.0f) {
            if (pitch > 0.5f) {
                StartRoutine(ShotBackFire());
                if (BOV)
                    BOV->Play();
                ++m_effects.blowOffs;
            }
        } else if (pitch > 0.9f) {
            StartRoutine(ShotBackFire());
        }
    }
    ++g;
    // With a ShiftTime of 0.4 s, shifts at 0 s and 0.3 s give the drive back at 0.4 s, when the
    // first wait ends, although the second runs to 0.7 s.
    co_await platform::Wait{ShiftTime};
    Clutch = false;
}

platform::Routine car::ShiftDown()
{
    if (g <= 0)
        co_return;
    // The gear changes at once and the drive returns after the wait, as in ShiftUp, but the note
    // gets no blip and nothing backfires.
    --g;
    Clutch = true;
    co_await platform::Wait{ShiftTime};
    Clutch = false;
}

platform::Routine car::ShotBackFire()
{
    // Counted before the draw, so the count includes the half of the calls that show no flame.
    ++m_effects.backFires;
    platform::Random& random = GetWorld().GetRandom();
    if (random.Unit() < 0.5f)
        co_return; // no flame this time
    // The emitter is tested after the wait, not before, because it may have gone in the meantime.
    co_await platform::Wait{random.RangeReal(0.01f, 0.15f)};
    if (!BackFire)
        co_return;
    BackFire->SetStartColor(BackFireColor);
    BackFire->Emit(3);
    if (auto* pop = BackFire.GetObject()->Get<platform::AudioSource>()) {
        pop->volume = 3.0f;
        pop->Play();
    }
}

void car::ShotNitroFire()
{
    ++m_effects.nitrousFlames;
    if (!BackFire)
        return;
    // Set on every call because ShotBackFire gives the same emitter its own colour.
    BackFire->SetStartColor(NitrousColor);
    BackFire->Emit(1);
}

void car::SyncBackFire()
{
    // Runs the full routine with its own draw and delay, so the flame here may come at another
    // moment than on the other player's screen, or not at all.
    StartRoutine(ShotBackFire());
}

void car::SyncBOV()
{
    if (BOV)
        BOV->Play();
}

void car::SyncNitrous()
{
    ShotNitroFire();
}

void car::SetFrontBumper(int a)
{
    // Changes only what is shown. The fitted number in f_bumper stays as it was; ResetTuning is
    // what sets it from the profile. The other part setters do the same for their lists.
    ShowOnly(f_bumpers, a);
}
void car::SetRearBumper(int a)
{
    ShowOnly(r_bumpers, a);
}
void car::SetSideSkirt(int a)
{
    ShowOnly(sideskirts, a);
}
void car::SetHood(int a)
{
    ShowOnly(hoods, a);
}
void car::SetTrunk(int a)
{
    ShowOnly(trunks, a);
}
void car::SetWing(int a)
{
    ShowOnly(wings, a);
}
void car::SetHeadLight(int a)
{
    ShowOnly(headlights, a);
}
void car::SetTailLight(int a)
{
    ShowOnly(taillights, a);
}

const std::vector<platform::ObjectRef>& car::PartVariants(const profile::BodyPart& part) const
{
    return this->*FieldsOf(part).variants;
}

void car::FitPart(const profile::BodyPart& part, int variant)
{
    ShowOnly(this->*FieldsOf(part).variants, variant);
}

void car::ResetTuning()
{
    // Goes back to the saved parts, undoing variants that were only shown. A saved number outside
    // the list is kept in the field, but the part then shows nothing.
    for (const profile::BodyPart& part : profile::kBodyParts) {
        int& fitted = this->*FieldsOf(part).fitted;
        fitted = Store().GetInt(profile::PartKey(Owner().Name(), part));
        FitPart(part, fitted);
    }
}

void car::SetBodyColor(platform::Color clr)
{
    Tint(&Owner(), clr);
    for (const auto* list : {&f_bumpers, &r_bumpers, &sideskirts, &trunks})
        for (const auto& v : *list)
            Tint(v.Get(), clr);
    // A hood with "carbon" in its object name keeps its own look, so renaming a hood can change
    // whether it takes the paint. Of the wings only the first is painted, and the lights are left
    // alone.
    for (const auto& v : hoods)
        if (v && v->Name().find("carbon") == std::string::npos)
            Tint(v.Get(), clr);
    if (!wings.empty())
        Tint(wings.front().Get(), clr);
}

void car::SetNeonColor(platform::Color clr)
{
    // SetUpRemoteCar does not detach the shadow, so a remote car does it here, before the tint
    // needs it. Further calls find no child and change nothing.
    if (!isMine)
        DetachShadow("ground_bot", 3.0f);
    Tint(Shadow.Get(), clr);
}

platform::Object* car::MakeDecal(int index, platform::Vec3 at)
{
    platform::Object* holder = Owner().FindChild("decals");
    // Callers must expect null: without a mould, without a child named "decals", or with an image
    // number outside the list nothing is created. Each successful call adds a new sticker, even
    // for an image already on the car.
    if (!sticker_mold || !holder || index < 0 || index >= static_cast<int>(decals.size()))
        return nullptr;
    platform::Object& decal = GetWorld().Instantiate(sticker_mold->root, at, 0.0f);
    if (auto* sprite = decal.Get<platform::Sprite>())
        sprite->image = decals[static_cast<std::size_t>(index)];
    decal.SetName(std::to_string(index));
    decal.SetParent(holder);
    return &decal;
}

bool car::KeepOnBody(platform::Object& sticker) const
{
    // Worked in the car's own frame before its scale, where the outline is given: the
    // sticker's corners as scaled and turned, about its position.
    const platform::Object& root = Owner();
    const auto* body = root.Get<platform::Sprite>();
    const auto* art = sticker.Get<platform::Sprite>();
    const platform::Vec3 rootScale = root.Scale();
    // The conversion below divides by the car's scale, so a scale of zero is refused here.
    if (!body || !art || rootScale.x == 0.0f || rootScale.y == 0.0f)
        return false;
    std::vector<platform::Vec2> shape = outline;
    // A car without an outline uses its sprite's box. With a centred pivot and a size of 4 by 2 it
    // runs from (-2, -1) to (2, 1).
    if (shape.size() < 3) {
        const platform::Vec2 size = body->WorldSize();
        const platform::Vec2 low{-body->pivot.x * size.x, -body->pivot.y * size.y};
        shape = {low, {low.x + size.x, low.y}, low + size, {low.x, low.y + size.y}};
    }
    const float a = root.Rotation() / platform::kDegreesPerRadian;
    const float ca = std::cos(a);
    const float sa = std::sin(a);
    // A world offset from the car's position, in the car's frame.
    auto own = [&](float dx, float dy) -> platform::Vec2 {
        // Undoes the car's rotation, then its scale. For a car turned 90 degrees with scale 1, a
        // world offset of (0, 2) becomes (2, 0).
        return {(dx * ca + dy * sa) / rootScale.x, (dy * ca - dx * sa) / rootScale.y};
    };
    const platform::Vec2 artSize = art->WorldSize();
    const platform::Vec3 artScale = sticker.Scale();
    const float t = sticker.Rotation() / platform::kDegreesPerRadian;
    const float ct = std::cos(t);
    const float st = std::sin(t);
    std::array<platform::Vec2, 4> corners;
    const std::array<platform::Vec2, 4> unit{
        {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}};
    platform::Vec2 low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    platform::Vec2 high{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    for (std::size_t i = 0; i < unit.size(); ++i) {
        // A sticker keeps two hundredths of a unit, two pixels of the art, off the outline.
        constexpr float kMargin = 0.02f;
        const float u = (unit[i].x - art->pivot.x) * artSize.x * artScale.x;
        const float v = (unit[i].y - art->pivot.y) * artSize.y * artScale.y;
        // Pushes the corner away from the pivot on each axis: -0.5 becomes -0.52 and 0.5 becomes
        // 0.52. The margin is added in world units, after the sticker's scale and before its turn.
        const float mu = u + std::copysign(kMargin, u);
        const float mv = v + std::copysign(kMargin, v);
        // The corners are kept relative to the sticker's position, so trying another place needs
        // only an addition. `low` and `high` are the box around them.
        corners[i] = own(mu * ct - mv * st, mu * st + mv * ct);
        low = {std::min(low.x, corners[i].x), std::min(low.y, corners[i].y)};
        high = {std::max(high.x, corners[i].x), std::max(high.y, corners[i].y)};
    }
    auto fits = [&](platform::Vec2 at) {
        std::array<platform::Vec2, 4> placed;
        for (std::size_t i = 0; i < corners.size(); ++i)
            placed[i] = corners[i] + at;
        return Within(shape, placed);
    };

    const platform::Vec3 origin = root.Position();
    const platform::Vec3 was = sticker.Position();
    const platform::Vec2 from = own(was.x - origin.x, was.y - origin.y);
    std::optional<platform::Vec2> best;
    // A sticker that already fits stays where it is; the search runs only for one that does not.
    if (fits(from)) {
        best = from;
    } else {
        // The nearest of the places a tenth of a unit apart where the sticker's box stays within
        // the outline's box.
        constexpr float kStep = 0.1f;
        platform::Vec2 lowest = shape.front();
        platform::Vec2 highest = shape.front();
        for (const platform::Vec2& p : shape) {
            lowest = {std::min(lowest.x, p.x), std::min(lowest.y, p.y)};
            highest = {std::max(highest.x, p.x), std::max(highest.y, p.y)};
        }
        std::vector<std::pair<float, platform::Vec2>> places;
        // The start and end keep the sticker's box within the outline's box: for an outline from
        // -4 to 4 and a sticker from -0.5 to 0.5, x runs from -3.5 to 3.5. A sticker larger than
        // the outline gives no places, and the method returns false.
        for (float y = lowest.y - low.y; y <= highest.y - high.y; y += kStep)
            for (float x = lowest.x - low.x; x <= highest.x - high.x; x += kStep)
                places.push_back(
                    {(x - from.x) * (x - from.x) + (y - from.y) * (y - from.y), {x, y}});
        // Sorted by squared distance from the wanted place, so the first that fits is the nearest
        // and the costly outline test can stop there.
        std::sort(places.begin(), places.end(),
                  [](const auto& l, const auto& r) { return l.first < r.first; });
        for (const auto& [distance, at] : places) {
            if (fits(at)) {
                best = at;
                break;
            }
        }
    }
    if (!best)
        return false;
    // The reverse of `own`: scale first, then turn, then add the car's position. The depth is
    // kept, and the sticker's size and angle are never changed here.
    const float lx = best->x * rootScale.x;
    const float ly = best->y * rootScale.y;
    sticker.SetPosition({origin.x + lx * ca - ly * sa, origin.y + lx * sa + ly * ca, was.z});
    return true;
}

void car::LoadDecals()
{
    for (std::size_t i = 0; i < decals.size(); ++i) {
        const int n = static_cast<int>(i);
        const std::string& name = Owner().Name();
        // A profile holds at most one sticker per image, marked by a 1 under the image's key. Its
        // place, size and turn are taken as saved, without a KeepOnBody test.
        if (Store().GetInt(profile::DecalKey(name, n)) != 1)
            continue;
        platform::Object* decal = MakeDecal(n, Owner().Position());
        if (!decal)
            continue;
        using profile::DecalValue;
        const float s = Store().GetFloat(profile::DecalKey(name, n, DecalValue::Scale));
        // Replaces the car's position used for creating it; set after MakeDecal has made the
        // sticker a child, because the saved values are relative to that parent.
        decal->SetLocalPosition({Store().GetFloat(profile::DecalKey(name, n, DecalValue::PosX)),
                                 Store().GetFloat(profile::DecalKey(name, n, DecalValue::PosY)),
                                 0.0f});
        decal->SetLocalScale({s, s, 1.0f});
        decal->SetLocalRotation(decal->LocalRotation() +
                                Store().GetFloat(profile::DecalKey(name, n, DecalValue::Rotate)));
    }
}

void car::SyncTuning(int f, int r, int s, int w, int h, int t, int rim, bool drag)
{
    SetFrontBumper(f);
    SetRearBumper(r);
    SetSideSkirt(s);
    SetHood(h);
    SetTrunk(t);
    SetWing(w);
    // The numbers come from the other player's game, not from the local profile. All wheel
    // children are hidden before the rim and then the overlay are shown, as in LoadRims, but here
    // `drag` decides the overlay and no friction is changed.
    rims = rim;
    const std::size_t count = F ? F.GetObject()->ChildCount() : 0;
    for (std::size_t i = 0; i < count; ++i)
        ShowWheelChild(i, false);
    ShowWheelChild(static_cast<std::size_t>(rim), true);
    if (drag && count > 0)
        ShowWheelChild(count - 1, true);
}

void car::SyncColors(platform::Vec3 body, platform::Vec3 neon)
{
    SetBodyColor({body.x, body.y, body.z, 1.0f});
    SetNeonColor({neon.x, neon.y, neon.z, 1.0f});
}

void car::SyncDecal(int i, platform::Vec3 pos, float scale, float rot)
{
    // Adds a sticker on every call, so each one should be sent once.
    platform::Object* decal = MakeDecal(i, Owner().Position());
    if (!decal)
        return;
    decal->SetLocalPosition({pos.x, pos.y, 0.0f});
    decal->SetLocalScale({scale, scale, 1.0f});
    decal->SetLocalRotation(decal->LocalRotation() + rot);
    // One above the body and its parts, which OpponentDrawingOrder put at 1.
    SetOrder(decal, 2);
}

void RegisterVehicleComponents(platform::ComponentRegistry& registry)
{
    using platform::ContentNode;
    using platform::DefLookup;
    // The strings are the names content and saved scenes use for fields and operations, so they
    // must stay when a member is renamed. The checks below look at the content values before a car
    // relies on them, and skip a value of the wrong type.
    registry.Register<car>("car")
        .Field("isMine", &car::isMine)
        .Field("price", &car::price)
        .Required()
        .Field("Gas", &car::Gas)
        .Field("Brake", &car::Brake)
        .Field("Bot", &car::Bot)
        .Field("Ghost", &car::Ghost)
        .Field("F", &car::F)
        .Required()
        .Field("R", &car::R)
        .Required()
        .Field("Fsmoke", &car::Fsmoke)
        .Field("Rsmoke", &car::Rsmoke)
        .Field("Skid", &car::Skid)
        .Field("FSpring", &car::FSpring)
        .Field("RSpring", &car::RSpring)
        .Field("HP", &car::HP)
        .Required()
        .Field("FactoryHP", &car::FactoryHP)
        .Field("MaxRPM", &car::MaxRPM)
        .Field("FactoryMaxRPM", &car::FactoryMaxRPM)
        .Field("DriveTrain", &car::DriveTrain)
        .Field("boost", &car::boost)
        .Field("bar", &car::bar)
        .Field("nitroPower", &car::nitroPower)
        .Field("nitroActive", &car::nitroActive)
        .Field("nitroAmount", &car::nitroAmount)
        .Field("Gears", &car::Gears)
        .Required()
        .Field("g", &car::g)
        .Field("ShiftTime", &car::ShiftTime)
        .Field("EngineSound", &car::EngineSound)
        .Required()
        .Field("Clutch", &car::Clutch)
        .Field("Parked", &car::Parked)
        .Field("BOV", &car::BOV)
        .Field("Turbo", &car::Turbo)
        .Field("Shadow", &car::Shadow)
        .Field("Speed", &car::Speed)
        .Field("BackFire", &car::BackFire)
        .Field("f_bumpers", &car::f_bumpers)
        .Required()
        .Field("r_bumpers", &car::r_bumpers)
        .Required()
        .Field("sideskirts", &car::sideskirts)
        .Required()
        .Field("hoods", &car::hoods)
        .Required()
        .Field("trunks", &car::trunks)
        .Required()
        .Field("wings", &car::wings)
        .Required()
        .Field("headlights", &car::headlights)
        .Required()
        .Field("taillights", &car::taillights)
        .Required()
        .Field("f_bumper", &car::f_bumper)
        .Field("r_bumper", &car::r_bumper)
        .Field("sideskirt", &car::sideskirt)
        .Field("hood", &car::hood)
        .Field("trunk", &car::trunk)
        .Field("wing", &car::wing)
        .Field("headlight", &car::headlight)
        .Field("taillight", &car::taillight)
        .Field("rims", &car::rims)
        .Field("decals", &car::decals)
        .Field("sticker_mold", &car::sticker_mold)
        .Field("outline", &car::outline)
        .Field("f_tire", &car::f_tire)
        .Required()
        .Field("r_tire", &car::r_tire)
        .Required()
        .Field("DragTires", &car::DragTires)
        .Field("BackFireColor", &car::BackFireColor)
        .Field("NitrousColor", &car::NitrousColor)
        .Check([](const ContentNode& fields, const DefLookup&) {
            const ContentNode* gears = fields.Get("Gears");
            if (!gears || !gears->IsArray())
                return;
            // At least one gear is needed because Drive does nothing without any.
            if (gears->Size() == 0 || gears->Size() > 6)
                gears->Expected("one to six gear top speeds");
            // PullingTorques and the engine note divide by the gear's top speed, so zero is
            // refused. The negated test refuses a value that is not a number as well.
            for (std::size_t i = 0; i < gears->Size(); ++i)
                if (gears->At(i).IsNumber() && !(gears->At(i).AsNumber() > 0.0))
                    gears->At(i).Expected("a top speed above 0");
        })
        .Check([](const ContentNode& fields, const DefLookup& defs) {
            // Both wheels list the same rims, then the drag-tire overlay.
            const ContentNode* f = fields.Get("F");
            const ContentNode* r = fields.Get("R");
            if (!f || !r || !f->IsString() || !r->IsString())
                return;
            const platform::ObjectDef* front = defs.Find(f->AsString());
            const platform::ObjectDef* rear = defs.Find(r->AsString());
            if (!front || !rear)
                return;
            // LoadRims counts the front wheel's children and applies each index to both wheels.
            // With different counts the rear would show the wrong child as its overlay.
            if (front->children.size() < 2)
                f->Problem("the front wheel needs at least one rim and the drag-tire overlay as "
                           "children, has " +
                           std::to_string(front->children.size()));
            else if (front->children.size() != rear->children.size())
                r->Problem("the rear wheel has " + std::to_string(rear->children.size()) +
                           " children but the front wheel has " +
                           std::to_string(front->children.size()));
        })
        .Check([](const ContentNode& fields, const DefLookup&) {
            const ContentNode* shape = fields.Get("outline");
            if (!shape || !shape->IsArray())
                return;
            std::vector<platform::Vec2> points;
            for (std::size_t i = 0; i < shape->Size(); ++i) {
                const ContentNode& p = shape->At(i);
                // Gives up on a malformed point, since testing the sides of half an outline would
                // report a misleading problem.
                if (!p.IsArray() || p.Size() != 2 || !p.At(0).IsNumber() || !p.At(1).IsNumber())
                    return;
                points.push_back({static_cast<float>(p.At(0).AsNumber()),
                                  static_cast<float>(p.At(1).AsNumber())});
            }
            // An outline left out altogether is allowed; KeepOnBody then uses the sprite's box.
            if (const std::string problem = OutlineProblem(points); !problem.empty())
                shape->Expected(problem);
        })
        .Check([](const ContentNode& fields, const DefLookup&) {
            // A car without power never reaches the finish.
            const ContentNode* hp = fields.Get("HP");
            if (hp && hp->IsNumber() && !(hp->AsNumber() > 0.0))
                hp->Expected("a horsepower above 0");
            const ContentNode* rpm = fields.Get("MaxRPM");
            if (rpm && rpm->IsNumber() &&
                !(rpm->AsNumber() >= 1000.0 && rpm->AsNumber() <= 20000.0))
                rpm->Expected("a rev limit from 1000 to 20000 rpm");
            // Outside 0 to 1 one wheel would pull backwards: a split of 1.2 gives the front -0.2
            // of the engine's torque, which brakes the car.
            const ContentNode* split = fields.Get("DriveTrain");
            if (split && split->IsNumber() &&
                !(split->AsNumber() >= 0.0 && split->AsNumber() <= 1.0))
                split->Expected("a drive split from 0 to 1");
        })
        .Operation("LoadEnginePower", &car::LoadEnginePower)
        .Operation("LoadRims", &car::LoadRims)
        .Operation("LoadGearBox", &car::LoadGearBox)
        .Operation("ShiftUp", &car::ShiftUp)
        .Operation("ShiftDown", &car::ShiftDown)
        .Operation("ShotBackFire", &car::ShotBackFire)
        .Operation("ShotNitroFire", &car::ShotNitroFire)
        .Operation("SyncBackFire", &car::SyncBackFire)
        .Operation("SyncBOV", &car::SyncBOV)
        .Operation("SyncNitrous", &car::SyncNitrous)
        .Operation("SetFrontBumper", &car::SetFrontBumper)
        .Operation("SetRearBumper", &car::SetRearBumper)
        .Operation("SetSideSkirt", &car::SetSideSkirt)
        .Operation("SetHood", &car::SetHood)
        .Operation("SetTrunk", &car::SetTrunk)
        .Operation("SetWing", &car::SetWing)
        .Operation("SetHeadLight", &car::SetHeadLight)
        .Operation("SetTailLight", &car::SetTailLight)
        .Operation("ResetTuning", &car::ResetTuning)
        .Operation("LoadDecals", &car::LoadDecals);
}

}
