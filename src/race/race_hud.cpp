/*
 * Runs the player's side of a race: it calls the finish, keeps the timers, drives the gauges and
 * buttons, pays the result into the profile and leads to the next scene. The late fixed step is
 * the centre: while the race is open it looks for the player's crossing and counts time, and after
 * it fades the flash and waits for a result it may pay. Finish, Win and Rewarded carry the race
 * through these stages in that order. Button handlers pass input to the player's car and, where
 * there is one, to the pass recorder. Services such as the transport, input, adverts and recorder
 * may be absent, and are tested before use.
 */
#include "race/race_hud.h"

#include "platform/ads/adverts.h"
#include "platform/audio/audio_components.h"
#include "platform/content/scene_manager.h"
#include "platform/content/settings.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/store/profile_store.h"
#include "platform/ui/ui_system.h"
#include "profile/keys.h"
#include "profile/rules.h"
#include "race/pass_recorder.h"
#include "race/replayed_car.h"
#include "race/telemetry_page.h"
#include "vehicle/car.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace race {
namespace {

// snprintf cuts the text at the buffer's size, so an oversized value cannot write past it.
std::string ThreeDecimals(float seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(seconds));
    return text;
}

void Show(platform::ObjectRef& o, bool shown)
{
    if (o)
        o->SetActive(shown);
}

// What the sprint timer shows for a race that ended before the car reached the target speed.
constexpr const char* kNoSprintTime = "\u2014";

}

float SprintTargetKmh(SpeedUnit unit)
{
    // Car speeds are in km/h, so the 60 mph target is converted, to about 96.6 km/h.
    return unit == SpeedUnit::Mph ? 60.0f * platform::kKmhPerMph : 100.0f;
}

const char* SprintLabel(SpeedUnit unit)
{
    return unit == SpeedUnit::Mph ? "0-60 mph: " : "0-100km: ";
}

// Null when no car is bound yet or the object has no car component; callers have to test it.
vehicle::car* race_hud::PlayerCar() const
{
    return car ? car->Get<vehicle::car>() : nullptr;
}

vehicle::car* race_hud::BotCar() const
{
    return bot ? bot->Get<vehicle::car>() : nullptr;
}

void race_hud::OnStart()
{
    // Paired with Forget in OnDestroy, so that the transport does not keep calling a HUD that is
    // gone.
    if (auto* transport = GetWorld().FindService<platform::Transport>())
        transport->Listen(*this);
    m_units = SlipSpeedUnit(GetWorld());
    if (Time100)
        Time100->text = std::string(SprintLabel(m_units)) + ThreeDecimals(0.0f) + " sec";
    StartRoutine(StartSequence());
}

void race_hud::OnDestroy()
{
    if (auto* transport = GetWorld().FindService<platform::Transport>())
        transport->Forget(*this);
}

platform::Routine race_hud::StartSequence()
{
    co_await platform::Wait{0.01f}; // the cars' own set-up has run by then
    if (!car)
        car = GetWorld().FindByTag("Player");
    // Turns the dial's mask by one degree for each 46 rpm away from 7000: a limit of 7460 gives
    // -10 degrees, and 7000 leaves it unturned.
    if (vehicle::car* player = PlayerCar(); player && rpmMask)
        rpmMask->SetLocalRotation(static_cast<float>(player->MaxRPM - 7000) / -46.0f);
    GetWorld().GetClock().SetTargetFrameRate(60);
}

void race_hud::OnFrame()
{
    // A phone's back key goes down and up within one frame: a press seen this frame counts as
    // held, so a tap leaves the race as holding the key does.
    auto* input = GetWorld().FindService<platform::Input>();
    if (!input || !(input->BackHeld() || input->BackDown())) {
        // Letting go is what arms the key again. Without this flag one long press would run
        // through the telemetry, the slip and the result card in successive frames and leave the
        // race.
        m_backStepped = false;
        return;
    }
    if (m_backStepped)
        return;
    // The telemetry is asked before the slip because it lies one page deeper.
    if (telemetry && telemetry->Shown()) {
        telemetry->ShowSlip();
        m_backStepped = true;
    } else if (slip && slip->SlipShown()) {
        slip->ShowResult();
        m_backStepped = true;
    } else {
        BackToGarage();
    }
}

