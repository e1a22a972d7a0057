// The shops' objects found by name, once, as the garage starts: each name the shops build or
// type is looked up here and nowhere else, and one that finds nothing is one warning line.
#include "garage/main_menu.h"

#include "platform/content/scene_lookup.h"
#include "platform/ui/widgets.h"

#include <string>

namespace garage {
namespace {

// The label in a slider's "value": its second child (the content check holds every gearbox
// slider to that shape).
platform::Label* ValueLabel(platform::SceneLookup& lookup, const platform::Object* slider)
{
    // Child counts from 0, so 1 is the second child. A missing "value" or a missing second child
    // gives a null label, so one misbuilt slider leaves only its own figure without a target.
    const platform::Object* value = lookup.Find(slider, "value");
    const platform::Object* text = value ? value->Child(1) : nullptr;
    return text ? text->Get<platform::Label>() : nullptr;
}

// The mark "on" of each choice under `choices`, in their order.
std::vector<platform::ObjectRef> ChosenMarks(platform::SceneLookup& lookup,
                                             const platform::Object* choices)
{
    std::vector<platform::ObjectRef> marks;
    // Each choice adds an entry even when its "on" is not found, so marks[i] stays the mark of
    // child i; skipping the misses would shift the later marks onto the wrong choices. Null
    // `choices` gives an empty list.
    if (choices)
        for (const platform::Object* choice : choices->Children())
            marks.emplace_back(lookup.Find(choice, "on"));
    return marks;
}

}

// Fills m_layout from the panel references and m_ladders, so both have to be set before the call.
// The ladder, club and shared-pass rows and the map captions are appended without being cleared
// first, so a second call would list them twice.
void main_menu::ResolveShopLayout()
{
    platform::SceneLookup lookup(GetWorld());
    ShopLayout& l = m_layout;

    platform::Object* gearbox = lookup.Find(Setup.Get(), "gearbox");
    // The sliders are taken by position, not by name: they must be the first children of
    // "gearbox", in gear order. Row i then belongs to the same gear as rays[i] and marks[i] of the
    // chart below.
    for (int i = 0; i < kGearSliders; ++i) {
        GearboxRow& row = l.gears[static_cast<std::size_t>(i)];
        platform::Object* slider = gearbox ? gearbox->Child(static_cast<std::size_t>(i)) : nullptr;
        row.object = slider;
        row.slider = slider ? slider->Get<platform::Slider>() : nullptr;
        row.value = ValueLabel(lookup, slider);
        row.top = lookup.Get<platform::Label>(slider, "top", "Label");
    }
    platform::Object* rev = lookup.Find(Setup.Get(), "MaxRPM");
    l.rev.object = rev;
    l.rev.slider = rev ? rev->Get<platform::Slider>() : nullptr;
    l.rev.value = ValueLabel(lookup, rev);

    GearChart& c = l.chart;
    platform::Object* chart = lookup.Find(Setup.Get(), "chart");
    platform::Object* plot = lookup.Find(chart, "plot");
    c.chart = chart;
    c.plot = plot;
    // With no plot this is null straight away, so a name already missed above is not looked up
    // again.
    c.area = plot ? lookup.Get<platform::UIRect>(chart, "plot", "UIRect") : nullptr;
    c.limit = lookup.Find(plot, "limit");
    // Scene names count from 1 and the arrays from 0: n = 1 puts "ray1" in rays[0].
    for (int n = 1; n <= kGearSliders; ++n) {
        const std::size_t i = static_cast<std::size_t>(n - 1);
        const std::string number = std::to_string(n);
        c.rays[i] = lookup.Find(plot, "ray" + number);
        c.rises[i] = lookup.Find(plot, "rise" + number);
        // There is one drop fewer than there are gears, so "drop1" goes to drops[0] and the last
        // gear has none.
        if (n < kGearSliders)
            c.drops[i] = lookup.Find(plot, "drop" + number);
        c.marks[i] = lookup.Find(plot, "gear" + number);
    }
    // The array's size sets how many ticks the scene must hold, "rpm1" being rpmTicks[0].
    for (std::size_t k = 0; k < c.rpmTicks.size(); ++k)
        c.rpmTicks[k] = lookup.Get<platform::Label>(chart, "rpm" + std::to_string(k + 1), "Label");
    for (std::size_t k = 0; k < c.speedTicks.size(); ++k)
        c.speedTicks[k] =
            lookup.Get<platform::Label>(chart, "speed" + std::to_string(k + 1), "Label");
    c.speedAxis = lookup.Get<platform::Label>(chart, "speed_axis", "Label");

    l.stageBuy = lookup.Find(StagesTab.Get(), "card/buy");
    l.stageSell = lookup.Find(StagesTab.Get(), "card/sell");
    l.paintChosen = ChosenMarks(lookup, paint_parts.Get());
    l.decalBuy = lookup.Find(DecalsTab.Get(), "buy");
    l.decalRemove = lookup.Find(DecalsTab.Get(), "remove");
    // The marks follow the order of the controls (move, scale, rotate), which is also the
    // numbering of decal_mode: 0, 1, 2.
    l.decalModeChosen = ChosenMarks(lookup, decal_modes.Get());

    LadderLayout& ladder = l.ladder;
    const platform::Object* panel = Ladder.Get();
    ladder.title = lookup.Get<platform::Label>(panel, "title/caption", "Label");
    // The number of children sets the number of rows, and the names set their order: three
    // children are looked up as "rung1" to "rung3". Anything else placed under "rows" would be
    // counted too and add a row whose rung is not found.
    if (const platform::Object* rows = lookup.Find(panel, "rows"))
        for (std::size_t n = 1; n <= rows->ChildCount(); ++n) {
            LadderRow row;
            platform::Object* rung = lookup.Find(rows, "rung" + std::to_string(n));
            row.object = rung;
            row.name = lookup.Get<platform::Label>(rung, "name", "Label");
            row.car = lookup.Get<platform::Label>(rung, "car", "Label");
            row.best = lookup.Get<platform::Label>(rung, "best", "Label");
            row.prize = lookup.Get<platform::Label>(rung, "prize", "Label");
            row.state = lookup.Get<platform::Label>(rung, "state", "Label");
            row.picked = lookup.Find(rung, "picked");
            // Added even when the rung was not found, so rows[n - 1] is always rung n.
            ladder.rows.push_back(row);
        }
    const platform::Object* card = lookup.Find(panel, "card");
    ladder.name = lookup.Get<platform::Label>(card, "name", "Label");
    ladder.car = lookup.Get<platform::Label>(card, "car", "Label");
    ladder.line = lookup.Get<platform::Label>(card, "line", "Label");
    ladder.best = lookup.Get<platform::Label>(card, "best", "Label");
    ladder.prize = lookup.Get<platform::Label>(card, "prize", "Label");
    ladder.race = lookup.Find(card, "race");
    ladder.raceCaption = lookup.Get<platform::Label>(ladder.race.Get(), "caption", "Label");
    ClubLayout& club = l.club;
    const platform::Object* clubPanel = Club.Get();
    club.title = lookup.Get<platform::Label>(clubPanel, "title/caption", "Label");
    // Built as the ladder's rows are: entry n, counted from 1 as RaceClubEntry counts, lands in
    // rows[n - 1].
    if (const platform::Object* rows = lookup.Find(clubPanel, "rows"))
        for (std::size_t n = 1; n <= rows->ChildCount(); ++n) {
            ClubRow row;
            platform::Object* entry = lookup.Find(rows, "entry" + std::to_string(n));
            row.object = entry;
            row.rank = lookup.Get<platform::Label>(entry, "rank", "Label");
            row.name = lookup.Get<platform::Label>(entry, "name", "Label");
            row.time = lookup.Get<platform::Label>(entry, "time", "Label");
            row.race = lookup.Find(entry, "race");
            row.mine = lookup.Find(entry, "mine");
            club.rows.push_back(row);
        }
    club.spinner = lookup.Find(clubPanel, "spinner");
    club.status = lookup.Get<platform::Label>(clubPanel, "status", "Label");
    const platform::Object* clubCard = lookup.Find(clubPanel, "card");
    club.mine = lookup.Get<platform::Label>(clubCard, "mine", "Label");
    club.sendCaption = lookup.Get<platform::Label>(clubCard, "send/caption", "Label");
    club.address = lookup.Get<platform::TextField>(clubCard, "address", "TextField");
    const platform::Object* map = lookup.Find(Map.Get(), "map");
    // One caption per ladder in the order of m_ladders, so both share an index. Inside this loop
    // `l` is the ladder and hides the layout reference of the same name; after it, `l` is the
    // layout again.
    for (const auto& l : m_ladders)
        ladder.mapCaptions.emplace_back(
            lookup.Get<platform::Label>(map, l->strip + "/ladder/caption", "Label"));

    SharedPassesLayout& shared = l.shared;
    const platform::Object* passes = lookup.Find(map, "shared");
    // "status" sits beside the rows here, so the children cannot simply be counted. The names are
    // tried until one is absent, on the object itself rather than through the lookup, as running
    // off the end is expected. The first gap ends the list: with "pass1", "pass2" and "pass4"
    // there are two rows.
    for (std::size_t n = 1; passes && passes->FindChild("pass" + std::to_string(n)); ++n) {
        platform::Object* row = passes->FindChild("pass" + std::to_string(n));
        shared.rows.emplace_back(row);
        shared.captions.emplace_back(lookup.Get<platform::Label>(row, "caption", "Label"));
    }
    shared.status = lookup.Find(passes, "status");
    shared.statusText = lookup.Get<platform::Label>(shared.status.Get(), "text", "Label");
}

}
