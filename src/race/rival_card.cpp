/*
 * Shows who the rival of a race is and how the race against it ended. OnStart fills the card's
 * labels and clears the result; OnFrame then keeps the card over the rival's car through FollowCar
 * until the HUD says the race has started, and writes the result once when the HUD has rewarded
 * it. Both ask the director for the rival and stop early when there is none.
 */
#include "race/rival_card.h"

#include "platform/content/registry.h"
#include "platform/core/world.h"
#include "platform/draw/sprites.h"
#include "platform/ui/widgets.h"
#include "race/race1.h"
#include "race/race_hud.h"
#include "vehicle/rival.h"

#include <algorithm>

namespace race {
namespace {

// Reference pixels the card keeps from the screen's edges, and its tail from the card's ends.
constexpr float kEdge = 12.0f;
constexpr float kTailRoom = 28.0f;

// The boss's gold, as the ladder's prizes are drawn.
constexpr platform::Color kGold{1.0f, 0.835f, 0.31f, 1.0f};
constexpr platform::Color kPale{0.788f, 0.827f, 0.875f, 1.0f};

void Write(const platform::Ref<platform::Label>& label, const std::string& text,
           platform::Color color)
{
    // The labels are not required fields, so one that is not set is skipped.
    if (!label)
        return;
    label->text = text;
    label->color = color;
}

}

std::string RivalResultText(const std::string& name, bool boss, bool won)
{
    if (boss)
        return won ? "You beat the boss, " + name : "The boss, " + name + ", wins";
    return won ? "You beat " + name : name + " wins";
}

const vehicle::rival* rival_card::Rival() const
{
    return director ? director->Rival() : nullptr;
}

bool rival_card::IsBoss() const
{
    return director && director->BossRace();
}

void rival_card::OnStart()
{
    const vehicle::rival* rival = Rival();
    if (card)
        card->Owner().SetActive(rival != nullptr);
    // Cleared ahead of the early return, so a race without a rival shows no leftover text either.
    Write(result, "", kPale);
    if (!rival)
        return;
    Write(name, (IsBoss() ? "BOSS: " : "") + rival->name, IsBoss() ? kGold : kPale);
    if (line)
        line->text = "\u201c" + rival->line + "\u201d";
    FollowCar();
}

void rival_card::OnFrame()
{
    const vehicle::rival* rival = Rival();
    if (!rival)
        return;
    // Without a HUD this is false, so the card hides instead of staying up.
    const bool atTheLine = hud && !hud->Started;
    if (card && card->Owner().ActiveSelf() != atTheLine)
        card->Owner().SetActive(atTheLine);
    if (atTheLine)
        FollowCar();
    if (!m_resultTold && hud && hud->Rewarded) {
        m_resultTold = true;
        Write(result, RivalResultText(rival->name, IsBoss(), hud->Win), IsBoss() ? kGold : kPale);
    }
}

void rival_card::FollowCar()
{
    platform::World& world = GetWorld();
    const platform::Camera* camera = platform::Camera::Main(world);
    const platform::Object* car = director ? director->bot.Get() : nullptr;
    const platform::Canvas* canvas = hud ? hud->Owner().Get<platform::Canvas>() : nullptr;
    if (!card || !camera || !car || !canvas)
        return;
    const platform::Vec2 viewport = camera->Viewport();
    const float scale = canvas->ScaleFor(viewport);
    if (scale <= 0.0f)
        return;
    const platform::Vec3 p = car->Position();
    const platform::Vec2 screen = camera->WorldToScreen({p.x, p.y + above});
    // Reference pixels of the canvas, from its bottom left, where the card's anchor is.
    const platform::Vec2 target{screen.x / scale, screen.y / scale};
    const platform::Vec2 room{viewport.x / scale, viewport.y / scale};
    const float half = card->size.x * 0.5f;
    // The inner max keeps the upper bound from falling below the lower, which std::clamp does not
    // allow; on a screen too narrow the card stays at the left edge. A card 300 wide in a room of
    // 1000 may stand from 162 to 838.
    const float x =
        std::clamp(target.x, half + kEdge, std::max(half + kEdge, room.x - half - kEdge));
    const float y = std::clamp(target.y, kEdge, std::max(kEdge, room.y - card->size.y - kEdge));
    card->Owner().SetLocalPosition({x, y, 0.0f});
    if (platform::Object* tail = card->Owner().FindChild("tail")) {
        const platform::Vec3 t = tail->LocalPosition();
        // The tail moves within the card to make up for the clamping: a car at 900 with that card
        // held at 838 puts the tail 62 right of the middle, inside a reach of 150 - 28 = 122.
        const float reach = std::max(0.0f, half - kTailRoom);
        tail->SetLocalPosition({std::clamp(target.x - x, -reach, reach), t.y, t.z});
    }
}

void RegisterRivalCardComponents(platform::ComponentRegistry& registry)
{
    registry.Register<rival_card>("rival_card")
        .Field("director", &rival_card::director)
        .Required()
        .Field("hud", &rival_card::hud)
        .Required()
        .Field("card", &rival_card::card)
        .Field("name", &rival_card::name)
        .Field("line", &rival_card::line)
        .Field("above", &rival_card::above)
        .Field("result", &rival_card::result);
}

}