// Fills only empty references, so cars already set by other code are kept.
void race_hud::Bind()
{
    if (!car)
        car = GetWorld().FindByTag("Player");
    if (!bot)
        bot = GetWorld().FindByTag("bot");
}

// Must run once per race, with Win already final: it adds to the saved cash each time it is
// called. The caller guards it with Rewarded.
void race_hud::PayOut()
{
    platform::ProfileStore& store = GetWorld().Store();
    const int network = store.GetInt(profile::kNetwork);
    platform::Object* tab = FinishTab.Get();
    // Yields null for a missing dialog, child or label, and the uses below test for it; the money
    // is booked even when nothing can be shown.
    auto label = [tab](const char* path) -> platform::Label* {
        platform::Object* o = tab ? tab->FindChild(path) : nullptr;
        return o ? o->Get<platform::Label>() : nullptr;
    };
    platform::Label* state = label("Dialog/state");
    platform::Label* prize = label("Dialog/prize");
    if (state) {
        state->text = Win ? "YOU WIN!" : "YOU LOSE.";
        // Green for a win, red for a loss: the result reads at a glance.
        state->color = Win ? platform::Color{0.263f, 0.627f, 0.278f, 1.0f}
                           : platform::Color{0.898f, 0.224f, 0.208f, 1.0f};
    }
    std::int64_t change = 0; // a stake read from the profile may be INT_MIN: no int negates it
    std::string prizeText;
    if (network == 0) {
        const int amount = store.GetInt(profile::kPrize);
        // Offline a loss costs nothing: with a prize of 300 a win shows "300$" and adds 300, a
        // loss shows "0$" and adds 0.
        prizeText = Win ? std::to_string(amount) + "$" : "0$";
        change = Win ? amount : 0;
        if (Win && ladder)
            ladder->Won();
    } else {
        const int bet = store.GetInt(profile::kBet);
        // Over the network a loss costs the stake: a bet of 500 shows as "500$" when won and
        // "-500$" when lost.
        prizeText = (Win ? "" : "-") + std::to_string(bet) + "$";
        change = profile::StakeChange(Win, bet);
        // Paid here, in the frame that pays it: nothing is owed any more.
        store.SetInt(profile::kPendingBet, 0);
    }
    if (prize)
        prize->text = prizeText;
    store.SetInt(profile::kCash, profile::AddCash(store.GetInt(profile::kCash), change));
    if (platform::Label* time = label("Dialog/time"))
        time->text = "Your Time: " + ThreeDecimals(timer) + " sec";
}

// Also has an effect: the referee's verdict overwrites the Win that was judged from the positions
// on this device. It is therefore asked before PayOut reads Win.
bool race_hud::ResultKnown()
{
    if (!referee)
        return true;
    const std::optional<bool> win = referee->AgreedWin();
    if (win)
        Win = *win;
    return win.has_value();
}

