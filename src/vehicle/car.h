#pragma once

#include "platform/content/assets.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

#include <string>
#include <vector>

namespace platform {
class AudioSource;
class ComponentRegistry;
class ParticleEmitter;
class ProfileStore;
class RigidBody;
class WheelJoint;
}

namespace profile {
struct BodyPart;
}

namespace vehicle {

/// How much a gear change raises the engine note's pitch as it begins (1.0 stands for 7000 rpm):
/// the time slip takes it off again to tell the engine speed at the moment of the shift.
inline constexpr float kShiftBlip = 0.06f;

/// Where a car of the other player in a networked race starts: the race director provides it.
class SpawnPointProvider
{
public:
    virtual ~SpawnPointProvider() = default;
    virtual platform::Vec3 OpponentSpawnPosition() const = 0;
};

/// Hears the gear changes the player asks of their own car with the car's own keys (left Shift
/// and left Control): a world service (the race's pass recorder).
class DriverListener
{
public:
    virtual ~DriverListener() = default;
    virtual void DriverShift(bool up) = 0;
};

/// Effects a car has started since it was made: backfire runs (flame or not), blow-off hisses
/// and nitrous flames. A networked race replays them on the other player's screen.
struct CarEffects
{
    int backFires = 0;
    int blowOffs = 0;
    int nitrousFlames = 0;
};

/// The component that makes one object a car: the player's car in the garage and the race, the
/// computer opponent (`Bot`) and the other player's car in a networked race (`isMine` false).
///
/// The car's performance comes from the saved profile (keys that start with the car object's
/// name), its drivetrain runs on every fixed step, gear changes and backfires are timed
/// routines, and everything seen of the body is sprites under the car object. Fields keep the
/// game's own names, which content and the other modules use.
class car : public platform::Component
{
public:
    bool isMine = false;
    /// Purchase price, dollars.
    int price = 0;
    /// Throttle held; consulted only while Clutch is true.
    bool Gas = false;
    bool Brake = false;
    bool Bot = false;
    /// A ghost: a replayed pass's copy of the car, placed step by step from outside and drawn
    /// only; it drives, sounds and draws nothing random of its own.
    bool Ghost = false;
    platform::Ref<platform::RigidBody> F;
    platform::Ref<platform::RigidBody> R;
    platform::Ref<platform::ParticleEmitter> Fsmoke;
    platform::Ref<platform::ParticleEmitter> Rsmoke;
    platform::Ref<platform::AudioSource> Skid;
    platform::Ref<platform::WheelJoint> FSpring;
    platform::Ref<platform::WheelJoint> RSpring;
    /// Engine power used by the drivetrain, horsepower.
    float HP = 0.0f;
    /// The template's horsepower; upgrades are always added to it.
    float FactoryHP = 0.0f;
    /// Rev limit, rpm.
    int MaxRPM = 7000;
    /// The template's rev limit, rpm; the rev limits the player may give the car lie around it
    /// (RevLimitsFor).
    int FactoryMaxRPM = 0;
    /// Share of the drive torque that goes to the rear wheel: 1 rear-wheel drive, 0 front.
    float DriveTrain = 1.0f;
    float boost = 0.0f;
    /// Turbo boost pressure, bar; 0 means no turbo.
    float bar = 0.0f;
    /// Nitrous strength; 0 or less means no nitrous.
    int nitroPower = 0;
    /// 1 while nitrous is injected.
    int nitroActive = 0;
    /// Nitrous left in the bottle; 3.0 is full and one step of injection uses 0.02.
    float nitroAmount = 0.0f;
    /// Top speed of each gear (km/h as shown) at the rev limit, first gear first.
    std::vector<float> Gears;
    /// Index of the engaged gear in Gears.
    int g = 0;
    /// Duration of one gear change, seconds.
    float ShiftTime = 0.0f;
    /// The engine note: its pitch is the engine speed, 1.0 standing for 7000 rpm.
    platform::Ref<platform::AudioSource> EngineSound;
    /// Drive disconnected: during a gear change, at the start line, in the garage.
    bool Clutch = false;
    /// Shown on the garage's stand: out of gear for good, the gear keys ignored and the wheels
    /// held, so that the car stands still until it is driven in a race.
    bool Parked = false;
    platform::Ref<platform::AudioSource> BOV;
    platform::Ref<platform::AudioSource> Turbo;
    /// The underglow under the car, detached from it at set-up.
    platform::ObjectRef Shadow;
    /// Speed as shown, km/h: body speed in world units per second × 2.3.
    float Speed = 0.0f;
    /// Exhaust flames; an audio source sits on the same object.
    platform::Ref<platform::ParticleEmitter> BackFire;
    std::vector<platform::ObjectRef> f_bumpers;
    std::vector<platform::ObjectRef> r_bumpers;
    std::vector<platform::ObjectRef> sideskirts;
    std::vector<platform::ObjectRef> hoods;
    std::vector<platform::ObjectRef> trunks;
    std::vector<platform::ObjectRef> wings;
    std::vector<platform::ObjectRef> headlights;
    std::vector<platform::ObjectRef> taillights;
    int f_bumper = 0;
    int r_bumper = 0;
    int sideskirt = 0;
    int hood = 0;
    int trunk = 0;
    int wing = 0;
    int headlight = 0;
    int taillight = 0;
    /// Index of the fitted rim among the wheel objects' children.
    int rims = 0;
    /// Decal images offered for this car.
    std::vector<platform::ImageRef> decals;
    /// One decal object: a sprite placed on the body.
    platform::TemplateRef sticker_mold;
    /// The body's painted outline in the car's own frame (world units before the car's scale,
    /// y up), the wheel openings cut out: the opponent's random stickers stay inside it.
    /// Written into the shipped templates by the art generator from the body's silhouette;
    /// empty: the body's whole picture.
    std::vector<platform::Vec2> outline;
    /// Friction materials of the front and rear tires, shared by every car of the template.
    platform::MaterialRef f_tire;
    platform::MaterialRef r_tire;
    /// The drag-tire overlay is shown on both wheels.
    bool DragTires = false;
    platform::Color BackFireColor;
    platform::Color NitrousColor;

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnFixedStep() override;

