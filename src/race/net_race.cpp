/*
 * Runs one side of a two-player race: it makes the player's own car, mirrors the other player's
 * car from received messages, and starts, settles and ends the race. Each fixed step reads what
 * arrived, counts down to the start, gives the session the race step, records a decided result,
 * sends this car's state and then moves the other car. A hello pauses reading until the next frame
 * has built the remote car, since the looks that follow are checked against that car's lists. Once
 * m_ending is set, the fixed step only moves the remote car.
 */
#include "race/net_race.h"

#include "platform/audio/audio_components.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/draw/sprites.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "platform/ui/ui_system.h"
#include "profile/keys.h"
#include "profile/rules.h"
#include "race/race1.h"
#include "race/time_slip.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace race {
namespace {

// The sprite's colour without its alpha, which NetColors does not carry; a missing object or
// sprite gives the default Color's values.
platform::Vec3 ColorOf(const platform::Object* o)
{
    const auto* sprite = o ? o->Get<platform::Sprite>() : nullptr;
    const platform::Color c = sprite ? sprite->color : platform::Color{};
    return {c.r, c.g, c.b};
}

// Turns two readings of a running counter into the number of new effects: 5 after 3 gives 2. The
// clamp keeps the count within what the receiver accepts, so 12 after 1 gives 8, and a counter
// that went down gives 0.
std::uint8_t Since(int now, int before)
{
    return static_cast<std::uint8_t>(std::clamp(now - before, 0, net_limits::kMaxEffects));
}

void SetLabel(const platform::Ref<platform::Label>& label, const std::string& text)
{
    if (label)
        label->text = text;
}

}

void net_race::OnStart()
{
    platform::World& world = GetWorld();
    // Leaving here keeps m_active false, which also turns off the fixed step and OnDestroy.
    if (world.Store().GetInt(profile::kNetwork) == 0 || !director)
        return; // a race against the computer
    m_active = true;
    m_transport = world.FindService<platform::Transport>();
    if (hud)
        hud->referee = this;
    MakeOwnCar();
    const bool hosting = m_transport && m_transport->Hosting();
    // Made before the connection check below can return: with a transport present, OnFixedStep
    // runs even on an unconnected side and uses the session without testing it.
    m_session.emplace(NewSession(hosting));
    if (!m_transport || (!hosting && !m_transport->Connected())) {
        ShowLine("Not connected to another player.");
        return;
    }
    // From here on the link's events arrive at OnConnectionEvent. m_listening stays false on the
    // early return above, so TellsWhyTheLinkEnded answers false there.
    m_transport->Listen(*this);
    m_listening = true;
    if (hosting) {
        const std::string address = m_transport->OwnAddress();
        SetLabel(director->YourIP, "Your IP: " + (address.empty() ? "-" : address));
        // The other player may have joined while this scene was loading.
        if (m_transport->Connected())
            director->OnPlayerJoined();
    } else {
        SetLabel(director->YourIP, "");
        ShowLine("Waiting for the host to start...");
    }
}

NetSession net_race::NewSession(bool hosting) const
{
    // The car's origin when the HUD calls the finish, from the start point: the same on both
    // devices, which race on one strip.
    const float finishX = hud && hud->finish ? hud->finish->Position().x : 0.0f;
    // The finish is measured from this side's start point, less the timing lead: a finish at x 210
    // and a start at x 10 give 200 - kTimingLead. Without a finish object the 210 becomes 0.
    const float distance = finishX - kTimingLead - director->Owner().Position().x;
    return NetSession(hosting, GetWorld().Store().GetInt(profile::kBet),
                      static_cast<int>(director->cars.size()), distance);
}

// With an empty car list m_own stays unset, and as OnFixedStep sends the looks only for an
// existing own car, neither the hello nor any state goes out.
void net_race::MakeOwnCar()
{
    platform::World& world = GetWorld();
    if (director->cars.empty())
        return;
    m_ownCar = director->ChosenCar();
    const platform::TemplateRef& mine = director->cars[static_cast<std::size_t>(m_ownCar)];
    const platform::Object& place = director->Owner();
    platform::Object& object = world.Instantiate(mine->root, place.Position(), place.Rotation());
    object.SetName(mine->root.name);
    // Made while "Network" is 1, the car took itself for the other player's: it is this one's.
    auto* own = object.Get<vehicle::car>();
    own->isMine = true;
    own->Clutch = true;
    own->LoadEnginePower();
    director->car = &object;
    m_own = &object;
}

