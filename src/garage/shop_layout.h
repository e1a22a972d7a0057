#pragma once

// The objects of the shops' panels that the shops find by name, resolved once when the garage
// starts (main_menu::ResolveShopLayout, with platform::SceneLookup): a missing one is one
// warning line then, and the shop leaves it out from then on.

#include "platform/core/object.h"

#include <array>
#include <vector>

namespace platform {
class Label;
class Slider;
class TextField;
class UIRect;
}

namespace garage {

/// The gearbox panel's gear sliders.
inline constexpr int kGearSliders = 6;
/// The rows the chart's engine-speed axis is marked in, and the marks of its road-speed axis.
inline constexpr int kRpmRows = 5;
inline constexpr int kSpeedMarks = 4;

/// One slider of the gearbox panel under Setup: the slider's object ("gearbox"'s child in gear
/// order, or "MaxRPM"), its label in "value" (the second child) and, for a gear, its "top"
/// speed label.
struct GearboxRow
{
    platform::ObjectRef object;
    platform::Ref<platform::Slider> slider;
    platform::Ref<platform::Label> value;
    platform::Ref<platform::Label> top;
};

/// The gearbox chart under Setup: "chart" with its drawing area "plot", which holds the rev
/// limit's line "limit" and per gear "ray", "rise", "drop" (not after the last gear) and the
/// mark "gear", each with the gear's number; and the axes' labels "rpm1" ... "rpm5",
/// "speed1" ... "speed4" and "speed_axis" under "chart".
struct GearChart
{
    platform::ObjectRef chart;
    platform::ObjectRef plot;
    platform::Ref<platform::UIRect> area;
    platform::ObjectRef limit;
    std::array<platform::ObjectRef, kGearSliders> rays;
    std::array<platform::ObjectRef, kGearSliders> rises;
    std::array<platform::ObjectRef, kGearSliders - 1> drops;
    std::array<platform::ObjectRef, kGearSliders> marks;
    std::array<platform::Ref<platform::Label>, kRpmRows> rpmTicks;
    std::array<platform::Ref<platform::Label>, kSpeedMarks> speedTicks;
    platform::Ref<platform::Label> speedAxis;
};

/// One rung of the ladder panel under Ladder: "rows/rungN" (N from 1), its labels "name",
/// "car", "best", "prize", "state" and its mark "picked".
struct LadderRow
{
    platform::ObjectRef object;
    platform::Ref<platform::Label> name;
    platform::Ref<platform::Label> car;
    platform::Ref<platform::Label> best;
    platform::Ref<platform::Label> prize;
    platform::Ref<platform::Label> state;
    platform::ObjectRef picked;
};

/// The ladder panel under Ladder: its "title/caption", its rows and the picked rival's "card"
/// with the labels "name", "car", "line", "best", "prize" and the control "race" (its
/// "caption" label and its shade "dim"); and on the map, under each strip's control, the label
/// "ladder/caption" of the control that opens its ladder, by the order of the ladders.
struct LadderLayout
{
    platform::Ref<platform::Label> title;
    std::vector<LadderRow> rows;
    platform::Ref<platform::Label> name;
    platform::Ref<platform::Label> car;
    platform::Ref<platform::Label> line;
    platform::Ref<platform::Label> best;
    platform::Ref<platform::Label> prize;
    platform::ObjectRef race;
    platform::Ref<platform::Label> raceCaption;
    std::vector<platform::Ref<platform::Label>> mapCaptions;
};

/// The imported passes on the map, under Map/map/shared: a race control "passN" (N from 1)
/// with its "caption" each, and the line "status" with its label "text" that says what the
/// last import did.
struct SharedPassesLayout
{
    std::vector<platform::ObjectRef> rows;
    std::vector<platform::Ref<platform::Label>> captions;
    platform::ObjectRef status;
    platform::Ref<platform::Label> statusText;
};

/// One entry of the club panel under Club: "rows/entryN" (N from 1), its labels "rank",
/// "name", "time", its control "race" and its mark "mine" (the player's own entry).
struct ClubRow
{
    platform::ObjectRef object;
    platform::Ref<platform::Label> rank;
    platform::Ref<platform::Label> name;
    platform::Ref<platform::Label> time;
    platform::ObjectRef race;
    platform::ObjectRef mine;
};

/// The club panel under Club: its "title/caption", its rows, the "spinner" and the "status"
/// line over the rows, and on its "card" the player's best ("mine"), the send control "send"
/// (its "caption") and the address field "address".
struct ClubLayout
{
    platform::Ref<platform::Label> title;
    std::vector<ClubRow> rows;
    platform::ObjectRef spinner;
    platform::Ref<platform::Label> status;
    platform::Ref<platform::Label> mine;
    platform::Ref<platform::Label> sendCaption;
    platform::Ref<platform::TextField> address;
};

struct ShopLayout
{
    std::array<GearboxRow, kGearSliders> gears;
    GearboxRow rev;
    GearChart chart;
    /// The stage panel's "card/buy" and "card/sell" under StagesTab.
    platform::ObjectRef stageBuy;
    platform::ObjectRef stageSell;
    /// The mark "on" of each choice under paint_parts (body, underglow), in their order.
    std::vector<platform::ObjectRef> paintChosen;
    /// The decal editor's "buy" and "remove" under DecalsTab, and the mark "on" of each mode
    /// under decal_modes.
    platform::ObjectRef decalBuy;
    platform::ObjectRef decalRemove;
    std::vector<platform::ObjectRef> decalModeChosen;
    LadderLayout ladder;
    SharedPassesLayout shared;
    ClubLayout club;
};

}
