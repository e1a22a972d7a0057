// The engine stages shop: eleven kinds of upgrade with stages 0 to 5 each, stored per car. The
// next stage of a kind costs its price factor times the stage number, so each stage costs more
// than the one before; a stage sold back pays nothing. After every change the car on the stand
// recomputes its power and the information line shows it.
#include "garage/main_menu.h"

#include "garage/garage_text.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "vehicle/car.h"

#include <string_view>

namespace garage {
namespace {

// One kind of upgrade: its stage key, the step shown per stage (horsepower for the eight power
// kinds, nitrous strength for nitrous) and the price factor, dollars.
struct StageKind
{
    std::string_view key;
    int step;
    int factor;
    std::string_view title;
};

constexpr StageKind kStageKinds[] = {
    {"AirStage", 2, 50, "AIR FILTER"},     {"ExhaustStage", 3, 80, "EXHAUST"},
    {"ECUStage", 4, 120, "ECU"},           {"IntakeStage", 2, 70, "INTAKE"},
    {"HeadStage", 3, 90, "CYLINDER HEAD"}, {"PistonsStage", 3, 130, "PISTONS"},
    {"TurboStage", 45, 620, "TURBO"},      {"CamshaftsStage", 5, 150, "CAMSHAFTS"},
    {"ClutchStage", 1, 165, "CLUTCH"},     {"NitrousStage", 20, 200, "NITROUS"},
    {"TiresStage", 1, 240, "TIRES"},
};

constexpr int kTopStage = 5;

void ShowHolder(const platform::Ref<platform::Label>& label, bool shown)
{
    if (label)
        if (platform::Object* holder = label.GetObject()->Parent())
            holder->SetActive(shown);
}

}

int main_menu::StoredStage() const
{
    return car ? GetWorld().Store().GetInt(profile::Key(car->Name(), StagePart)) : 0;
}

void main_menu::LookUpStage()
{
    for (const StageKind& kind : kStageKinds) {
        if (kind.key != StagePart)
            continue;
        up_hp = kind.step;
        price = stage * kind.factor + kind.factor;
        if (stage_name)
            stage_name->text = std::string(kind.title);
        return;
    }
}

void main_menu::RefreshStageLabels()
{
    if (stage_price)
        stage_price->text = Money(price);
    if (stage_hp) {
        stage_hp->text = "+" + std::to_string(up_hp) + " hp";
        if (StagePart == "NitrousStage")
            stage_hp->text = "+" + std::to_string(stage * up_hp) + " hp";
        if (StagePart == "ClutchStage")
            stage_hp->text =
                "Shift Time: " + ThreeDecimals(static_cast<float>(stage) / -40.0f + 0.4f) + " sec";
        if (StagePart == "TiresStage")
            stage_hp->text = "Grip: " + ThreeDecimals(static_cast<float>(stage * 10 + 50));
    }
    SetMode(Mode::Stage);
    // At the top stage there is nothing left to buy; nitrous and clutch still show what the
    // car has.
    const int stored = StoredStage();
    const bool more = stored < kTopStage;
    ShowHolder(stage_price, more);
    ShowHolder(stage_hp, more || StagePart == "NitrousStage" || StagePart == "ClutchStage");
    if (StagesTab) {
        Dim(StagesTab->FindChild("card/buy"), !more);
        Dim(StagesTab->FindChild("card/sell"), stored < 1);
    }
}

void main_menu::StageChanged()
{
    stage = StoredStage();
    LookUpStage();
    RefreshStageLabels();
    LoadStages();
    // A tires stage changes the grip, and the drag tires show from stage 4 on.
    if (vehicle::car* shown = DisplayedCar())
        shown->LoadRims(GetWorld().Store().GetInt(profile::Key(car->Name(), "Rims")));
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
    if (!car)
        return;
    const int stored = StoredStage();
    if (stored >= kTopStage)
        return;
    if (!Pay(price))
        return;
    UpdateBank();
    GetWorld().Store().SetInt(profile::Key(car->Name(), StagePart), stored + 1);
    StageChanged();
}

void main_menu::DownStage()
{
    if (!car)
        return;
    const int stored = StoredStage();
    if (stored < 1)
        return;
    GetWorld().Store().SetInt(profile::Key(car->Name(), StagePart), stored - 1);
    StageChanged();
}

}