// The order matters: messages are read first so that a start, a finish or a new state counts in
// this same step, and the remote car is moved last, from the newest track.
void net_race::OnFixedStep()
{
    if (!m_active || !m_transport)
        return;
    const auto step = static_cast<std::uint32_t>(GetWorld().GetClock().StepCount());
    if (!m_ending)
        Read(step);
    // Tested after Read rather than before it, because Read itself can end the race when the other
    // game misbehaves.
    if (m_ending) {
        // The other car comes to rest where its last state puts it while the notice shows.
        DriveRemote(step);
        return;
    }

    // The countdown is tested before the block that sets it, so the step that sets it does not
    // count: a value of 3 set at step 100 begins the race at step 103.
    if (m_startIn && --*m_startIn <= 0) {
        m_startIn.reset();
        BeginRace();
    }
    // The host's request waits here until the hello has come and the remote car exists. The wait
    // counter stands last in the condition, so it runs only once all else is ready and no round
    // trip is known; the start then goes out on the 51st such step.
    if (m_startAsked && !m_session->Started() && !m_startIn && m_session->PeerKnown() && m_remote &&
        (m_roundTripKnown || ++m_waitedForRoundTrip > kRoundTripWaitSteps)) {
        // The joiner starts when the start arrives, about one way's delay from now.
        Send(NetStart{*m_session->AgreedStake()}, platform::Delivery::Reliable);
        // Latency is rounded to whole steps: 2.6 delays the host's own start by 3 steps, while 0.4
        // rounds to 0 and begins the race at once, in this step.
        m_startIn = static_cast<int>(std::lround(m_track.Latency()));
        if (*m_startIn <= 0) {
            m_startIn.reset();
            BeginRace();
        }
    }

    // Counts from the moment the HUD's race clock runs, not from BeginRace, so the finish steps
    // that the two sides exchange are measured from each side's own clock start.
    if (hud && hud->Started)
        ++m_raceSteps;
    m_session->Raced(m_raceSteps, hud && hud->Finish);
    Settle();
    // Counts only the steps on which this car has finished and the session still has no result.
    // Settle has run just before, so a result that came in this step is already recorded and stops
    // the wait.
    if (m_session->OwnFinish() && !m_session->AgreedWin() &&
        ++m_waitedForResult > kResultWaitSteps) {
        m_transport->Leave();
        End(Unpaid("No result came from the other player's game."), false);
        return;
    }

    // The looks go out before the first state, as the receiver can do nothing with a state until
    // the hello has told it which car to make. Both can leave in the same step.
    if (m_transport->Connected()) {
        if (!m_helloSent && m_own)
            SendLooks();
        if (m_helloSent)
            SendState(step);
    }
    DriveRemote(step);
}

// While m_remoteToMake is set, Read takes nothing from the transport. Resetting it after the car
// is made lets the waiting tuning, colours and decals through, by which time the session holds
// that car's limits.
void net_race::OnFrame()
{
    if (m_remoteToMake) {
        MakeRemoteCar(*m_remoteToMake);
        m_remoteToMake.reset();
    }
}

// Empties the transport's queue, with three outcomes for a message: applied, passed over silently
// when there is no reason given, or refused with a logged reason. It stops early when a hello asks
// for a car or the race ends.
void net_race::Read(std::uint32_t step)
{
    std::vector<std::uint8_t> bytes;
    while (!m_ending && !m_remoteToMake && m_transport->Receive(bytes)) {
        std::string why;
        const std::optional<NetMessage> message = m_session->Receive(bytes, step, why);
        badMessages = m_session->BadMessages();
        theirFinish = static_cast<int>(m_session->PeerFinish().value_or(0));
        if (!message && why.empty())
            continue; // a state that overtook the hello
        if (!message) {
            GetWorld().GetLog().Warn("ignored a message from the other player: " + why);
            // End sets m_ending, so the loop's condition stops the reading after the continue
            // below.
            if (m_session->Misbehaving()) {
                m_transport->Leave();
                End(Unpaid("The other player's game sent bad data and was disconnected."), false);
            }
            continue;
        }
        if (!Apply(*message, step))
            return;
    }
}

