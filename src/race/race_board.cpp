/*
 * Puts the state of a race into words, bar widths and dial angles for the race screen. The free
 * functions do the arithmetic and touch no widgets; race_board calls them from its late fixed
 * step, for the cars first, then the shifts, then the result. It reads the HUD and the time slip,
 * and keeps just enough state of its own to handle a shift once and to stop rewriting the result
 * when the opponent's time is settled. Empty widget references are skipped, so the screen may lack
 * parts.
 */
#include "race/race_board.h"

#include "platform/content/registry.h"
#include "platform/core/clock.h"
#include "platform/core/world.h"
#include "platform/physics/physics_components.h"
#include "platform/ui/widgets.h"
#include "race/race_hud.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace race {
namespace {

constexpr double kMetresPerFoot = 0.3048;
// Closer than this, metres, the cars read as level.
constexpr double kLevelMetres = 0.05;

// The UI palette: white text, green for a win, red for a loss.
constexpr platform::Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// PayOut in the HUD colours its win and loss line with these same two values; change them together
// or the result card shows two greens and two reds.
constexpr platform::Color kGreen{0.263f, 0.627f, 0.278f, 1.0f};
constexpr platform::Color kRed{0.898f, 0.224f, 0.208f, 1.0f};

// What the card shows for an opponent's time that is not known.
constexpr const char* kNone = "\u2014";

std::string Decimals(double value, int places)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return text;
}

// Writes `text`, in `color` when one is given, else in the label's own.
void Write(const platform::Ref<platform::Label>& label, const std::string& text,
           std::optional<platform::Color> color = std::nullopt)
{
    if (!label)
        return;
    // Callers come here step after step, so a label that already holds the text is left alone.
    if (label->text != text)
        label->text = text;
    if (color)
        label->color = *color;
}

void Show(const platform::ObjectRef& o, bool shown)
{
    if (o && o->ActiveSelf() != shown)
        o->SetActive(shown);
}

void SetWidth(const platform::Ref<platform::UIRect>& rect, float width)
{
    if (rect && rect->size.x != width)
        rect->size.x = width;
}

}

// The lead cancels out: a car whose origin is kTimingLead short of startX gives 0, and one equally
// short of finishX gives 1. Positions beyond either end are clamped.
float Progress(float x, float startX, float finishX)
{
    const float length = finishX - startX;
    // Two missing markers both read as x 0 in FollowCars, which makes the length 0; returning here
    // avoids the division.
    if (length <= 0.0f)
        return 0.0f;
    return std::clamp((x - (startX - kTimingLead)) / length, 0.0f, 1.0f);
}

std::string GapText(double metres, SpeedUnit unit)
{
    // From 0.05 m on, one decimal rounds to at least 0.1, so a lead in metres does not read as
    // 0.0. In feet, 12.4 m is 40.7 and rounds to 41.
    if (std::fabs(metres) < kLevelMetres)
        return "level";
    const char* side = metres > 0.0 ? " ahead" : " behind";
    if (unit == SpeedUnit::Mph)
        return std::to_string(std::lround(std::fabs(metres) / kMetresPerFoot)) + " ft" + side;
    return Decimals(std::fabs(metres), 1) + " m" + side;
}

// Only the difference of the crossings counts, so their clock may start at another moment than the
// race timer. Crossings at 12.50 and 12.80 with a timer of 12.40 give a margin of 0.30 and an
// opponent's time of 12.70.
Margin MarginOf(double playerCrossed, double opponentCrossed, float playerTime)
{
    const double seconds = opponentCrossed - playerCrossed;
    return {seconds, static_cast<float>(static_cast<double>(playerTime) + seconds)};
}

