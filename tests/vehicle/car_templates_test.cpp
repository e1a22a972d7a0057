#include "../support/headless_game.h"
#include "app/app.h"
#include "app/strip.h"
#include "platform/content/content.h"
#include "platform/draw/render.h"
#include "platform/draw/sprites.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "vehicle/car.h"
#include "vehicle/dyno.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr float kPoundsPerKg = 2.20462f;

// The game as the program runs it for `dragrace --strip`: the headless game started on the
// strip with a fresh profile of its own.
class StripGame : public testsupport::HeadlessGame
{
public:
    StripGame() : HeadlessGame("strip") {}

    // The car templates of the game's one car list, in its order.
    std::vector<platform::TemplateRef> Cars()
    {
        platform::ContentProblems problems;
        auto list = std::static_pointer_cast<const platform::TemplateList>(
            app->Loader().LoadAsset(typeid(platform::TemplateList), "cars/cars.json", problems));
        for (const std::string& line : problems.lines)
            ADD_FAILURE() << line;
        return list ? list->templates : std::vector<platform::TemplateRef>{};
    }

    // A copy of the car standing at the start, after its set-up; the caller destroys it.
    platform::Object& Spawn(const platform::TemplateRef& t)
    {
        platform::World& world = World();
        const platform::Object* start = world.FindByName("start");
        platform::Object& car = world.Instantiate(t->root, start->Position(), 0.0f);
        car.SetName(t->root.name);
        world.RunFrame(0);
        world.EndFrame();
        return car;
    }
    // The same as the opponent: its random look is made at its set-up.
    platform::Object& SpawnBot(const platform::TemplateRef& t)
    {
        platform::World& world = World();
        const platform::Object* start = world.FindByName("start");
        platform::Object& car = world.Instantiate(t->root, start->Position(), 0.0f);
        car.SetName(t->root.name);
        car.Get<vehicle::car>()->Bot = true;
        world.RunFrame(0);
        world.EndFrame();
        return car;
    }
    void Remove(platform::Object& car)
    {
        if (auto* c = car.Get<vehicle::car>(); c && c->Shadow)
            c->Shadow->Destroy();
        car.Destroy();
        World().EndFrame();
    }
};

// The weight a template states: its body and both wheels, kg.
float WeightKg(const platform::Object& car)
{
    return vehicle::RoadMassKg(*car.Get<vehicle::car>());
}

// The classic quarter-mile estimate from weight and power: 5.825 × (lb ÷ hp)^(1/3) seconds.
float EstimatedQuarterMile(float kg, float hp)
{
    return 5.825f * std::cbrt(kg * kPoundsPerKg / hp);
}

void ExpectVariants(const char* list, const std::vector<platform::ObjectRef>& variants)
{
    EXPECT_GE(variants.size(), 3u) << list;
    for (const auto& v : variants) {
        ASSERT_TRUE(v) << list << " names an object the car does not have";
        EXPECT_TRUE(v->Get<platform::Sprite>()) << v->Name() << " has no sprite";
    }
}

// Wheel children: every rim, then the drag-tire overlay, each with its fast-spin image first.
void ExpectWheel(const char* which, const platform::Object& wheel)
{
    EXPECT_GE(wheel.ChildCount(), 5u) << which << " needs at least four rims and the overlay";
    for (std::size_t i = 0; i < wheel.ChildCount(); ++i) {
        const platform::Object* rim = wheel.Child(i);
        EXPECT_TRUE(rim->Get<platform::Sprite>()) << which << " child " << i;
        ASSERT_GE(rim->ChildCount(), 1u) << which << " child " << i << " has no fast-spin image";
        EXPECT_TRUE(rim->Child(0)->Get<platform::Sprite>()) << which << " child " << i;
        EXPECT_EQ(rim->Active(), i == 0) << which << " shows only its first rim at first";
    }
}

