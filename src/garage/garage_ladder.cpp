// The ladders of rivals: on the map each strip's control opens its ladder, ten named rivals
// beaten in order; the panel shows each one's car, best time, prize and whether it is beaten,
// and races the picked one on its strip.
#include "garage/garage_figures.h"
#include "garage/garage_text.h"
#include "garage/main_menu.h"
#include "garage/quarter_mile.h"

#include "platform/content/scene_manager.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "profile/rules.h"
#include "vehicle/car.h"

#include <algorithm>
#include <memory>
#include <string>

namespace garage {
namespace {

void Write(const platform::Ref<platform::Label>& label, std::string text)
{
    if (label)
        label->text = std::move(text);
}

void Show(const platform::ObjectRef& o, bool shown)
{
    if (o)
        o->SetActive(shown);
}

// The rival's car as the map names it, with the power its stages give: "COUPE, 262 HP".
std::string CarLine(const vehicle::rival& rival)
{
    const std::unique_ptr<vehicle::car> model =
        platform::ReadRootComponent<vehicle::car>(*rival.model, "car");
    const float hp = model ? profile::EngineOf(rival.Drive(), model->HP).hp : 0.0f;
    return UpperCase(rival.model->root.name) + ", " + WholeNumber(hp) + " HP";
}

// The rival's quarter-mile time: the best one seen in a race against it, and before it has been
// raced to its finish the time of its car as set up on the strip, as the showroom times a car
// ("…" while it is worked out), followed by `unraced`.
std::string BestLine(const platform::ProfileStore& store, QuarterMileTimes* times,
                     const vehicle::rival& rival, const char* unraced)
{
    const float best = store.GetFloat(profile::RivalBestTimeKey(rival.id));
    if (best > 0.0f)
        return "BEST " + ThreeDecimals(best) + " s";
    const std::optional<float> strip = times ? times->Time(rival.Drive()) : -1.0f;
    return "1/4 MILE " + QuarterMileText(strip) + unraced;
}

}

int main_menu::Beaten(const vehicle::ladder& ladder) const
{
    return GetWorld().Store().GetInt(profile::LadderBeatenKey(ladder.strip));
}

void main_menu::ShowLadderProgress()
{
    const LadderLayout& l = m_layout.ladder;
    for (std::size_t i = 0; i < m_ladders.size() && i < l.mapCaptions.size(); ++i) {
        const vehicle::ladder& ladder = *m_ladders[i];
        const int rivals = static_cast<int>(ladder.rivals.rivals.size());
        const int beaten = std::min(Beaten(ladder), rivals);
        Write(l.mapCaptions[i],
              beaten >= rivals ? "LADDER: BOSS BEATEN"
                               : "LADDER " + std::to_string(beaten) + "/" + std::to_string(rivals));
    }
}

void main_menu::OpenLadder(std::string strip)
{
    for (std::size_t i = 0; i < m_ladders.size(); ++i) {
        if (m_ladders[i]->strip != strip)
            continue;
        m_ladder = i;
        const int rivals = static_cast<int>(m_ladders[i]->rivals.rivals.size());
        m_pickedRival = std::min(Beaten(*m_ladders[i]), rivals - 1);
        SetMode(Mode::Ladder);
        ShowLadder();
        Tone1();
        return;
    }
    GetWorld().GetLog().Warn("the race map opens the ladder of \"" + strip +
                             "\", which is no strip of the garage's ladders");
}

void main_menu::PickRival(int rung)
{
    if (m_ladder >= m_ladders.size())
        return;
    if (rung < 1 || rung > static_cast<int>(m_ladders[m_ladder]->rivals.rivals.size()))
        return;
    m_pickedRival = rung - 1;
    ShowLadder();
    Click1();
}

void main_menu::ShowLadder()
{
    if (m_ladder >= m_ladders.size())
        return;
    const vehicle::ladder& ladder = *m_ladders[m_ladder];
    const platform::ProfileStore& store = GetWorld().Store();
    QuarterMileTimes* times = GetWorld().FindService<QuarterMileTimes>();
    m_ladderTimesKnown = times ? times->Known() : 0;
    const LadderLayout& l = m_layout.ladder;
    const auto& rivals = ladder.rivals.rivals;
    const int beaten = Beaten(ladder);
    Write(l.title, ladder.title + " LADDER " +
                       std::to_string(std::min(beaten, static_cast<int>(rivals.size()))) + "/" +
                       std::to_string(rivals.size()));
    for (std::size_t i = 0; i < l.rows.size(); ++i) {
        const LadderRow& row = l.rows[i];
        Show(row.object, i < rivals.size());
        if (i >= rivals.size())
            continue;
        const vehicle::rival& rival = *rivals[i];
        const int rung = static_cast<int>(i);
        Write(row.name, rival.name);
        Write(row.car, CarLine(rival));
        Write(row.best, BestLine(store, times, rival, ""));
        Write(row.prize, Money(rival.prize));
        Write(row.state, rung < beaten ? "BEATEN" : rung == beaten ? "NEXT" : "LOCKED");
        Show(row.picked, rung == m_pickedRival);
    }

    const vehicle::rival& picked = *rivals[static_cast<std::size_t>(m_pickedRival)];
    const bool boss = static_cast<std::size_t>(m_pickedRival) + 1 == rivals.size();
    Write(l.name, (boss ? "BOSS: " : "") + picked.name);
    Write(l.car, CarLine(picked));
    Write(l.line, "\u201c" + picked.line + "\u201d");
    // Asked last, so that the picked rival's time is worked out first.
    Write(l.best, BestLine(store, times, picked, " (NOT RACED)"));
    const bool open = profile::RungOpen(m_pickedRival, beaten);
    if (!open)
        Write(l.prize, "LOCKED: BEAT " + rivals[static_cast<std::size_t>(m_pickedRival - 1)]->name +
                           " FIRST");
    else if (m_pickedRival < beaten)
        Write(l.prize, "BEATEN: A REMATCH PAYS NOTHING");
    else
        Write(l.prize, "PRIZE " + Money(picked.prize));
    Write(l.raceCaption, !open ? "LOCKED" : m_pickedRival < beaten ? "REMATCH" : "RACE");
    Dim(l.race.Get(), !open);
}

void main_menu::ShowLadderTimes()
{
    const auto* times = GetWorld().FindService<QuarterMileTimes>();
    if (CurrentMode() == Mode::Ladder && times && times->Known() != m_ladderTimesKnown)
        ShowLadder();
}

void main_menu::RaceRival()
{
    if (m_ladder >= m_ladders.size())
        return;
    const vehicle::ladder& ladder = *m_ladders[m_ladder];
    if (!profile::RungOpen(m_pickedRival, Beaten(ladder)))
        return;
    platform::World& world = GetWorld();
    auto& scenes = world.Service<platform::SceneManager>();
    if (scenes.IndexOf(ladder.strip) < 0) {
        world.GetLog().Warn("the ladder races on \"" + ladder.strip +
                            "\", which is no scene of the list");
        return;
    }
    platform::ProfileStore& store = world.Store();
    // The race scene sets the prize from the rival and the ladder as it starts.
    store.SetInt(profile::kLadderRung, m_pickedRival + 1);
    store.SetString(profile::kRacePass, "");
    Click1();
    store.SetInt(profile::kNetwork, 0);
    store.SetString(profile::kRacePass, "");
    ShowLoadingScreen();
    scenes.LoadInBackground(ladder.strip);
}

}
