#include "platform/physics/physics_components.h"

#include "../../support/temp_folder.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/core/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::BoxCollider;
using platform::CircleCollider;
using platform::Object;
using platform::PhysicsSystem;
using platform::RigidBody;
using platform::Vec2;
using platform::Vec3;

// A car of a 8 x 1.2 body and two wheels of radius 0.7 on stiff suspension joints (they settle
// within a second), 6 units apart; its wheel centres sit 1.1 units below the body's centre.
// `{JOINTS}` and `{WHEELS}` place the joint and wheel objects, `{BODY}` the body's components, so
// that a case can reorder them.
const char* const kCarTemplate = R"({
    "name": "car", "tag": "Player",
    "components": [{BODY}],
    "children": [{CHILDREN}]
})";
const char* const kBodyRigidFirst = R"({"type": "RigidBody", "mass": 1200},
    {"type": "BoxCollider", "size": [8, 1.2], "material": "materials/body.json"})";
const char* const kBodyColliderFirst = R"({"type": "BoxCollider", "size": [8, 1.2],
    "material": "materials/body.json"}, {"type": "RigidBody", "mass": 1200})";
const char* const kWheels = R"(
    {"name": "F", "position": [3, -1.1], "components": [{"type": "RigidBody", "mass": 20},
        {"type": "CircleCollider", "radius": 0.7, "material": "materials/front.json"}],
     "children": [{"name": "rim", "position": [0.5, 0]}]},
    {"name": "R", "position": [-3, -1.1], "components": [{"type": "RigidBody", "mass": 20},
        {"type": "CircleCollider", "radius": 0.7, "material": "materials/rear.json"}]})";
const char* const kJoints = R"(
    {"name": "FSpring", "components": [{"type": "WheelJoint", "wheel": "F", "frequency": 20,
        "dampingRatio": 1}]},
    {"name": "RSpring", "components": [{"type": "WheelJoint", "wheel": "R", "frequency": 20,
        "dampingRatio": 1}]})";

constexpr float kWheelRadius = 0.7f;     // world units
constexpr float kBodyAboveWheels = 1.1f; // world units
constexpr float kWheelOffset = 3.0f;     // front wheel ahead of the body centre, units
constexpr float kDriveTorque = -3000.0f; // N·world unit: negative rolls towards +x
constexpr Vec3 kStart{0.0f, 3.0f, 0.0f}; // the car starts in the air
constexpr int kSettleSteps = 150;        // 3 s

std::string Replace(std::string text, const std::string& key, const std::string& value)
{
    text.replace(text.find(key), key.size(), value);
    return text;
}

class PhysicsScene : public ::testing::Test
{
protected:
    PhysicsScene() : physics(log), world(log, 1)
    {
        log.SetQuiet(true);
        world.AddSystem(physics);
        world.SetService(&physics);
        platform::RegisterPhysicsComponents(registry);
        root = testsupport::NewTempFolder("dragrace_physics");
        Write("materials/body.json", R"({"friction": 0.3})");
        Write("materials/front.json", R"({"friction": 5})");
        Write("materials/rear.json", R"({"friction": 5})");
        Write("materials/ground.json", R"({"friction": 1})");
        Write("ground.json", R"({"name": "ground", "components": [{"type": "EdgeCollider",
            "points": [[-100, 0], [400, 0], [1000, 0]], "material": "materials/ground.json"}]})");
        WriteCar("cars/car.json", kBodyRigidFirst, std::string(kWheels) + "," + kJoints);
        loader = std::make_unique<platform::ContentLoader>(registry, std::vector{root / "content"});
    }
    ~PhysicsScene() override { std::filesystem::remove_all(root); }

    void Write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories((root / "content" / path).parent_path());
        std::ofstream(root / "content" / path) << text;
    }
    void WriteCar(const std::string& path, const std::string& body, const std::string& children)
    {
        Write(path, Replace(Replace(kCarTemplate, "{BODY}", body), "{CHILDREN}", children));
    }
    const platform::ObjectDef& Template(const std::string& path)
    {
        platform::ContentProblems problems;
        auto prefab = loader->LoadTemplate(path, problems);
        for (const std::string& line : problems.lines)
            ADD_FAILURE() << line;
        prefabs.push_back(prefab);
        return prefab->root;
    }
    Object& Ground() { return world.Instantiate(Template("ground.json")); }
    Object& Car(Vec3 at = kStart, const std::string& path = "cars/car.json")
    {
        return world.Instantiate(Template(path), at, 0.0f);
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i) {
            world.RunFrame(platform::kStepTicks);
            world.EndFrame();
        }
    }
    // Drives the car's rear wheel with `torque` for `count` steps.
    void Drive(Object& car, int count, float torque = kDriveTorque)
    {
        for (int i = 0; i < count; ++i) {
            Wheel(car, "R").AddTorque(torque);
            Steps(1);
        }
    }
    static RigidBody& Wheel(Object& car, const char* name)
    {
        return *car.FindChild(name)->Get<RigidBody>();
    }
    static Vec2 At(const Object& o) { return o.Position().XY(); }

    platform::Log log;
    // Made before the world: the world frees its objects' bodies when it goes.
    PhysicsSystem physics;
    platform::World world;
    platform::ComponentRegistry registry;
    std::filesystem::path root;
    std::unique_ptr<platform::ContentLoader> loader;
    std::vector<platform::TemplateRef> prefabs;
};

