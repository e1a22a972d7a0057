/*
 * Turns a race into data and that data back into a race. Both halves count frames and steps from
 * the moment the race is set up, so an input stored with its frame, step and phase can be found
 * again in a run whose absolute counts differ. When recording, RaceSetUp starts a fresh pass,
 * Input and LateFrame append to it, Finish marks it, and EndFrame completes and keeps it. When
 * playing, Play arms a pass, RaceSetUp anchors it, and Apply and LateFrame move one shared cursor
 * through its inputs.
 */
#include "race/pass_recorder.h"

#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "race/pass_ghost.h"
#include "race/race_hud.h"
#include "race/time_slip.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

namespace race {
namespace {

// The decal images of a car, capped where the set-up's keys stop.
int SetupDecals(const vehicle::car& car)
{
    return std::min(static_cast<int>(car.decals.size()), profile::kMaxSetupDecals);
}

int SetupGears(const vehicle::car& car)
{
    return std::min(static_cast<int>(car.Gears.size()), profile::kMaxSetupGears);
}

}

std::vector<platform::PassSetupValue> ReadCarSetup(const platform::ProfileStore& store,
                                                   const std::string& car, int gears, int decals)
{
    std::vector<platform::PassSetupValue> setup;
    for (const profile::SetupKey& key : profile::CarSetupKeys(car, gears, decals)) {
        platform::PassSetupValue value;
        value.key = key.key;
        value.isFloat = key.isFloat;
        // The key's type decides which of the two number fields is filled; the other keeps its
        // default.
        if (key.isFloat)
            value.floatValue = store.GetFloat(key.key);
        else
            value.intValue = store.GetInt(key.key);
        setup.push_back(std::move(value));
    }
    // As a pass file holds them: the ints, then the floats, each by key.
    std::sort(setup.begin(), setup.end(), [](const auto& a, const auto& b) {
        // False sorts before true, so an int named "b" comes before a float named "a"; names are
        // compared only within one type.
        return std::tie(a.isFloat, a.key) < std::tie(b.isFloat, b.key);
    });
    return setup;
}

bool WriteCarSetup(platform::ProfileStore& store, const std::string& car,
                   const std::vector<platform::PassSetupValue>& setup, std::string& problem)
{
    // The largest counts are used, not those of one car, so a value for a high gear is both
    // accepted and cleared whatever car wrote it.
    const std::vector<profile::SetupKey> keys =
        profile::CarSetupKeys(car, profile::kMaxSetupGears, profile::kMaxSetupDecals);
    // Key and type are looked up together: a known int key that arrives as a float is refused.
    std::set<std::pair<std::string, bool>> known;
    for (const profile::SetupKey& key : keys)
        known.insert({key.key, key.isFloat});
    // The whole set-up is checked before the first write, so a refused one leaves the profile
    // untouched.
    for (const platform::PassSetupValue& value : setup) {
        if (!known.contains({value.key, value.isFloat})) {
            problem = "the set-up value \"" + value.key + "\" is no " +
                      (value.isFloat ? "float" : "int") + " the set-up of " + car + " reads";
            return false;
        }
    }
    // Zeroing must come before the writes below, which touch only the keys `setup` holds;
    // otherwise a value of the previous set-up would survive in the gaps.
    for (const profile::SetupKey& key : keys) {
        if (key.isFloat)
            store.SetFloat(key.key, 0.0f);
        else
            store.SetInt(key.key, 0);
    }
    for (const platform::PassSetupValue& value : setup) {
        if (value.isFloat)
            store.SetFloat(value.key, value.floatValue);
        else
            store.SetInt(value.key, value.intValue);
    }
    return true;
}

PassRecorder::PassRecorder(platform::World& world, std::string game,
                           std::function<std::string(const std::string&)> contentVersion,
                           std::filesystem::path folder)
    : m_world(world), m_game(std::move(game)), m_contentVersion(std::move(contentVersion)),
      m_folder(std::move(folder))
{
    // With no folder the pointer stays null, and the methods that use the shelf test for that.
    if (!m_folder.empty())
        m_shelf = std::make_unique<platform::PassShelf>(m_folder);
}

void PassRecorder::Flush()
{
    if (m_shelf)
        m_shelf->Flush();
}

void PassRecorder::JoinWorld()
{
    m_world.AddSystem(*this);
    // Registered under two types: its own, which race code such as race1 looks up, and the
    // listener interface, through which a car's shifts arrive without its knowing this class.
    m_world.SetService(this);
    m_world.SetService<vehicle::DriverListener>(this);
}

void PassRecorder::RaceSetUp(const std::string& scene, const std::string& car, int carIndex,
                             vehicle::car& player, bool proLaunch)
{
    const platform::Clock& clock = m_world.GetClock();
    // Starting from an empty pass throws away the inputs and frames of a race that was left
    // unfinished.
    m_pass = platform::PassData{};
    m_pass.game = m_game;
    m_pass.content = m_contentVersion ? m_contentVersion(scene) : std::string{};
    m_pass.scene = scene;
    m_pass.car = car;
    m_pass.carIndex = carIndex;
    m_pass.driver = m_world.Store().GetString(profile::kName);
    // Read before the opponent is made, since making one can draw numbers; a later state would
    // give a replay a different opponent.
    m_pass.seed = m_world.GetRandom().GetState();
    m_pass.setup = ReadCarSetup(m_world.Store(), car, SetupGears(player), SetupDecals(player));
    m_pass.proLaunch = proLaunch;
    // The director sets the race up in the scene's first frame, which ran no step.
    m_baseFrame = clock.FrameCount();
    // Later steps are stored relative to this one: with a base of 500, an input at step 560 is
    // kept as step 60.
    m_baseStep = clock.StepCount();
    m_car = &player.Owner();
    m_hud = nullptr;
    m_finished = false;
    m_recording = true;
}

void PassRecorder::RaceOver()
{
    // Lowering the flag is enough, as EndFrame completes nothing without it; the last pass and the
    // bests stay.
    m_recording = false;
}

void PassRecorder::Input(platform::PassInputKind kind)
{
    if (!m_recording || m_finished)
        return;
    const platform::Clock& clock = m_world.GetClock();
    platform::PassInput input;
    input.kind = kind;
    // Outside the frame (the UI's events): the next frame is the first to see it.
    input.phase =
        m_world.InFrame() ? platform::PassInputPhase::Hooks : platform::PassInputPhase::Events;
    // With a base of 100 and a count of 107, an input inside the frame is stored as frame 7, and
    // one from a UI event between frames as frame 8.
    input.frame = clock.FrameCount() - m_baseFrame +
                  (input.phase == platform::PassInputPhase::Events ? 1 : 0);
    input.step = clock.StepCount() - m_baseStep;
    // At the limit the whole pass is given up instead of being kept with its later inputs cut off.
    if (m_pass.inputs.size() < platform::kMaxPassInputs)
        m_pass.inputs.push_back(input);
    else
        m_recording = false; // no pass a player drives holds so many
}

void PassRecorder::DriverShift(bool up)
{
    Input(up ? platform::PassInputKind::ShiftUp : platform::PassInputKind::ShiftDown);
}

void PassRecorder::Finish(race_hud& hud)
{
    // A second call changes nothing, so the step of the first finish stands.
    if (!m_recording || m_finished)
        return;
    // Recording stays on here, so LateFrame can still add this frame's length; further inputs are
    // refused from now on.
    m_finished = true;
    m_pass.finishStep = m_world.GetClock().StepCount() - m_baseStep;
    m_pass.redLight = hud.RedLight();
    m_hud = &hud;
}

void PassRecorder::LateFrame()
{
    if (!m_recording)
        return;
    if (m_pass.frames.size() >= platform::kMaxPassFrames) {
        m_recording = false; // a race this long is no quarter mile
        return;
    }
    m_pass.frames.push_back(m_world.GetClock().FrameDelta());
}

void PassRecorder::EndFrame()
{
    if (m_recording && m_finished)
        Complete();
    // The shelf writes on another thread, so its count is polled here and the log and the callback
    // run on the game's thread.
    if (m_shelf && m_shelf->Written() != m_shelfWritten) {
        m_shelfWritten = m_shelf->Written();
        const std::string problem = m_shelf->Problem();
        // A problem that repeats is logged once; after a write without one, the same text is
        // logged again.
        if (!problem.empty() && problem != m_writeProblem)
            m_world.GetLog().Warn("passes: " + problem);
        m_writeProblem = problem;
        if (m_written)
            m_written();
    }
}

void PassRecorder::Complete()
{
    // Cleared before the early return below, so a pass is completed at most once and is dropped if
    // its HUD has gone.
    m_recording = false;
    race_hud* hud = m_hud.Get();
    if (!hud)
        return;
    m_pass.time = hud->timer;
    const auto* player = m_car ? m_car->Get<vehicle::car>() : nullptr;
    // A fallback, the car's speed now; a time slip with a quarter-mile trap speed replaces it
    // below.
    m_pass.trap = player ? player->Speed : 0.0f;
    // The first slip that has the player's times is used, and the loop ends there.
    for (const time_slip* slip : m_world.ComponentsOf<time_slip>()) {
        if (!slip->PlayerTimes())
            continue;
        const LaneTimes& lane = *slip->PlayerTimes();
        if (const std::optional<double> trap = lane.TrapSpeed(Line::Quarter))
            m_pass.trap = static_cast<float>(Kmh(*trap));
        m_pass.splits.ft60 = lane.Time(Line::Ft60);
        m_pass.splits.ft330 = lane.Time(Line::Ft330);
        m_pass.splits.eighth = lane.Time(Line::Eighth);
        if (const std::optional<double> speed = lane.TrapSpeed(Line::Eighth))
            m_pass.splits.eighthSpeed = static_cast<float>(Kmh(*speed));
        m_pass.splits.ft1000 = lane.Time(Line::Ft1000);
        break;
    }
    // Kept before the listener runs, so a listener that asks for Last gets this very pass.
    Keep(m_pass);
    if (m_heard)
        m_heard(m_pass);
}

void PassRecorder::Keep(const platform::PassData& pass)
{
    m_last = pass;
    const auto it = m_bests.find(pass.car);
    // A red-light pass becomes the last pass but never a best of this run, and an equal time
    // leaves the earlier best in place.
    if (!pass.redLight && (it == m_bests.end() || pass.time < it->second.time))
        m_bests[pass.car] = pass;
    if (m_shelf)
        m_shelf->Keep(pass);
}

std::optional<platform::PassData> PassRecorder::Best(const std::string& car) const
{
    std::optional<platform::PassData> best;
    if (const auto it = m_bests.find(car); it != m_bests.end())
        best = it->second;
    // The folder's best replaces this run's only when strictly quicker: 12.3 against 12.5 wins,
    // 12.5 against 12.5 does not.
    if (m_shelf)
        if (std::optional<platform::PassData> kept = m_shelf->Best(car);
            kept && (!best || kept->time < best->time))
            best = std::move(kept);
    return best;
}

std::filesystem::path PassesFolderBeside(const std::filesystem::path& profile)
{
    // A profile given as a bare file name has an empty parent, which makes this the relative path
    // "passes".
    return profile.parent_path() / "passes";
}

void PassPlayback::JoinWorld()
{
    m_world.AddSystem(*this);
    m_world.SetService(this);
}

void PassPlayback::Play(const platform::PassData& pass)
{
    // Only the address is kept. Nothing is handed out until RaceSetUp sets m_setUp.
    m_pass = &pass;
    m_setUp = false;
    m_next = 0;
    m_hud = nullptr;
}

void PassPlayback::Stop()
{
    m_pass = nullptr;
    m_setUp = false;
    m_hud = nullptr;
}

void PassPlayback::RaceSetUp(platform::Vec3 origin)
{
    // race1 calls this whenever the service exists, so without a pass the random source must be
    // left as it is.
    if (!m_pass)
        return;
    m_origin = origin;
    m_world.GetRandom().SetState(m_pass->seed);
    m_baseFrame = m_world.GetClock().FrameCount();
    m_baseStep = m_world.GetClock().StepCount();
    m_next = 0;
    m_setUp = true;
}

std::int64_t PassPlayback::Frame(platform::PassInputPhase phase) const
{
    // Before a frame its events belong to the frame about to begin.
    return m_world.GetClock().FrameCount() - m_baseFrame +
           (phase == platform::PassInputPhase::Events ? 1 : 0);
}

void PassPlayback::Apply(race_hud& hud, platform::PassInputPhase phase)
{
    if (!m_pass || !m_setUp)
        return;
    m_hud = &hud;
    const std::int64_t frame = Frame(phase);
    const std::int64_t step = m_world.GetClock().StepCount() - m_baseStep;
    while (m_next < m_pass->inputs.size()) {
        const platform::PassInput& input = m_pass->inputs[m_next];
        // The cursor stops at the first input not due yet. If the frame begins at step 120, a
        // Hooks input of this frame stored with step 122 came after its steps and waits for
        // LateFrame.
        if (input.frame != frame || input.phase != phase ||
            (phase == platform::PassInputPhase::Hooks && input.step > step))
            break;
        ++m_next;
        Hand(hud, input);
    }
}

void PassPlayback::FixedStep()
{
    race_hud* hud = m_hud.Get();
    // Sampling needs the HUD that Apply stored, so Apply must have run for this race before a pose
    // can be taken.
    if (!m_track || !m_setUp || !hud || !hud->Started || !hud->car)
        return;
    const platform::Object& body = *hud->car.Get();
    const auto* player = body.Get<vehicle::car>();
    const platform::Object* front = player ? player->F.GetObject() : nullptr;
    const platform::Object* rear = player ? player->R.GetObject() : nullptr;
    auto from = [this](const platform::Object* o) -> platform::Vec2 {
        return o ? platform::Vec2{o->Position().x - m_origin.x, o->Position().y - m_origin.y}
                 : platform::Vec2{};
    };
    // One entry a step, so an index in the track counts steps from the start signal. A missing
    // wheel gives a zero place and rotation, which keeps the entries in line.
    m_track->poses.push_back({from(&body), body.Rotation(), from(front),
                              front ? front->Rotation() : 0.0f, from(rear),
                              rear ? rear->Rotation() : 0.0f});
}

void PassPlayback::LateFrame()
{
    race_hud* hud = m_hud.Get();
    if (!m_pass || !m_setUp || !hud)
        return;
    const std::int64_t frame = Frame(platform::PassInputPhase::Hooks);
    while (m_next < m_pass->inputs.size()) {
        const platform::PassInput& input = m_pass->inputs[m_next];
        // No step is compared here: whatever Apply left of this frame's Hooks inputs is due now.
        if (input.frame != frame || input.phase != platform::PassInputPhase::Hooks)
            break;
        ++m_next;
        Hand(*hud, input);
    }
}

void PassPlayback::Hand(race_hud& hud, const platform::PassInput& input)
{
    using Kind = platform::PassInputKind;
    switch (input.kind) {
    case Kind::GasDown:
    case Kind::GasUp:
        hud.SetGas(input.kind == Kind::GasDown);
        break;
    case Kind::ShiftUp:
        hud.ShiftUp();
        break;
    case Kind::ShiftDown:
        // A downshift goes straight to the car instead of through the HUD, and its routine runs on
        // the car's own object; without a car the input is passed over.
        if (auto* player = hud.car ? hud.car->Get<vehicle::car>() : nullptr)
            player->Owner().StartRoutine(player->ShiftDown());
        break;
    case Kind::NitrousOn:
    case Kind::NitrousOff:
        hud.ShotNitrous(input.kind == Kind::NitrousOn ? 1 : 0);
        break;
    }
}

}