void race_hud::OnLateFixedStep()
{
    // The step that crosses the line takes the other branch, so the payout comes one step later at
    // the earliest.
    if (Finish) {
        if (LightFX) {
            platform::Color& c = LightFX->color;
            // Each step covers 15 percent of what is left, so the flash's alpha goes 1, 0.85,
            // 0.7225 and on towards 0 while its colour tends to white.
            c.r += (1.0f - c.r) * 0.15f;
            c.g += (1.0f - c.g) * 0.15f;
            c.b += (1.0f - c.b) * 0.15f;
            c.a += (0.0f - c.a) * 0.15f;
        }
        // Tried again each step until a networked race has its verdict; Rewarded then keeps the
        // prize from being paid twice.
        if (!Rewarded && ResultKnown()) {
            Show(FinishTab, true);
            PayOut();
            Rewarded = true;
        }
    } else if (car && bot) {
        vehicle::car* player = PlayerCar();
        vehicle::car* opponent = BotCar();
        const float x = car->Position().x;
        // The player's crossing alone ends the race here; an opponent that arrives first changes
        // Win, not the moment of the finish.
        if (finish && PastFinishLine(x, finish->Position().x)) {
            // Level cars lose: the player must be strictly ahead, and must not have left
            // before the green.
            Win = bot->Position().x < x && !m_redLight;
            if (LightFX)
                LightFX->color = {1.0f, 1.0f, 1.0f, 1.0f};
            // Set before CountSprint runs below, which relies on it to show the dash in this last
            // step.
            Finish = true;
            CountFinishedRace();
            // The timer does not yet hold this step's 0.02 s when the recorder is called.
            if (auto* recorder = GetWorld().FindService<PassRecorder>())
                recorder->Finish(*this);
            if (player) {
                player->Brake = true;
                player->Gas = false;
            }
            // A ladder rival or a replayed pass keeps driving to its own finish, so it is not
            // braked here.
            if (opponent && !ladder && !opponentDrivesOn) {
                opponent->Brake = true;
                opponent->Gas = false;
            }
        }
        if (Started) {
            // The crossing step is still counted, and afterwards the timer stands still because
            // this branch is no longer entered. 600 steps make 12 seconds.
            timer += 0.02f;
            if (Racetime)
                Racetime->text = "1/4 mile: " + ThreeDecimals(timer) + " sec";
            CountSprint(player);
        }
    }

    // Comes after the finish check, so cars first found in this step are judged from the next one.
    Bind();
    vehicle::car* player = PlayerCar();
    if (!player)
        return;
    // A car without these sounds reads as pitch 0, which lets the needles sink to their rest
    // angle.
    const float enginePitch = player->EngineSound ? player->EngineSound->pitch : 0.0f;
    const float turboPitch = player->Turbo ? player->Turbo->pitch : 0.0f;
    // Closes 30 percent of the difference per step to steady the needle: from 0 towards a pitch of
    // 1 it reads 0.3, then 0.51.
    rpm = rpm + (enginePitch - rpm) * 0.3f;
    speed = player->Speed;
    // A turbo pitch of 3 stands for the car's full bar. With a pitch of 1.5 and a bar of 1 the
    // boost is 0.5, and its needle stands at 114 - 60 = 54 degrees.
    boost = turboPitch / 3.0f * player->bar;
    if (rpm_pointer)
        rpm_pointer->SetLocalRotation(114.0f - 160.0f * rpm);
    // A speed of 130 takes 100 degrees off the rest angle and leaves the needle at 14.
    if (speed_pointer)
        speed_pointer->SetLocalRotation(114.0f - speed / 1.3f);
    if (boost_pointer)
        boost_pointer->SetLocalRotation(114.0f - 120.0f * boost);
    UpdateControls(*player);
}

void race_hud::CountFinishedRace()
{
    platform::ProfileStore& store = GetWorld().Store();
    const int races = store.GetInt(profile::kRaces);
    // Stops at the largest int, since adding one more would overflow.
    store.SetInt(profile::kRaces, races < std::numeric_limits<int>::max() ? races + 1 : races);
}

void race_hud::CountSprint(const vehicle::car* player)
{
    // The target itself no longer counts: at 100 km/h the time stands. Falling below it again
    // resumes the count, because m_sprintReached only decides whether the dash is shown.
    if (player && player->Speed < SprintTargetKmh(m_units)) {
        timer100 += 0.02f;
        if (Time100)
            Time100->text = SprintLabel(m_units) + ThreeDecimals(timer100) + " sec";
    } else if (player) {
        m_sprintReached = true;
    }
    // A race over before the target speed has no sprint time: the count is only the race's.
    if (Finish && !m_sprintReached && Time100)
        Time100->text = std::string(SprintLabel(m_units)) + kNoSprintTime;
}

void race_hud::UpdateControls(vehicle::car& player)
{
    if (player.Clutch) {
        // With the clutch out at low speed, as at the line, the player needs the rev control in
        // place of shift and nitrous.
        if (player.Speed < 5.0f) {
            Show(GasButton, true);
            Show(ShiftButton, false);
            Show(NitroButton, false);
        }
        return; // during a gear change the controls stay as they are
    }
    Show(GasButton, false);
    Show(ShiftButton, true);
    if (player.nitroPower >= 1) {
        Show(NitroButton, true);
        // The bar's height follows the charge left: an amount of 0.5 gives 25.
        if (NitroAmount)
            NitroAmount->size.y = player.nitroAmount * 50.0f;
    } else {
        Show(NitroButton, false);
    }
}