// The order in which a template lists a body's components and the joints and wheels does not
// matter: a collider or joint that comes first makes the body it needs.
struct OrderCase
{
    const char* name;
    const char* body;
    bool jointsFirst;
};
void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}
const OrderCase kOrders[] = {
    {"BodyThenColliderWheelsThenJoints", kBodyRigidFirst, false},
    {"ColliderThenBodyJointsThenWheels", kBodyColliderFirst, true},
};

class CarOrder : public PhysicsScene, public ::testing::WithParamInterface<OrderCase>
{};

TEST_P(CarOrder, FallsAndSettlesOnItsWheels)
{
    const OrderCase& c = GetParam();
    WriteCar("cars/ordered.json", c.body,
             c.jointsFirst ? std::string(kJoints) + "," + kWheels
                           : std::string(kWheels) + "," + kJoints);
    Ground();
    Object& car = Car(kStart, "cars/ordered.json");
    Steps(kSettleSteps);
    const Object& front = *car.FindChild("F");
    const Object& rear = *car.FindChild("R");
    EXPECT_NEAR(At(front).y, kWheelRadius, 0.02f);
    EXPECT_NEAR(At(rear).y, kWheelRadius, 0.02f);
    // Held by the joints: the wheels stay under the body, the springs sag under 1200 kg.
    EXPECT_NEAR(car.InverseTransformPoint(At(front)).x, kWheelOffset, 0.01f);
    EXPECT_NEAR(car.InverseTransformPoint(At(rear)).x, -kWheelOffset, 0.01f);
    EXPECT_NEAR(At(car).y, kWheelRadius + kBodyAboveWheels, 0.05f);
    EXPECT_LT(At(car).y, kWheelRadius + kBodyAboveWheels);
    EXPECT_NEAR(car.Rotation(), 0.0f, 0.5f);
    EXPECT_LT(car.Get<RigidBody>()->Velocity().Length(), 0.05f);
    EXPECT_FLOAT_EQ(car.Get<RigidBody>()->Mass(), 1200.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, CarOrder, ::testing::ValuesIn(kOrders),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(PhysicsScene, NegativeTorqueOnTheRearWheelDrivesTowardsPlusX)
{
    Ground();
    Object& car = Car();
    Steps(kSettleSteps);
    const float startX = At(car).x;
    Drive(car, 100);
    EXPECT_GT(At(car).x - startX, 2.0f);
    EXPECT_GT(car.Get<RigidBody>()->Velocity().x, 2.0f);
    EXPECT_LT(Wheel(car, "R").AngularVelocity(), 0.0f); // clockwise
}

TEST_F(PhysicsScene, ObjectsFollowTheirBodiesChildrenIncluded)
{
    Ground();
    Object& car = Car();
    Steps(kSettleSteps);
    const Object& front = *car.FindChild("F");
    const float startX = At(front).x;
    const float startTurn = front.Rotation();
    Drive(car, 150);
    // At speed, a wheel written before its parent car would lag by a step's travel.
    ASSERT_GT(car.Get<RigidBody>()->Velocity().x, 5.0f);
    EXPECT_NEAR(car.InverseTransformPoint(At(front)).x, kWheelOffset, 0.01f);
    EXPECT_NEAR(At(front).y, kWheelRadius, 0.02f);
    // The free front wheel rolls: it turns clockwise by its travel over its radius.
    const float travel = At(front).x - startX;
    const float turn = front.Rotation() - startTurn;
    EXPECT_NEAR(turn, -travel / kWheelRadius * platform::kDegreesPerRadian, 0.03f * std::abs(turn));
    // A plain child of the wheel turns with it.
    const Object& rim = *front.FindChild("rim");
    const float r = front.Rotation() / platform::kDegreesPerRadian;
    EXPECT_NEAR(At(rim).x, At(front).x + 0.5f * std::cos(r), 1e-3f);
    EXPECT_NEAR(At(rim).y, At(front).y + 0.5f * std::sin(r), 1e-3f);
}

TEST_F(PhysicsScene, TeleportByTheObjectMovesTheBody)
{
    Ground();
    Object& car = Car();
    Steps(kSettleSteps);
    car.SetPosition({50.0f, 5.0f, car.Position().z});
    Steps(1);
    EXPECT_NEAR(At(car).x, 50.0f, 0.01f);
    EXPECT_GT(At(car).y, 4.9f); // falls from where it was put
    Steps(kSettleSteps);
    EXPECT_NEAR(At(car).x, 50.0f, 0.1f);
    EXPECT_NEAR(At(car).y, kWheelRadius + kBodyAboveWheels, 0.05f);
    // The wheels went with their parent and are still on their joints.
    EXPECT_NEAR(At(*car.FindChild("F")).x, 50.0f + kWheelOffset, 0.05f);
    EXPECT_NEAR(At(*car.FindChild("R")).y, kWheelRadius, 0.02f);
}

TEST_F(PhysicsScene, AKinematicCarMovesOnlyByTheVelocityItIsGiven)
{
    Ground();
    Object& car = Car();
    Steps(kSettleSteps);
    const auto bodies = [&car] {
        return std::vector<RigidBody*>{car.Get<RigidBody>(), &Wheel(car, "F"), &Wheel(car, "R")};
    };
    for (RigidBody* body : bodies()) {
        body->SetBodyType("kinematic");
        EXPECT_EQ(body->bodyType, "kinematic");
        body->SetVelocity({10.0f, 0.0f});
    }
    const Vec2 start = At(car);
    Drive(car, 50, 100.0f * kDriveTorque);
    // 50 steps of 0.02 s at 10 units/s: neither gravity, the ground nor a torque moves it.
    EXPECT_NEAR(At(car).x - start.x, 10.0f, 1e-3f);
    EXPECT_NEAR(At(car).y, start.y, 1e-4f);
    EXPECT_NEAR(car.InverseTransformPoint(At(*car.FindChild("F"))).x, kWheelOffset, 0.01f);
    // An unknown type changes nothing.
    car.Get<RigidBody>()->SetBodyType("floating");
    EXPECT_EQ(car.Get<RigidBody>()->bodyType, "kinematic");
    // Dynamic again, the car weighs what it weighed and falls back onto its wheels.
    for (RigidBody* body : bodies())
        body->SetBodyType("dynamic");
    EXPECT_FLOAT_EQ(car.Get<RigidBody>()->Mass(), 1200.0f);
    Steps(kSettleSteps);
    EXPECT_NEAR(At(car).y, kWheelRadius + kBodyAboveWheels, 0.05f);
}

TEST_F(PhysicsScene, SharedFrictionReachesTheOtherCarsWheelWhileItTouches)
{
    Ground();
    Object& first = Car();
    Object& second = Car({20.0f, 3.0f, 0.0f});
    Steps(kSettleSteps);
    const platform::MaterialRef& rear = first.FindChild("R")->Get<CircleCollider>()->Material();
    ASSERT_EQ(rear, second.FindChild("R")->Get<CircleCollider>()->Material());
    physics.SetFriction(rear, 0.0f);
    EXPECT_EQ(physics.Friction(rear), 0.0f);
    EXPECT_EQ(rear->friction, 0.0f);
    const float startX = At(second).x;
    Drive(second, 50);
    // The rear tire spins on the spot: nothing pushes the car.
    EXPECT_LT(Wheel(second, "R").AngularVelocity(), -1000.0f);
    EXPECT_NEAR(At(second).x, startX, 0.05f);
}

TEST_F(PhysicsScene, NewMaterialOnOneWheelLeavesTheOtherCarAlone)
{
    Ground();
    Object& bot = Car();
    Object& player = Car({20.0f, 3.0f, 0.0f});
    Steps(kSettleSteps);
    auto* botTire = bot.FindChild("R")->Get<CircleCollider>();
    const platform::MaterialRef ice = physics.CreateMaterial(0.0f);
    botTire->SetMaterial(ice);
    EXPECT_EQ(botTire->Material(), ice);
    EXPECT_EQ(physics.Friction(ice), 0.0f);
    const float botX = At(bot).x;
    const float playerX = At(player).x;
    for (int i = 0; i < 50; ++i) {
        Wheel(player, "R").AddTorque(kDriveTorque);
        Drive(bot, 1);
    }
    EXPECT_NEAR(At(bot).x, botX, 0.05f);
    EXPECT_GT(At(player).x - playerX, 0.5f);
}

TEST_F(PhysicsScene, IgnoredLayerPairLetsTheCarFallThroughTheGround)
{
    physics.Configure({.gravity = {0.0f, -9.81f}, .ignoredPairs = {{9, 0}}});
    Ground();
    Object& player = Car();
    Object& bot = Car({20.0f, 3.0f, 0.0f});
    for (Object* o : {&bot, bot.FindChild("F"), bot.FindChild("R")})
        o->SetLayer(9);
    Steps(100);
    EXPECT_NEAR(At(player).y, kWheelRadius + kBodyAboveWheels, 0.05f);
    EXPECT_LT(At(bot).y, -5.0f);
}

// The opponent goes onto its own layer as a whole: its wheels and the pick regions of its body
// parts, which hang on the body's own rigid body from child objects, go with it.
TEST_F(PhysicsScene, ALayerSetOnACarReachesEveryColliderUnderIt)
{
    physics.Configure({.gravity = {0.0f, -9.81f}, .ignoredPairs = {{9, 0}}});
    WriteCar("cars/parts.json", kBodyRigidFirst,
             std::string(kWheels) + "," + kJoints + R"(, {"name": "parts", "children": [
                 {"name": "hood", "position": [2, 0.8], "components": [
                     {"type": "BoxCollider", "size": [1, 0.4], "sensor": true}]}]})");
    Ground();
    Object& car = Car(kStart, "cars/parts.json");
    Object& hood = *car.FindChild("parts/hood");
    car.SetLayer(9);
    for (const Object* o : {&car, car.FindChild("F"), car.FindChild("F/rim"), car.FindChild("R"),
                            car.FindChild("parts"), &hood})
        EXPECT_EQ(o->Layer(), 9) << o->Path();
    Steps(1);
    EXPECT_EQ(physics.QueryPoint(At(hood), 1u << 0), nullptr) << "the region left layer 0";
    EXPECT_EQ(physics.QueryPoint(At(hood), 1u << 9), &hood);
    Steps(100);
    EXPECT_LT(At(car).y, -5.0f) << "the wheels went with the body through the ground it ignores";
}