// Looks and effects are skipped while there is no remote car, but states still reach the track and
// pings are still answered.
bool net_race::Apply(const NetMessage& message, std::uint32_t step)
{
    vehicle::car* remote = m_remote ? m_remote->Get<vehicle::car>() : nullptr;
    return std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, NetHello>) {
                // Made in the next frame hook, so that its set-up (on the opponent's lane) runs
                // before it meets a physics step; its looks are read after that.
                m_remoteToMake = m.car;
                return false;
            } else if constexpr (std::is_same_v<T, NetTuning>) {
                if (remote)
                    remote->SyncTuning(m.f, m.r, m.s, m.w, m.h, m.t, m.rim, m.drag);
            } else if constexpr (std::is_same_v<T, NetColors>) {
                if (remote)
                    remote->SyncColors(m.body, m.neon);
            } else if constexpr (std::is_same_v<T, NetDecal>) {
                if (remote)
                    remote->SyncDecal(m.index, {m.pos.x, m.pos.y, 0.0f}, m.scale, m.rot);
            } else if constexpr (std::is_same_v<T, NetState>) {
                // Two clocks meet here: m.step is the sender's step count, `step` is this side's
                // at the time of receipt.
                m_track.Add({m.step, m.position, m.angle, m.velocity, m.pitch}, step);
                // The message carries counts, not flags, so 2 backfires start the effect twice;
                // the same holds for the two loops below.
                for (int i = 0; remote && i < m.backFires; ++i)
                    remote->SyncBackFire();
                for (int i = 0; remote && i < m.blowOffs; ++i)
                    remote->SyncBOV();
                for (int i = 0; remote && i < m.nitrous; ++i)
                    remote->SyncNitrous();
            } else if constexpr (std::is_same_v<T, NetStart>) {
                // The joiner's way into the race. The stake in the message is not used here:
                // BeginRace takes the one the session agreed.
                BeginRace();
            } else if constexpr (std::is_same_v<T, NetPing>) {
                Send(NetPong{m.step}, platform::Delivery::Unreliable);
            } else {
                // The pong returns this side's own step, so the two clocks need not agree: a ping
                // sent at step 500 and answered by step 506 gives a round trip of 6. Knowing it
                // also frees a host that waits to start.
                m_track.RoundTrip(static_cast<double>(step - m.step));
                m_roundTripKnown = true;
            }
            return true;
        },
        message);
}

// The index comes from a decoded hello, whose car was checked against the size of the director's
// list that NewSession gave the session.
void net_race::MakeRemoteCar(int index)
{
    platform::World& world = GetWorld();
    const platform::TemplateRef& theirs = director->cars[static_cast<std::size_t>(index)];
    const platform::Vec3 at = director->OpponentSpawnPosition();
    platform::Object& object = world.Instantiate(theirs->root, at, 0.0f);
    object.SetName(theirs->root.name + "_bot");
    m_remote = &object;
    auto* remote = object.Get<vehicle::car>();

    // Moved only by what the other side sends: no gravity, no road, no suspension of its own.
    for (platform::Object* part : {&object, remote->F ? remote->F.GetObject() : nullptr,
                                   remote->R ? remote->R.GetObject() : nullptr})
        if (auto* body = part ? part->Get<platform::RigidBody>() : nullptr)
            body->SetBodyType("kinematic");
    // The collider's radius is scaled by the larger axis: 0.5 at a scale of 0.8 by 0.6 gives 0.4.
    // The floor of 0.01 keeps DriveRemote from dividing by zero; without a wheel collider the
    // radius stays as it was.
    if (auto* wheel =
            remote->R ? remote->R.GetObject()->Get<platform::CircleCollider>() : nullptr) {
        const platform::Vec3 s = wheel->Owner().Scale();
        m_remoteWheelRadius = std::max(wheel->radius * std::max(s.x, s.y), 0.01f);
    }

    NetLimits limits;
    // The order must stay that of SyncTuning's arguments, because each index of a tuning message
    // is checked against the count in the same place.
    limits.variants = {
        static_cast<int>(remote->f_bumpers.size()),  static_cast<int>(remote->r_bumpers.size()),
        static_cast<int>(remote->sideskirts.size()), static_cast<int>(remote->wings.size()),
        static_cast<int>(remote->hoods.size()),      static_cast<int>(remote->trunks.size())};
    // One child of the wheel is the drag-tire overlay and not a rim, so 6 children mean 5 rims; a
    // wheel with no children gives 0 instead of -1.
    const std::size_t wheelChildren = remote->F ? remote->F.GetObject()->ChildCount() : 0;
    limits.rims = wheelChildren > 0 ? static_cast<int>(wheelChildren) - 1 : 0;
    limits.decals = static_cast<int>(remote->decals.size());
    m_session->SetPeerCar(limits);
}