TEST(CarTemplates, EveryShippedCarCarriesItsPartsRimsDecalsAndPickRegions)
{
    StripGame game;
    ASSERT_TRUE(game.started);
    const std::vector<platform::TemplateRef> cars = game.Cars();
    ASSERT_GE(cars.size(), 5u);
    int lastPrice = -1;
    for (const platform::TemplateRef& t : cars) {
        SCOPED_TRACE(t->source);
        platform::Object& object = game.Spawn(t);
        const auto* c = object.Get<vehicle::car>();
        ASSERT_TRUE(c);
        EXPECT_EQ(object.Tag(), "Player");
        // The list runs in price order, and the first car is the free starter.
        EXPECT_GT(c->price, lastPrice);
        EXPECT_TRUE(lastPrice >= 0 || c->price == 0);
        lastPrice = c->price;

        ExpectVariants("f_bumpers", c->f_bumpers);
        ExpectVariants("r_bumpers", c->r_bumpers);
        ExpectVariants("sideskirts", c->sideskirts);
        ExpectVariants("hoods", c->hoods);
        ExpectVariants("trunks", c->trunks);
        ExpectVariants("wings", c->wings);
        ExpectVariants("headlights", c->headlights);
        ExpectVariants("taillights", c->taillights);
        bool carbon = false;
        for (const auto& h : c->hoods)
            carbon = carbon || (h && h->Name().find("carbon") != std::string::npos);
        EXPECT_TRUE(carbon) << "no hood variant is carbon, so every hood would take paint";

        ASSERT_TRUE(c->F && c->R);
        ExpectWheel("F", *c->F.GetObject());
        ExpectWheel("R", *c->R.GetObject());
        EXPECT_EQ(c->F.GetObject()->ChildCount(), c->R.GetObject()->ChildCount());

        EXPECT_GE(c->decals.size(), 6u);
        EXPECT_TRUE(c->sticker_mold);
        for (const char* child : {"mask", "gloss", "decals"})
            EXPECT_TRUE(object.FindChild(child)) << child;
        EXPECT_TRUE(c->Shadow) << "the underglow \"shadow\" was not found at set-up";
        // Sprites of one order draw in the order they were made, the template's order: the
        // art's back to front is body, parts, mask, wheels, gloss, wing, for the player's car
        // and for the opponent, which draws its body, parts and mask at one order below it.
        const std::uint64_t mask = object.FindChild("mask")->Id();
        const std::uint64_t gloss = object.FindChild("gloss")->Id();
        for (const auto* part : {&c->f_bumpers, &c->r_bumpers, &c->sideskirts, &c->hoods,
                                 &c->trunks, &c->headlights, &c->taillights})
            for (const platform::ObjectRef& v : *part)
                EXPECT_LT(v->Id(), mask) << v->Name() << " is made after the mask";
        EXPECT_LT(mask, c->F.GetObject()->Id());
        EXPECT_LT(mask, c->R.GetObject()->Id());
        EXPECT_LT(c->F.GetObject()->Id(), gloss);
        EXPECT_LT(c->R.GetObject()->Id(), gloss);
        for (const platform::ObjectRef& w : c->wings)
            EXPECT_LT(gloss, w->Id()) << w->Name() << " is made before the gloss";

        const platform::Object* parts = object.FindChild("parts");
        ASSERT_TRUE(parts);
        for (const profile::BodyPart& part : profile::kBodyParts) {
            const platform::Object* pick = parts->FindChild(part.name);
            ASSERT_TRUE(pick) << "no pick region for " << part.name;
            EXPECT_EQ(pick->Tag(), "part") << part.name;
        }
        game.Remove(object);
    }
}

// The pixels of a car's art, rasterised as the game rasterises it, in the car's own frame:
// sprites are sampled through their objects' world transforms as the draw system places them.
class CarPicture
{
public:
    // Cells of this size (world units) over the car's frame from -kHalfWidth to kHalfWidth
    // and -kHalfHeight to kHalfHeight.
    static constexpr float kCell = 0.02f;
    static constexpr float kHalfWidth = 6.0f;
    static constexpr float kHalfHeight = 2.5f;
    static constexpr int kColumns = static_cast<int>(2 * kHalfWidth / kCell);
    static constexpr int kRows = static_cast<int>(2 * kHalfHeight / kCell);

    explicit CarPicture(const platform::Object& car) : m_car(car), m_body(kColumns * kRows, 0) {}

