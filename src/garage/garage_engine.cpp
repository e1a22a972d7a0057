// The engine stages shop: the eleven kinds of upgrade of profile::kEngineStages with stages 0
// to 5 each, stored per car. The next stage of a kind costs its price factor times the stage
// number, so each stage costs more than the one before; a stage sold back pays nothing. After
// every change the car on the stand recomputes its power and the information line shows it.
#include "garage/main_menu.h"

#include "garage/garage_text.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "vehicle/car.h"

namespace garage {
namespace {

using profile::kTopStage;
using profile::StageEffect;

void ShowHolder(const platform::Ref<platform::Label>& label, bool shown)
{
    if (label)
        if (platform::Object* holder = label.GetObject()->Parent())
            holder->SetActive(shown);
}

}

int main_menu::StoredStage() const
{
    const profile::EngineStage* kind = profile::FindEngineStage(StagePart);
    return car && kind ? GetWorld().Store().GetInt(profile::StageKey(car->Name(), *kind)) : 0;
}

void main_menu::LookUpStage()
{
    const profile::EngineStage* kind = profile::FindEngineStage(StagePart);
    if (!kind)
        return;
    up_hp = kind->step;
    price = stage * kind->priceFactor + kind->priceFactor;
    if (stage_name)
        stage_name->text = std::string(kind->title);
}

void main_menu::RefreshStageLabels()
{
    const profile::EngineStage* kind = profile::FindEngineStage(StagePart);
    const StageEffect effect = kind ? kind->effect : StageEffect::Power;
    if (stage_price)
        stage_price->text = Money(price);
    if (stage_hp) {
        stage_hp->text = "+" + std::to_string(up_hp) + " hp";
        if (effect == StageEffect::Nitrous)
            stage_hp->text = "+" + std::to_string(stage * up_hp) + " hp";
        if (effect == StageEffect::ShiftTime)
            stage_hp->text =
                "Shift Time: " + ThreeDecimals(static_cast<float>(stage) / -40.0f + 0.4f) + " sec";
        if (effect == StageEffect::Grip)
            stage_hp->text = "Grip: " + ThreeDecimals(static_cast<float>(stage * 10 + 50));
    }
    SetMode(Mode::Stage);
    // At the top stage there is nothing left to buy; nitrous and clutch still show what the
    // car has.
    const int stored = StoredStage();
    const bool more = stored < kTopStage;
    ShowHolder(stage_price, more);
    ShowHolder(stage_hp,
               more || effect == StageEffect::Nitrous || effect == StageEffect::ShiftTime);
    Dim(m_layout.stageBuy.Get(), !more);
    Dim(m_layout.stageSell.Get(), stored < 1);
}

void main_menu::StageChanged()
{
    stage = StoredStage();
    LookUpStage();
    RefreshStageLabels();
    LoadStages();
    // A tires stage changes the grip, and the drag tires show from stage 4 on.
    if (vehicle::car* shown = DisplayedCar())
        shown->LoadRims(GetWorld().Store().GetInt(profile::RimsKey(car->Name())));
    if (stage_price)
        stage_price->text = Money(price);
    Click1();
}

void main_menu::GoEngine()
{
    SetMode(Mode::Engine);
    Click1();
}

void main_menu::GoStages(std::string str)
{
    // Only the engine shop's own kinds open a panel: another name would show a stage no player
    // can buy.
    if (!profile::FindEngineStage(str)) {
        GetWorld().GetLog().Warn("the engine shop has no stage \"" + str + "\"");
        return;
    }
    StagePart = std::move(str);
    stage = StoredStage();
    LookUpStage();
    RefreshStageLabels();
    LoadStages();
    Click1();
}

void main_menu::LoadStages()
{
    if (stages)
        for (std::size_t i = 0; i < stages->ChildCount(); ++i)
            stages->Child(i)->SetActive(static_cast<int>(i) < StoredStage());
    if (vehicle::car* shown = DisplayedCar())
        shown->LoadEnginePower();
    UpdateCarInfo();
}

void main_menu::UpStage()
{
    const profile::EngineStage* kind = profile::FindEngineStage(StagePart);
    if (!car || !kind)
        return;
    const int stored = StoredStage();
    if (stored >= kTopStage)
        return;
    if (!Pay(price))
        return;
    UpdateBank();
    GetWorld().Store().SetInt(profile::StageKey(car->Name(), *kind), stored + 1);
    StageChanged();
}

void main_menu::DownStage()
{
    const profile::EngineStage* kind = profile::FindEngineStage(StagePart);
    if (!car || !kind)
        return;
    const int stored = StoredStage();
    if (stored < 1)
        return;
    GetWorld().Store().SetInt(profile::StageKey(car->Name(), *kind), stored - 1);
    StageChanged();
}

}