// Tells the other side everything that is sent once, all of it reliably, since none of it is
// repeated. The caller must have checked that the own car exists and that the link is up.
void net_race::SendLooks()
{
    platform::Object& object = *m_own.Get();
    const vehicle::car& own = *object.Get<vehicle::car>();
    // A negative stake in the profile is sent as 0.
    Send(NetHello{m_ownCar, std::max(GetWorld().Store().GetInt(profile::kBet), 0)},
         platform::Delivery::Reliable);
    Send(NetTuning{own.f_bumper, own.r_bumper, own.sideskirt, own.wing, own.hood, own.trunk,
                   own.rims, own.DragTires},
         platform::Delivery::Reliable);
    Send(NetColors{ColorOf(&object), ColorOf(own.Shadow.Get())}, platform::Delivery::Reliable);
    if (const platform::Object* holder = object.FindChild("decals")) {
        for (const platform::Object* decal : holder->Children()) {
            int index = 0;
            const std::string& name = decal->Name();
            // The whole name must be a number: "12" is sent as decal 12, while "12b" stops at the
            // letter and is skipped.
            const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), index);
            // Saved decals carry their index as their name; anything else is not the player's.
            if (ec != std::errc() || end != name.data() + name.size())
                continue;
            // The message has a single scale, so the x scale stands for both axes.
            Send(NetDecal{index, decal->LocalPosition().XY(), decal->LocalScale().x,
                          decal->LocalRotation()},
                 platform::Delivery::Reliable);
        }
    }
    m_helloSent = true;
}

// Sent unreliably because the next step brings a newer state; a lost one is not repeated.
void net_race::SendState(std::uint32_t step)
{
    const platform::Object* object = m_own.Get();
    const vehicle::car* own = object ? object->Get<vehicle::car>() : nullptr;
    if (!own)
        return;
    const auto* body = object->Get<platform::RigidBody>();
    NetState state;
    state.step = step;
    state.race = m_raceSteps;
    state.finish = m_session->OwnFinish().value_or(0);
    // Relative to the start point, so that the receiver can add its own spawn position: a car at x
    // 15 that started at x 10 sends 5.
    state.position = object->Position().XY() - director->Owner().Position().XY();
    state.angle = object->Rotation();
    state.velocity = body ? body->Velocity() : platform::Vec2{};
    state.pitch = own->EngineSound ? own->EngineSound->pitch : 0.0f;
    const vehicle::CarEffects& now = own->Effects();
    state.backFires = Since(now.backFires, m_sentEffects.backFires);
    state.blowOffs = Since(now.blowOffs, m_sentEffects.blowOffs);
    state.nitrous = Since(now.nitrousFlames, m_sentEffects.nitrousFlames);
    // Taken over whether or not the message arrives, so each effect is reported once, and those of
    // a lost state are not shown on the other side.
    m_sentEffects = now;
    Send(state, platform::Delivery::Unreliable);
    // Every 25th step, which is half a second at 50 steps a second.
    if (step % kPingSteps == 0)
        Send(NetPing{step}, platform::Delivery::Unreliable);
}

// Places the remote car from the track's pose for the end of this step; without a car or a pose it
// leaves everything as it is.
void net_race::DriveRemote(std::uint32_t step)
{
    platform::Object* object = m_remote.Get();
    // Where the other car stands at the end of this step: its state of the next step.
    const std::optional<TrackPose> pose = m_track.PoseAt(static_cast<std::int64_t>(step) + 1);
    if (!object || !pose)
        return;
    auto* remote = object->Get<vehicle::car>();
    // Put where it was a step ago on the path, with the velocity that carries it to where it
    // is drawn at the end of this step.
    const platform::Vec2 travel = pose->velocity * platform::kStepSeconds;
    const platform::Vec3 spawn = director->OpponentSpawnPosition();
    object->SetPosition({spawn.x + pose->position.x - travel.x,
                         spawn.y + pose->position.y - travel.y, object->Position().z});
    object->SetRotation(pose->angle);
    // Rolling towards positive x turns a wheel clockwise, which is negative here. A speed of 10 on
    // a radius of 0.5 is -20 radians, or about -1146 degrees, a second.
    const float spin = -pose->velocity.x / m_remoteWheelRadius * platform::kDegreesPerRadian;
    if (auto* body = object->Get<platform::RigidBody>())
        body->SetVelocity(pose->velocity);
    for (const auto* wheel : {&remote->F, &remote->R}) {
        if (!*wheel)
            continue;
        (*wheel)->SetVelocity(pose->velocity);
        (*wheel)->SetAngularVelocity(spin);
    }
    if (remote->EngineSound)
        remote->EngineSound->pitch = pose->pitch;
}