void race_hud::RecordInput(platform::PassInputKind kind)
{
    if (auto* recorder = GetWorld().FindService<PassRecorder>())
        recorder->Input(kind);
}

// Compares with the car's Gas before HoldGas is given the new value. HoldGas returning true marks
// the staged car leaving, and Started being false at that moment makes it a red light, which the
// finish check turns into a loss.
void race_hud::SetGas(bool value)
{
    vehicle::car* player = PlayerCar();
    if (!player)
        return;
    // A control held down says so again and again; only a change is the player's input.
    if (player->Gas != value)
        RecordInput(value ? platform::PassInputKind::GasDown : platform::PassInputKind::GasUp);
    // A staged car (the pro launch) leaves as its revs are let go; before the green, that is a
    // red light and the race is lost.
    if (player->HoldGas(value))
        m_redLight = !Started;
}

void race_hud::ShiftUp()
{
    if (vehicle::car* player = PlayerCar()) {
        RecordInput(platform::PassInputKind::ShiftUp);
        // The shift is a routine that the HUD runs on the car's behalf; the input is recorded
        // first, when the press happens.
        StartRoutine(player->ShiftUp());
    }
}

void race_hud::ShotNitrous(int value)
{
    if (vehicle::car* player = PlayerCar()) {
        // Works out the state the press can really lead to. Without nitrous power this stays 0, so
        // pressing the button on such a car records nothing.
        const int active = value != 0 && player->nitroPower > 0 ? 1 : 0;
        if (active != player->nitroActive)
            RecordInput(value != 0 ? platform::PassInputKind::NitrousOn
                                   : platform::PassInputKind::NitrousOff);
        player->InjectNitrous(value != 0);
    }
}

void race_hud::ShowAdvertIfLoaded()
{
    auto* ads = GetWorld().FindService<platform::AdvertService>();
    if (ads && ads->IsLoaded())
        ads->Show();
}

void race_hud::NextRace()
{
    ShowAdvertIfLoaded();
    platform::ProfileStore& store = GetWorld().Store();
    // A networked race has no next race to load from here, so nothing follows the advert.
    if (store.GetInt(profile::kNetwork) != 0)
        return;
    if (ladder) {
        ladder->NextRace();
        return;
    }
    // The director's index wins over the saved "Car", which may not fit the list of cars.
    const int car = m_racingCar.value_or(store.GetInt(profile::kCar));
    // Saved before the scene is loaded again, because the next race's PayOut reads the prize from
    // the profile.
    store.SetInt(profile::kPrize,
                 profile::Prize(GetWorld().GetRandom().RangeReal(50.0f, 100.0f), car));
    auto& scenes = GetWorld().Service<platform::SceneManager>();
    scenes.Load(scenes.CurrentIndex());
}

// Offline the saved prize is left as it is, so the repeated race is run for the same amount.
void race_hud::Restart()
{
    if (referee) {
        referee->Restart();
        return;
    }
    auto& scenes = GetWorld().Service<platform::SceneManager>();
    scenes.Load(scenes.CurrentIndex());
}

void race_hud::BackToGarage()
{
    ShowAdvertIfLoaded();
    GetWorld().Service<platform::SceneManager>().Load(std::string("garage"));
}

// Goes to the garage without an advert, unlike the player's own way out in BackToGarage.
void race_hud::OnOtherPlayerLeft()
{
    GetWorld().Service<platform::SceneManager>().Load(std::string("garage"));
}

void race_hud::OnConnectionLost()
{
    GetWorld().Service<platform::SceneManager>().Load(std::string("garage"));
}

void race_hud::OnConnectionEvent(platform::ConnectionEvent event)
{
    // Such a referee explains the end to the player first and then calls the two handlers itself;
    // acting here as well would change the scene before the message could be read.
    if (referee && referee->TellsWhyTheLinkEnded())
        return;
    if (event == platform::ConnectionEvent::PlayerLeft)
        OnOtherPlayerLeft();
    else if (event == platform::ConnectionEvent::ConnectionLost)
        OnConnectionLost();
}

}
