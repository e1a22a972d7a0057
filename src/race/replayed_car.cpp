/*
 * Drives a second car from the inputs of a recorded pass while a live race runs. Drive builds the
 * car and its ground copy and turns the pass's frame lengths into a clock of its own, held in
 * m_scheduler. On each fixed step OnFixedStep runs the pass frames that are due; RunFrame and
 * HandLate move the cursor m_next through the inputs, and Hand turns each into a call on the car.
 * OnLateFixedStep adds up the time and notes the finish step. Until Drive has succeeded, the step
 * methods do nothing.
 */
#include "race/replayed_car.h"

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "race/pass_recorder.h"
#include "vehicle/car.h"

#include <string>
#include <utility>

namespace race {
namespace {

// Goes through the whole tree because each child def carries a layer of its own; a child left out
// would keep the collisions of its old layer.
void PutOnLayer(platform::ObjectDef& def, int layer)
{
    def.layer = layer;
    for (platform::ObjectDef& child : def.children)
        PutOnLayer(child, layer);
}

}

ReplayLane OpponentReplayLane(const platform::Object& playerGround,
                              const platform::Object& laneGround)
{
    ReplayLane lane;
    // With the player's ground at (0, 0, 0) and the lane's at (0, 1.5, 3), say, drawnOffset is (0,
    // 1.5) and depth is 3. The layers keep ReplayLane's defaults.
    lane.drawnOffset = laneGround.Position().XY() - playerGround.Position().XY();
    lane.depth = laneGround.Position().z - playerGround.Position().z;
    lane.opponent = true;
    return lane;
}

// Defined here, where ProfileStore is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
replayed_car::~replayed_car() = default;

platform::Object* replayed_car::Drive(const platform::PassData& pass,
                                      const platform::ObjectDef& model, platform::Vec3 at,
                                      float rotation, const platform::Object& playerGround,
                                      const ReplayLane& lane, const platform::Object* finish)
{
    platform::World& world = GetWorld();
    m_setUp = platform::ProfileStore::OpenInMemory(world.GetLog());
    std::string problem;
    // Checked before the physics layers or any object are touched, so a refused set-up leaves no
    // half-built car or ground behind.
    if (!m_setUp || !WriteCarSetup(*m_setUp, pass.car, pass.setup, problem)) {
        world.GetLog().Warn("replayed pass: " + problem);
        return nullptr;
    }
    m_pass = &pass;
    m_finish = const_cast<platform::Object*>(finish);

    // The pass's car drove on the player's ground line: its copy, which only this car touches.
    auto& physics = world.Service<platform::PhysicsSystem>();
    for (int layer = 0; layer < platform::kLayerCount; ++layer) {
        physics.GetPhysicsWorld().SetLayerCollision(lane.carLayer, layer,
                                                    layer == lane.groundLayer);
        physics.GetPhysicsWorld().SetLayerCollision(lane.groundLayer, layer,
                                                    layer == lane.carLayer);
    }
    // Made hidden, so that its line is built whole as it shows.
    platform::Object& ground = world.CreateObject(playerGround.Name() + "_pass");
    ground.SetActive(false);
    ground.SetLayer(lane.groundLayer);
    ground.SetPosition(playerGround.Position());
    if (const auto* edge = playerGround.Get<platform::EdgeCollider>()) {
        auto& copy = ground.AddComponent<platform::EdgeCollider>();
        copy.points = edge->points;
        copy.material = edge->Material();
    }
    ground.SetActive(true);
    m_ground = &ground;

    platform::ObjectDef def = model;
    PutOnLayer(def, lane.carLayer);
    def.tag = lane.opponent ? "bot" : "";
    // x and y stay those of the pass's own lane, where the copied ground is; the shift to the
    // drawn lane comes from SetDrawnOffset below. Only the depth goes into the real position.
    platform::Object& object = world.Instantiate(def, {at.x, at.y, at.z + lane.depth}, rotation);
    object.SetName(model.name);
    m_car = &object;
    auto* car = object.Get<vehicle::car>();
    if (car) {
        car->DriveFromSetUp(*m_setUp, lane.opponent);
        car->Clutch = true;
        // Staged for the pro launch, the car leaves as the pass lets go of the rev control.
        car->Staged = pass.proLaunch;
        car->LoadEnginePower();
    }
    physics.SetDrawnOffset(object, lane.drawnOffset);

    // The pass's clock starts at its first frame, this one, which runs no step.
    m_frameTimes.assign(pass.frames.size(), 0);
    // Starts at 1 because the first frame's length lies before the clock's zero: lengths 5, 16,
    // 17, 17 give times 0, 16, 33, 50.
    for (std::size_t f = 1; f < pass.frames.size(); ++f)
        m_frameTimes[f] = m_frameTimes[f - 1] + pass.frames[f];
    m_baseStep = world.GetClock().StepCount();
    m_frame = 0;
    m_next = 0;
    // Set to zero before Green starts, so that its wait counts from the pass's first frame.
    m_scheduler.SetNow(0, 0);
    m_scheduler.Start(Owner().Id(), 0, Green());
    return &object;
}

platform::Routine replayed_car::Green()
{
    // Waits on m_scheduler's clock, which the pass's frames move, not the live race's. m_started
    // begins the count in m_time for a pro launch too, though its clutch is left alone.
    co_await platform::Wait{kStartWaitSeconds};
    m_started = true;
    if (auto* car = m_car ? m_car->Get<vehicle::car>() : nullptr; car && !m_pass->proLaunch)
        car->Clutch = false;
}

std::int64_t replayed_car::StepsBy(std::size_t frame) const
{
    // Rounds down to whole steps: if a step were 20 ticks, frames at 0, 16, 33 and 50 would give
    // 0, 0, 1 and 2.
    return m_frameTimes[frame] / platform::kStepTicks;
}

void replayed_car::OnFixedStep()
{
    if (!m_pass || !m_car)
        return;
    // A frame is due once the frame before it has been reached. With the numbers at StepsBy, step
    // 0 runs frames 0, 1 and 2, and step 1 runs frame 3. A pass without frames runs nothing.
    const std::int64_t step = GetWorld().GetClock().StepCount() - m_baseStep;
    // Every pass frame that began before this step, up to its own steps.
    while (m_frame < m_frameTimes.size() && (m_frame == 0 || StepsBy(m_frame - 1) <= step))
        RunFrame(m_frame++);
    if (m_frame == m_frameTimes.size() && m_frame > 0 && StepsBy(m_frame - 1) <= step) {
        // Past the pass's last frame the car runs on by the steps alone.
        HandLate(static_cast<std::int64_t>(m_frame) - 1);
        // The frame number goes on above the pass's last one and still rises by one each step.
        m_scheduler.SetNow(step * platform::kStepTicks, static_cast<std::int64_t>(m_frame) + step);
        m_scheduler.ResumeDue();
    }
}

// The order matters: leftovers of the frame before are handed while the clock still stands at that
// frame, then this frame's events, then, at its own time, the hook inputs that came before any
// further step. Later hook inputs wait for HandLate. The inputs have to be sorted by frame, events
// ahead of hooks, since m_next stops at the first that does not match.
void replayed_car::RunFrame(std::size_t f)
{
    const auto frame = static_cast<std::int64_t>(f);
    if (f > 0) {
        HandLate(frame - 1);
        // Before a frame, its events come at the time of the frame before.
        m_scheduler.SetNow(m_frameTimes[f - 1], frame - 1);
        while (m_next < m_pass->inputs.size() && m_pass->inputs[m_next].frame == frame &&
               m_pass->inputs[m_next].phase == platform::PassInputPhase::Events)
            Hand(m_pass->inputs[m_next++]);
    }
    m_scheduler.SetNow(m_frameTimes[f], frame);
    const std::int64_t before = f > 0 ? StepsBy(f - 1) : 0;
    while (m_next < m_pass->inputs.size() && m_pass->inputs[m_next].frame == frame &&
           m_pass->inputs[m_next].phase == platform::PassInputPhase::Hooks &&
           m_pass->inputs[m_next].step <= before)
        Hand(m_pass->inputs[m_next++]);
    m_scheduler.ResumeDue();
}

void replayed_car::HandLate(std::int64_t frame)
{
    while (m_next < m_pass->inputs.size() && m_pass->inputs[m_next].frame <= frame)
        Hand(m_pass->inputs[m_next++]);
}

void replayed_car::Hand(const platform::PassInput& input)
{
    auto* car = m_car ? m_car->Get<vehicle::car>() : nullptr;
    if (!car)
        return;
    using Kind = platform::PassInputKind;
    switch (input.kind) {
    case Kind::GasDown:
    case Kind::GasUp:
        car->HoldGas(input.kind == Kind::GasDown);
        break;
    case Kind::ShiftUp:
        // A gear change is a routine with waits, so it is started on the pass's scheduler rather
        // than called like the gas.
        m_scheduler.Start(m_car->Id(), 0, car->ShiftUp());
        break;
    case Kind::ShiftDown:
        m_scheduler.Start(m_car->Id(), 0, car->ShiftDown());
        break;
    case Kind::NitrousOn:
    case Kind::NitrousOff:
        car->InjectNitrous(input.kind == Kind::NitrousOn);
        break;
    }
}

void replayed_car::OnLateFixedStep()
{
    platform::Object* object = m_car.Get();
    if (!m_pass || !object || m_finishStep >= 0)
        return;
    // Counted before the finish test, so the step that crosses the line is included; once
    // m_finishStep is set, the early return above freezes the time.
    if (m_started)
        m_time += 0.02f;
    if (!m_finish || !PastFinishLine(object->Position().x, m_finish->Position().x))
        return;
    m_finishStep = GetWorld().GetClock().StepCount() - m_baseStep;
    if (auto* car = object->Get<vehicle::car>()) {
        car->Brake = true;
        car->Gas = false;
    }
}

void replayed_car::OnDestroy()
{
    m_scheduler.Clear();
    // The ground copy is a separate object in the world, so it does not go with this component by
    // itself.
    if (platform::Object* ground = m_ground.Get())
        ground->Destroy();
}

}