// Reached from the host's countdown, straight from the start request when the delay rounds to 0,
// and from the joiner's NetStart; the check lets only the first call start the race.
void net_race::BeginRace()
{
    if (m_session->Started())
        return;
    // Stakes of 500 and 200 leave 200 in the profile on both sides. Settle and Unpaid read the
    // stake back from there, so it must be written before a result can come.
    m_session->Start();
    // Both sides pay and collect the same amount: the smaller of the two stakes.
    GetWorld().Store().SetInt(profile::kBet, *m_session->AgreedStake());
    director->SyncStart();
}

// Runs on each racing step but writes once: without m_settled a later step would enter the debt
// again, even after the result dialog had paid it.
void net_race::Settle()
{
    const std::optional<bool> win = m_session->AgreedWin();
    if (m_settled || !win)
        return;
    m_settled = true;
    // Owed from now on, whatever happens to the link; paid with the result dialog or by the
    // next garage start.
    platform::ProfileStore& store = GetWorld().Store();
    store.SetInt(profile::kPendingBet,
                 static_cast<int>(profile::StakeChange(*win, store.GetInt(profile::kBet))));
}

// Clears what belonged to the player who left and keeps the host's own car. The cleared
// m_helloSent makes the looks go out again to the next player, and the cleared m_startAsked makes
// the host ask for the start anew.
void net_race::WaitForAnotherPlayer()
{
    if (m_remote)
        m_remote->Destroy();
    m_remote = nullptr;
    // The player may have left after the hello was read but before a frame made the car.
    m_remoteToMake.reset();
    // The next player's game counts steps on a clock of its own, so old states must not stay in
    // the track.
    m_track = RemoteTrack();
    m_session.emplace(NewSession(true));
    badMessages = 0;
    theirFinish = 0;
    m_helloSent = false;
    m_startAsked = false;
    m_startIn.reset();
    m_waitedForRoundTrip = 0;
    m_roundTripKnown = false;
    if (director->start_bt)
        director->start_bt->SetActive(false);
    ShowLine("The other player has left. Waiting for a player...");
}

// Only notes the request; OnFixedStep acts on it when the other car is ready, so asking early is
// allowed. On the joiner it does nothing.
void net_race::StartNetworkRace()
{
    if (m_active && m_session && m_session->Hosting())
        m_startAsked = true;
}

// Needs a transport; its callers run within OnFixedStep, which returns early without one.
void net_race::Send(const NetMessage& message, platform::Delivery delivery)
{
    const std::vector<std::uint8_t> bytes = Encode(message);
    m_transport->Send(bytes, delivery);
}

void net_race::OnConnectionEvent(platform::ConnectionEvent event)
{
    // The first reason to end stands: later events neither replace its line nor start a second
    // return to the garage.
    if (m_ending)
        return;
    const bool ended = event == platform::ConnectionEvent::PlayerLeft ||
                       event == platform::ConnectionEvent::ConnectionLost;
    // Sets m_ending directly instead of calling End, which would show the lobby card and start the
    // return to the garage.
    if (ended && hud && hud->Rewarded) {
        // The result is shown and paid: it stays on screen until the player leaves it.
        m_ending = true;
        return;
    }
    switch (event) {
    case platform::ConnectionEvent::PlayerLeft:
        // Only a host whose race has not started can take another player; a joiner, or a race
        // under way, ends here.
        if (m_session->Hosting() && !m_session->Started())
            WaitForAnotherPlayer();
        else
            End(Why("The other player has left."), false);
        break;
    case platform::ConnectionEvent::ConnectionLost:
        End(Why("The connection to the host was lost."), true);
        break;
    // A refusal only shows its reason; the race is not marked as ending.
    case platform::ConnectionEvent::Refused:
        ShowLine(m_transport->LastError());
        break;
    case platform::ConnectionEvent::HostingStarted:
    case platform::ConnectionEvent::PlayerJoined: // the director shows its start control
    case platform::ConnectionEvent::ConnectedToHost:
        break;
    }
}