TEST_F(PhysicsScene, SceneGravityPullsEveryBodyByItsScale)
{
    physics.Configure({.gravity = {0.0f, -20.0f}, .ignoredPairs = {}});
    std::vector<Object*> balls;
    for (float scale : {1.0f, 0.5f, 0.0f}) {
        Object& ball = world.CreateObject("ball");
        ball.SetPosition({10.0f * scale, 0.0f, 0.0f});
        // Hidden while it is set up: the body is made from the fields when it is shown.
        ball.SetActive(false);
        ball.AddComponent<RigidBody>().gravityScale = scale;
        ball.AddComponent<CircleCollider>();
        ball.SetActive(true);
        balls.push_back(&ball);
    }
    Steps(50); // 1 s
    EXPECT_NEAR(balls[0]->Get<RigidBody>()->Velocity().y, -20.0f, 0.05f);
    EXPECT_NEAR(balls[1]->Get<RigidBody>()->Velocity().y, -10.0f, 0.05f);
    EXPECT_EQ(balls[2]->Get<RigidBody>()->Velocity().y, 0.0f);
}

// A car parked at the line under the race strips' gravity sleeps as it would under the world's
// own, at no cost per step, and stays asleep until something moves it. Cars dropped from a few
// heights come to rest at different moments inside a step.
TEST_F(PhysicsScene, ACarAtRestFallsAsleepUnderTheScenesGravityAndStaysAsleep)
{
    physics.Configure({.gravity = {0.0f, -15.35f}, .ignoredPairs = {}});
    Ground();
    std::vector<Object*> cars;
    std::vector<const RigidBody*> bodies;
    for (int i = 0; i < 8; ++i) {
        Object& car =
            Car({20.0f * static_cast<float>(i), kStart.y + 0.01f * static_cast<float>(i), 0.0f});
        cars.push_back(&car);
        for (const RigidBody* b : {car.Get<RigidBody>(), &Wheel(car, "F"), &Wheel(car, "R")})
            bodies.push_back(b);
    }
    auto awake = [&bodies] {
        return std::count_if(bodies.begin(), bodies.end(), [](auto* b) { return b->Awake(); });
    };
    int step = 0;
    while (awake() > 0 && step < 500) {
        Steps(1);
        ++step;
    }
    ASSERT_EQ(awake(), 0) << "some car never came to rest";
    const Vec2 rest = At(*cars[0]);
    for (int i = 0; i < 200; ++i) {
        Steps(1);
        ASSERT_EQ(awake(), 0) << "woken " << i + 1 << " steps after falling asleep";
    }
    EXPECT_EQ(At(*cars[0]), rest);
}

