/*
 * Exercises a 2D physics world through its public calls with GoogleTest, checking units, speed
 * limits, friction, picking, refusal of bad input, layers, mass, wheel joints and stale handles. A
 * test builds a fresh world, creates bodies, attaches colliders and then joints, and applies
 * forces or settings before stepping; the results are read back through getters and point queries.
 * Many groups are tables: a row holds a name, an input or an action, and the expected outcome, and
 * one parameterised body runs per row. Stepping goes through one fixed time step, so the step
 * counts in the tests stand for seconds. Torque lasts for one step, so sustained drive has to be
 * added again before each step.
 */
#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using platform::BodyDef;
using platform::BodyId;
using platform::BodyType;
using platform::ColliderDef;
using platform::ColliderId;
using platform::MaterialId;
using platform::PhysicsWorld;
using platform::Vec2;
using platform::WheelJointDef;

namespace {

// 50 steps make one second, which is how the run lengths below are chosen.
constexpr float kStep = 0.02f; // the game's fixed step, seconds

// Torque added before the call acts only in the first of these steps, so tests that need steady
// drive loop by hand.
void RunSteps(PhysicsWorld& world, int steps)
{
    for (int i = 0; i < steps; ++i)
        world.Step(kStep);
}

// The body has no collider yet; callers add shapes afterwards, which is also when a dynamic body
// gets the mass of those shapes.
BodyId MakeBody(PhysicsWorld& world, Vec2 position, BodyType type = BodyType::Dynamic)
{
    BodyDef def;
    def.type = type;
    def.position = position;
    return world.CreateBody(def);
}

// A flat ground along y = 0 from x = -100 to 100, given from left to right.
BodyId MakeGround(PhysicsWorld& world, ColliderDef def = {})
{
    const BodyId ground = MakeBody(world, {}, BodyType::Static);
    // The order of the points matters: a line running left to right holds up what comes from
    // above, the reverse order lets it fall through.
    const std::vector<Vec2> line = {{-100.0f, 0.0f}, {100.0f, 0.0f}};
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and
    // so cannot be used in a function that returns an id.
    EXPECT_TRUE(world.AddChain(ground, line, def).id.IsValid());
    return ground;
}

// A wheel of radius 0.5 units whose lowest point touches y = 0 at `x`.
BodyId MakeWheel(PhysicsWorld& world, float x, ColliderDef def = {})
{
    // The centre is one radius above the ground line, so the wheel starts in touch with it instead
    // of dropping onto it.
    const BodyId wheel = MakeBody(world, {x, 0.5f});
    EXPECT_TRUE(world.AddCircle(wheel, 0.5f, {}, def).id.IsValid());
    return wheel;
}

// Comparisons with NaN are false, so range checks alone can report a NaN position in a confusing
// way; this asks directly.
bool IsFinite(Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

}

TEST(PhysicsUnits, AngularVelocityIsInDegreesPerSecond)
{
    PhysicsWorld world({0.0f, 0.0f});
    const BodyId wheel = MakeWheel(world, 0.0f);
    world.SetAngularVelocity(wheel, 90.0f);
    EXPECT_FLOAT_EQ(world.GetAngularVelocity(wheel), 90.0f);
    // 90 degrees per second for 50 steps of 0.02 s gives a quarter turn. With no gravity and no
    // ground, nothing else changes the spin.
    RunSteps(world, 50);
    EXPECT_NEAR(world.GetAngle(wheel), 90.0f, 0.01f);
}

TEST(PhysicsUnits, AngleTurnsCounterClockwise)
{
    PhysicsWorld world({0.0f, 0.0f});
    const BodyId arm = MakeBody(world, {});
    // The box is centred two units right of the body origin, so the turn carries it to a place
    // that tells the direction.
    const ColliderId tip = world.AddBox(arm, {0.5f, 0.5f}, {2.0f, 0.0f}, 0.0f).id;
    world.SetAngle(arm, 90.0f);
    EXPECT_FLOAT_EQ(world.GetAngle(arm), 90.0f);
    // A quarter turn counter-clockwise takes (2, 0) to (0, 2); clockwise would give (0, -2). No
    // step runs in between, so the query has to see the new angle at once.
    EXPECT_EQ(world.QueryPoint({0.0f, 2.0f}), tip);
    EXPECT_FALSE(world.QueryPoint({0.0f, -2.0f}).IsValid());
    EXPECT_FALSE(world.QueryPoint({2.0f, 0.0f}).IsValid());
}

TEST(PhysicsUnits, PositiveTorqueSpinsCounterClockwise)
{
    PhysicsWorld world({0.0f, 0.0f});
    const BodyId wheel = MakeWheel(world, 0.0f);
    world.AddTorque(wheel, 2.0f);
    world.Step(kStep);
    EXPECT_GT(world.GetAngularVelocity(wheel), 0.0f);
    EXPECT_GT(world.GetAngle(wheel), 0.0f);
}

// Rolling towards +x means turning clockwise, which is negative here. This ties the sign of torque
// to the driving direction used by the later wheel tests.
TEST(PhysicsUnits, NegativeTorqueRollsAWheelTowardsPlusX)
{
    PhysicsWorld world;
    MakeGround(world, {.material = world.CreateMaterial(1.0f)});
    const BodyId wheel = MakeWheel(world, 0.0f, {.material = world.CreateMaterial(1.0f)});
    // Lets the wheel settle on the ground before the drive starts, since it needs a contact to
    // turn spin into travel.
    RunSteps(world, 10);
    for (int i = 0; i < 50; ++i) {
        world.AddTorque(wheel, -2.0f);
        world.Step(kStep);
    }
    EXPECT_LT(world.GetAngularVelocity(wheel), 0.0f);
    EXPECT_GT(world.GetPosition(wheel).x, 1.0f);
}

// Compares a torque of 4 given at once with 1 + 3 given in two calls, in separate worlds so that
// neither wheel can influence the other.
TEST(PhysicsUnits, TorquesAddUpAndLastOneStep)
{
    PhysicsWorld once({0.0f, 0.0f});
    const BodyId single = MakeWheel(once, 0.0f);
    once.AddTorque(single, 4.0f);
    once.Step(kStep);

    PhysicsWorld twice({0.0f, 0.0f});
    const BodyId split = MakeWheel(twice, 0.0f);
    twice.AddTorque(split, 1.0f);
    twice.AddTorque(split, 3.0f);
    twice.Step(kStep);
    EXPECT_FLOAT_EQ(twice.GetAngularVelocity(split), once.GetAngularVelocity(single));
    // The whole torque acts for the whole step: ω = τ / I · dt, I = m r² / 2 of the wheel.
    const float inertia = 0.5f * once.GetMass(single) * 0.5f * 0.5f;
    // With radius 0.5 and density 1 the mass is about 0.785 and the inertia 0.098, so a torque of
    // 4 over 0.02 s gives about 0.815 rad/s, or 46.7 degrees per second.
    EXPECT_NEAR(once.GetAngularVelocity(single),
                4.0f / inertia * kStep * platform::kDegreesPerRadian, 0.01f);

    const float after = twice.GetAngularVelocity(split);
    // A second step without new torque must leave the spin as it was: a leftover torque would
    // raise it, and damping would lower it.
    twice.Step(kStep);
    EXPECT_FLOAT_EQ(twice.GetAngularVelocity(split), after);
}

// The bounds are magnitudes; the test negates the spin bounds because it drives the wheel
// clockwise.
struct SubStepCase
{
    const char* name;
    int subSteps;
    float minSpin; // |angular velocity| after full torque, degrees per second
    float maxSpin;
    float minTravel; // world units moved in one step at 300 units/s
    float maxTravel;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as the struct. Without it, a failing row would be printed as raw bytes.
void PrintTo(const SubStepCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.subSteps << " sub-steps)";
}

// The upper spin bounds match a quarter turn per sub-step: 4500 degrees per second × 0.02 s is 90
// degrees, and eight sub-steps allow 36000. Travel is capped at 2 units per sub-step, so a body at
// 300 units/s moves 2 units with one sub-step but its full 300 × 0.02 = 6 with eight.
const SubStepCase kSubStepCases[] = {
    {"OneSubStepIsCappedAtTheLibraryLimit", 1, 4400.0f, 4501.0f, 1.99f, 2.01f},
    {"EightSubStepsReachDragWheelSpeeds", 8, 20000.0f, 36001.0f, 5.99f, 6.01f},
};

class PhysicsSubSteps : public ::testing::TestWithParam<SubStepCase>
{};

TEST_P(PhysicsSubSteps, WheelOnAJointSpinsAndBodiesTravelAsFastAsTheStepsAllow)
{
    const SubStepCase& c = GetParam();
    PhysicsWorld world({0.0f, 0.0f});
    // Has to come before the stepping, as the number of sub-steps decides how far a body may turn
    // or move within one step.
    world.SetSubSteps(c.subSteps);
    const BodyId dyno = MakeBody(world, {}, BodyType::Static);
    const BodyId wheel = MakeWheel(world, 0.0f);
    WheelJointDef joint;
    joint.bodyA = dyno;
    joint.bodyB = wheel;
    // Anchoring the joint at the wheel's centre lets the wheel turn freely about its own axle.
    joint.anchor = world.GetPosition(wheel);
    ASSERT_TRUE(world.CreateWheelJoint(joint).id.IsValid());
    // Without a cap, one such step would add over 11000 degrees per second, so after 20 steps it
    // is the limit and not the torque that decides the spin.
    for (int i = 0; i < 20; ++i) {
        world.AddTorque(wheel, -1000.0f);
        world.Step(kStep);
    }
    // For eight sub-steps the two checks together mean a spin between -36001 and -20000 degrees
    // per second.
    EXPECT_LT(world.GetAngularVelocity(wheel), -c.minSpin);
    EXPECT_GT(world.GetAngularVelocity(wheel), -c.maxSpin);

    // Starts at x = 0 and ten units above the wheel, so its x after one step is the distance
    // travelled and nothing is in its way.
    const BodyId shot = MakeBody(world, {0.0f, 10.0f});
    world.AddCircle(shot, 0.3f, {});
    world.SetLinearVelocity(shot, {300.0f, 0.0f});
    world.Step(kStep);
    EXPECT_GT(world.GetPosition(shot).x, c.minTravel);
    EXPECT_LT(world.GetPosition(shot).x, c.maxTravel);
}

// The row name becomes part of the test name, so it must be unique within the table and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, PhysicsSubSteps, ::testing::ValuesIn(kSubStepCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Two wheels on one tire material of almost no friction, both under drive torque: they spin in
// place until the friction changes under their standing contacts.
struct GripCase
{
    const char* name;
    // Gets the shared tire material and the second wheel's collider, so a row can change both
    // wheels through the material or only one through its collider.
    std::function<void(PhysicsWorld&, MaterialId tire, ColliderId second)> change;
    bool firstGrips;
    bool secondGrips;
};

void PrintTo(const GripCase& c, std::ostream* os)
{
    *os << c.name;
}

// The rows differ in reach: changing or destroying the shared material affects both wheels, while
// giving one collider another material must leave the first wheel slipping.
const GripCase kGripCases[] = {
    {"RaisingTheSharedFrictionReachesBothWheels",
     [](PhysicsWorld& w, MaterialId tire, ColliderId) { w.SetFriction(tire, 2.0f); }, true, true},
    {"ANewMaterialReachesOnlyItsCollider",
     [](PhysicsWorld& w, MaterialId, ColliderId second) {
         w.SetColliderMaterial(second, w.CreateMaterial(2.0f));
     },
     false, true},
    {"DestroyingTheMaterialFallsBackToTheDefault",
     [](PhysicsWorld& w, MaterialId tire, ColliderId) { w.DestroyMaterial(tire); }, true, true},
};

class PhysicsGrip : public ::testing::TestWithParam<GripCase>
{};

// Friction may be stored in a contact when it begins, so the change is made while both wheels
// already stand on the ground. A version that only served new contacts would leave them spinning
// in place.
TEST_P(PhysicsGrip, AFrictionChangeReachesContactsAlreadyTouching)
{
    const GripCase& c = GetParam();
    PhysicsWorld world;
    MakeGround(world, {.material = world.CreateMaterial(1.0f)});
    const MaterialId tire = world.CreateMaterial(0.0001f);
    const BodyId first = MakeWheel(world, -5.0f, {.material = tire});
    // Built by hand instead of with MakeWheel, because the test needs the collider's id and the
    // helper returns only the body.
    const BodyId second = MakeBody(world, {5.0f, 0.5f});
    const ColliderId secondTire = world.AddCircle(second, 0.5f, {}, {.material = tire}).id;
    RunSteps(world, 10);
    // If the wheel were not touching yet, a later grip would prove nothing about standing
    // contacts.
    ASSERT_TRUE(world.IsTouching(secondTire));

    // Drives both wheels for 25 steps, half a second, and returns how far each moved. Distances
    // count from the start of the call, so the second run is not credited with travel from the
    // first.
    auto drive = [&] {
        const float firstX = world.GetPosition(first).x;
        const float secondX = world.GetPosition(second).x;
        for (int i = 0; i < 25; ++i) {
            world.AddTorque(first, -2.0f);
            world.AddTorque(second, -2.0f);
            world.Step(kStep);
        }
        return std::pair{world.GetPosition(first).x - firstX,
                         world.GetPosition(second).x - secondX};
    };
    // This run shows that the wheels really slip beforehand; otherwise the rows expecting grip
    // could pass without any change of friction.
    const auto [firstSlip, secondSlip] = drive();
    EXPECT_LT(firstSlip, 0.1f);
    EXPECT_LT(secondSlip, 0.1f);

    c.change(world, tire, secondTire);
    const auto [firstMoved, secondMoved] = drive();
    // Comparing two booleans checks both directions: a wheel expected to grip must pass 0.3 units,
    // and one expected to slip must not.
    EXPECT_EQ(firstMoved > 0.3f, c.firstGrips) << "first wheel moved " << firstMoved;
    EXPECT_EQ(secondMoved > 0.3f, c.secondGrips) << "second wheel moved " << secondMoved;
}

INSTANTIATE_TEST_SUITE_P(Table, PhysicsGrip, ::testing::ValuesIn(kGripCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(PhysicsMaterials, FrictionReadsBackAndBadValuesAreRefused)
{
    PhysicsWorld world;
    const MaterialId tire = world.CreateMaterial(13.0f);
    EXPECT_FLOAT_EQ(world.GetFriction(tire), 13.0f);
    world.SetFriction(tire, 22.6f);
    EXPECT_FLOAT_EQ(world.GetFriction(tire), 22.6f);
    // A refused value leaves the previous friction in place, so 22.6 must still be read back.
    world.SetFriction(tire, NAN);
    EXPECT_FLOAT_EQ(world.GetFriction(tire), 22.6f);
    EXPECT_FALSE(world.CreateMaterial(-1.0f).IsValid());
    // One refusal is the NaN friction and the other the negative friction of a new material.
    EXPECT_EQ(world.RefusedCount(), 2u);

    const BodyId wheel = MakeWheel(world, 0.0f);
    // MakeWheel returns only the body, so its collider is found by a query at the wheel's centre.
    const ColliderId plain = world.QueryPoint(world.GetPosition(wheel));
    EXPECT_EQ(world.GetColliderMaterial(plain), world.DefaultMaterial());
    world.SetColliderMaterial(plain, tire);
    EXPECT_EQ(world.GetColliderMaterial(plain), tire);
}

// Two overlapping circles: "far" (layer 1, depth 5) at the origin and "near" (layer 2, depth 1)
// at x = 0.5, both of radius 1.
struct QueryCase
{
    const char* name;
    Vec2 point;
    // Bit n admits layer n, so 1u << 1 sees only the far circle and 1u << 3 sees neither.
    std::uint32_t layerMask;
    const char* expected; // "near", "far" or "none"
};

void PrintTo(const QueryCase& c, std::ostream* os)
{
    *os << c.name << " at (" << c.point.x << ", " << c.point.y << ")";
}

// The corner row separates an exact shape test from a bounding-box test: (-0.85, 0.85) lies within
// the far circle's box but about 1.2 from its centre, outside the radius of 1.
const QueryCase kQueryCases[] = {
    {"OverlapGoesToTheNearer", {0.25f, 0.0f}, 0xFFFFFFFFu, "near"},
    {"OnlyTheFarCovers", {-0.8f, 0.0f}, 0xFFFFFFFFu, "far"},
    {"EmptySpace", {5.0f, 5.0f}, 0xFFFFFFFFu, "none"},
    {"InsideTheBoxCornerButOutsideTheCircle", {-0.85f, 0.85f}, 0xFFFFFFFFu, "none"},
    {"MaskSkipsTheNearerLayer", {0.25f, 0.0f}, 1u << 1, "far"},
    {"MaskWithNeitherLayer", {0.25f, 0.0f}, 1u << 3, "none"},
};

// The members are initialised in the order they are declared, and the later ones use the earlier
// ones, so the order must stay. It also makes the near circle the newer of the two, which decides
// ties in depth.
class PhysicsPicking : public ::testing::Test
{
protected:
    PhysicsWorld world{{0.0f, 0.0f}};
    BodyId body = MakeBody(world, {});
    ColliderId farCircle = world.AddCircle(body, 1.0f, {}, {.layer = 1, .pickDepth = 5.0f}).id;
    ColliderId nearCircle =
        world.AddCircle(MakeBody(world, {0.5f, 0.0f}), 1.0f, {}, {.layer = 2, .pickDepth = 1.0f})
            .id;
};

// Adds only the parameter to the fixture. TestWithParam would bring in a second Test base beside
// the one PhysicsPicking already has.
class PhysicsPointQuery : public PhysicsPicking, public ::testing::WithParamInterface<QueryCase>
{};

TEST_P(PhysicsPointQuery, ReportsTheTopShapeUnderThePoint)
{
    const QueryCase& c = GetParam();
    const ColliderId hit = world.QueryPoint(c.point, c.layerMask);
    // The id is turned into a word so that a failure says which circle was hit; "another" would
    // mean a valid collider that is neither of the two.
    const std::string name = hit == nearCircle  ? "near"
                             : hit == farCircle ? "far"
                             : hit.IsValid()    ? "another"
                                                : "none";
    EXPECT_EQ(name, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PhysicsPointQuery, ::testing::ValuesIn(kQueryCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(PhysicsPicking, DepthChangesAndTiesGoToTheNewest)
{
    // A smaller depth is nearer, so 0.5 now beats the near circle's 1.
    world.SetPickDepth(farCircle, 0.5f);
    EXPECT_EQ(world.QueryPoint({0.25f, 0.0f}), farCircle);
    // Both depths are now 1, and the circle created later wins; changing the depth does not make
    // the far circle count as newer.
    world.SetPickDepth(farCircle, 1.0f);
    EXPECT_EQ(world.QueryPoint({0.25f, 0.0f}), nearCircle);
    const ColliderId newest = world.AddCircle(body, 0.5f, {0.25f, 0.0f}, {.pickDepth = 1.0f}).id;
    EXPECT_EQ(world.QueryPoint({0.25f, 0.0f}), newest);
    // After the newest is gone, the tie is again between the first two circles and must resolve as
    // before.
    world.DestroyCollider(newest);
    EXPECT_EQ(world.QueryPoint({0.25f, 0.0f}), nearCircle);
}

TEST_F(PhysicsPicking, SensorsArePickedAndCarryTheirOwner)
{
    const ColliderId region =
        world.AddBox(body, {0.2f, 0.2f}, {0.0f, 3.0f}, 0.0f, {.sensor = true, .userValue = 42}).id;
    // The box spans 0.2 units each way from (0, 3), so it covers this point while both circles are
    // far below it.
    EXPECT_EQ(world.QueryPoint({0.1f, 3.1f}), region);
    EXPECT_EQ(world.GetUserValue(region), 42u);
    EXPECT_EQ(world.ColliderBody(region), body);
}

struct BadShapeCase
{
    const char* name;
    // Gets a dynamic and a static body, because ground lines are refused on the dynamic one; a row
    // uses whichever leaves only the intended mistake.
    std::function<platform::PhysicsResult<ColliderId>(PhysicsWorld&, BodyId dynamic, BodyId ground)>
        add;
    // Only a part of the message is compared, enough to tell that the refusal came for the right
    // cause.
    const char* reasonPart;
};

void PrintTo(const BadShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

using Points = std::vector<Vec2>;

// Rows hold one mistake each with otherwise usable arguments, so the expected reason is the one
// that applies. Layer 32 is the first value past a 32-bit mask, whose bits run from 0 to 31.
const BadShapeCase kBadShapes[] = {
    {"ZeroRadius", [](PhysicsWorld& w, BodyId b, BodyId) { return w.AddCircle(b, 0.0f, {}); },
     "radius"},
    {"NegativeRadius", [](PhysicsWorld& w, BodyId b, BodyId) { return w.AddCircle(b, -1.0f, {}); },
     "radius"},
    {"NanRadius", [](PhysicsWorld& w, BodyId b, BodyId) { return w.AddCircle(b, NAN, {}); },
     "radius"},
    {"InfiniteOffset",
     [](PhysicsWorld& w, BodyId b, BodyId) {
         return w.AddCircle(b, 1.0f, {INFINITY, 0.0f});
     },
     "offset"},
    {"FlatBox",
     [](PhysicsWorld& w, BodyId b, BodyId) {
         return w.AddBox(b, {1.0f, 0.0f}, {}, 0.0f);
     },
     "half-size"},
    {"NanBoxAngle",
     [](PhysicsWorld& w, BodyId b, BodyId) {
         return w.AddBox(b, {1.0f, 1.0f}, {}, NAN);
     },
     "angle"},
    {"CollinearPolygon",
     [](PhysicsWorld& w, BodyId b, BodyId) {
         return w.AddPolygon(b, Points{{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}});
     },
     "no area"},
    {"PolygonOfRepeatedPoints",
     [](PhysicsWorld& w, BodyId b, BodyId) {
         // The last two points are only 0.001 apart, leaving an area of 0.0005, so the triangle is
         // refused like a line.
         return w.AddPolygon(b, Points{{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.001f}});
     },
     "no area"},
    {"SliverPolygon",
     [](PhysicsWorld& w, BodyId b, BodyId) {
         // Here the points are well apart and the area is 0.01, but the height is only 0.004, so
         // the complaint is about thickness rather than area.
         return w.AddPolygon(b, Points{{0.0f, 0.0f}, {5.0f, 0.0f}, {2.5f, 0.004f}});
     },
     "thinner"},
    {"TwoPointPolygon",
     [](PhysicsWorld& w, BodyId b, BodyId) {
         return w.AddPolygon(b, Points{{0.0f, 0.0f}, {1.0f, 0.0f}});
     },
     "3 to 8 points"},
    {"NinePointPolygon",
     [](PhysicsWorld& w, BodyId b, BodyId) {
         Points nine;
         // Nine steps of 0.7 radians stay within one turn (8 × 0.7 = 5.6), so the points are
         // distinct and convex and only their number is wrong.
         for (int i = 0; i < 9; ++i)
             nine.push_back({std::cos(i * 0.7f), std::sin(i * 0.7f)});
         return w.AddPolygon(b, nine);
     },
     "3 to 8 points"},
    {"NanPolygonPoint",
     [](PhysicsWorld& w, BodyId b, BodyId) {
         // The reason counts points from zero, so the second point is "point 1".
         return w.AddPolygon(b, Points{{0.0f, 0.0f}, {1.0f, NAN}, {0.0f, 1.0f}});
     },
     "point 1"},
    {"ConcavePolygon",
     [](PhysicsWorld& w, BodyId b, BodyId) {
         // The outline turns left at (2, 0) but right at (1, 0.5), which makes a dent.
         return w.AddPolygon(b, Points{{0.0f, 0.0f}, {2.0f, 0.0f}, {1.0f, 0.5f}, {1.0f, 2.0f}});
     },
     "not convex"},
    {"OnePointGroundLine",
     [](PhysicsWorld& w, BodyId, BodyId g) {
         return w.AddChain(g, Points{{0.0f, 0.0f}});
     },
     "at least 2"},
    {"GroundLineWithARepeatedPoint",
     [](PhysicsWorld& w, BodyId, BodyId g) {
         return w.AddChain(g, Points{{0.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}});
     },
     "closer than"},
    {"GroundLineOnAMovingBody",
     [](PhysicsWorld& w, BodyId b, BodyId) {
         return w.AddChain(b, Points{{0.0f, 0.0f}, {1.0f, 0.0f}});
     },
     "static or kinematic"},
    {"LayerOutOfRange",
     [](PhysicsWorld& w, BodyId b, BodyId) { return w.AddCircle(b, 1.0f, {}, {.layer = 32}); },
     "layer 32"},
    {"NegativeDensity",
     [](PhysicsWorld& w, BodyId b, BodyId) { return w.AddCircle(b, 1.0f, {}, {.density = -1.0f}); },
     "density"},
    {"DestroyedMaterial",
     [](PhysicsWorld& w, BodyId b, BodyId) {
         // The id was valid once, so this checks for a stale handle and not just an empty one.
         // Destroying a material already in use is different: its colliders fall back to the
         // default.
         const MaterialId gone = w.CreateMaterial(1.0f);
         w.DestroyMaterial(gone);
         return w.AddCircle(b, 1.0f, {}, {.material = gone});
     },
     "material"},
    {"DestroyedBody",
     [](PhysicsWorld& w, BodyId b, BodyId) {
         w.DestroyBody(b);
         return w.AddCircle(b, 1.0f, {});
     },
     "body"},
};

class PhysicsBadShapes : public ::testing::TestWithParam<BadShapeCase>
{};

TEST_P(PhysicsBadShapes, AreRefusedWithAReasonBeforeTheLibrarySeesThem)
{
    const BadShapeCase& c = GetParam();
    PhysicsWorld world;
    const BodyId body = MakeBody(world, {0.0f, 2.0f});
    const BodyId ground = MakeBody(world, {}, BodyType::Static);
    const auto result = c.add(world, body, ground);
    EXPECT_FALSE(result.id.IsValid());
    EXPECT_NE(result.reason.find(c.reasonPart), std::string::npos) << result.reason;
    // Steps after the refusal, so that anything left behind by the bad shape would show up in the
    // body's motion.
    RunSteps(world, 5);
    // In the row that destroys the body this reads through a dead handle, which must still give a
    // finite position.
    EXPECT_TRUE(IsFinite(world.GetPosition(body)));
}

INSTANTIATE_TEST_SUITE_P(Table, PhysicsBadShapes, ::testing::ValuesIn(kBadShapes),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(PhysicsShapes, AcceptsEdgeCasesTheLibraryWouldMishandle)
{
    PhysicsWorld world;
    const BodyId body = MakeBody(world, {});
    // Points given clockwise are accepted too; the query at the square's centre confirms that the
    // resulting shape is solid.
    const Points clockwise = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    const auto square = world.AddPolygon(body, clockwise);
    EXPECT_TRUE(square.id.IsValid()) << square.reason;
    EXPECT_EQ(world.QueryPoint({0.5f, 0.5f}), square.id);

    // (4, 0) lies on the edge between (3, 0) and (5, 0), so it adds no corner and the shape is
    // really a triangle.
    const Points withEdgeMidpoint = {{3.0f, 0.0f}, {4.0f, 0.0f}, {5.0f, 0.0f}, {4.0f, 1.0f}};
    const auto triangle = world.AddPolygon(body, withEdgeMidpoint);
    EXPECT_TRUE(triangle.id.IsValid()) << triangle.reason;

    // Alone on its body, the library's own mass sum cancels to zero for this one and aborts.
    const BodyId pebble = MakeBody(world, {0.0f, 5.0f});
    // The mass is about 0.00126, so the offset contributes m · 900² ≈ 1018 to the inertia about
    // the origin, while the circle's own share is about 2.5e-7. A float near 1018 cannot hold that
    // share, so subtracting the offset again leaves nothing.
    const auto farAway = world.AddCircle(pebble, 0.02f, {900.0f, 0.0f});
    EXPECT_TRUE(farAway.id.IsValid()) << farAway.reason;
    // A tiny torque makes the spin depend on the inertia, so a zero or bad inertia would show in
    // the checks below.
    world.AddTorque(pebble, 1.0e-6f);
    RunSteps(world, 5);
    EXPECT_TRUE(IsFinite(world.GetPosition(pebble)));
    EXPECT_TRUE(std::isfinite(world.GetAngularVelocity(pebble)));
    EXPECT_NEAR(world.GetMass(pebble), platform::kPi * 0.02f * 0.02f, 1e-6f);
}

struct GroundCase
{
    const char* name;
    Points line;
    // True when wheels placed on the line from above should stay on it.
    bool carries;
};

void PrintTo(const GroundCase& c, std::ostream* os)
{
    *os << c.name;
}

const GroundCase kGroundCases[] = {
    {"LeftToRightCarriesFromAbove", {{-10.0f, 0.0f}, {130.0f, 0.0f}}, true},
    {"RightToLeftIsSolidFromBelow", {{130.0f, 0.0f}, {-10.0f, 0.0f}}, false},
    {"ManyPointsLeftToRight", {{-10.0f, 0.0f}, {40.0f, 0.0f}, {60.0f, 0.0f}, {130.0f, 0.0f}}, true},
};

class PhysicsGround : public ::testing::TestWithParam<GroundCase>
{};

TEST_P(PhysicsGround, ALongGroundLineCarriesWheelsAlongItsWholeLength)
{
    const GroundCase& c = GetParam();
    PhysicsWorld world;
    const BodyId ground = MakeBody(world, {}, BodyType::Static);
    ASSERT_TRUE(world.AddChain(ground, c.line).id.IsValid());
    std::vector<BodyId> wheels;
    // The wheels stand near both ends and in between, including on long segments and close to the
    // middle, and far enough apart not to touch each other.
    for (float x : {0.0f, 49.9f, 75.0f, 120.0f})
        wheels.push_back(MakeWheel(world, x));
    RunSteps(world, 50);
    for (BodyId wheel : wheels) {
        // A carried wheel keeps its centre one radius above the line. One that falls drops about
        // 4.9 units in the second of stepping, far below -2.
        const float y = world.GetPosition(wheel).y;
        if (c.carries)
            EXPECT_NEAR(y, 0.5f, 0.02f);
        else
            EXPECT_LT(y, -2.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PhysicsGround, ::testing::ValuesIn(kGroundCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct RefusalCase
{
    const char* name;
    // Must cause exactly one refusal, as the test counts them.
    std::function<void(PhysicsWorld&, BodyId)> call;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

// NanImpulse has two bad components but is still one refused call. The two CreateBody rows also
// check that no valid id comes back.
const RefusalCase kRefusals[] = {
    {"NanVelocity",
     [](PhysicsWorld& w, BodyId b) {
         w.SetLinearVelocity(b, {NAN, 0.0f});
     }},
    {"InfiniteAngularVelocity",
     [](PhysicsWorld& w, BodyId b) { w.SetAngularVelocity(b, INFINITY); }},
    {"NanTorque", [](PhysicsWorld& w, BodyId b) { w.AddTorque(b, NAN); }},
    {"InfiniteForce",
     [](PhysicsWorld& w, BodyId b) {
         w.AddForce(b, {0.0f, -INFINITY});
     }},
    {"NanImpulse",
     [](PhysicsWorld& w, BodyId b) {
         w.ApplyLinearImpulse(b, {NAN, NAN});
     }},
    {"NanPosition",
     [](PhysicsWorld& w, BodyId b) {
         w.SetPosition(b, {NAN, 1.0f});
     }},
    {"NanAngle", [](PhysicsWorld& w, BodyId b) { w.SetAngle(b, NAN); }},
    {"NanStep", [](PhysicsWorld& w, BodyId) { w.Step(NAN); }},
    {"NegativeStep", [](PhysicsWorld& w, BodyId) { w.Step(-0.02f); }},
    {"ZeroMass", [](PhysicsWorld& w, BodyId b) { w.SetMass(b, 0.0f); }},
    {"LayerOutOfRange", [](PhysicsWorld& w, BodyId b) { w.SetBodyLayer(b, 40); }},
    {"NoSubSteps", [](PhysicsWorld& w, BodyId) { w.SetSubSteps(0); }},
    {"NanBodyPosition",
     [](PhysicsWorld& w, BodyId) {
         EXPECT_FALSE(w.CreateBody({.position = {NAN, 0.0f}}).IsValid());
     }},
    {"NegativeDamping",
     [](PhysicsWorld& w, BodyId) {
         EXPECT_FALSE(w.CreateBody({.linearDamping = -1.0f}).IsValid());
     }},
};

class PhysicsRefusals : public ::testing::TestWithParam<RefusalCase>
{};

TEST_P(PhysicsRefusals, BadValuesAreCountedReportedAndLeaveTheWorldSound)
{
    PhysicsWorld world;
    std::vector<std::string> lines;
    // Installed before the setup, so a refusal while building the ground or wheel would be counted
    // as well. The text is copied into a string, since a view does not keep its characters alive.
    world.SetRefusalHandler([&](std::string_view line) { lines.emplace_back(line); });
    MakeGround(world);
    const BodyId wheel = MakeWheel(world, 0.0f);
    RunSteps(world, 5);
    const Vec2 before = world.GetPosition(wheel);
    const float mass = world.GetMass(wheel);

    // A bad force or torque would only show its effect in a later step, which is why the world is
    // stepped again before the state is compared.
    GetParam().call(world, wheel);
    EXPECT_EQ(world.RefusedCount(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 matches only at the start, so this asks whether the line begins with
    // "refused ".
    EXPECT_EQ(lines[0].rfind("refused ", 0), 0u) << lines[0];
    RunSteps(world, 10);
    EXPECT_NEAR(world.GetPosition(wheel).x, before.x, 0.001f);
    EXPECT_NEAR(world.GetPosition(wheel).y, before.y, 0.01f);
    EXPECT_TRUE(std::isfinite(world.GetAngularVelocity(wheel)));
    EXPECT_FLOAT_EQ(world.GetMass(wheel), mass);
    // 8 is the default, as nothing here sets it successfully; the row asking for zero sub-steps
    // must not change it.
    EXPECT_EQ(world.SubSteps(), 8);
}

INSTANTIATE_TEST_SUITE_P(Table, PhysicsRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(PhysicsRefusalsOfSums, TorquesAddingUpToInfinityAreRefused)
{
    PhysicsWorld world({0.0f, 0.0f});
    const BodyId wheel = MakeWheel(world, 0.0f);
    world.AddTorque(wheel, FLT_MAX);
    // Each value is finite, but the sum overflows to infinity, so the check has to look at the
    // total and not only at the argument.
    world.AddTorque(wheel, FLT_MAX);
    world.AddForce(wheel, {FLT_MAX, 0.0f});
    world.AddForce(wheel, {FLT_MAX, 0.0f});
    // The first torque and the first force are accepted; only the second of each is refused.
    EXPECT_EQ(world.RefusedCount(), 2u);
    world.Step(kStep);
    EXPECT_TRUE(std::isfinite(world.GetAngularVelocity(wheel)));
    EXPECT_TRUE(IsFinite(world.GetPosition(wheel)));
}

// A crate resting on the ground (layer 0); layer 9 is the opponent's layer, which does not
// touch the ground in this world once the action runs.
struct LayerCase
{
    const char* name;
    // All of these actions leave the crate on layer 9, which the test checks at the end.
    std::function<void(PhysicsWorld&, BodyId crate)> action;
    bool fallsThrough;
};

void PrintTo(const LayerCase& c, std::ostream* os)
{
    *os << c.name;
}

const LayerCase kLayerCases[] = {
    {"AllLayersCollideAtFirst", [](PhysicsWorld& w, BodyId c) { w.SetBodyLayer(c, 9); }, false},
    {"MovingTheBodyToALayerThatMissesTheGround",
     [](PhysicsWorld& w, BodyId c) {
         w.SetLayerCollision(0, 9, false);
         // A step between the two changes lets the world settle the first one, so the layer move
         // is what has to end the contact.
         RunSteps(w, 1);
         w.SetBodyLayer(c, 9);
     },
     true},
    {"ForbiddingTheLayersUnderAStandingContact",
     [](PhysicsWorld& w, BodyId c) {
         w.SetBodyLayer(c, 9);
         RunSteps(w, 1);
         // The layers are given here as (9, 0) and read back by the test as (0, 9), so the matrix
         // has to be symmetric.
         w.SetLayerCollision(9, 0, false);
     },
     true},
    {"ForbiddingOtherLayersChangesNothing",
     [](PhysicsWorld& w, BodyId c) {
         w.SetBodyLayer(c, 9);
         // Neither pair is ground with crate, so the standing contact must survive.
         w.SetLayerCollision(9, 9, false);
         w.SetLayerCollision(1, 0, false);
     },
     false},
};

class PhysicsLayers : public ::testing::TestWithParam<LayerCase>
{};

TEST_P(PhysicsLayers, TheLayerMatrixDecidesStandingContacts)
{
    const LayerCase& c = GetParam();
    PhysicsWorld world;
    const BodyId ground = MakeGround(world);
    const BodyId crate = MakeBody(world, {0.0f, 0.5f});
    const ColliderId box = world.AddBox(crate, {0.5f, 0.5f}, {}, 0.0f).id;
    RunSteps(world, 25);
    // The rows are about contacts that already exist, so the crate must be resting before the
    // action.
    ASSERT_TRUE(world.IsTouching(box));
    c.action(world, crate);
    RunSteps(world, 50);
    // Falling freely for a second takes the crate far below -1, while a crate that is still
    // carried stays near 0.5.
    EXPECT_EQ(world.GetPosition(crate).y < -1.0f, c.fallsThrough);
    EXPECT_EQ(world.GetColliderLayer(box), 9);
    EXPECT_EQ(world.GetLayerCollision(0, 9), !c.fallsThrough);
    EXPECT_TRUE(world.HasBody(ground));
}

INSTANTIATE_TEST_SUITE_P(Table, PhysicsLayers, ::testing::ValuesIn(kLayerCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(PhysicsMass, SetMassScalesInertiaAndKeepsTheCentre)
{
    // The box sits one unit right of the body origin, so turning about the centre of mass
    // moves the origin.
    auto spin = [](float massFactor) {
        PhysicsWorld world({0.0f, 0.0f});
        const BodyId body = MakeBody(world, {});
        world.AddBox(body, {0.5f, 0.25f}, {1.0f, 0.0f}, 0.0f);
        // A factor of 1 skips SetMass altogether, so that run measures the mass and inertia
        // computed from the shape.
        if (massFactor != 1.0f)
            world.SetMass(body, world.GetMass(body) * massFactor);
        world.AddTorque(body, 1.0f);
        world.Step(kStep);
        return std::pair{world.GetAngularVelocity(body), world.GetPosition(body)};
    };
    const auto [plain, plainOrigin] = spin(1.0f);
    const auto [heavy, heavyOrigin] = spin(2.0f);
    // A 1 × 0.5 box of density 1: m = 0.5 kg, I = m (1² + 0.5²) / 12 about its centre.
    const float boxInertia = 0.5f * (1.0f + 0.25f) / 12.0f;
    // The inertia is about 0.052, giving 19.2 × 0.02 = 0.384 rad/s, or about 22 degrees per
    // second.
    EXPECT_NEAR(plain, 1.0f / boxInertia * kStep * platform::kDegreesPerRadian, 1e-3f);
    // Twice the mass must mean twice the inertia and half the spin; an inertia left unscaled would
    // give the same spin.
    EXPECT_NEAR(heavy, plain / 2.0f, plain * 1e-4f);
    EXPECT_GT((plainOrigin - Vec2{}).Length(), 0.0f);
    // The origin lies one unit left of the centre of mass, so for small angles it moves down in
    // proportion to the turn, and half the turn gives half the distance.
    EXPECT_NEAR(heavyOrigin.y, plainOrigin.y / 2.0f, std::abs(plainOrigin.y) * 0.01f);
}

TEST(PhysicsMass, SeveralCollidersTurnAboutTheirCommonCentre)
{
    // A dumbbell: two circles of radius 0.5 one unit either side of a body origin placed off
    // the middle, so that the centre of mass is not the origin either.
    PhysicsWorld world({0.0f, 0.0f});
    const BodyId body = MakeBody(world, {});
    world.AddCircle(body, 0.5f, {2.0f, 1.0f});
    world.AddCircle(body, 0.5f, {4.0f, 1.0f});
    const float m = world.GetMass(body) / 2.0f;
    // Parallel axes: each circle has its own m r² / 2 plus m d², with d = 1 because the centres
    // are two units apart around (3, 1). The body origin must not enter into it.
    const float inertia = 2.0f * (0.5f * m * 0.5f * 0.5f + m * 1.0f * 1.0f);
    world.AddTorque(body, 1.0f);
    world.Step(kStep);
    EXPECT_NEAR(world.GetAngularVelocity(body),
                1.0f / inertia * kStep * platform::kDegreesPerRadian, 1e-3f);
}

TEST(PhysicsMass, ASetMassSurvivesAddingAndRemovingColliders)
{
    PhysicsWorld world;
    const BodyId body = MakeBody(world, {});
    world.AddCircle(body, 0.5f, {});
    // π · 0.5² at the default density of 1.
    EXPECT_NEAR(world.GetMass(body), 0.785f, 0.001f);
    world.SetMass(body, 120.0f);
    // By its density this box would add 4 to the mass, but a mass that was set stays the total.
    const ColliderId extra = world.AddBox(body, {1.0f, 1.0f}, {}, 0.0f).id;
    EXPECT_FLOAT_EQ(world.GetMass(body), 120.0f);
    world.AddBox(body, {1.0f, 1.0f}, {}, 0.0f, {.sensor = true});
    // Removing a collider is the other moment when the mass could be computed afresh from the
    // shapes.
    world.DestroyCollider(extra);
    EXPECT_FLOAT_EQ(world.GetMass(body), 120.0f);
}

// A wheel hangs under a fixed mount on a vertical suspension of 2 Hz: it sags by
// g / (2π · 2 Hz)² = 0.062 units whatever its mass, if the spring follows the mass.
TEST(PhysicsJoints, SuspensionKeepsItsFrequencyWhenTheMassChanges)
{
    PhysicsWorld world;
    const BodyId mount = MakeBody(world, {}, BodyType::Static);
    const BodyId wheel = MakeBody(world, {});
    WheelJointDef def;
    def.bodyA = mount;
    def.bodyB = wheel;
    def.frequency = 2.0f;
    def.dampingRatio = 1.0f;
    ASSERT_TRUE(world.CreateWheelJoint(def).id.IsValid());
    // The circle is added after the joint, so the body's mass changes while the joint exists and
    // the spring has to follow it.
    world.AddCircle(wheel, 0.5f, {});
    // Two seconds cover four periods at 2 Hz, and with a damping ratio of 1 the wheel has come to
    // rest by then.
    RunSteps(world, 100);
    const float sag = -world.GetPosition(wheel).y;
    EXPECT_NEAR(sag, 9.81f / std::pow(2.0f * platform::kPi * 2.0f, 2.0f), 0.003f);
    // About 51 times the mass of the circle. A spring stiffness kept from before would sag about
    // 3.2 units instead of 0.062.
    world.SetMass(wheel, 40.0f);
    RunSteps(world, 100);
    EXPECT_NEAR(-world.GetPosition(wheel).y, sag, 0.003f);
}

TEST(PhysicsJoints, LimitsHoldTheTravel)
{
    PhysicsWorld world;
    const BodyId mount = MakeBody(world, {}, BodyType::Static);
    const BodyId wheel = MakeWheel(world, 0.0f);
    WheelJointDef def;
    def.bodyA = mount;
    def.bodyB = wheel;
    def.anchor = world.GetPosition(wheel);
    // No spring, so only the limits hold the wheel against gravity; there is no ground in this
    // world.
    def.frequency = 0.0f;
    def.enableLimit = true;
    def.lowerTranslation = -0.2f;
    def.upperTranslation = 0.1f;
    ASSERT_TRUE(world.CreateWheelJoint(def).id.IsValid());
    RunSteps(world, 50);
    // The wheel starts at 0.5 and comes to rest on the lower limit, 0.2 below.
    EXPECT_NEAR(world.GetPosition(wheel).y, 0.3f, 0.01f);
}

struct BadJointCase
{
    const char* name;
    // Changes a definition that is valid as the test builds it, so the row's change is the only
    // cause for refusal.
    std::function<void(WheelJointDef&)> spoil;
    const char* reasonPart;
};

void PrintTo(const BadJointCase& c, std::ostream* os)
{
    *os << c.name;
}

const BadJointCase kBadJoints[] = {
    {"MissingBody", [](WheelJointDef& d) { d.bodyB = {}; }, "does not exist"},
    {"SameBodyTwice", [](WheelJointDef& d) { d.bodyB = d.bodyA; }, "two different"},
    {"NanAnchor",
     [](WheelJointDef& d) {
         d.anchor = {NAN, 0.0f};
     },
     "not finite"},
    {"ZeroAxis",
     [](WheelJointDef& d) {
         d.axis = {0.0f, 0.0f};
     },
     "no direction"},
    {"NegativeFrequency", [](WheelJointDef& d) { d.frequency = -1.0f; }, "frequency"},
    {"UpsideDownLimits",
     [](WheelJointDef& d) {
         // The limits have to be switched on for the row to test their order.
         d.enableLimit = true;
         d.lowerTranslation = 0.5f;
         d.upperTranslation = -0.5f;
     },
     "limits"},
};

class PhysicsBadJoints : public ::testing::TestWithParam<BadJointCase>
{};

TEST_P(PhysicsBadJoints, AreRefusedWithAReason)
{
    PhysicsWorld world;
    WheelJointDef def;
    def.bodyA = MakeBody(world, {}, BodyType::Static);
    def.bodyB = MakeWheel(world, 0.0f);
    // Has to run after both bodies are set, as SameBodyTwice copies one id over the other.
    GetParam().spoil(def);
    const auto result = world.CreateWheelJoint(def);
    EXPECT_FALSE(result.id.IsValid());
    EXPECT_NE(result.reason.find(GetParam().reasonPart), std::string::npos) << result.reason;
}

INSTANTIATE_TEST_SUITE_P(Table, PhysicsBadJoints, ::testing::ValuesIn(kBadJoints),
                         [](const auto& i) { return std::string(i.param.name); });

// A car as the races build it: a body on two suspended wheels on a ground line.
TEST(PhysicsJoints, ACarStandsOnItsSuspensionAndDrivesForward)
{
    PhysicsWorld world;
    const MaterialId tire = world.CreateMaterial(5.0f);
    MakeGround(world, {.material = world.CreateMaterial(1.0f)});
    const BodyId car = MakeBody(world, {0.0f, 1.2f});
    // The box reaches down to y = 0.8 and the wheels up to 1.0, so they overlap. The car can only
    // rest at the expected height if jointed bodies do not push each other apart.
    world.AddBox(car, {2.0f, 0.4f}, {}, 0.0f);
    const BodyId front = MakeWheel(world, 1.5f, {.material = tire});
    const BodyId rear = MakeWheel(world, -1.5f, {.material = tire});
    for (BodyId wheel : {front, rear}) {
        WheelJointDef def;
        def.bodyA = car;
        def.bodyB = wheel;
        def.anchor = world.GetPosition(wheel);
        ASSERT_TRUE(world.CreateWheelJoint(def).id.IsValid());
    }
    RunSteps(world, 100);
    // The car body starts at 1.2 and the wheels at 0.5, so the suspension should keep about that
    // distance of 0.7 under the car's weight.
    EXPECT_NEAR(world.GetPosition(car).y - world.GetPosition(rear).y, 0.7f, 0.1f);
    EXPECT_NEAR(world.GetAngle(car), 0.0f, 1.0f);
    // Only the rear wheel is driven, for two seconds; the force reaches the car through the joint,
    // and the front wheel rolls along.
    for (int i = 0; i < 100; ++i) {
        world.AddTorque(rear, -20.0f);
        world.Step(kStep);
    }
    EXPECT_GT(world.GetPosition(car).x, 3.0f);
    EXPECT_GT(world.GetLinearVelocity(car).x, 3.0f);
}

TEST(PhysicsLifetime, DestroyingABodyEndsItsCollidersAndJoints)
{
    PhysicsWorld world;
    const BodyId mount = MakeBody(world, {}, BodyType::Static);
    const BodyId wheel = MakeWheel(world, 0.0f);
    // Looked up while the wheel still exists, to have a collider handle that goes stale with its
    // body.
    const ColliderId tire = world.QueryPoint(world.GetPosition(wheel));
    const auto joint = world.CreateWheelJoint({.bodyA = mount, .bodyB = wheel});
    // Leaves a torque waiting on a body that is destroyed before the step; the step below must
    // cope with that.
    world.AddTorque(wheel, 1.0f);
    world.DestroyBody(wheel);
    EXPECT_FALSE(world.HasBody(wheel));
    EXPECT_FALSE(world.HasCollider(tire));
    EXPECT_FALSE(world.HasJoint(joint.id));
    world.Step(kStep);

    // The freed slots are reused, but the old handles do not reach the new things.
    const BodyId next = MakeWheel(world, 3.0f);
    // The same index comes back, so a handle needs more than the index to tell the old wheel from
    // the new one.
    EXPECT_EQ(next.index, wheel.index);
    EXPECT_FALSE(world.HasBody(wheel));
    // Reading through the old handle gives zero; reaching the new wheel would give 3.
    EXPECT_FLOAT_EQ(world.GetPosition(wheel).x, 0.0f);
    // Writing through the old handle must not move the wheel that took over its slot.
    world.SetPosition(wheel, {9.0f, 9.0f});
    EXPECT_FLOAT_EQ(world.GetPosition(next).x, 3.0f);
    EXPECT_EQ(world.GetUserValue(tire), 0u);
}