    /// Horsepower, shift time, turbo pressure and nitrous strength from the saved stages.
    void LoadEnginePower();
    /// Tire frictions from the saved tire stage, rim `rim` shown, drag tires when grippy.
    void LoadRims(int rim);
    /// Rev limit and gear top speeds from the saved gearbox, seeded from the template first.
    void LoadGearBox();
    /// The rev limit, rpm, the next car made from the profile races with: the saved one (the
    /// template's while none is saved) held to RevLimitsFor(FactoryMaxRPM). A saved limit
    /// outside that range (an older save, an edited one) stays in the profile as it is until the
    /// player sets another.
    int SavedRevLimit() const;

    platform::Routine ShiftUp();
    platform::Routine ShiftDown();
    platform::Routine ShotBackFire();
    /// One nitrous flame.
    void ShotNitroFire();
    void SyncBackFire();
    void SyncBOV();
    void SyncNitrous();

    void SetFrontBumper(int a);
    void SetRearBumper(int a);
    void SetSideSkirt(int a);
    void SetHood(int a);
    void SetTrunk(int a);
    void SetWing(int a);
    void SetHeadLight(int a);
    void SetTailLight(int a);
    /// The variants of `part` of profile::kBodyParts on this car.
    const std::vector<platform::ObjectRef>& PartVariants(const profile::BodyPart& part) const;
    /// Shows variant `variant` of `part` alone; none of them for an index outside its variants.
    void FitPart(const profile::BodyPart& part, int variant);
    /// Fits the saved variant of every part.
    void ResetTuning();
    void SetBodyColor(platform::Color clr);
    void SetNeonColor(platform::Color clr);
    /// Places the saved decals.
    void LoadDecals();
    /// Copies a body kit and rim from another player's car.
    void SyncTuning(int f, int r, int s, int w, int h, int t, int rim, bool drag);
    void SyncColors(platform::Vec3 body, platform::Vec3 neon);
    void SyncDecal(int i, platform::Vec3 pos, float scale, float rot);
    /// Makes decal `index` of `decals` from `sticker_mold` at world point `at`, unrotated,
    /// named by its index and put under the "decals" holder keeping its place in the world;
    /// nullptr when the index is outside `decals` or the car has no mould or holder.
    platform::Object* MakeDecal(int index, platform::Vec3 at);
    /// Moves a random sticker, as it is scaled and turned, to the nearest place where all of it
    /// lies on the body's outline; false, leaving it where it is, when it fits nowhere.
    bool KeepOnBody(platform::Object& sticker) const;

    const CarEffects& Effects() const { return m_effects; }

private:
    platform::ProfileStore& Store() const;
    void SetUpOwnCar();
    void SetUpBotCar();
    void SetUpRemoteCar();
    void JoinOpponentLane();
    void QuietEngine();
    void OpponentDrawingOrder();
    void DetachShadow(const char* groundName, float depth);
    void WheelEffects(platform::RigidBody& wheel, platform::ParticleEmitter* smoke);
    void TurboWhistle(float enginePitch);
    void Drive();
    void ClutchInNote();
    void ShowWheelChild(std::size_t index, bool shown);
    float LimiterPitch() const { return static_cast<float>(MaxRPM) / 7000.0f; }

    CarEffects m_effects;
};

/// The rev limits, rpm, the player may give a car whose template revs to `factory` rpm: from
/// 1500 below it to 500 above it. A higher limit pulls harder in every gear (the engine note's
/// pitch, which scales the torque, rises with it), so the free slider stays a fine tuning, in
/// the span the opponent's limit spreads over.
struct RevLimits
{
    int lowest = 0;
    int highest = 0;
    /// `rpm` held to the range.
    int Hold(int rpm) const;
};
RevLimits RevLimitsFor(int factory);

/// Wheel torques of a pulling step, in the physics layer's torque unit; negative turns a wheel
/// clockwise, which rolls the car forward.
struct WheelTorques
{
    float front = 0.0f;
    float rear = 0.0f;
};

/// The drive torque while the engaged gear is below its top speed: engine torque from `hp`, the
/// engine-note pitch clamped to 0.4..2.0 and the gear's top speed `top` (km/h), split by
/// `driveTrain` (share to the rear wheel), plus the nitrous term on both wheels.
WheelTorques PullingTorques(float hp, float pitch, float driveTrain, float top, int nitroPower,
                            int nitroActive);

/// Registers `car` with its fields and operations.
void RegisterVehicleComponents(platform::ComponentRegistry& registry);

}