std::string net_race::Why(const char* otherwise) const
{
    const std::string error = m_transport ? m_transport->LastError() : std::string();
    return Unpaid(error.empty() ? otherwise : error);
}

// Adds the money part only to a race that started and is not yet paid out. Undecided, the line
// gains "Nothing is paid."; decided with a stake of 200, it gains "You win 200$." or "You lose
// 200$."
std::string net_race::Unpaid(std::string line) const
{
    if (!m_session || !m_session->Started() || (hud && hud->Rewarded))
        return line;
    // A race that started and whose result was not decided ends without a payout on either
    // side; a decided one is paid on both.
    const std::optional<bool> win = m_session->AgreedWin();
    if (!win)
        return line + " Nothing is paid.";
    const std::string stake = std::to_string(GetWorld().Store().GetInt(profile::kBet)) + "$.";
    return line + (*win ? " You win " : " You lose ") + stake;
}

void net_race::End(std::string line, bool lost)
{
    if (m_ending)
        return;
    // Set before anything else, so that neither a connection event nor a second call can end the
    // race again while the notice shows.
    m_ending = true;
    if (director) {
        if (director->start_bt)
            director->start_bt->SetActive(false);
        SetLabel(director->YourIP, "");
    }
    ShowLine(line);
    StartRoutine(BackToGarage(lost));
}

// `lost` chooses which of the HUD's two exits is taken. The HUD is tested after the wait, as it
// may have gone in the meantime.
platform::Routine net_race::BackToGarage(bool lost)
{
    co_await platform::Wait{kNoticeSeconds};
    if (!hud)
        co_return;
    if (lost)
        hud->OnConnectionLost();
    else
        hud->OnOtherPlayerLeft();
}

void net_race::ShowLine(const std::string& line)
{
    if (!director)
        return;
    SetLabel(director->State, line);
    // The line is part of the lobby card, which may be hidden by now, so the card is shown again.
    if (director->lobby)
        director->lobby->SetActive(true);
}

// Empty means undecided, which also covers a race against the computer, where no session is made.
std::optional<bool> net_race::AgreedWin() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->AgreedWin();
}

std::optional<float> net_race::OpponentTime() const
{
    const std::optional<std::uint32_t> finish = m_session ? m_session->PeerFinish() : std::nullopt;
    if (!finish)
        return std::nullopt;
    // Its crossing is the race step after the one its timer stopped at; the timer adds 0.02 a
    // step, as this side's does.
    float timer = 0.0f;
    // Added up step by step, not multiplied, so that float rounding gathers as it does in a
    // running timer. A finish at race step 501 makes 500 additions, about 10 s; a finish at step 1
    // gives 0.
    for (std::uint32_t i = 1; i < *finish; ++i)
        timer += platform::kStepSeconds;
    return timer;
}

void net_race::Restart()
{
    auto& scenes = GetWorld().Service<platform::SceneManager>();
    if (m_transport && m_transport->Hosting()) {
        // Only the port is kept here. The old link must end first, so OnDestroy does the hosting
        // when the reload takes this scene down.
        m_hostAgainOn = m_transport->HostedPort();
        scenes.Load(scenes.CurrentIndex());
    } else {
        scenes.Load(std::string("garage"));
    }
}

void net_race::OnDestroy()
{
    if (!m_active)
        return;
    // Another referee may have been set since; only this one is removed, so the HUD keeps no
    // pointer to a destroyed component.
    if (race_hud* h = hud.Get(); h && h->referee == this)
        h->referee = nullptr;
    if (m_transport) {
        // Forget comes before Leave so that the events of leaving do not reach a component being
        // destroyed, and Leave comes before Host so that the old link is gone when the new one
        // opens.
        m_transport->Forget(*this);
        m_transport->Leave();
        // The host's RESTART: a new race hosted on the same port, which the next scene finds.
        if (m_hostAgainOn && !m_transport->Host(*m_hostAgainOn))
            GetWorld().GetLog().Warn("could not host again: " + m_transport->LastError());
    }
}

// The two references are marked as required. The two numbers are plain members that Read refreshes
// from the session after each message.
void RegisterNetRaceComponent(platform::ComponentRegistry& registry)
{
    registry.Register<net_race>("net_race")
        .Field("director", &net_race::director)
        .Required()
        .Field("hud", &net_race::hud)
        .Required()
        .Field("badMessages", &net_race::badMessages)
        .Field("theirFinish", &net_race::theirFinish)
        .Operation("StartNetworkRace", &net_race::StartNetworkRace);
}

}
