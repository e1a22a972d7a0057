/*
 * Directs a race: makes the player's car, picks what it races against, and gives the start after a
 * wait. The order in OnStart matters because the set-up draws random numbers: the playback
 * restores the random state first, the recorder then notes it, and only after that is an opponent
 * made. In a networked race OnStart leaves early and SyncStart gives the start instead. The
 * profile carries the choice of opponent from one race to the next: Won and NextRace write it, and
 * the reloaded scene reads it again in OnStart. The end of the code ties the members of race1 and
 * race_hud to their names in the content.
 */
#include "race/race1.h"

#include "race/race_keys.h"

#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/content/settings.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/core/world.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "platform/ui/ui_system.h"
#include "profile/keys.h"
#include "profile/rules.h"
#include "race/pass_ghost.h"
#include "race/pass_recorder.h"
#include "race/race_hud.h"
#include "race/replayed_car.h"
#include "race/shared_passes.h"
#include "race/telemetry_page.h"

#include <cstdint>
#include <string>

namespace race {

void race1::OnStart()
{
    platform::World& world = GetWorld();
    // Done before the return for a networked race, which needs these events most; OnDestroy takes
    // the listener off again.
    if (auto* transport = world.FindService<platform::Transport>())
        transport->Listen(*this);
    if (world.Store().GetInt(profile::kNetwork) != 0)
        return; // a networked race: the lobby stays and the transport drives the rest
    if (lobby)
        lobby->SetActive(false);
    // Without cars no start routine runs either, so the HUD is never told that the race has
    // started.
    if (cars.empty())
        return;

    const int index = ChosenCar();
    if (hud)
        hud->SetRacingCar(index);
    const platform::TemplateRef& mine = cars[static_cast<std::size_t>(index)];
    platform::Object& playerObject =
        world.Instantiate(mine->root, Owner().Position(), Owner().Rotation());
    playerObject.SetName(mine->root.name);
    car = &playerObject;
    auto* player = playerObject.Get<vehicle::car>();
    // Set until StartRace clears it at the green, or, with the pro launch, until the player lets
    // it out.
    player->Clutch = true;
    // With the pro launch the player lets the clutch out (race_hud SetGas); the green releases
    // only the opponent. A replayed pass starts as the race it replays did.
    auto* playback = world.FindService<PassPlayback>();
    // A playing pass overrides the player's own setting; with none playing, the setting decides.
    m_proLaunch = playback && playback->Pass()
                      ? playback->Pass()->proLaunch
                      : world.Service<platform::Settings>().Values().proLaunch;
    player->Staged = m_proLaunch;
    player->LoadEnginePower();
    // A replayed pass puts the random source where the race it replays found it, and the
    // recorder keeps that state: the rest of the set-up and the race draw the same numbers.
    if (playback)
        playback->RaceSetUp(Owner().Position());
    // Must come after the playback's call and before an opponent is made, or the recorded state
    // would not reproduce the race.
    if (auto* recorder = world.FindService<PassRecorder>()) {
        const auto* scenes = world.FindService<platform::SceneManager>();
        recorder->RaceSetUp(scenes ? scenes->CurrentName() : std::string{}, mine->root.name, index,
                            *player, m_proLaunch);
        RaceTheBestPass(*recorder, mine);
    }

    // The profile counts rungs from 1, and 0 stands for no ladder race; MakeRival counts from 0,
    // so a stored 3 becomes index 2.
    const int rung = world.Store().GetInt(profile::kLadderRung);
    if (ladder)
        m_ladder = vehicle::ReadLadder(*ladder);
    const auto* shared = world.FindService<SharedPasses>();
    const SharedPasses::Entry* pass =
        shared ? shared->Find(world.Store().GetString(profile::kRacePass)) : nullptr;
    // An imported pass comes before the ladder, and the ladder before a random opponent. The prize
    // is zeroed only once the pass's car has been made; when that fails, the choice falls through
    // to the next two.
    if (pass && MakePassOpponent(pass->pass))
        world.Store().SetInt(profile::kPrize, 0);
    else if (m_ladder && rung >= 1 && rung <= static_cast<int>(m_ladder->rivals.rivals.size()))
        MakeRival(rung - 1);
    else
        MakeRandomOpponent(playerObject);

    // Started last, so the wait begins with the cars already in place.
    StartRoutine(StartRace());
}

// Builds an opponent close to the player's car by varying the player's own figures. The draws come
// from the world's random source, so adding, removing or reordering one changes the numbers that
// follow and the opponent a recorded pass meets when replayed.
void race1::MakeRandomOpponent(platform::Object& playerObject)
{
    platform::World& world = GetWorld();
    platform::Random& random = world.GetRandom();
    auto* player = playerObject.Get<vehicle::car>();
    const platform::TemplateRef& theirs =
        cars[static_cast<std::size_t>(random.Range(0, static_cast<int>(cars.size()) - 1))];
    // Without a spawn point the opponent is made at the director's own place.
    platform::Object* spawn = bot_spawn.Get();
    platform::Object& botObject =
        world.Instantiate(theirs->root, spawn ? spawn->Position() : Owner().Position(),
                          spawn ? spawn->Rotation() : Owner().Rotation());
    // The suffix keeps the two objects' names apart when both cars come from the same template.
    botObject.SetName(theirs->root.name + "_bot");
    bot = &botObject;
    auto* opponent = botObject.Get<vehicle::car>();

    opponent->Bot = true;
    // A player's car of 500 HP meets one of about 460 to 510.
    opponent->HP = player->HP * random.RangeReal(0.92f, 1.02f);
    opponent->MaxRPM = player->MaxRPM + random.Range(-500, 499);
    opponent->Clutch = true;
    auto* playerBody = playerObject.Get<platform::RigidBody>();
    auto* botBody = botObject.Get<platform::RigidBody>();
    // The mass is drawn only when both cars have a body, so a car without one also shifts the
    // draws after it.
    if (playerBody && botBody)
        botBody->SetMass(playerBody->Mass() + static_cast<float>(random.Range(-5, 4)));
    const platform::Vec3 p = botObject.Position();
    // Only z changes, by 2; the place in the lane stays as the spawn point gave it.
    botObject.SetPosition({p.x, p.y, p.z + 2.0f});

    auto& physics = world.Service<platform::PhysicsSystem>();
    for (const auto* wheel : {&opponent->F, &opponent->R}) {
        auto* collider = *wheel ? wheel->GetObject()->Get<platform::CircleCollider>() : nullptr;
        if (!collider)
            continue;
        const float friction = collider->Material() ? physics.Friction(collider->Material()) : 0.0f;
        // The wheel gets a material of its own with the varied friction, so the material it had,
        // which other wheels may share, is not altered.
        collider->SetMaterial(physics.CreateMaterial(friction + random.RangeReal(-2.0f, 1.0f)));
    }
    opponent->ShiftTime = player->ShiftTime;
    // The player's nitrous comes from the saved stage, which may be at the int limit.
    opponent->nitroPower =
        platform::SaturateToInt(std::int64_t{player->nitroPower} + random.Range(-5, 4));
}

// Makes the ladder's opponent for `rung`, counted from 0. Callers must have read the ladder and
// checked the range, as OnStart does, because neither is tested here.
void race1::MakeRival(int rung)
{
    platform::World& world = GetWorld();
    const vehicle::rival& rival = *m_ladder->rivals.rivals[static_cast<std::size_t>(rung)];
    // A value of 0 or more is what marks a ladder race for the timing, Won and NextRace.
    m_rung = rung;
    platform::ProfileStore& store = world.Store();
    // Set here rather than by the map, so that a restart after the first win is a rematch.
    const int beaten = store.GetInt(profile::LadderBeatenKey(m_ladder->strip));
    store.SetInt(profile::kPrize, profile::RungPrize(rung, beaten, rival.prize));

    platform::Object* spawn = bot_spawn.Get();
    platform::Object& botObject =
        world.Instantiate(rival.model->root, spawn ? spawn->Position() : Owner().Position(),
                          spawn ? spawn->Rotation() : Owner().Rotation());
    botObject.SetName(rival.model->root.name + "_bot");
    bot = &botObject;
    auto* opponent = botObject.Get<vehicle::car>();
    opponent->Bot = true;
    opponent->Clutch = true;
    // The rival brings its own drive and looks. Nothing is taken from the player's car and nothing
    // random is drawn here.
    opponent->RaceWith(rival.Drive(), rival.Looks());
    const platform::Vec3 p = botObject.Position();
    botObject.SetPosition({p.x, p.y, p.z + 2.0f});
    if (hud)
        hud->ladder = this;
}

bool race1::MakePassOpponent(const platform::PassData& pass)
{
    platform::World& world = GetWorld();
    const platform::TemplateRef* model = nullptr;
    // The loop runs to the end, so if two templates share the name, the later one is used.
    for (const platform::TemplateRef& candidate : cars)
        if (candidate->root.name == pass.car)
            model = &candidate;
    // Both grounds are needed, since the opponent's lane is worked out from the pair of them.
    const platform::Object* ground = world.FindByName("ground");
    const platform::Object* lane = world.FindByName("ground_bot");
    if (!model || !ground || !lane) {
        world.GetLog().Warn("the imported pass's car " + pass.car +
                            " cannot race here: a random opponent races instead");
        return false;
    }
    // The race holds its own copy, made before Drive is given a reference to it. StartRace also
    // reads this pointer to tell a replayed opponent from a driven one.
    m_pass = std::make_unique<platform::PassData>(pass);
    platform::Object& holder = world.CreateObject("replayed_pass");
    auto& replayed = holder.AddComponent<replayed_car>();
    platform::Object* opponent =
        replayed.Drive(*m_pass, (*model)->root, Owner().Position(), Owner().Rotation(), *ground,
                       OpponentReplayLane(*ground, *lane), hud ? hud->finish.Get() : nullptr);
    // A failure is undone completely: were m_pass left set, StartRace would not release the clutch
    // of the opponent made in its place.
    if (!opponent) {
        holder.Destroy();
        m_pass.reset();
        return false;
    }
    bot = opponent;
    if (hud)
        hud->opponentDrivesOn = true;
    return true;
}

const vehicle::rival* race1::Rival() const
{
    // m_rung is set only by MakeRival, which OnStart calls only with a ladder, so testing it also
    // covers m_ladder.
    return m_rung >= 0 ? m_ladder->rivals.rivals[static_cast<std::size_t>(m_rung)].get() : nullptr;
}

bool race1::BossRace() const
{
    // The boss is the last rival: with five of them, index 4 gives 4 + 1 == 5. The test for a
    // negative rung must come before the cast to an unsigned type.
    return m_rung >= 0 && static_cast<std::size_t>(m_rung) + 1 == m_ladder->rivals.rivals.size();
}

void race1::OnLateFixedStep()
{
    // Applies to ladder races only, from the start signal until the rival's finish.
    if (m_rung < 0 || m_rivalFinished || !hud || !hud->Started || !bot || !hud->finish)
        return;
    auto* opponent = bot->Get<vehicle::car>();
    // Time is summed in steps of 0.02 s, so 50 steps make a second; a different fixed step length
    // would need this number changed too.
    m_rivalTimer += 0.02f;
    // The rival is timed at its finish as the HUD times the player's.
    if (!opponent || bot->Position().x <= hud->finish->Position().x - 2.0f)
        return;
    // Reached once, as soon as the rival is past a point 2 units short of the finish object: with
    // the finish at x = 400, beyond 398. The flag stops both the timer and a second store.
    m_rivalFinished = true;
    opponent->Brake = true;
    opponent->Gas = false;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string key = profile::RivalBestTimeKey(Rival()->id);
    const float best = store.GetFloat(key);
    // A stored 0 means no time yet, so the first run is always kept; after that only a quicker one
    // is.
    if (best <= 0.0f || m_rivalTimer < best)
        store.SetFloat(key, m_rivalTimer);
}

void race1::Won()
{
    if (m_rung < 0)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string key = profile::LadderBeatenKey(m_ladder->strip);
    // The count of beaten rivals never goes down: winning at index 2 with 2 beaten stores 3, while
    // a rematch won at index 0 leaves that 3 alone.
    if (store.GetInt(key) <= m_rung)
        store.SetInt(key, m_rung + 1);
}

void race1::NextRace()
{
    platform::World& world = GetWorld();
    platform::ProfileStore& store = world.Store();
    const int rivals = static_cast<int>(m_ladder ? m_ladder->rivals.rivals.size() : 0);
    // Without a HUD the race counts as not won, so a ladder race is repeated.
    const bool won = hud && hud->Win;
    // After a win the next rival; after a loss the same one again; after the boss, the strip's
    // quick race for the prize a quick race pays.
    if (m_rung >= 0 && won && m_rung + 1 >= rivals) {
        store.SetInt(profile::kLadderRung, 0);
        store.SetInt(profile::kPrize,
                     profile::Prize(world.GetRandom().RangeReal(50.0f, 100.0f), ChosenCar()));
    } else if (m_rung >= 0) {
        // Converts back to the profile's count from 1: at index 1 a loss stores 2, the same rival,
        // and a win stores 3, the next one.
        store.SetInt(profile::kLadderRung, m_rung + (won ? 2 : 1));
    }
    auto& scenes = world.Service<platform::SceneManager>();
    // Loading the current scene again runs OnStart afresh, so what the next race needs must be in
    // the profile before this call.
    scenes.Load(scenes.CurrentIndex());
}

void race1::RaceTheBestPass(const PassRecorder& recorder, const platform::TemplateRef& mine)
{
    // The ghost is made from the car's template and a replay of its best pass in a world of its
    // own: nothing of this race draws a number for it or meets it.
    platform::World& world = GetWorld();
    const auto* settings = world.FindService<platform::Settings>();
    auto* maker = world.FindService<GhostMaker>();
    // The ghost is optional: with the setting off or a service missing, the race goes on without
    // one.
    if (!settings || !settings->Values().raceBestPass || !maker)
        return;
    std::optional<platform::PassData> best = recorder.Best(mine->root.name);
    GhostTrack track;
    // Tested from left to right, so `best` is read only when there is one. A track without poses
    // gives no ghost.
    if (!best || !maker->Track(*best, track) || track.poses.empty())
        return;
    ghost =
        &MakeGhost(world, mine, std::move(*best), std::move(track), Owner().Position(), hud.Get());
}

int race1::ChosenCar() const
{
    platform::World& world = GetWorld();
    const int stored = world.Store().GetInt(profile::kCar);
    // The index comes back usable even when the stored number is not. The profile is left
    // uncorrected, so the warning returns with each call until another car is stored.
    const int index = profile::SelectedCar(stored, cars.size());
    if (index != stored)
        world.GetLog().Warn("profile key \"Car\" holds " + std::to_string(stored) +
                            ", which is no car of the list of " + std::to_string(cars.size()) +
                            ": the race drives the first car");
    return index;
}

// Gives the start for local and networked races alike. The cars and the HUD are looked up after
// the wait, not before it, because they may be gone by then. A driven opponent has its clutch
// released, a replayed one is left to its pass, and with no opponent here player_launch starts the
// nudge in OnFixedStep.
platform::Routine race1::StartRace()
{
    co_await platform::Wait{kStartWaitSeconds};
    if (hud)
        hud->Started = true;
    if (auto* player = car ? car->Get<vehicle::car>() : nullptr; player && !m_proLaunch)
        player->Clutch = false;
    // A replayed pass's car leaves at the green of the pass's own frames.
    if (auto* opponent = bot ? bot->Get<vehicle::car>() : nullptr; opponent && !m_pass)
        opponent->Clutch = false;
    else if (!opponent)
        player_launch = 0.9f;
}

void race1::OnFixedStep()
{
    // In a networked race the other player's car gets a nudge over the first steps after the
    // start, making up for the start signal's trip over the network.
    if (player_launch > 0.0f) {
        // From 0.9 this takes about 18 steps, and at 0.05 a step the other car moves about 0.9
        // units along its own x axis.
        player_launch -= 0.05f;
        // Found by tag, because `bot` is filled only when this object makes the opponent itself.
        if (platform::Object* other = GetWorld().FindByTag("bot"))
            other->TranslateLocal({0.05f, 0.0f, 0.0f});
    }
}

// The networked race's way to the start: it does the two things OnStart skipped by returning
// early, hiding the lobby and starting the countdown. Each call starts a further routine.
void race1::SyncStart()
{
    if (lobby)
        lobby->SetActive(false);
    StartRoutine(StartRace());
}

// Does nothing, but it is registered as an operation below, so the member has to exist.
void race1::StartRaceCount() {}

void race1::OnPlayerJoined()
{
    if (State)
        State->text = "Player 2 Joined!";
    // Shown only now, so the start button appears once there is someone to race; label and button
    // may each be absent.
    if (start_bt)
        start_bt->SetActive(true);
}

void race1::OnConnectionEvent(platform::ConnectionEvent event)
{
    // Other kinds of connection event are ignored here.
    if (event == platform::ConnectionEvent::PlayerJoined)
        OnPlayerJoined();
}

void race1::OnDestroy()
{
    // Tells the recorder before the scene's objects are gone, so a pass without a finish is not
    // completed later.
    if (auto* recorder = GetWorld().FindService<PassRecorder>())
        recorder->RaceOver();
    // Pairs with Listen in OnStart; without it the transport could call an object that no longer
    // exists.
    if (auto* transport = GetWorld().FindService<platform::Transport>())
        transport->Forget(*this);
}

platform::Vec3 race1::OpponentSpawnPosition() const
{
    const platform::Object* spawn = bot_spawn.Get();
    // Uses the same fallback as the code that makes the opponents, so the answer matches where
    // they are first placed.
    return spawn ? spawn->Position() : Owner().Position();
}

// Binds content names to members. The strings are separate from the C++ names, so renaming a
// member does not rename it in the content, while changing a string breaks scenes that use the old
// one.
void RegisterRaceComponents(platform::ComponentRegistry& registry)
{
    RegisterRaceKeyComponents(registry);
    RegisterGhostComponents(registry);
    registry.Register<race1>("race1")
        .Field("cars", &race1::cars)
        .Required()
        .Field("car", &race1::car)
        .Field("bot", &race1::bot)
        .Field("ghost", &race1::ghost)
        .Field("bot_spawn", &race1::bot_spawn)
        .Required()
        .Field("hud", &race1::hud)
        .Required()
        .Field("lobby", &race1::lobby)
        .Field("start_bt", &race1::start_bt)
        .Field("YourIP", &race1::YourIP)
        .Field("State", &race1::State)
        .Field("ladder", &race1::ladder)
        .Check([](const platform::ContentNode& fields, const platform::DefLookup&) {
            // Refuses a list that is present but empty, when the content is checked; a missing
            // list is the concern of Required above.
            const platform::ContentNode* cars = fields.Get("cars");
            if (cars && cars->IsArray() && cars->Size() == 0)
                cars->Expected("at least one car template");
        })
        .Operation("SyncStart", &race1::SyncStart)
        .Operation("StartRaceCount", &race1::StartRaceCount)
        .Operation("OnPlayerJoined", &race1::OnPlayerJoined);

    // Names differ by case alone in places: `finish` is the object whose place ends the race, and
    // `Finish` is a separate field.
    registry.Register<race_hud>("race_hud")
        .Field("finish", &race_hud::finish)
        .Required()
        .Field("car", &race_hud::car)
        .Field("bot", &race_hud::bot)
        .Field("rpm_pointer", &race_hud::rpm_pointer)
        .Field("speed_pointer", &race_hud::speed_pointer)
        .Field("boost_pointer", &race_hud::boost_pointer)
        .Field("rpmMask", &race_hud::rpmMask)
        .Field("rpm", &race_hud::rpm)
        .Field("speed", &race_hud::speed)
        .Field("boost", &race_hud::boost)
        .Field("Finish", &race_hud::Finish)
        .Field("Started", &race_hud::Started)
        .Field("Win", &race_hud::Win)
        .Field("timer", &race_hud::timer)
        .Field("FinishTab", &race_hud::FinishTab)
        .Required()
        .Field("Rewarded", &race_hud::Rewarded)
        .Field("Racetime", &race_hud::Racetime)
        .Field("Time100", &race_hud::Time100)
        .Field("timer100", &race_hud::timer100)
        .Field("LightFX", &race_hud::LightFX)
        .Field("GasButton", &race_hud::GasButton)
        .Field("ShiftButton", &race_hud::ShiftButton)
        .Field("NitroButton", &race_hud::NitroButton)
        .Field("NitroAmount", &race_hud::NitroAmount)
        .Field("slip", &race_hud::slip)
        .Field("telemetry", &race_hud::telemetry)
        .Operation("SetGas", &race_hud::SetGas)
        .Operation("ShiftUp", &race_hud::ShiftUp)
        .Operation("ShotNitrous", &race_hud::ShotNitrous)
        .Operation("NextRace", &race_hud::NextRace)
        .Operation("Restart", &race_hud::Restart)
        .Operation("BackToGarage", &race_hud::BackToGarage)
        .Operation("OnOtherPlayerLeft", &race_hud::OnOtherPlayerLeft)
        .Operation("OnConnectionLost", &race_hud::OnConnectionLost);
}

}