// The foot piece fixes the window's lower edge and the end piece its upper one. For a limit of
// 7000 the end piece has to start at 6450, 150 rpm above its unturned place, so it turns by -160 *
// 150 / 7000, about -3.4 degrees.
LaunchWindowTurns LaunchWindowTurnsFor(int maxRpm)
{
    auto turn = [](float from) {
        return -160.0f * (from - static_cast<float>(kLaunchPieceRpm)) / 7000.0f;
    };
    const float limit = static_cast<float>(maxRpm);
    return {turn(kLaunchWindowShare * limit), turn(limit - static_cast<float>(kLaunchPieceSpan))};
}

// The sign is dropped here; the label's colour tells who was ahead.
std::string MarginText(double seconds)
{
    return "by " + Decimals(std::fabs(seconds), 3) + " s";
}

std::string RedLightText(std::optional<double> redLightBy)
{
    if (!redLightBy)
        return "RED LIGHT: left before the green";
    return "RED LIGHT: left " + Decimals(*redLightBy, 3) + " s early";
}

void race_board::OnStart()
{
    m_units = SlipSpeedUnit(GetWorld());
    Show(perfectShift, false);
    Show(launchWindow, false);
}

void race_board::OnLateFixedStep()
{
    // The three calls below use the HUD without testing it again.
    if (!hud)
        return;
    FollowCars();
    FollowShifts();
    TellResult();
}

void race_board::FollowCars()
{
    const vehicle::car* player = hud->car ? hud->car->Get<vehicle::car>() : nullptr;
    // The car counts gears from 0, so g of 0 is shown as "1".
    if (player)
        Write(gear, std::to_string(player->g + 1), kWhite);
    const bool staged = player && player->Staged;
    // The pieces are turned once, as the window is about to appear. This has to stay ahead of the
    // Show below: after it the window would already be active and the turns would be skipped.
    if (launchWindow && staged && !launchWindow->ActiveSelf()) {
        const LaunchWindowTurns turns = LaunchWindowTurnsFor(player->MaxRPM);
        if (launchFoot)
            launchFoot->SetLocalRotation(turns.foot);
        if (launchEnd)
            launchEnd->SetLocalRotation(turns.end);
    }
    Show(launchWindow, staged);

    // The bar stops at the player's finish, with the gap at the line.
    if (hud->Finish)
        return;
    const float startX = start ? start->Position().x : 0.0f;
    const float finishX = hud->finish ? hud->finish->Position().x : 0.0f;
    const float length = track ? track->size.x : 0.0f;
    if (hud->car)
        SetWidth(you, Progress(hud->car->Position().x, startX, finishX) * length);
    if (hud->bot)
        SetWidth(opponent, Progress(hud->bot->Position().x, startX, finishX) * length);
    if (hud->car && hud->bot) {
        const double metres =
            static_cast<double>(hud->car->Position().x - hud->bot->Position().x) * kMetresPerUnit;
        // Uses the same threshold as GapText, so white goes with the word "level".
        const platform::Color color = std::fabs(metres) < kLevelMetres ? kWhite
                                      : metres > 0.0                   ? kGreen
                                                                       : kRed;
        Write(gap, GapText(metres, m_units), color);
    }
}

void race_board::FollowShifts()
{
    if (slip) {
        const std::vector<Shift>& shifts = slip->Shifts().Shifts();
        // m_shiftsSeen carries on from the last step, so a shift is looked at once and several in
        // one step are all caught. A further good shift starts the countdown afresh; with steps of
        // 0.02 s, 1.2 s makes 60 of them.
        for (; m_shiftsSeen < shifts.size(); ++m_shiftsSeen)
            if (shifts[m_shiftsSeen].word == ShiftWord::Good)
                m_perfectSteps =
                    static_cast<int>(std::lround(perfectShiftSeconds / platform::kStepSeconds));
    }
    // Shown before counting down, so a count of 60 stays visible for exactly 60 steps.
    Show(perfectShift, m_perfectSteps > 0);
    if (m_perfectSteps > 0)
        --m_perfectSteps;
}