// A body that sleeps on the ground until a force lifts it feels the scene's whole gravity from
// the first step it moves in: 25.35 units/s² up against 15.35 down leaves 10.
TEST_F(PhysicsScene, ASleepingBodyLiftedByAForceFeelsTheScenesWholeGravity)
{
    physics.Configure({.gravity = {0.0f, -15.35f}, .ignoredPairs = {}});
    Ground();
    Object& ball = world.CreateObject("ball");
    ball.SetActive(false);
    ball.SetPosition({0.0f, 0.5f, 0.0f});
    auto& body = ball.AddComponent<RigidBody>();
    body.mass = 2.0f;
    ball.AddComponent<CircleCollider>().radius = 0.5f;
    ball.SetActive(true);
    int step = 0;
    while (body.Awake() && step < 500) {
        Steps(1);
        ++step;
    }
    ASSERT_FALSE(body.Awake()) << "the ball never came to rest";
    body.AddForce({0.0f, 2.0f * 25.35f});
    Steps(1);
    EXPECT_NEAR(body.Velocity().y, 10.0f * platform::kStepSeconds, 1e-3f);
}

TEST_F(PhysicsScene, MassCanBeSetRightAfterTheObjectIsMade)
{
    Object& car = Car();
    RigidBody& body = *car.Get<RigidBody>();
    body.SetMass(1300.0f);
    EXPECT_FLOAT_EQ(body.Mass(), 1300.0f);
    EXPECT_FLOAT_EQ(body.mass, 1300.0f);
    body.SetMass(-5.0f);
    EXPECT_FLOAT_EQ(body.Mass(), 1300.0f);
    EXPECT_FLOAT_EQ(body.mass, 1300.0f);
    // Without a mass of its own a body weighs its colliders: 2 x 1.5 units at density 2.
    Object& crate = world.CreateObject("crate");
    crate.SetActive(false);
    crate.AddComponent<RigidBody>();
    auto& box = crate.AddComponent<BoxCollider>();
    box.size = {2.0f, 1.5f};
    box.density = 2.0f;
    crate.SetActive(true);
    EXPECT_FLOAT_EQ(crate.Get<RigidBody>()->Mass(), 6.0f);
}

