#pragma once

#include "platform/content/registry.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "profile/drive_setup.h"
#include "profile/tables.h"
#include "vehicle/car.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vehicle {

/// The stage of each kind of profile::kEngineStages, in its order. Content writes an object of
/// stage keys and stages, {"TurboStage": 3, "NitrousStage": 2}; a kind left out is at stage 0.
struct StageLevels
{
    std::array<int, profile::kEngineStages.size()> level{};
};

/// The variant fitted of each part of profile::kBodyParts, in its order. Content writes an object
/// of part names and variants, {"hood": 2, "wing": 1}; a part left out has its variant 0.
struct BodyKit
{
    std::array<int, profile::kBodyParts.size()> variant{};
};

/// One named rival of a strip's ladder: the car it drives, set up as content says (never from
/// the player's car), its look, its line of trash talk and the prize for beating it. A rival is
/// a template of its own whose root object carries this component; it is read as data and
/// never put into the world (platform::ReadRootComponent).
class rival : public platform::Component
{
public:
    /// The name the map shows, "DANA REYES".
    std::string name;
    /// What the rival says before the race.
    std::string line;
    /// The car template it drives.
    platform::TemplateWith<car> model;
    StageLevels stages;
    BodyKit kit;
    /// The rim fitted, an index among the wheels' children.
    int rims = 0;
    /// Top speed of each gear at the rev limit, km/h, one for each gear of its car. Content may
    /// leave them out: the ladder then fills in its car template's own when it loads.
    std::vector<float> Gears;
    /// Rev limit, rpm; 0 keeps the template's.
    int MaxRPM = 0;
    platform::Color BodyColor{1.0f, 1.0f, 1.0f, 1.0f};
    /// The underglow; alpha 0 for none.
    platform::Color NeonColor{0.0f, 0.0f, 0.0f, 0.0f};
    /// Dollars paid the first time the player beats this rival.
    int prize = 0;

    /// The name of the rival's template root: the profile keeps its best time under it.
    std::string id;

    /// The drive set-up its car races with, and how the car looks (car::RaceWith).
    profile::DriveSetUp Drive() const;
    CarLooks Looks() const;
};

/// The rivals of one ladder, in the order they are beaten, read when the content loads.
struct RivalList
{
    std::vector<std::shared_ptr<const rival>> rivals;
};

/// One strip's ladder of rivals, beaten in order: the last is the strip's boss. Content checks
/// each rival against its car (a body-kit variant the car has, a rev limit the car allows),
/// and that the prizes grow rung by rung and the names differ. Read as data, as a rival is.
class ladder : public platform::Component
{
public:
    /// The race scene the ladder is raced on, "race_1".
    std::string strip;
    /// The venue's name, "AIRFIELD".
    std::string title;
    RivalList rivals;
};

/// The ladder a template of the ladder's holds; nullptr when it carries none.
std::unique_ptr<ladder> ReadLadder(const platform::Prefab& prefab);

/// Registers `rival` and `ladder`.
void RegisterRivalComponents(platform::ComponentRegistry& registry);

}