// Runs from the finish until m_opponentKnown is set: a single time without a referee, and step
// after step with one until the other game has reported its time.
void race_board::TellResult()
{
    if (!hud->Finish || m_opponentKnown)
        return;
    const bool first = !m_resultTold;
    m_resultTold = true;
    if (first && hud->RedLight()) {
        std::optional<double> by;
        // A start before the green is a negative reaction, so -0.167 becomes the 0.167 that
        // RedLightText expects.
        if (slip && slip->Reaction().Result() == Launch::RedLight && slip->Reaction().Reaction())
            by = -*slip->Reaction().Reaction();
        Write(margin, RedLightText(by), kRed);
    }

    // The other player's game reports its own time; the computer's car is seen here, and
    // one that had not crossed yet when it braked at the player's finish is timed at the
    // speed it had.
    std::optional<Margin> result;
    if (hud->referee) {
        if (const std::optional<float> theirs = hud->referee->OpponentTime())
            result = MarginOf(hud->timer, *theirs, hud->timer);
    } else if (first && slip && slip->PlayerTimes() && slip->OpponentTimes() && hud->bot) {
        const platform::RigidBody* body = hud->bot->Get<platform::RigidBody>();
        const double speed = body ? static_cast<double>(body->Velocity().x) : 0.0;
        const std::optional<double> mine = slip->PlayerTimes()->Crossed(Line::Quarter);
        const std::optional<double> theirs =
            slip->OpponentTimes()->ExpectedCrossing(Line::Quarter, speed);
        if (mine && theirs)
            result = MarginOf(*mine, *theirs, hud->timer);
        // A car that crossed has its time on the slip, which the card gives as it is, and the
        // margin is then the two times' difference, as the player reads them; the moments of
        // the crossings tell only a race whose cars crossed in the same step.
        if (const std::optional<float> crossed = slip->OpponentTimes()->Time(Line::Quarter);
            result && crossed) {
            result->opponentTime = *crossed;
            // With a timer of 12.400 and a slip time of 12.460 the margin becomes 0.060, whatever
            // the crossings gave. Equal times would make it 0, so the crossings' difference is
            // kept then.
            if (const double apart = static_cast<double>(*crossed) - hud->timer; apart != 0.0)
                result->seconds = apart;
        }
    }
    // Without a referee no later report can come, so the telling ends here even when no result was
    // found and the card shows the dash.
    m_opponentKnown = result.has_value() || !hud->referee;
    Write(opponentTime,
          "Opponent: " + (result ? Decimals(result->opponentTime, 3) + " sec" : kNone));
    if (result && !hud->RedLight()) {
        // The opponent's time can arrive before both games agree on the winner; until then the
        // sign of the margin picks the colour. A red light keeps its own line instead.
        const bool won =
            hud->referee ? hud->referee->AgreedWin().value_or(result->seconds > 0.0) : hud->Win;
        Write(margin, MarginText(result->seconds), won ? kGreen : kRed);
    }
}

void RegisterBoardComponents(platform::ComponentRegistry& registry)
{
    // Of these fields only hud is marked required; the code above tests the other references
    // before using them.
    registry.Register<race_board>("race_board")
        .Field("hud", &race_board::hud)
        .Required()
        .Field("slip", &race_board::slip)
        .Field("start", &race_board::start)
        .Field("gear", &race_board::gear)
        .Field("track", &race_board::track)
        .Field("you", &race_board::you)
        .Field("opponent", &race_board::opponent)
        .Field("gap", &race_board::gap)
        .Field("perfectShift", &race_board::perfectShift)
        .Field("perfectShiftSeconds", &race_board::perfectShiftSeconds)
        .Field("launchWindow", &race_board::launchWindow)
        .Field("launchFoot", &race_board::launchFoot)
        .Field("launchEnd", &race_board::launchEnd)
        .Field("margin", &race_board::margin)
        .Field("opponentTime", &race_board::opponentTime);
}

}