class Picking : public PhysicsScene
{
protected:
    // A square pick region of `size` units centred at (x, 0) with world depth `z`.
    Object& Region(const char* name, float x, float z, float size, Object* parent = nullptr)
    {
        Object& o = world.CreateObject(name, parent);
        o.SetActive(false);
        o.SetPosition({x, 0.0f, z});
        auto& box = o.AddComponent<BoxCollider>();
        box.size = {size, size};
        box.sensor = true;
        o.SetActive(true);
        return o;
    }
};

TEST_F(Picking, TheTopObjectUnderThePointIsReported)
{
    Object& back = Region("back", 0.0f, 1.0f, 4.0f);
    Object& parts = world.CreateObject("parts");
    parts.SetPosition({0.0f, 0.0f, -1.0f});
    // World depth -1.5: the parent's -1 plus its own -0.5.
    Object& hood = Region("hood", 0.0f, -1.5f, 1.0f, &parts);
    Object& deeper = Region("later_but_deeper", 0.0f, 0.5f, 1.0f);
    EXPECT_EQ(physics.QueryPoint({0.0f, 0.0f}), &hood);
    EXPECT_EQ(physics.QueryPoint({1.5f, 1.5f}), &back);
    EXPECT_EQ(physics.QueryPoint({3.0f, 0.0f}), nullptr);
    hood.SetLayer(5);
    EXPECT_EQ(physics.QueryPoint({0.0f, 0.0f}, ~(1u << 5)), &deeper);
    EXPECT_EQ(physics.QueryPoint({0.0f, 0.0f}, 1u << 5), &hood);
    // Moved away from the viewer since it was made.
    hood.SetPosition({0.0f, 0.0f, 2.0f});
    EXPECT_EQ(physics.QueryPoint({0.0f, 0.0f}), &deeper);
}

