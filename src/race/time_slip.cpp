/*
 * Times both lanes of a drag race, grades the player's launch and gear shifts, and writes the
 * figures to the labels of a time slip. Frames feed the rev control to ReactionTimer, fixed steps
 * feed the car's gear and engine note to ShiftLog, and late fixed steps move the two LaneTimes on
 * with the cars' positions. When the player's car crosses the last line the slip closes once:
 * bests are compared and stored first, then the labels are filled. After that only the opponent's
 * column can still change, and only while the HUD has a referee.
 */
#include "race/time_slip.h"

#include "platform/audio/audio_components.h"
#include "platform/content/registry.h"
#include "platform/content/settings.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "race/pass_ghost.h"
#include "race/race_hud.h"
#include "vehicle/car.h"

#include <cmath>
#include <cstdio>

namespace race {
namespace {

constexpr double kKmhPerMetrePerSecond = 3.6;

// Distances from the start line, feet; the quarter mile itself is the finish marker.
constexpr double kFeet60 = 60.0;
constexpr double kFeet330 = 330.0;
constexpr double kFeetEighth = 660.0;
constexpr double kFeet1000 = 1000.0;

// The cells of a lane's column, in the order of the slip's rows.
constexpr const char* kReactionCell = "reaction";
struct TimeCell
{
    const char* name;
    Line line;
};
constexpr TimeCell kTimeCells[] = {{"ft60", Line::Ft60},
                                   {"ft330", Line::Ft330},
                                   {"eighth", Line::Eighth},
                                   {"ft1000", Line::Ft1000},
                                   {"quarter", Line::Quarter}};
struct SpeedCell
{
    const char* name;
    Line line;
};
// LaneTimes::TrapSpeed gives a figure for these two lines alone; a cell with another line here
// would show the dash for every run.
constexpr SpeedCell kSpeedCells[] = {{"eighthSpeed", Line::Eighth}, {"trap", Line::Quarter}};

// What the slip shows where a car has no figure: the opponent's reaction, a line not reached
// before the race ended.
constexpr const char* kNone = "\u2014";

// The UI palette: white text, green for a win, red for a loss, the accent for actions.
constexpr platform::Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr platform::Color kGreen{0.263f, 0.627f, 0.278f, 1.0f};
constexpr platform::Color kRed{0.898f, 0.224f, 0.208f, 1.0f};
constexpr platform::Color kAccent{1.0f, 0.541f, 0.122f, 1.0f};
// The slip's headings and explanations.
constexpr platform::Color kKeyGrey{0.624f, 0.69f, 0.769f, 1.0f};

// The enumerator's value doubles as the position in Lines and in the arrays of LaneTimes, so the
// order of Line and the order StripLines returns must change together.
std::size_t Index(Line line)
{
    return static_cast<std::size_t>(line);
}

std::string ThreeDecimals(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// Gives null when the parent, the child or its Label is missing. Write ignores a null label, so a
// slip laid out without some cell just leaves that figure out.
platform::Label* LabelAt(platform::Object* parent, const char* name)
{
    platform::Object* o = parent ? parent->FindChild(name) : nullptr;
    return o ? o->Get<platform::Label>() : nullptr;
}

void Write(platform::Label* label, std::string text, platform::Color color = kWhite)
{
    if (!label)
        return;
    label->text = std::move(text);
    label->color = color;
}

void Show(const platform::ObjectRef& o, bool shown)
{
    if (o)
        o->SetActive(shown);
}

}

// Any setting other than miles per hour reads as km/h.
SpeedUnit SlipSpeedUnit(const platform::World& world)
{
    return world.Service<platform::Settings>().Values().speedUnits == platform::kMilesPerHour
               ? SpeedUnit::Mph
               : SpeedUnit::Kmh;
}

double Kmh(double unitsPerSecond)
{
    return unitsPerSecond * kMetresPerUnit * kKmhPerMetrePerSecond;
}

// Takes km/h whatever the unit shown, so callers holding units per second must go through Kmh
// first. Conversion to mph happens here alone, for display.
std::string SpeedText(double kmh, SpeedUnit unit)
{
    const bool mph = unit == SpeedUnit::Mph;
    const double value = mph ? kmh / static_cast<double>(platform::kKmhPerMph) : kmh;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value,
                  mph ? platform::kMilesPerHour : platform::kKilometresPerHour);
    return text;
}

// Returns the lines in ascending order, with the opening line of each speed trap directly before
// the line that closes it. LaneTimes relies on both: Step goes through them front to back, and
// TrapSpeed takes the entry before as the trap's start. The quarter comes from the finish marker
// and not from a distance in feet, so the marker must stand more than a trap's length beyond the
// 1000 ft line.
Lines StripLines(float startX, float finishX)
{
    auto at = [startX](double feet) {
        return static_cast<float>(static_cast<double>(startX) + feet * kUnitsPerFoot);
    };
    const float trap = static_cast<float>(kTrapFeet * kUnitsPerFoot);
    const float eighth = at(kFeetEighth);
    return {at(kFeet60),   at(kFeet330),   eighth - trap, eighth,
            at(kFeet1000), finishX - trap, finishX};
}

// Expects one call per fixed step, since the step count is the clock for crossings. Each line gets
// two times: the caller's timer as it stands at this step, which the slip shows, and a crossing
// placed within the step, which only the trap speeds use.
void LaneTimes::Step(float timer, float x)
{
    // Crossings are placed on the exact step clock: a float sum of 0.02 s drifts by parts in
    // ten thousand over a slow car's run, which the trap speeds would show.
    ++m_steps;
    const double step = platform::TicksToSeconds(platform::kStepTicks);
    const double now = static_cast<double>(m_steps) * step;
    // A loop, because a fast car can pass several lines in one step. m_next counts the lines
    // passed and only grows, so a car that rolls back keeps its times.
    while (m_next < kLineCount && x > m_lines[m_next] - kTimingLead) {
        const float line = m_lines[m_next] - kTimingLead;
        double crossed = now;
        // The first step has no earlier position to measure from, so a line already passed then is
        // placed at the end of that step.
        if (m_steps > 1) {
            // The share of the step's travel made before the line. With a 0.02 s step ending at
            // 2.00 s, a car going from 10 to 14 past a line at 11 has a share of 0.25, so it
            // crossed at 2.00 - 0.02 * 0.75 = 1.985 s. The divisor is above zero, as the car was
            // not past the line at the last step and is now.
            const double share = (static_cast<double>(line) - m_lastX) / (x - m_lastX);
            crossed = now - step * (1.0 - share);
        }
        m_times[m_next] = timer;
        m_crossed[m_next] = crossed;
        ++m_next;
    }
    m_lastX = x;
}

std::optional<float> LaneTimes::Time(Line line) const
{
    if (Index(line) >= m_next)
        return std::nullopt;
    return m_times[Index(line)];
}

std::optional<double> LaneTimes::TrapSpeed(Line line) const
{
    const std::size_t end = Index(line);
    if (end >= m_next || (line != Line::Eighth && line != Line::Quarter))
        return std::nullopt;
    const std::size_t begin = end - 1;
    // Zero when both lines were already passed on the first step, which leaves no speed to give.
    const double seconds = m_crossed[end] - m_crossed[begin];
    if (seconds <= 0.0)
        return std::nullopt;
    return static_cast<double>(m_lines[end] - m_lines[begin]) / seconds;
}

// Before green this only remembers the state of the control; after green the first frame that
// finds it let go settles the result. With green on frame 500, a release seen on frame 501 is
// Perfect and one seen on 502 is Clean.
void ReactionTimer::Frame(std::int64_t frame, platform::Ticks time, bool held)
{
    if (m_result != Launch::Waiting)
        return;
    if (!m_green) {
        // The release time is taken on the change from held to not held, so the last release
        // before green is the one that counts. Pressing again before green makes up for an early
        // release.
        if (held)
            m_everHeld = true;
        else if (m_held)
            m_releaseTime = time;
        m_held = held;
        return;
    }
    if (held)
        return;
    m_releaseTime = time;
    m_result = frame == m_greenFrame + 1 ? Launch::Perfect : Launch::Clean;
}

// Only the first call counts. A control not held at this moment settles the launch at once:
// RedLight if it was held earlier, NoRevs if it never was. If it is held, the result stays Waiting
// for Frame to decide.
void ReactionTimer::Green(std::int64_t frame, platform::Ticks time)
{
    if (m_green)
        return;
    m_green = true;
    m_greenFrame = frame;
    m_greenTime = time;
    if (!m_held)
        m_result = m_everHeld ? Launch::RedLight : Launch::NoRevs;
}

// Negative for a red light, where the release came before green: let go at 1.80 s with green at
// 2.00 s gives -0.200. NoRevs has no release to measure.
std::optional<double> ReactionTimer::Reaction() const
{
    if (m_result == Launch::Waiting || m_result == Launch::NoRevs)
        return std::nullopt;
    return platform::TicksToSeconds(m_releaseTime - m_greenTime);
}

// Finds shifts by comparing the gear with that of the step before, so it must see every step of
// the run. The first call only records the gear, and a change down is not logged.
void ShiftLog::Step(int gear, float pitch, int maxRpm, bool atLimiter)
{
    m_maxRpm = maxRpm;
    if (m_seen && gear > m_gear) {
        // Several shifts may land in one step; each raised the note by its blip.
        const float before = pitch - vehicle::kShiftBlip * static_cast<float>(gear - m_gear);
        // A car that has reached its gear's top speed runs at the limit, however far its note
        // has bounced below it: the shift is read, and graded, at the limit.
        const float limiterPitch = static_cast<float>(maxRpm) / 7000.0f;
        // Pitch 1.0 stands for 7000 rpm, so 0.95 is logged as 6650. One step at the limiter in the
        // old gear is enough to use the limit instead of the note.
        const float engine = m_stepsAtLimiter > 0 ? limiterPitch : before;
        const ShiftWord word = RateShift(engine, limiterPitch, m_stepsAtLimiter);
        // To the nearest 10 rpm, as a tachometer is read.
        const int rpm = 10 * static_cast<int>(std::lround(engine * 700.0f));
        // Gears count from zero here and from one on the slip. Going from 1 to 3 in one step logs
        // 2 to 3 and 3 to 4, with the same rpm and word.
        for (int from = m_gear; from < gear; ++from)
            m_shifts.push_back({from + 1, from + 2, rpm, word});
    }
    // Comes after the grading, which needs the old gear's count, and before this step's limiter
    // reading, which belongs to the new gear.
    if (!m_seen || gear != m_gear)
        m_stepsAtLimiter = 0;
    if (atLimiter)
        ++m_stepsAtLimiter;
    m_seen = true;
    m_gear = gear;
}

vehicle::car* time_slip::PlayerCar() const
{
    return hud && hud->car ? hud->car->Get<vehicle::car>() : nullptr;
}

// Tells whether the player still holds the revs, from three sources in turn: the button, the
// pointer that last held it, and the car's own Gas. The pointer is remembered while the button is
// held, because the button cannot name it once hidden.
bool time_slip::RevControlHeld(const vehicle::car* player)
{
    const platform::Button* button =
        hud && hud->GasButton ? hud->GasButton->Get<platform::Button>() : nullptr;
    if (button && button->Held()) {
        m_revPointer = button->Holder();
        return true;
    }
    // The control hides at the start and lets go of its pointer, which may still be down.
    if (m_revPointer) {
        const auto* input = GetWorld().FindService<platform::Input>();
        const bool down = input && (m_revPointer->mouse ? input->MouseHeld()
                                                        : input->FingerHeld(m_revPointer->finger));
        // The frame that finds the pointer up reports a release and forgets it; later calls fall
        // back on Gas.
        if (!down)
            m_revPointer.reset();
        return down;
    }
    // Revs given without a pointer (the rev key, a script) are let go through SetGas too.
    return player && player->Gas;
}

void time_slip::OnFrame()
{
    if (m_reaction.Result() != Launch::Waiting)
        return;
    const platform::Clock& clock = GetWorld().GetClock();
    m_reaction.Frame(clock.FrameCount(), clock.FrameTime(), RevControlHeld(PlayerCar()));
}

// Logs shifts under the same conditions as the race timer, so gear changes before the start or
// after the slip closes are left out. A car without an engine sound reads as pitch 0.
void time_slip::OnFixedStep()
{
    if (m_closed || !hud || !hud->Started || !hud->car || !hud->bot)
        return;
    if (const vehicle::car* player = PlayerCar())
        m_shifts.Step(player->g, player->EngineSound ? player->EngineSound->pitch : 0.0f,
                      player->MaxRPM, AtLimiter(*player));
}

void time_slip::OnLateFixedStep()
{
    if (m_closed) {
        FollowOpponent();
        return;
    }
    if (!hud || !hud->Started)
        return;
    // Green is the first late step that sees the race started. It is given before the check for
    // both cars, so the launch is judged even if one is missing.
    if (!m_green) {
        m_green = true;
        const platform::Clock& clock = GetWorld().GetClock();
        m_reaction.Green(clock.FrameCount(), clock.FrameTime());
    }
    // The HUD's race timer runs only while it has both cars; so does the slip's.
    if (!hud->car || !hud->bot)
        return;
    // The lanes are built on the first timed step, and the markers are read just this once; moving
    // them later has no effect on the run. A missing marker counts as x = 0.
    if (!m_player) {
        const float finishX = hud->finish ? hud->finish->Position().x : 0.0f;
        const Lines lines = StripLines(start ? start->Position().x : 0.0f, finishX);
        m_player.emplace(lines);
        m_opponent.emplace(lines);
    }
    m_timer += platform::kStepSeconds;
    m_player->Step(m_timer, hud->car->Position().x);
    m_opponent->Step(m_timer, hud->bot->Position().x);
    if (!m_player->Finished())
        return;
    // The HUD calls the finish in this same step and brakes both cars: the slip ends here.
    m_closed = true;
    // Must run before Fill, which prints the bests and the "new best" notes set here.
    KeepBests();
    Fill();
}

// Bests are stored per car, under keys made from the car object's name, so renaming the object
// starts a fresh record.
void time_slip::KeepBests()
{
    const float time = m_player->Time(Line::Quarter).value_or(0.0f);
    // Kept in km/h whatever unit the player has chosen, so changing the setting does not upset the
    // comparison.
    const float trap = static_cast<float>(Kmh(m_player->TrapSpeed(Line::Quarter).value_or(0.0)));
    platform::ProfileStore& store = GetWorld().Store();
    const std::string& name = hud->car->Name();
    const std::string timeKey = profile::Key(name, profile::kBestTime);
    const std::string trapKey = profile::Key(name, profile::kBestTrap);
    m_bestTime = store.GetFloat(timeKey);
    m_bestTrap = store.GetFloat(trapKey);
    // A stored time of zero or less means no best yet, so any real time replaces it. Equalling a
    // best is not a new one.
    if (time > 0.0f && (m_bestTime <= 0.0f || time < m_bestTime)) {
        m_bestTime = time;
        m_newBestTime = true;
        store.SetFloat(timeKey, time);
    }
    if (trap > m_bestTrap) {
        m_bestTrap = trap;
        m_newBestTrap = true;
        store.SetFloat(trapKey, trap);
    }
}

// Carries the race timer on from where the player finished, so the opponent's later lines are on
// the same clock. It stops once the opponent has passed the last line and its time has been
// reported; either one alone is not enough.
void time_slip::FollowOpponent()
{
    // In a networked race the other car drives on after this one's finish, and its own game
    // reports its crossing: its column fills in as they come.
    if (m_opponentDone || !hud || !hud->referee || !hud->bot || !m_opponent)
        return;
    m_timer += platform::kStepSeconds;
    m_opponent->Step(m_timer, hud->bot->Position().x);
    const std::optional<float> reported = hud->referee->OpponentTime();
    m_opponentDone = m_opponent->Finished() && reported;
    FillLane(opponent.Get(), *m_opponent, reported);
}

// A given quarter time takes the place of the lane's own figure for that cell only. The trap speed
// beside it still comes from the lane as timed here.
void time_slip::FillLane(platform::Object* column, const LaneTimes& lane,
                         std::optional<float> quarter)
{
    for (const TimeCell& cell : kTimeCells) {
        const std::optional<float> t =
            cell.line == Line::Quarter && quarter ? quarter : lane.Time(cell.line);
        Write(LabelAt(column, cell.name), t ? ThreeDecimals(*t) : kNone);
    }
    for (const SpeedCell& cell : kSpeedCells) {
        const std::optional<double> v = lane.TrapSpeed(cell.line);
        Write(LabelAt(column, cell.name),
              v ? SpeedText(Kmh(*v), SlipSpeedUnit(GetWorld())) : kNone);
    }
}

// Fills the column from a recorded pass, or hides the column and its title when no pass_ghost is
// in the world. If there are several, the last one listed is shown.
void time_slip::FillGhost()
{
    const pass_ghost* follower = nullptr;
    for (const pass_ghost* g : GetWorld().ComponentsOf<pass_ghost>())
        follower = g;
    for (platform::ObjectRef* o : {&ghost, &ghostTitle})
        if (*o)
            (*o)->SetActive(follower != nullptr);
    if (!follower)
        return;
    const platform::PassData& pass = follower->Pass();
    const platform::PassSplits& s = pass.splits;
    const SpeedUnit unit = SlipSpeedUnit(GetWorld());
    auto time = [](const std::optional<float>& t) {
        return t ? ThreeDecimals(*t) : std::string(kNone);
    };
    // The recorded speeds are already in km/h, so unlike the lanes' they skip Kmh.
    auto speed = [unit](const std::optional<float>& v) {
        return v ? SpeedText(*v, unit) : std::string(kNone);
    };
    platform::Object* column = ghost.Get();
    Write(LabelAt(column, kReactionCell), kNone);
    Write(LabelAt(column, "ft60"), time(s.ft60));
    Write(LabelAt(column, "ft330"), time(s.ft330));
    Write(LabelAt(column, "eighth"), time(s.eighth));
    Write(LabelAt(column, "eighthSpeed"), speed(s.eighthSpeed));
    Write(LabelAt(column, "ft1000"), time(s.ft1000));
    Write(LabelAt(column, "quarter"), ThreeDecimals(pass.time));
    Write(LabelAt(column, "trap"), SpeedText(pass.trap, unit));
}

// Needs both lanes built and the bests settled, as at the end of OnLateFixedStep.
void time_slip::Fill()
{
    FillLane(you.Get(), *m_player);
    FillLane(opponent.Get(), *m_opponent,
             hud->referee ? hud->referee->OpponentTime() : std::nullopt);
    FillGhost();

    const Launch result = m_reaction.Result();
    const std::optional<double> reaction = m_reaction.Reaction();
    std::string reactionText = kNone;
    // A red light has a reaction by the rules of ReactionTimer, so reading it here is sound. The
    // sign is put on by hand: -0.2 shows as "-0.200".
    if (result == Launch::RedLight)
        reactionText = "-" + ThreeDecimals(std::fabs(*reaction));
    else if (reaction)
        reactionText = ThreeDecimals(*reaction);
    const platform::Color reactionColor = result == Launch::RedLight  ? kRed
                                          : result == Launch::Perfect ? kGreen
                                                                      : kWhite;
    Write(LabelAt(you.Get(), kReactionCell), reactionText, reactionColor);
    Write(LabelAt(opponent.Get(), kReactionCell), kNone);
    // Every other result blanks the line, so text set in content does not linger.
    if (result == Launch::RedLight)
        Write(launch.Get(), "RED LIGHT", kRed);
    else if (result == Launch::Perfect)
        Write(launch.Get(), "PERFECT LAUNCH", kGreen);
    else
        Write(launch.Get(), "");

    if (platform::Object* rows = shifts.Get()) {
        const std::vector<Shift>& list = m_shifts.Shifts();
        // The layout decides how many shifts fit: those beyond the last row are not shown, and
        // rows without a shift are emptied.
        for (std::size_t i = 0; i < rows->ChildCount(); ++i) {
            platform::Label* row = rows->Child(i)->Get<platform::Label>();
            if (i >= list.size()) {
                Write(row, "");
                continue;
            }
            const Shift& s = list[i];
            const platform::Color color = s.word == ShiftWord::Good   ? kGreen
                                          : s.word == ShiftWord::Late ? kRed
                                                                      : kAccent;
            Write(row,
                  std::to_string(s.from) + "\u2192" + std::to_string(s.to) + "  " +
                      std::to_string(s.rpm) + " / " + std::to_string(m_shifts.RevLimit()) + "  " +
                      ShiftWordText(s.word),
                  color);
        }
    }

    Write(shiftKey.Get(), ShiftWordKey(), kKeyGrey);

    Write(bestTime.Get(),
          "Best 1/4 mile  " + ThreeDecimals(m_bestTime) + (m_newBestTime ? "  new best" : ""),
          m_newBestTime ? kAccent : kWhite);
    // The best is held in km/h and turned into the player's unit only here.
    Write(bestTrap.Get(),
          "Best trap  " + SpeedText(m_bestTrap, SlipSpeedUnit(GetWorld())) +
              (m_newBestTrap ? "  new best" : ""),
          m_newBestTrap ? kAccent : kWhite);
}

void time_slip::ShowSlip()
{
    Show(dialog, false);
    Show(panel, true);
}

void time_slip::ShowResult()
{
    Show(panel, false);
    Show(dialog, true);
}

// The names are what content uses to set fields and call operations, so changing one breaks the
// content that uses it. Label and object fields not marked required may be left unset, since the
// code that fills them passes over null.
void RegisterSlipComponents(platform::ComponentRegistry& registry)
{
    registry.Register<time_slip>("time_slip")
        .Field("hud", &time_slip::hud)
        .Required()
        .Field("start", &time_slip::start)
        .Required()
        .Field("dialog", &time_slip::dialog)
        .Field("panel", &time_slip::panel)
        .Field("you", &time_slip::you)
        .Field("opponent", &time_slip::opponent)
        .Field("ghost", &time_slip::ghost)
        .Field("ghostTitle", &time_slip::ghostTitle)
        .Field("shifts", &time_slip::shifts)
        .Field("shiftKey", &time_slip::shiftKey)
        .Field("launch", &time_slip::launch)
        .Field("bestTime", &time_slip::bestTime)
        .Field("bestTrap", &time_slip::bestTrap)
        .Operation("ShowSlip", &time_slip::ShowSlip)
        .Operation("ShowResult", &time_slip::ShowResult);
    registry.Register<shift_light>("shift_light")
        .Field("hud", &shift_light::hud)
        .Required()
        .Field("lamp", &shift_light::lamp);
}

}