    // Adds the opaque pixels of the sprite of `o` to the body, but for those within one of
    // the circles `openings` (world centre and radius).
    void AddToBody(const platform::Object& o,
                   const std::vector<std::pair<platform::Vec2, float>>& openings = {})
    {
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                const platform::Vec2 at = WorldOf(CentreOf(column, row));
                bool open = false;
                for (const auto& [centre, radius] : openings)
                    open = open || (at - centre).Length() < radius;
                if (!open && Alpha(o, at) >= 64)
                    m_body[Index(column, row)] = 1;
            }
    }

    // The opaque pixels of the sprite of `o` (its art's own pixels, as drawn), and how many
    // of them lie off the body.
    std::pair<int, int> OffTheBody(const platform::Object& o)
    {
        const auto* sprite = o.Get<platform::Sprite>();
        const platform::Image& art = Raster(*sprite);
        int opaque = 0;
        int off = 0;
        for (int y = 0; y < art.height; ++y)
            for (int x = 0; x < art.width; ++x) {
                if (art.At(x, y).a < 128)
                    continue;
                ++opaque;
                const platform::Vec2 at = OwnOf(WorldOfPixel(o, *sprite, art, x, y));
                const int column = static_cast<int>(std::floor((at.x + kHalfWidth) / kCell));
                const int row = static_cast<int>(std::floor((at.y + kHalfHeight) / kCell));
                if (column < 0 || row < 0 || column >= kColumns || row >= kRows ||
                    !m_body[Index(column, row)]) {
                    ++off;
                    m_off.push_back({column, row});
                }
            }
        return {opaque, off};
    }

    // The body in grey and the pixels of stickers off it in red.
    void Write(const std::filesystem::path& path) const
    {
        platform::Image picture;
        picture.width = kColumns;
        picture.height = kRows;
        picture.rgba.assign(static_cast<std::size_t>(kColumns * kRows * 4), 255);
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                const std::size_t at =
                    static_cast<std::size_t>(((kRows - 1 - row) * kColumns + column) * 4);
                const std::uint8_t grey = m_body[Index(column, row)] ? 150 : 255;
                picture.rgba[at] = picture.rgba[at + 1] = picture.rgba[at + 2] = grey;
            }
        for (const auto& [column, row] : m_off)
            if (column >= 0 && row >= 0 && column < kColumns && row < kRows) {
                const std::size_t at =
                    static_cast<std::size_t>(((kRows - 1 - row) * kColumns + column) * 4);
                picture.rgba[at] = 230;
                picture.rgba[at + 1] = picture.rgba[at + 2] = 0;
            }
        std::string error;
        platform::WritePng(picture, path, error);
    }