TEST_F(Picking, EqualDepthsGoToTheRegionMadeLast)
{
    Region("first", 0.0f, 0.0f, 2.0f);
    Object& second = Region("second", 0.5f, 0.0f, 2.0f);
    EXPECT_EQ(physics.QueryPoint({0.2f, 0.0f}), &second);
}

TEST_F(PhysicsScene, AHiddenObjectIsNeitherPickedNorMoved)
{
    Ground();
    Object& ball = world.CreateObject("ball");
    ball.SetPosition({0.0f, 5.0f, 0.0f});
    ball.AddComponent<RigidBody>();
    ball.AddComponent<CircleCollider>();
    Steps(1);
    ball.SetActive(false);
    const Vec2 held = At(ball);
    Steps(20);
    EXPECT_EQ(At(ball), held);
    EXPECT_EQ(ball.Get<RigidBody>()->Velocity(), Vec2{});
    EXPECT_EQ(physics.QueryPoint(held), nullptr);
    ball.SetActive(true);
    EXPECT_EQ(physics.QueryPoint(held), &ball);
    Steps(kSettleSteps);
    EXPECT_NEAR(At(ball).y, 0.5f, 0.02f);
}

TEST_F(PhysicsScene, AMirroredGroundStillCarriesWhatFallsOnIt)
{
    Object& ground = world.CreateObject("mirrored");
    ground.SetActive(false);
    ground.SetLocalScale({-1.0f, 1.0f, 1.0f});
    ground.AddComponent<platform::EdgeCollider>().points = {{-50.0f, 0.0f}, {50.0f, 0.0f}};
    ground.SetActive(true);
    Object& ball = world.CreateObject("ball");
    ball.SetPosition({0.0f, 2.0f, 0.0f});
    ball.AddComponent<RigidBody>();
    ball.AddComponent<CircleCollider>();
    Steps(kSettleSteps);
    EXPECT_NEAR(At(ball).y, 0.5f, 0.02f);
}

