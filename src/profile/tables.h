#pragma once

// The engine stages and the body parts: the one home of their names, keys and numbers. The
// car's set-up, the garage's shops, the tests and the garage scene's generator
// (tools/scenes/garage.py, which reads kEngineStages from this file) all read these tables.

#include <array>
#include <string_view>

namespace profile {

/// What the stages of one kind do to the car.
enum class StageEffect
{
    /// `step` horsepower per stage.
    Power,
    /// `step` horsepower and 0.4 bar of turbo boost per stage.
    Boost,
    /// The gear change 0.025 s shorter per stage, from 0.4 s.
    ShiftTime,
    /// `step` nitrous strength per stage.
    Nitrous,
    /// More grip on both tires per stage; the drag tires show from stage 4.
    Grip,
};

/// One kind of engine upgrade, bought in stages 0 to kTopStage. StageKey(car, stage) holds the
/// stage bought.
struct EngineStage
{
    /// The key suffix, and the name the engine shop's button opens it by ("AirStage").
    std::string_view key;
    /// The caption of its button in the engine shop.
    std::string_view button;
    /// The title of its stage panel.
    std::string_view title;
    StageEffect effect;
    /// Horsepower per stage (Power, Boost) or nitrous strength per stage (Nitrous), as the
    /// stage panel shows it; 1 for the others.
    int step;
    /// The next stage costs this times the stage it leaves plus one, dollars.
    int priceFactor;
};

/// The highest stage of every kind.
inline constexpr int kTopStage = 5;

/// The eleven kinds, in the order of the engine shop.
inline constexpr std::array<EngineStage, 11> kEngineStages = {{
    {"AirStage", "AIR FILTER", "AIR FILTER", StageEffect::Power, 2, 50},
    {"ExhaustStage", "EXHAUST", "EXHAUST", StageEffect::Power, 3, 80},
    {"ECUStage", "ECU", "ECU", StageEffect::Power, 4, 120},
    {"IntakeStage", "INTAKE", "INTAKE", StageEffect::Power, 2, 70},
    {"HeadStage", "HEAD", "CYLINDER HEAD", StageEffect::Power, 3, 90},
    {"PistonsStage", "PISTONS", "PISTONS", StageEffect::Power, 3, 130},
    {"TurboStage", "TURBO", "TURBO", StageEffect::Boost, 45, 620},
    {"CamshaftsStage", "CAMSHAFTS", "CAMSHAFTS", StageEffect::Power, 5, 150},
    {"ClutchStage", "CLUTCH", "CLUTCH", StageEffect::ShiftTime, 1, 165},
    {"NitrousStage", "NITROUS", "NITROUS", StageEffect::Nitrous, 20, 200},
    {"TiresStage", "TIRES", "TIRES", StageEffect::Grip, 1, 240},
}};

/// The kind whose key is `key`; nullptr for a name that is none of them.
const EngineStage* FindEngineStage(std::string_view key);
/// The one kind with `effect` (ShiftTime, Nitrous, Grip, Boost); the first of them for Power.
const EngineStage& EngineStageWith(StageEffect effect);

/// One of the eight body parts. PartKey(car, part) holds the variant fitted and
/// PartBoughtKey(car, part, i) is 1 once variant i is bought.
struct BodyPart
{
    /// The key suffix, and the name of the part's pick region under the car's "parts".
    std::string_view name;
    /// The car's field that lists the part's variants.
    std::string_view variants;
    /// The car's field that holds the variant fitted.
    std::string_view fitted;
};

/// The eight body parts, in the order the game always lists them.
inline constexpr std::array<BodyPart, 8> kBodyParts = {{
    {"front bumper", "f_bumpers", "f_bumper"},
    {"rear bumper", "r_bumpers", "r_bumper"},
    {"sideskirt", "sideskirts", "sideskirt"},
    {"hood", "hoods", "hood"},
    {"trunk", "trunks", "trunk"},
    {"wing", "wings", "wing"},
    {"head light", "headlights", "headlight"},
    {"tail light", "taillights", "taillight"},
}};

/// The part named `name`; nullptr for a name that is none of the eight.
const BodyPart* FindBodyPart(std::string_view name);

}