private:
    static int Index(int column, int row) { return row * kColumns + column; }
    static platform::Vec2 CentreOf(int column, int row)
    {
        return {-kHalfWidth + (static_cast<float>(column) + 0.5f) * kCell,
                -kHalfHeight + (static_cast<float>(row) + 0.5f) * kCell};
    }

    // A point of the car's frame (before its scale) in the world, and back.
    platform::Vec2 WorldOf(platform::Vec2 own) const
    {
        const platform::Vec3 p = m_car.Position();
        const platform::Vec3 s = m_car.Scale();
        const float a = m_car.Rotation() / platform::kDegreesPerRadian;
        const float x = own.x * s.x;
        const float y = own.y * s.y;
        return {p.x + x * std::cos(a) - y * std::sin(a), p.y + x * std::sin(a) + y * std::cos(a)};
    }
    platform::Vec2 OwnOf(platform::Vec2 world) const
    {
        const platform::Vec3 p = m_car.Position();
        const platform::Vec3 s = m_car.Scale();
        const float a = m_car.Rotation() / platform::kDegreesPerRadian;
        const float dx = world.x - p.x;
        const float dy = world.y - p.y;
        return {(dx * std::cos(a) + dy * std::sin(a)) / s.x,
                (dy * std::cos(a) - dx * std::sin(a)) / s.y};
    }

    const platform::Image& Raster(const platform::Sprite& sprite)
    {
        const std::string& file = sprite.image->file;
        auto found = m_rasters.find(file);
        if (found == m_rasters.end()) {
            std::string error;
            found = m_rasters.emplace(file, platform::DecodeImage(file, 1.0f, error)).first;
            EXPECT_GT(found->second.width, 0) << error;
        }
        return found->second;
    }

    // The centre of pixel (x, y) of `art`, drawn by the sprite of `o`, in the world.
    static platform::Vec2 WorldOfPixel(const platform::Object& o, const platform::Sprite& sprite,
                                       const platform::Image& art, int x, int y)
    {
        const platform::Vec2 size = sprite.WorldSize();
        float u =
            ((static_cast<float>(x) + 0.5f) / static_cast<float>(art.width) - sprite.pivot.x) *
            size.x;
        const float v = ((1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(art.height)) -
                         sprite.pivot.y) *
                        size.y;
        if (sprite.flipX)
            u = -u;
        const platform::Vec3 p = o.Position();
        const platform::Vec3 s = o.Scale();
        const float a = o.Rotation() / platform::kDegreesPerRadian;
        return {p.x + u * s.x * std::cos(a) - v * s.y * std::sin(a),
                p.y + u * s.x * std::sin(a) + v * s.y * std::cos(a)};
    }

    // The alpha of the sprite of `o` at world point `at`, 0 off its picture.
    int Alpha(const platform::Object& o, platform::Vec2 at)
    {
        const auto* sprite = o.Get<platform::Sprite>();
        if (!sprite || !sprite->image)
            return 0;
        const platform::Image& art = Raster(*sprite);
        const platform::Vec3 p = o.Position();
        const platform::Vec3 s = o.Scale();
        const float a = o.Rotation() / platform::kDegreesPerRadian;
        const float dx = at.x - p.x;
        const float dy = at.y - p.y;
        float u = (dx * std::cos(a) + dy * std::sin(a)) / s.x;
        const float v = (dy * std::cos(a) - dx * std::sin(a)) / s.y;
        if (sprite->flipX)
            u = -u;
        const platform::Vec2 size = sprite->WorldSize();
        const int x = static_cast<int>(std::floor((u / size.x + sprite->pivot.x) * art.width));
        const int y =
            static_cast<int>(std::floor((1.0f - (v / size.y + sprite->pivot.y)) * art.height));
        if (x < 0 || y < 0 || x >= art.width || y >= art.height)
            return 0;
        return art.At(x, y).a;
    }

    const platform::Object& m_car;
    std::vector<std::uint8_t> m_body;
    std::vector<std::pair<int, int>> m_off;
    std::map<std::string, platform::Image> m_rasters;
};

// The part lists of a car that draw on its body; the wing stands off it by design.
std::vector<const std::vector<platform::ObjectRef>*> BodyParts(const vehicle::car& c)
{
    return {&c.f_bumpers, &c.r_bumpers,  &c.sideskirts, &c.hoods,
            &c.trunks,    &c.headlights, &c.taillights};
}

// The opponent's random look, drawn: every pixel of each of its stickers lies on its body's
// pixels (paint, parts and the glass they enclose; not a wheel opening, not the air over the
// hood or the trunk), on every car over many seeds; and every random part is one of the car's
// own variants, drawn where the template puts it. DRAGRACE_PICTURE_FAILURES=folder keeps a
// picture of each car whose stickers leave the body.
TEST(CarTemplates, TheOpponentsRandomStickersAndPartsStayOnItsBody)
{
    constexpr int kSeeds = 30;
    // Anti-aliased sticker edges a cell off the body's anti-aliased edge.
    constexpr double kOffShare = 0.002;
    StripGame game;
    ASSERT_TRUE(game.started);
    for (const platform::TemplateRef& t : game.Cars()) {
        int stickers = 0;
        for (int seed = 1; seed <= kSeeds; ++seed) {
            SCOPED_TRACE(t->source + ", seed " + std::to_string(seed));
            game.World().GetRandom().Seed(static_cast<std::uint64_t>(seed));
            platform::Object& object = game.SpawnBot(t);
            const auto& c = *object.Get<vehicle::car>();
            ASSERT_GE(c.outline.size(), 3u) << "the template has no body outline";

            CarPicture picture(object);
            picture.AddToBody(object);
            for (const auto* list : BodyParts(c)) {
                int shown = 0;
                for (const platform::ObjectRef& v : *list) {
                    ASSERT_TRUE(v);
                    EXPECT_EQ(v->Parent(), &object) << v->Name() << " is not this car's own";
                    if (!v->ActiveSelf())
                        continue;
                    ++shown;
                    picture.AddToBody(*v.Get());
                }
                EXPECT_EQ(shown, 1) << (*list)[0]->Name();
            }
            // The mask's glass and trim are the body's too, its dark liners of the wheel
            // openings (between the arch and the tyre) are not.
            std::vector<std::pair<platform::Vec2, float>> openings;
            for (const platform::Object* w : {c.F.GetObject(), c.R.GetObject()}) {
                openings.push_back(
                    {w->Position().XY(), 1.25f * w->Get<platform::CircleCollider>()->radius});
            }
            picture.AddToBody(*object.FindChild("mask"), openings);
            for (const platform::ObjectDef& def : t->root.children)
                if (const platform::Object* v = object.FindChild(def.name);
                    v && v->Get<platform::Sprite>()) {
                    EXPECT_EQ(v->LocalPosition(), def.position) << def.name << " moved";
                    EXPECT_EQ(v->LocalRotation(), def.rotation) << def.name << " turned";
                    EXPECT_EQ(v->LocalScale(), def.scale) << def.name << " scaled";
                }

            bool off = false;
            for (const platform::Object* s : object.FindChild("decals")->Children()) {
                ++stickers;
                const auto [opaque, outside] = picture.OffTheBody(*s);
                ASSERT_GT(opaque, 0);
                if (static_cast<double>(outside) > kOffShare * opaque) {
                    off = true;
                    ADD_FAILURE() << "sticker " << s->Get<platform::Sprite>()->image->source << ": "
                                  << outside << " of its " << opaque << " pixels lie off the body";
                }
            }
            if (const char* kept = std::getenv("DRAGRACE_PICTURE_FAILURES"); kept && off)
                picture.Write(std::filesystem::path(kept) /
                              (object.Name() + "_" + std::to_string(seed) + ".png"));
            game.Remove(object);
        }
        EXPECT_GT(stickers, 2 * kSeeds) << t->source << ": too few stickers to tell";
    }
}