TEST_F(PhysicsScene, ADestroyedCarLeavesThePhysicsWorld)
{
    Ground();
    Object& car = Car();
    Steps(kSettleSteps);
    const Vec2 where = At(car);
    ASSERT_EQ(physics.QueryPoint(where), &car);
    car.Destroy();
    Steps(1);
    EXPECT_EQ(physics.QueryPoint(where), nullptr);
    // A new car falls onto the same spot and lands as the first did.
    Object& next = Car();
    Steps(kSettleSteps);
    EXPECT_NEAR(At(next).y, where.y, 0.01f);
}

struct BadShape
{
    const char* name;
    const char* components;
    const char* line;
};
void PrintTo(const BadShape& c, std::ostream* os)
{
    *os << c.name;
}
const BadShape kBadShapes[] = {
    {"ZeroRadius", R"({"type": "CircleCollider", "radius": 0})",
     "/components/0/radius: circle radius 0 must be"},
    {"NegativeRadius", R"({"type": "CircleCollider", "radius": -1})",
     "/components/0/radius: circle radius -1 must be"},
    {"FlatBox", R"({"type": "BoxCollider", "size": [2, 0]})",
     "/components/0/size: box half-size (1, 0) must be"},
    {"NegativeDensity", R"({"type": "BoxCollider", "density": -1})",
     "/components/0/density: density -1 must be"},
    {"TwoPointPolygon", R"({"type": "PolygonCollider", "points": [[0, 0], [1, 0]]})",
     "/components/0/points: a polygon has 3 to 8 points, not 2"},
    {"CollinearPolygon", R"({"type": "PolygonCollider", "points": [[0, 0], [1, 0], [2, 0]]})",
     "/components/0/points: polygon has no area"},
    {"ConcavePolygon",
     R"({"type": "PolygonCollider", "points": [[0, 0], [2, 0], [1, 0.5], [2, 2], [0, 2]]})",
     "/components/0/points: polygon is not convex: point 2"},
    {"PolygonWithoutPoints", R"({"type": "PolygonCollider"})",
     "/components/0: missing field \"points\" of PolygonCollider"},
    {"OnePointGround", R"({"type": "EdgeCollider", "points": [[0, 0]]})",
     "/components/0/points: a ground line needs at least 2 points, not 1"},
    {"UnknownBodyType", R"({"type": "RigidBody", "bodyType": "floating"})",
     "/components/0/bodyType: expected \"dynamic\", \"static\" or \"kinematic\""},
    {"NegativeMass", R"({"type": "RigidBody", "mass": -3})",
     "/components/0/mass: expected a mass from 0 to 1e9 kg, got -3"},
    {"AxisWithoutDirection",
     R"({"type": "RigidBody"}, {"type": "WheelJoint", "wheel": "", "axis": [0, 0]})",
     "/components/1/axis: expected a direction of suspension travel"},
};

class BadPhysicsContent : public PhysicsScene, public ::testing::WithParamInterface<BadShape>
{};

TEST_P(BadPhysicsContent, IsRefusedWithOneLineNamingTheField)
{
    platform::ContentProblems problems;
    const std::string text =
        std::string(R"({"name": "thing", "components": [)") + GetParam().components + "]}";
    EXPECT_FALSE(loader->CheckText("content/thing.json", text, true, problems));
    ASSERT_EQ(problems.lines.size(), 1u) << ::testing::PrintToString(problems.lines);
    EXPECT_NE(problems.lines[0].find(std::string("content/thing.json:") + GetParam().line),
              std::string::npos)
        << problems.lines[0];
}

INSTANTIATE_TEST_SUITE_P(Table, BadPhysicsContent, ::testing::ValuesIn(kBadShapes),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(PhysicsScene, AMalformedFieldIsReportedOnceNotAgainByTheShapeCheck)
{
    platform::ContentProblems problems;
    EXPECT_FALSE(loader->CheckText(
        "content/thing.json",
        R"({"name": "t", "components": [{"type": "PolygonCollider", "points": [[0, 0], [1]]}]})",
        true, problems));
    EXPECT_EQ(problems.lines.size(), 1u) << ::testing::PrintToString(problems.lines);
}

}