TEST(CarTemplates, EveryStockCarRunsTheQuarterMileWithinFifteenPercentOfItsEstimate)
{
    StripGame game;
    ASSERT_TRUE(game.started);
    for (const platform::TemplateRef& t : game.Cars()) {
        SCOPED_TRACE(t->source);
        platform::Object& object = game.Spawn(t);
        const float kg = WeightKg(object);
        const float hp = object.Get<vehicle::car>()->HP;
        game.Remove(object);

        app::StripResult result;
        std::string error;
        ASSERT_TRUE(app::RunStrip(*game.app, t->root.name, result, error)) << error;
        const float estimate = EstimatedQuarterMile(kg, hp);
        EXPECT_NEAR(result.quarterMile, estimate, 0.15f * estimate) << kg << " kg, " << hp << " hp";
        EXPECT_GT(result.zeroToHundred, 0.0f);
        EXPECT_LT(result.zeroToHundred, result.quarterMile);
    }
}

// A launch on the road of the strip and the race scenes.
struct GripCase
{
    const char* name;
    const char* car;
    int tiresStage;
    bool squeals;
};
void PrintTo(const GripCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.car << ", tire stage " << c.tiresStage << ")";
}

const GripCase kGrip[] = {
    {"MuscleSmokesItsStockTiresForAMoment", "muscle", 0, true},
    {"MuscleGripsOnTheTopTireStage", "muscle", 5, false},
    {"SuperSmokesItsStockTiresForAMoment", "super", 0, true},
    {"SuperGripsOnTheTopTireStage", "super", 5, false},
    {"FrontDrivenHatchGripsOnStockTires", "hatch", 0, false},
};

class LaunchGrip : public ::testing::TestWithParam<GripCase>
{};

TEST_P(LaunchGrip, TheDrivenWheelsSpinOnlyWhereTheRoadGivesWay)
{
    const GripCase& c = GetParam();
    StripGame game;
    ASSERT_TRUE(game.started);
    game.Store().SetInt(profile::Key(c.car, "TiresStage"), c.tiresStage);
    app::StripResult result;
    std::string error;
    ASSERT_TRUE(app::RunStrip(*game.app, c.car, result, error)) << error;
    if (c.squeals) {
        EXPECT_GT(result.squealSeconds, 0.2f);
        EXPECT_LT(result.squealSeconds, 3.0f) << "a launch that smokes all the way is no launch";
    } else {
        EXPECT_EQ(result.squealSeconds, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LaunchGrip, ::testing::ValuesIn(kGrip),
                         [](const auto& i) { return std::string(i.param.name); });

}
