/*
 * Runs a Box2D world behind ids: callers hold body, collider, joint and material ids, and each id
 * leads to a record in a slot table that points at the library's object. The library's objects
 * carry their slot number back in their user data, so contact filtering, mass sums and point
 * queries can get from a fixture to its record. Arguments are checked before the library sees
 * them; refusals are counted and reported through a handler, or returned as a reason by the calls
 * that create colliders and joints. Torques and forces gather between steps, and Step applies them
 * before each sub-step and then drops them. Masses and spring stiffness are worked out here, so
 * changes to colliders, mass or body type end in UpdateMass. Angles are degrees outside and
 * radians inside.
 */
#include "platform/physics/physics.h"

#include "platform/core/slot_table.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Solver iterations are spent per sub-step, not per step: with the default 8 sub-steps, one Step
// runs 64 velocity and 24 position iterations.
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// A step of 1/60 s is solved as 8 pieces of 1/480 s unless SetSubSteps changes it.
constexpr int kDefaultSubSteps = 8;
// The refusal text in SetSubSteps spells this limit out as 64, so the two have to change together.
constexpr int kMaxSubSteps = 64;
// One layer per bit of the 32-bit masks in layerMasks and QueryPoint. The refusal texts name the
// range as 0 to 31, so they depend on this value too.
constexpr int kLayerCount = 32;
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr float kDefaultFriction = 0.2f;
// Smallest radius, half-extent or polygon thickness, world units: twice the library's contact
// slop. Below it contacts jitter, and a zero size aborts the library.
constexpr float kMinSize = 2.0f * b2_linearSlop;
// Largest radius, half-extent or local coordinate of a moving shape, world units.
constexpr float kMaxSize = 1000.0f;
// Largest coordinate of a ground line, world units (a quarter mile is about 630).
constexpr float kMaxChainCoordinate = 1.0e6f;
// Longest piece of a ground line, world units: longer static segments lose contact precision.
constexpr float kMaxChainSegment = 50.0f;
// Polygon points closer than this count as one, world units (the library's own weld distance).
constexpr float kWeldDistance = 0.5f * b2_linearSlop;
// The limit applies to the points the caller passes, before close ones are merged, so duplicates
// use it up as well.
constexpr std::size_t kMaxPolygonPoints = b2_maxPolygonVertices;
// Largest density, kg per square world unit, and mass, kg: beyond them inertias overflow.
constexpr float kMaxDensity = 1.0e6f;
constexpr float kMaxMass = 1.0e9f;
// Half-size of the box a point query asks the broad phase about, world units.
constexpr float kQueryHalfSize = 0.001f;

// Angles and angular velocities cross into the library through this conversion; the getters
// multiply by the same constant on the way back.
float ToRadians(float degrees)
{
    return degrees / kDegreesPerRadian;
}

bool IsFinite(Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

b2Vec2 ToB2(Vec2 v)
{
    return {v.x, v.y};
}

Vec2 FromB2(const b2Vec2& v)
{
    return {v.x, v.y};
}

// Shortens to six significant digits for messages: 0.25 stays "0.25" and 1000000 becomes "1e+06".
// The longest such text, with sign and exponent, fits the buffer, and NaN and infinity print as
// words.
std::string Number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

std::string Number(Vec2 v)
{
    return "(" + Number(v.x) + ", " + Number(v.y) + ")";
}

// NaN fails both comparisons and infinity fails the upper one, so no separate finite check is
// needed.
bool IsSize(float v)
{
    return v >= kMinSize && v <= kMaxSize;
}

// Bounds each coordinate on its own, so an accepted point may lie up to about 1414 units from the
// body's origin, at a corner of the square.
bool IsLocalPoint(Vec2 v)
{
    return IsFinite(v) && std::abs(v.x) <= kMaxSize && std::abs(v.y) <= kMaxSize;
}

// Ends the messages about sizes, which put the name and value in front, as in "circle radius 0
// must be ...".
const std::string kSizeRange = "must be " + Number(kMinSize) + " to " + Number(kMaxSize) + " units";

// What is kept per body beside the library's object. The b2World owns the body; the record only
// points at it, and DestroyBody ends both together.
struct BodyRecord
{
    // Null only inside CreateBody, between taking the slot and creating the library's body.
    b2Body* body = nullptr;
    // This step's torque, N·world unit, and force, N, re-applied before every sub-step.
    float torque = 0.0f;
    b2Vec2 force{0.0f, 0.0f};
    // True exactly while the slot stands in Impl::pending, which keeps a body from being listed
    // twice.
    bool pending = false;
    // Mass set by SetMass, kg; 0 while the colliders' densities decide it.
    float fixedMass = 0.0f;
};

// What is kept per collider beside its fixture. The fixture belongs to the library's body and
// disappears with it, so the record has to be removed whenever the fixture goes.
struct ColliderRecord
{
    b2Fixture* fixture = nullptr;
    BodyId body;
    // Names a live material: AddShape fills in the default one when none is given, and
    // DestroyMaterial moves colliders back to the default. ApplyMaterial dereferences the lookup
    // on that ground.
    MaterialId material;
    // Stays within 0 to 31, because it is used unchecked as an index into layerMasks and as a
    // shift count. CheckColliderDef and SetBodyLayer refuse other values.
    int layer = 0;
    // kg per square world unit; the library's own density stays 0 so that it never computes a
    // mass itself (see PhysicsWorld::Impl::UpdateMass).
    float density = 0.0f;
    std::uint64_t userValue = 0;
    // The smallest depth wins in QueryPoint. It is kept finite, since a NaN would make the
    // comparisons there meaningless.
    float pickDepth = 0.0f;
    // Creation order, for ties of pick depth.
    std::uint64_t serial = 0;
};

// Keeps the spring as the caller described it, because the stiffness and damping handed to the
// library depend on the bodies' masses and are recomputed from these two numbers when a mass
// changes.
struct JointRecord
{
    b2WheelJoint* joint = nullptr;
    float frequency = 0.0f;    // Hz
    float dampingRatio = 0.0f; // fraction of critical damping
};

// Fixtures hold copies of these numbers, so a change here reaches them only through ApplyMaterial.
struct MaterialRecord
{
    float friction = 0.0f;
    float restitution = 0.0f;
};

// Mass, kg, centre in the body frame, world units, and inertia about that centre, kg·unit².
struct ShapeMass
{
    double mass = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    double central = 0.0;
};

// Ground lines have no mass; they only sit on static and kinematic bodies.
ShapeMass MassOf(const b2Shape& shape, double density)
{
    // Stays all zero for a shape that is neither a circle nor a polygon, and such a shape adds
    // nothing to a body's mass.
    ShapeMass m;
    if (shape.GetType() == b2Shape::e_circle) {
        const auto& circle = static_cast<const b2CircleShape&>(shape);
        const double r = circle.m_radius;
        // A circle of radius 0.5 at density 2 weighs 2 · π · 0.25 = 1.571 kg, with an inertia of
        // 0.5 · 1.571 · 0.25 = 0.196 about its own centre.
        m.mass = density * std::numbers::pi * r * r;
        m.cx = circle.m_p.x;
        m.cy = circle.m_p.y;
        m.central = 0.5 * m.mass * r * r;
    } else if (shape.GetType() == b2Shape::e_polygon) {
        const auto& polygon = static_cast<const b2PolygonShape&>(shape);
        // Triangles fanned out from the first vertex, in coordinates relative to it.
        const b2Vec2 o = polygon.m_vertices[0];
        // Area, first moments and inertia are summed with density left out and scaled by it at the
        // end.
        double area = 0.0;
        double sx = 0.0;
        double sy = 0.0;
        double inertia = 0.0; // about the first vertex, per unit density
        for (int i = 1; i + 1 < polygon.m_count; ++i) {
            const double ax = static_cast<double>(polygon.m_vertices[i].x) - o.x;
            const double ay = static_cast<double>(polygon.m_vertices[i].y) - o.y;
            const double bx = static_cast<double>(polygon.m_vertices[i + 1].x) - o.x;
            const double by = static_cast<double>(polygon.m_vertices[i + 1].y) - o.y;
            // Twice the triangle's signed area. It is positive because the library keeps polygon
            // vertices counter-clockwise, so the sums add up and do not cancel.
            const double d = ax * by - ay * bx;
            area += d / 2.0;
            sx += d / 6.0 * (ax + bx);
            sy += d / 6.0 * (ay + by);
            inertia += d / 12.0 * (ax * ax + ax * bx + bx * bx + ay * ay + ay * by + by * by);
        }
        // The centroid relative to the first vertex. The division needs an area above zero, which
        // is what the size and thickness checks before AddShape are for.
        const double lx = sx / area;
        const double ly = sy / area;
        m.mass = density * area;
        m.cx = o.x + lx;
        m.cy = o.y + ly;
        // Moves the inertia from the first vertex to the centroid. A 2 by 2 square at density 1
        // has area 4 and 10.667 about a corner; its centroid is 1 away on each axis, so 10.667 - 4
        // · (1 + 1) = 2.667 remains.
        m.central = density * inertia - m.mass * (lx * lx + ly * ly);
    }
    return m;
}

// Twice the signed area of the triangle o, a, b: positive when b lies to the left of the direction
// from o to a, zero when the three are in line. For (0,0), (1,0), (0,1) it is 1. Doubles keep
// nearly collinear points from being lost in rounding.
double Cross(Vec2 o, Vec2 a, Vec2 b)
{
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

double Distance(Vec2 a, Vec2 b)
{
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// Projects p onto the line and clamps the result to the segment. For p (3,4) and the segment (0,0)
// to (2,0), t is 1.5, clamps to 1, and the distance is measured to (2,0): about 4.12. The ends
// must differ, or the division is by zero; the hull's neighbouring points do.
double DistanceToSegment(Vec2 p, Vec2 a, Vec2 b)
{
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    const double c = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + c * dx), p.y - (a.y + c * dy));
}

// The counter-clockwise convex hull without collinear points (monotone chain).
std::vector<Vec2> ConvexHull(std::vector<Vec2> points)
{
    // Sorted left to right, and bottom to top where x is equal, so that one sweep forward builds
    // the lower side and one sweep back builds the upper side. The list must hold at least one
    // point, since the second sweep starts from size() - 1.
    std::sort(points.begin(), points.end(),
              [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Room for both sweeps, which together push fewer than twice the number of points.
    std::vector<Vec2> hull(2 * points.size());
    std::size_t k = 0;
    for (Vec2 p : points) {
        // Drops earlier points until the last turn is a left one. A turn of exactly zero is
        // dropped too, which is how collinear points leave the outline.
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0.0)
            --k;
        hull[k++] = p;
    }
    // The upper sweep may not pop below the end of the lower side, so a turn is tested only once a
    // point has been pushed beyond it.
    const std::size_t lower = k + 1;
    // Starts at the point before the last, since the last one already ends the lower side, and
    // runs down to index 0, which closes the loop.
    for (std::size_t i = points.size() - 1; i-- > 0;) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    // The first point was pushed again at the end and is cut off. For the corners of a square the
    // sweeps leave five entries, and four are returned; a single point stays as it is.
    hull.resize(k > 1 ? k - 1 : k);
    return hull;
}

// Checks a polygon the way the library would abort on it, and returns the outline to give it.
std::string CheckPolygon(std::span<const Vec2> points, std::vector<Vec2>& outline)
{
    // Returns an empty string when the polygon is accepted and a reason otherwise; `outline` is
    // meant for use only after an empty one.
    if (points.size() < 3 || points.size() > kMaxPolygonPoints)
        return "a polygon has 3 to " + std::to_string(kMaxPolygonPoints) + " points, not " +
               std::to_string(points.size());
    // Of several points within the weld distance the first is kept. Comparing each with all before
    // it is cheap at so few points.
    std::vector<Vec2> unique;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Tested before any distance is measured, because a comparison with NaN is false and such
        // a point would pass as a new one.
        if (!IsLocalPoint(points[i]))
            return "polygon point " + std::to_string(i) + " " + Number(points[i]) +
                   " is not a finite coordinate within " + Number(kMaxSize) + " units";
        const bool seen = std::any_of(unique.begin(), unique.end(), [&](Vec2 u) {
            return Distance(u, points[i]) < kWeldDistance;
        });
        if (!seen)
            unique.push_back(points[i]);
    }
    outline = ConvexHull(unique);
    // The shoelace sum over the hull, positive because the hull runs counter-clockwise. With one
    // or two points left it comes to zero and is refused below along with slivers.
    double area = 0.0;
    for (std::size_t i = 0; i < outline.size(); ++i)
        area += Cross({}, outline[i], outline[(i + 1) % outline.size()]) / 2.0;
    if (outline.size() < 3 || area < static_cast<double>(kMinSize) * kMinSize)
        return "polygon has no area: its points are collinear or closer than " +
               Number(kWeldDistance) + " units";
    // Area alone lets long needles through: the triangle (0,0), (10,0), (5,0.005) has area 0.025,
    // yet its tip stands only 0.005 above the opposite side. The cross product over the length of
    // the base gives that height for each corner.
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 before = outline[(i + n - 1) % n];
        const Vec2 after = outline[(i + 1) % n];
        // Distance of the point from the line through its neighbours.
        if (Cross(before, outline[i], after) / Distance(before, after) < kMinSize)
            return "polygon is thinner than " + Number(kMinSize) + " units at point " +
                   Number(outline[i]);
    }
    // The hull silently swallows points inside it, so the caller's points are measured against its
    // edges. Welded and collinear points lie on or near an edge and pass; the centre of a 2 by 2
    // square is 1 away from every edge and is reported with the caller's own index.
    for (std::size_t i = 0; i < points.size(); ++i) {
        double toEdge = INFINITY;
        for (std::size_t e = 0; e < n; ++e)
            toEdge =
                std::min(toEdge, DistanceToSegment(points[i], outline[e], outline[(e + 1) % n]));
        if (toEdge > kWeldDistance)
            return "polygon is not convex: point " + std::to_string(i) + " " + Number(points[i]) +
                   " lies inside the outline of the others";
    }
    return {};
}

// The ground line in the library's order: it collides on the right of its direction, so the
// points are reversed to make the left of the caller's direction solid; long pieces are split.
std::string CheckChain(std::span<const Vec2> points, std::vector<b2Vec2>& vertices)
{
    // As with polygons, an empty string means the line was accepted and `vertices` holds the
    // result.
    if (points.size() < 2)
        return "a ground line needs at least 2 points, not " + std::to_string(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec2 p = points[i];
        if (!IsFinite(p) || std::abs(p.x) > kMaxChainCoordinate ||
            std::abs(p.y) > kMaxChainCoordinate)
            return "ground line point " + std::to_string(i) + " " + Number(p) +
                   " is not a finite coordinate within " + Number(kMaxChainCoordinate) + " units";
        // Only neighbours are compared, so a line may come back to an earlier point. The point
        // before was already found finite in the previous round.
        if (i > 0 && Distance(points[i - 1], p) < kMinSize)
            return "ground line points " + std::to_string(i - 1) + " and " + std::to_string(i) +
                   " are closer than " + Number(kMinSize) + " units";
    }
    // Built from the last point to the first: A, B, C becomes C, B, A, with extra points between
    // them where a piece is too long.
    vertices.clear();
    vertices.push_back(ToB2(points.back()));
    for (std::size_t i = points.size() - 1; i > 0; --i) {
        const Vec2 from = points[i];
        const Vec2 to = points[i - 1];
        // A piece of 120 units gives ceil(2.4) = 3 parts of 40, with new points at one and two
        // thirds. Neighbours are at least kMinSize apart, so there is at least one part, and a
        // short piece gets no extra point.
        const int pieces = static_cast<int>(std::ceil(Distance(from, to) / kMaxChainSegment));
        for (int k = 1; k < pieces; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(pieces);
            vertices.push_back({Lerp(from.x, to.x, t), Lerp(from.y, to.y, t)});
        }
        // The caller's own point is pushed exactly, not interpolated, so splitting never shifts a
        // corner.
        vertices.push_back(ToB2(to));
    }
    return {};
}

// Static and kinematic are mapped by name; whatever else arrives becomes dynamic.
b2BodyType ToB2(BodyType type)
{
    switch (type) {
    case BodyType::Static:
        return b2_staticBody;
    case BodyType::Kinematic:
        return b2_kinematicBody;
    case BodyType::Dynamic:
        break;
    }
    return b2_dynamicBody;
}

}

// The state behind PhysicsWorld: the library's world, the records beside it and what the next step
// needs. The world holds a pointer to this object as its contact filter, so it must stay at one
// address for as long as the world is in use.
struct PhysicsWorld::Impl : b2ContactFilter
{
    explicit Impl(Vec2 gravity) : world(ToB2(gravity))
    {
        world.SetContactFilter(this);
        // At the start all layers touch each other; SetLayerCollision switches pairs off.
        layerMasks.fill(kAllLayers);
        // Created before any collider can be, and DestroyMaterial leaves it alone, so falling back
        // to it always finds a material.
        defaultMaterial = materials.Add<MaterialId>({kDefaultFriction, 0.0f});
    }

    // Layers replace the library's 16-bit categories: the fixtures' user data names their
    // colliders, whose layers the matrix decides on. Joined bodies are filtered out before.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override
    {
        // The slots are read without a check: a fixture in the world has a live record, since
        // records and fixtures are added and removed together.
        const int layerA = colliders.At(SlotOf(a)).layer;
        const int layerB = colliders.At(SlotOf(b)).layer;
        // The matrix is kept symmetric, so one row answers for both orders of the pair. The shift
        // binds tighter than the &, which leaves bit layerB of row layerA.
        return (layerMasks[layerA] >> layerB & 1u) != 0;
    }

    // Counts the refusal even when no handler is set. The handler gets a view of a temporary
    // string, so it must copy the text if it wants to keep it after returning.
    void Refuse(const std::string& what)
    {
        ++refused;
        if (onRefusal)
            onRefusal("refused " + what);
    }

    // Reports the refusal itself, so callers only have to return. `what` names the quantity, as in
    // "refused a non-finite angle (nan)".
    bool CheckFinite(float v, const char* what)
    {
        if (std::isfinite(v))
            return true;
        Refuse(std::string("a non-finite ") + what + " (" + Number(v) + ")");
        return false;
    }

    bool CheckFinite(Vec2 v, const char* what)
    {
        if (IsFinite(v))
            return true;
        Refuse(std::string("a non-finite ") + what + " " + Number(v));
        return false;
    }

    // Null when the id names no live body. The setters built on it then do nothing and the getters
    // return a zero value, without counting a refusal.
    b2Body* FindBody(BodyId id) const
    {
        const BodyRecord* record = bodies.Find(id);
        return record ? record->body : nullptr;
    }

    // The user data field is an integer wide enough for a pointer; here it holds the collider's
    // slot number, written in AddShape.
    static std::uint32_t SlotOf(b2Fixture* fixture)
    {
        return static_cast<std::uint32_t>(fixture->GetUserData().pointer);
    }

    // Called after a torque or force has been added to the record. Step looks only at listed
    // bodies, so idle ones cost nothing.
    void MarkPending(BodyId id, BodyRecord& record)
    {
        if (!record.pending) {
            record.pending = true;
            pending.push_back(id.index);
        }
    }

    // The slots are used without checking that they are live, which holds because DestroyBody
    // takes its body off the list first.
    void ClearPending()
    {
        for (std::uint32_t index : pending) {
            BodyRecord& record = bodies.At(index);
            record.torque = 0.0f;
            record.force.SetZero();
            record.pending = false;
        }
        pending.clear();
    }

    // The body's mass from its colliders (or SetMass), computed here in double precision and
    // about each shape's own centre: the library sums inertias about the body origin in single
    // precision, which cancels to zero for a small shape far from the origin and aborts.
    void UpdateMass(BodyRecord& record)
    {
        // Has to run after each change of the body's shapes, type or fixed mass, since the library
        // sees only fixtures of density 0 and cannot work out the mass.
        b2Body* body = record.body;
        if (body->GetType() != b2_dynamicBody)
            return;
        // Walked twice below: first for the total mass and its centre, then for the inertia, which
        // needs that centre. Sensors and colliders of density 0 count for nothing in either pass.
        auto forEachShape = [&](auto&& f) {
            for (b2Fixture* fixture = body->GetFixtureList(); fixture;
                 fixture = fixture->GetNext()) {
                const float density = colliders.At(SlotOf(fixture)).density;
                if (!fixture->IsSensor() && density > 0.0f)
                    f(MassOf(*fixture->GetShape(), density));
            }
        };
        double mass = 0.0;
        double cx = 0.0;
        double cy = 0.0;
        forEachShape([&](const ShapeMass& shape) {
            mass += shape.mass;
            cx += shape.mass * shape.cx;
            cy += shape.mass * shape.cy;
        });
        // These values stand when no collider has mass: the fixed mass, or 0, which the library
        // turns into 1 kg for a dynamic body. With an inertia of 0, torques do not turn the body.
        b2MassData data;
        data.center.SetZero();
        data.mass = record.fixedMass;
        data.I = 0.0f;
        if (mass > 0.0) {
            cx /= mass;
            cy /= mass;
            double central = 0.0; // about the centre of mass, kg·unit²
            // Each shape's own inertia plus its mass times the squared distance to the common
            // centre (parallel axis theorem).
            forEachShape([&](const ShapeMass& shape) {
                central += shape.central + shape.mass * ((shape.cx - cx) * (shape.cx - cx) +
                                                         (shape.cy - cy) * (shape.cy - cy));
            });
            // SetMass scales the inertia with the mass and leaves the centre alone, as if all
            // densities had changed alike: shapes of 2 kg with inertia 3, fixed at 10 kg, give 15.
            if (record.fixedMass > 0.0f) {
                central *= record.fixedMass / mass;
                mass = record.fixedMass;
            }
            data.mass = static_cast<float>(mass);
            data.center.Set(static_cast<float>(cx), static_cast<float>(cy));
            // Shifted from the centre of mass back to the body's origin, because that is the point
            // SetMassData expects the inertia to refer to.
            data.I = static_cast<float>(central + mass * (cx * cx + cy * cy));
            // The library takes the inertia about the body origin and subtracts m·|centre|² in
            // single precision, aborting on a result of zero: round the inertia up until that
            // subtraction stays positive.
            while (std::isfinite(data.I) &&
                   !(data.I - data.mass * b2Dot(data.center, data.center) > 0.0f))
                data.I = std::nextafter(data.I, INFINITY);
        }
        body->SetMassData(&data);
        // Comes after the new mass is set, since the stiffness is computed from the masses the
        // bodies report.
        RefreshJoints(body);
    }

    // Spring stiffness follows the bodies' masses, so a joint keeps its frequency in Hz.
    void RefreshJoints(b2Body* body)
    {
        // Treats each joint in the list as one of ours: joints are created only in
        // CreateWheelJoint, which puts the slot number into the user data.
        for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) {
            const JointRecord& record =
                joints.At(static_cast<std::uint32_t>(edge->joint->GetUserData().pointer));
            // Both results come from the pair's reduced mass. Bodies of 10 and 2.5 kg give 2 kg;
            // at 1 Hz and damping ratio 0.5 that is a stiffness of about 79 N/m and a damping of
            // about 12.6 N·s/m.
            float stiffness = 0.0f;
            float damping = 0.0f;
            b2LinearStiffness(stiffness, damping, record.frequency, record.dampingRatio,
                              record.joint->GetBodyA(), record.joint->GetBodyB());
            record.joint->SetStiffness(stiffness);
            record.joint->SetDamping(damping);
        }
    }

    // Contacts keep the friction mixed when they began: recompute those of this fixture.
    static void ResetContacts(b2Fixture* fixture)
    {
        // The list holds the contacts of all the body's fixtures, so those of its other colliders
        // are skipped.
        for (b2ContactEdge* edge = fixture->GetBody()->GetContactList(); edge; edge = edge->next) {
            b2Contact* contact = edge->contact;
            if (contact->GetFixtureA() == fixture || contact->GetFixtureB() == fixture) {
                contact->ResetFriction();
                contact->ResetRestitution();
            }
        }
    }

    // Copies the material's numbers into the fixture. That alone would affect only contacts that
    // begin later, so the existing ones are reset as well. The collider's material must be live
    // when this is called.
    void ApplyMaterial(ColliderRecord& collider)
    {
        const MaterialRecord& material = *materials.Find(collider.material);
        collider.fixture->SetFriction(material.friction);
        collider.fixture->SetRestitution(material.restitution);
        ResetContacts(collider.fixture);
    }

    // The checks shared by the four calls that add a collider; an empty string means accepted.
    // AddShape relies on them: it looks up the body and the material without testing the result.
    std::string CheckColliderDef(BodyId body, const ColliderDef& def) const
    {
        if (!FindBody(body))
            return "the body of the collider does not exist";
        if (def.layer < 0 || def.layer >= kLayerCount)
            return "layer " + std::to_string(def.layer) + " is outside 0 to 31";
        // Written as a negated range so that NaN is refused too.
        if (!(def.density >= 0.0f && def.density <= kMaxDensity))
            return "density " + Number(def.density) + " must be 0 to " + Number(kMaxDensity);
        if (!std::isfinite(def.pickDepth))
            return "pick depth " + Number(def.pickDepth) + " is not finite";
        // An id that was never set means the default material; one that was set but names no live
        // material is an error, not a reason to fall back.
        if (def.material.IsValid() && !materials.Find(def.material))
            return "the material of the collider does not exist";
        return {};
    }

    // Expects a checked definition and shape. The library clones the shape when it creates the
    // fixture, so callers can pass a local one.
    PhysicsResult<ColliderId> AddShape(BodyId bodyId, const b2Shape& shape, const ColliderDef& def)
    {
        BodyRecord& body = *bodies.Find(bodyId);
        ColliderRecord record;
        record.body = bodyId;
        record.material = def.material.IsValid() ? def.material : defaultMaterial;
        record.layer = def.layer;
        record.density = def.density;
        record.userValue = def.userValue;
        record.pickDepth = def.pickDepth;
        // Never reused, so a later collider has a larger serial even when it takes over a freed
        // slot.
        record.serial = nextSerial++;
        const MaterialRecord& material = *materials.Find(record.material);
        // The slot is taken first because the fixture's definition needs its number as user data;
        // the fixture pointer is then written into the stored record, as `record` is only a local
        // copy.
        const auto id = colliders.Add<ColliderId>(record);
        b2FixtureDef fixtureDef;
        fixtureDef.shape = &shape;
        fixtureDef.density = 0.0f;
        fixtureDef.friction = material.friction;
        fixtureDef.restitution = material.restitution;
        fixtureDef.isSensor = def.sensor;
        fixtureDef.userData.pointer = id.index;
        colliders.At(id.index).fixture = body.body->CreateFixture(&fixtureDef);
        // The fixture must already be on the body's list, since the mass is summed from there.
        UpdateMass(body);
        return {id, {}};
    }

    // Makes the library ask ShouldCollide again for contacts that already exist; without it a
    // changed matrix would miss pairs that are already in contact.
    void Refilter(int layer)
    {
        colliders.ForEachLive([&](ColliderRecord& collider) {
            if (collider.layer == layer)
                collider.fixture->Refilter();
        });
    }

    b2World world;
    SlotTable<BodyRecord> bodies;
    SlotTable<ColliderRecord> colliders;
    SlotTable<JointRecord> joints;
    SlotTable<MaterialRecord> materials;
    MaterialId defaultMaterial;
    // Bit b of layerMasks[a]: layers a and b touch.
    std::array<std::uint32_t, kLayerCount> layerMasks{};
    // Slots of bodies with a torque or force for the coming step.
    std::vector<std::uint32_t> pending;
    int subSteps = kDefaultSubSteps;
    std::uint64_t nextSerial = 1;
    std::uint64_t refused = 0;
    std::function<void(std::string_view)> onRefusal;
    // Holds the latest measured step only; it is overwritten, not summed.
    double librarySeconds = 0.0;
};

// Gravity that is not finite is replaced by 9.81 downwards so that the world can still be built.
// No handler can be set yet, so this refusal shows only in RefusedCount.
PhysicsWorld::PhysicsWorld(Vec2 gravity)
    : m_impl(std::make_unique<Impl>(IsFinite(gravity) ? gravity : Vec2{0.0f, -9.81f}))
{
    if (!IsFinite(gravity))
        ++m_impl->refused;
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::SetGravity(Vec2 gravity)
{
    if (m_impl->CheckFinite(gravity, "gravity"))
        m_impl->world.SetGravity(ToB2(gravity));
}

// Advances the world by `dt` seconds in equal sub-steps, using the torques and forces gathered
// since the previous call.
void PhysicsWorld::Step(float dt)
{
    Impl& w = *m_impl;
    if (!std::isfinite(dt) || dt < 0.0f)
        w.Refuse("a time step that is not a finite number of at least 0 (" + Number(dt) + ")");
    // A step of 0 moves nothing, yet the forces gathered for it are dropped, so they do not pile
    // up for the next one.
    if (!(dt > 0.0f)) {
        w.ClearPending();
        return;
    }
    const float subDt = dt / static_cast<float>(w.subSteps);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < w.subSteps; ++i) {
        // The library clears forces after each of its steps.
        for (std::uint32_t index : w.pending) {
            const BodyRecord& record = w.bodies.At(index);
            // Applying a force wakes the body, so sums that cancelled out, such as 5 and -5, are
            // skipped and a sleeping body stays asleep.
            if (record.torque != 0.0f)
                record.body->ApplyTorque(record.torque, true);
            if (record.force.x != 0.0f || record.force.y != 0.0f)
                record.body->ApplyForceToCenter(record.force, true);
        }
        w.world.Step(subDt, kVelocityIterations, kPositionIterations);
    }
    w.librarySeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Torques and forces last for one step; a lasting one has to be added again before each Step.
    w.ClearPending();
}

void PhysicsWorld::SetSubSteps(int count)
{
    if (count < 1 || count > kMaxSubSteps) {
        m_impl->Refuse(std::to_string(count) + " sub-steps (1 to 64)");
        return;
    }
    m_impl->subSteps = count;
}

int PhysicsWorld::SubSteps() const
{
    return m_impl->subSteps;
}

BodyId PhysicsWorld::CreateBody(const BodyDef& def)
{
    Impl& w = *m_impl;
    // Stops at the first value that fails, so one bad definition counts as one refusal. The empty
    // id returned names no body.
    if (!w.CheckFinite(def.position, "body position") || !w.CheckFinite(def.angle, "body angle") ||
        !w.CheckFinite(def.gravityScale, "gravity scale"))
        return {};
    if (!std::isfinite(def.linearDamping) || def.linearDamping < 0.0f ||
        !std::isfinite(def.angularDamping) || def.angularDamping < 0.0f) {
        w.Refuse("a body damping that is not a finite number of at least 0 (" +
                 Number(def.linearDamping) + ", " + Number(def.angularDamping) + ")");
        return {};
    }
    b2BodyDef bodyDef;
    bodyDef.type = ToB2(def.type);
    bodyDef.position = ToB2(def.position);
    bodyDef.angle = ToRadians(def.angle);
    bodyDef.linearDamping = def.linearDamping;
    bodyDef.angularDamping = def.angularDamping;
    bodyDef.gravityScale = def.gravityScale;
    bodyDef.fixedRotation = def.fixedRotation;
    bodyDef.bullet = def.bullet;
    // As with colliders, the slot comes first because the library's body carries its number.
    const auto id = w.bodies.Add<BodyId>({});
    bodyDef.userData.pointer = id.index;
    w.bodies.At(id.index).body = w.world.CreateBody(&bodyDef);
    return id;
}

void PhysicsWorld::DestroyBody(BodyId id)
{
    Impl& w = *m_impl;
    BodyRecord* record = w.bodies.Find(id);
    if (!record)
        return;
    // The records of colliders and joints are removed while the body's lists can still be walked;
    // the library then destroys those fixtures and joints along with the body. Ids of joints to
    // other bodies die here too.
    b2Body* body = record->body;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        w.colliders.Remove(w.SlotOf(f));
    for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next)
        w.joints.Remove(static_cast<std::uint32_t>(edge->joint->GetUserData().pointer));
    // A slot left in the list would make the next step use a dead body, or another one that has
    // taken the slot. The flag guarantees that the search finds it.
    if (record->pending)
        w.pending.erase(std::find(w.pending.begin(), w.pending.end(), id.index));
    w.world.DestroyBody(body);
    w.bodies.Remove(id.index);
}

bool PhysicsWorld::HasBody(BodyId body) const
{
    return m_impl->FindBody(body) != nullptr;
}

// A missing body also gives (0, 0); HasBody tells the two apart.
Vec2 PhysicsWorld::GetPosition(BodyId id) const
{
    const b2Body* body = m_impl->FindBody(id);
    return body ? FromB2(body->GetPosition()) : Vec2{};
}

// Moves the body at once, without sweeping through what lies between, and keeps its angle and
// velocity.
void PhysicsWorld::SetPosition(BodyId id, Vec2 position)
{
    b2Body* body = m_impl->FindBody(id);
    if (body && m_impl->CheckFinite(position, "position"))
        body->SetTransform(ToB2(position), body->GetAngle());
}

float PhysicsWorld::GetAngle(BodyId id) const
{
    const b2Body* body = m_impl->FindBody(id);
    return body ? body->GetAngle() * kDegreesPerRadian : 0.0f;
}

void PhysicsWorld::SetAngle(BodyId id, float degrees)
{
    b2Body* body = m_impl->FindBody(id);
    if (body && m_impl->CheckFinite(degrees, "angle"))
        body->SetTransform(body->GetPosition(), ToRadians(degrees));
}

Vec2 PhysicsWorld::GetLinearVelocity(BodyId id) const
{
    const b2Body* body = m_impl->FindBody(id);
    return body ? FromB2(body->GetLinearVelocity()) : Vec2{};
}

void PhysicsWorld::SetLinearVelocity(BodyId id, Vec2 velocity)
{
    b2Body* body = m_impl->FindBody(id);
    if (body && m_impl->CheckFinite(velocity, "linear velocity"))
        body->SetLinearVelocity(ToB2(velocity));
}

float PhysicsWorld::GetAngularVelocity(BodyId id) const
{
    const b2Body* body = m_impl->FindBody(id);
    return body ? body->GetAngularVelocity() * kDegreesPerRadian : 0.0f;
}

void PhysicsWorld::SetAngularVelocity(BodyId id, float degreesPerSecond)
{
    b2Body* body = m_impl->FindBody(id);
    if (body && m_impl->CheckFinite(degreesPerSecond, "angular velocity"))
        body->SetAngularVelocity(ToRadians(degreesPerSecond));
}

float PhysicsWorld::GetMass(BodyId id) const
{
    const b2Body* body = m_impl->FindBody(id);
    return body ? body->GetMass() : 0.0f;
}

// The mass holds from now on: colliders added or removed later change the body's centre and
// inertia, but no longer its mass. Bodies that are not dynamic ignore the call.
void PhysicsWorld::SetMass(BodyId id, float kg)
{
    Impl& w = *m_impl;
    BodyRecord* record = w.bodies.Find(id);
    if (!record || record->body->GetType() != b2_dynamicBody)
        return;
    if (!(kg > 0.0f && kg <= kMaxMass)) {
        w.Refuse("a mass that is not above 0 and at most " + Number(kMaxMass) + " kg (" +
                 Number(kg) + ")");
        return;
    }
    record->fixedMass = kg;
    w.UpdateMass(*record);
}

// Adds to the torque for the coming Step. Each sub-step gets the full value, not a share of it,
// because a torque acts over time: 8 pieces at full torque equal one whole step.
void PhysicsWorld::AddTorque(BodyId id, float torque)
{
    Impl& w = *m_impl;
    BodyRecord* record = w.bodies.Find(id);
    // The sum is checked as well, since two finite values such as 3e38 and 3e38 overflow together.
    // A refused addition leaves the earlier sum in place.
    if (!record || !w.CheckFinite(torque, "torque") ||
        !w.CheckFinite(record->torque + torque, "sum of torques"))
        return;
    record->torque += torque;
    w.MarkPending(id, *record);
}

// Gathers like AddTorque. The force acts at the centre of mass, so it does not turn the body.
void PhysicsWorld::AddForce(BodyId id, Vec2 force)
{
    Impl& w = *m_impl;
    BodyRecord* record = w.bodies.Find(id);
    if (!record || !w.CheckFinite(force, "force") ||
        !w.CheckFinite(FromB2(record->force) + force, "sum of forces"))
        return;
    record->force += ToB2(force);
    w.MarkPending(id, *record);
}

// Unlike AddForce this changes the velocity at once, and it wakes the body; it does not wait for
// Step.
void PhysicsWorld::ApplyLinearImpulse(BodyId id, Vec2 impulse)
{
    b2Body* body = m_impl->FindBody(id);
    if (body && m_impl->CheckFinite(impulse, "impulse"))
        body->ApplyLinearImpulseToCenter(ToB2(impulse), true);
}

bool PhysicsWorld::IsAwake(BodyId id) const
{
    const b2Body* body = m_impl->FindBody(id);
    return body && body->IsAwake();
}

void PhysicsWorld::SetBodyType(BodyId id, BodyType type)
{
    Impl& w = *m_impl;
    BodyRecord* record = w.bodies.Find(id);
    if (!record)
        return;
    // Changing the type makes the library reset the mass from its fixtures, whose density is 0, so
    // the mass is set again afterwards. A mass given by SetMass is kept in the record and returns
    // when the body becomes dynamic again.
    record->body->SetType(ToB2(type));
    w.UpdateMass(*record);
}

// Putting a body to sleep also clears its velocity in the library.
void PhysicsWorld::SetAwake(BodyId id, bool awake)
{
    if (b2Body* body = m_impl->FindBody(id))
        body->SetAwake(awake);
}

// Changes the colliders the body has now. Ones added later take the layer of their own definition,
// as the body itself has none.
void PhysicsWorld::SetBodyLayer(BodyId id, int layer)
{
    Impl& w = *m_impl;
    b2Body* body = w.FindBody(id);
    if (!body)
        return;
    if (layer < 0 || layer >= kLayerCount) {
        w.Refuse("layer " + std::to_string(layer) + " (layers are 0 to 31)");
        return;
    }
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        w.colliders.At(w.SlotOf(f)).layer = layer;
        f->Refilter();
    }
}

// Like the other Add calls, hands the reason back in the result and does not go through Refuse, so
// RefusedCount stays as it is.
PhysicsResult<ColliderId> PhysicsWorld::AddCircle(BodyId body, float radius, Vec2 offset,
                                                  const ColliderDef& def)
{
    if (std::string reason = m_impl->CheckColliderDef(body, def); !reason.empty())
        return {{}, reason};
    if (!IsSize(radius))
        return {{}, "circle radius " + Number(radius) + " " + kSizeRange};
    if (!IsLocalPoint(offset))
        return {{},
                "circle offset " + Number(offset) + " is not a finite coordinate within " +
                    Number(kMaxSize) + " units"};
    b2CircleShape shape;
    shape.m_radius = radius;
    shape.m_p = ToB2(offset);
    return m_impl->AddShape(body, shape, def);
}

// The box is centred at `offset` in the body's frame and turned about its own centre. Half-sizes
// of (1, 0.5) give a box 2 wide and 1 high.
PhysicsResult<ColliderId> PhysicsWorld::AddBox(BodyId body, Vec2 halfSize, Vec2 offset,
                                               float degrees, const ColliderDef& def)
{
    if (std::string reason = m_impl->CheckColliderDef(body, def); !reason.empty())
        return {{}, reason};
    if (!IsSize(halfSize.x) || !IsSize(halfSize.y))
        return {{}, "box half-size " + Number(halfSize) + " " + kSizeRange};
    if (!IsLocalPoint(offset))
        return {{},
                "box offset " + Number(offset) + " is not a finite coordinate within " +
                    Number(kMaxSize) + " units"};
    if (!std::isfinite(degrees))
        return {{}, "box angle " + Number(degrees) + " is not finite"};
    b2PolygonShape shape;
    shape.SetAsBox(halfSize.x, halfSize.y, ToB2(offset), ToRadians(degrees));
    return m_impl->AddShape(body, shape, def);
}

// The library gets the cleaned hull, so the stored polygon may have fewer points than the caller
// passed, in another order; the caller's winding does not matter.
PhysicsResult<ColliderId> PhysicsWorld::AddPolygon(BodyId body, std::span<const Vec2> points,
                                                   const ColliderDef& def)
{
    if (std::string reason = m_impl->CheckColliderDef(body, def); !reason.empty())
        return {{}, reason};
    std::vector<Vec2> outline;
    if (std::string reason = CheckPolygon(points, outline); !reason.empty())
        return {{}, reason};
    std::vector<b2Vec2> vertices;
    for (Vec2 p : outline)
        vertices.push_back(ToB2(p));
    b2PolygonShape shape;
    shape.Set(vertices.data(), static_cast<int32>(vertices.size()));
    return m_impl->AddShape(body, shape, def);
}

PhysicsResult<ColliderId> PhysicsWorld::AddChain(BodyId body, std::span<const Vec2> points,
                                                 const ColliderDef& def)
{
    if (std::string reason = m_impl->CheckColliderDef(body, def); !reason.empty())
        return {{}, reason};
    // The body can be dereferenced here because the check above found it.
    if (m_impl->FindBody(body)->GetType() == b2_dynamicBody)
        return {{}, "a ground line has no area, so only a static or kinematic body can carry it"};
    std::vector<b2Vec2> vertices;
    if (std::string reason = CheckChain(points, vertices); !reason.empty())
        return {{}, reason};
    // Ghost points continue the line straight at both ends, so nothing snags on its ends.
    const b2Vec2 before = 2.0f * vertices.front() - vertices[1];
    // CheckChain leaves at least two vertices, so both neighbours exist. A line from (0,0) to
    // (10,0) gets ghost points at (-10,0) and (20,0).
    const b2Vec2 after = 2.0f * vertices.back() - vertices[vertices.size() - 2];
    b2ChainShape shape;
    shape.CreateChain(vertices.data(), static_cast<int32>(vertices.size()), before, after);
    return m_impl->AddShape(body, shape, def);
}

// The mass is summed last, over the colliders that remain. The body's record is sure to exist,
// since DestroyBody removes its colliders with it.
void PhysicsWorld::DestroyCollider(ColliderId id)
{
    Impl& w = *m_impl;
    const ColliderRecord* collider = w.colliders.Find(id);
    if (!collider)
        return;
    BodyRecord& body = *w.bodies.Find(collider->body);
    body.body->DestroyFixture(collider->fixture);
    w.colliders.Remove(id.index);
    w.UpdateMass(body);
}

bool PhysicsWorld::HasCollider(ColliderId collider) const
{
    return m_impl->colliders.Find(collider) != nullptr;
}

BodyId PhysicsWorld::ColliderBody(ColliderId id) const
{
    const ColliderRecord* collider = m_impl->colliders.Find(id);
    return collider ? collider->body : BodyId{};
}

// The value is only stored for the caller and has no meaning to the physics.
std::uint64_t PhysicsWorld::GetUserValue(ColliderId id) const
{
    const ColliderRecord* collider = m_impl->colliders.Find(id);
    return collider ? collider->userValue : 0;
}

void PhysicsWorld::SetUserValue(ColliderId id, std::uint64_t value)
{
    if (ColliderRecord* collider = m_impl->colliders.Find(id))
        collider->userValue = value;
}

float PhysicsWorld::GetPickDepth(ColliderId id) const
{
    const ColliderRecord* collider = m_impl->colliders.Find(id);
    return collider ? collider->pickDepth : 0.0f;
}

void PhysicsWorld::SetPickDepth(ColliderId id, float depth)
{
    ColliderRecord* collider = m_impl->colliders.Find(id);
    if (collider && m_impl->CheckFinite(depth, "pick depth"))
        collider->pickDepth = depth;
}

int PhysicsWorld::GetColliderLayer(ColliderId id) const
{
    const ColliderRecord* collider = m_impl->colliders.Find(id);
    return collider ? collider->layer : 0;
}

// The contact list also holds pairs whose bounding boxes merely overlap, so the contact itself is
// asked. The answer is that of the latest step, and sensors count too.
bool PhysicsWorld::IsTouching(ColliderId id) const
{
    const ColliderRecord* collider = m_impl->colliders.Find(id);
    if (!collider)
        return false;
    const b2Fixture* fixture = collider->fixture;
    for (const b2ContactEdge* edge = fixture->GetBody()->GetContactList(); edge;
         edge = edge->next) {
        const b2Contact* contact = edge->contact;
        if (contact->IsTouching() &&
            (contact->GetFixtureA() == fixture || contact->GetFixtureB() == fixture))
            return true;
    }
    return false;
}

// Zero is allowed for both numbers, and there is no upper bound.
MaterialId PhysicsWorld::CreateMaterial(float friction, float restitution)
{
    Impl& w = *m_impl;
    if (!std::isfinite(friction) || friction < 0.0f || !std::isfinite(restitution) ||
        restitution < 0.0f) {
        w.Refuse("a material whose friction or restitution is not a finite number of at least 0 "
                 "(" +
                 Number(friction) + ", " + Number(restitution) + ")");
        return {};
    }
    return w.materials.Add<MaterialId>({friction, restitution});
}

void PhysicsWorld::DestroyMaterial(MaterialId id)
{
    Impl& w = *m_impl;
    // The default material cannot be destroyed; colliders without a material of their own depend
    // on it.
    if (id == w.defaultMaterial || !w.materials.Find(id))
        return;
    w.materials.Remove(id.index);
    // Colliders that used the material go on with the default friction and restitution, and their
    // present contacts change at once.
    w.colliders.ForEachLive([&](ColliderRecord& collider) {
        if (collider.material == id) {
            collider.material = w.defaultMaterial;
            w.ApplyMaterial(collider);
        }
    });
}

bool PhysicsWorld::HasMaterial(MaterialId material) const
{
    return m_impl->materials.Find(material) != nullptr;
}

MaterialId PhysicsWorld::DefaultMaterial() const
{
    return m_impl->defaultMaterial;
}

float PhysicsWorld::GetFriction(MaterialId id) const
{
    const MaterialRecord* material = m_impl->materials.Find(id);
    return material ? material->friction : 0.0f;
}

// Visits all live colliders to find those that use the material, so the cost grows with the world
// and not with the number of users.
void PhysicsWorld::SetFriction(MaterialId id, float friction)
{
    Impl& w = *m_impl;
    MaterialRecord* material = w.materials.Find(id);
    if (!material)
        return;
    if (!std::isfinite(friction) || friction < 0.0f) {
        w.Refuse("a friction that is not a finite number of at least 0 (" + Number(friction) + ")");
        return;
    }
    material->friction = friction;
    w.colliders.ForEachLive([&](ColliderRecord& collider) {
        if (collider.material == id)
            w.ApplyMaterial(collider);
    });
}

float PhysicsWorld::GetRestitution(MaterialId id) const
{
    const MaterialRecord* material = m_impl->materials.Find(id);
    return material ? material->restitution : 0.0f;
}

MaterialId PhysicsWorld::GetColliderMaterial(ColliderId id) const
{
    const ColliderRecord* collider = m_impl->colliders.Find(id);
    return collider ? collider->material : MaterialId{};
}

void PhysicsWorld::SetColliderMaterial(ColliderId id, MaterialId material)
{
    Impl& w = *m_impl;
    ColliderRecord* collider = w.colliders.Find(id);
    // Ids that name nothing are ignored without a refusal. The material is looked up first because
    // ApplyMaterial relies on it.
    if (!collider || !w.materials.Find(material))
        return;
    collider->material = material;
    w.ApplyMaterial(*collider);
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide)
{
    Impl& w = *m_impl;
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        w.Refuse("layers " + std::to_string(a) + " and " + std::to_string(b) +
                 " (layers are 0 to 31)");
        return;
    }
    // Both rows are written so that the matrix stays symmetric: switching off layers 1 and 3
    // clears bit 3 of row 1 and bit 1 of row 3. Equal layers decide whether a layer touches
    // itself.
    if (collide) {
        w.layerMasks[a] |= 1u << b;
        w.layerMasks[b] |= 1u << a;
    } else {
        w.layerMasks[a] &= ~(1u << b);
        w.layerMasks[b] &= ~(1u << a);
    }
    w.Refilter(a);
    if (b != a)
        w.Refilter(b);
}

bool PhysicsWorld::GetLayerCollision(int a, int b) const
{
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount)
        return false;
    return (m_impl->layerMasks[a] >> b & 1u) != 0;
}

// Returns the front collider under `p` among the layers whose bits are set in `layerMask`, or an
// empty id. Sensors can be found; ground lines cannot, since the library never reports a point as
// inside a chain.
ColliderId PhysicsWorld::QueryPoint(Vec2 p, std::uint32_t layerMask) const
{
    struct Query : b2QueryCallback
    {
        Query(const Impl& world, b2Vec2 point, std::uint32_t mask)
            : w(world), p(point), layerMask(mask)
        {}
        bool ReportFixture(b2Fixture* fixture) override
        {
            const std::uint32_t slot = w.SlotOf(fixture);
            const ColliderRecord& collider = w.colliders.At(slot);
            // The broad phase reports fixtures whose boxes overlap, so the exact shape is tested
            // here. Returning true keeps the search going, as the best can be known only after all
            // were seen.
            if ((layerMask >> collider.layer & 1u) == 0 || !fixture->TestPoint(p))
                return true;
            // The smaller depth is in front, and among equals the later one. Depths 2, 1 and 1
            // with serials 4, 5 and 9 pick serial 9.
            if (!best || collider.pickDepth < best->pickDepth ||
                (collider.pickDepth == best->pickDepth && collider.serial > best->serial)) {
                best = &collider;
                bestSlot = slot;
            }
            return true;
        }
        const Impl& w;
        b2Vec2 p;
        std::uint32_t layerMask;
        // Points into the collider table, which does not change while the query runs.
        const ColliderRecord* best = nullptr;
        std::uint32_t bestSlot = 0;
    };
    if (!IsFinite(p))
        return {};
    Query query(*m_impl, ToB2(p), layerMask);
    b2AABB box;
    box.lowerBound = ToB2(p) - b2Vec2(kQueryHalfSize, kQueryHalfSize);
    box.upperBound = ToB2(p) + b2Vec2(kQueryHalfSize, kQueryHalfSize);
    m_impl->world.QueryAABB(&query, box);
    return query.best ? m_impl->colliders.IdOf<ColliderId>(query.bestSlot) : ColliderId{};
}

PhysicsResult<JointId> PhysicsWorld::CreateWheelJoint(const WheelJointDef& def)
{
    Impl& w = *m_impl;
    b2Body* a = w.FindBody(def.bodyA);
    b2Body* b = w.FindBody(def.bodyB);
    if (!a || !b)
        return {{}, "a body of the wheel joint does not exist"};
    if (a == b)
        return {{}, "a wheel joint needs two different bodies"};
    if (!IsFinite(def.anchor) || !IsFinite(def.axis))
        return {{},
                "wheel joint anchor " + Number(def.anchor) + " or axis " + Number(def.axis) +
                    " is not finite"};
    const float axisLength = def.axis.Length();
    // An axis shorter than this cannot be scaled to length 1 reliably. A longer one counts by its
    // direction only: (0, 2) becomes (0, 1).
    if (!(axisLength > 1.0e-6f))
        return {{}, "wheel joint axis " + Number(def.axis) + " has no direction"};
    if (!std::isfinite(def.frequency) || def.frequency < 0.0f || !std::isfinite(def.dampingRatio) ||
        def.dampingRatio < 0.0f)
        return {{},
                "wheel joint frequency " + Number(def.frequency) + " and damping ratio " +
                    Number(def.dampingRatio) + " must be finite numbers of at least 0"};
    // The limits are checked only when they are switched on.
    if (def.enableLimit &&
        (!std::isfinite(def.lowerTranslation) || !std::isfinite(def.upperTranslation) ||
         def.lowerTranslation > def.upperTranslation))
        return {{},
                "wheel joint limits " + Number(def.lowerTranslation) + " to " +
                    Number(def.upperTranslation) + " are not a finite range"};
    b2WheelJointDef jointDef;
    // Anchor and axis are in world coordinates and are converted to the bodies' frames at their
    // current poses, so both bodies must be in place before the joint is created.
    jointDef.Initialize(a, b, ToB2(def.anchor), ToB2(def.axis * (1.0f / axisLength)));
    jointDef.enableLimit = def.enableLimit;
    jointDef.lowerTranslation = def.lowerTranslation;
    jointDef.upperTranslation = def.upperTranslation;
    // Uses the masses of this moment; when a collider or SetMass changes them later, UpdateMass
    // brings the spring up to date.
    b2LinearStiffness(jointDef.stiffness, jointDef.damping, def.frequency, def.dampingRatio, a, b);
    const auto id = w.joints.Add<JointId>({nullptr, def.frequency, def.dampingRatio});
    jointDef.userData.pointer = id.index;
    w.joints.At(id.index).joint = static_cast<b2WheelJoint*>(w.world.CreateJoint(&jointDef));
    return {id, {}};
}

// The library's joint goes first, while the record still holds the pointer to it. Both bodies
// stay.
void PhysicsWorld::DestroyJoint(JointId id)
{
    Impl& w = *m_impl;
    const JointRecord* joint = w.joints.Find(id);
    if (!joint)
        return;
    w.world.DestroyJoint(joint->joint);
    w.joints.Remove(id.index);
}

bool PhysicsWorld::HasJoint(JointId joint) const
{
    return m_impl->joints.Find(joint) != nullptr;
}

std::uint64_t PhysicsWorld::RefusedCount() const
{
    return m_impl->refused;
}

// The handler runs inside the refusing call. An empty one stops the messages, while the count goes
// on.
void PhysicsWorld::SetRefusalHandler(std::function<void(std::string_view)> handler)
{
    m_impl->onRefusal = std::move(handler);
}

// Wall-clock time spent in the sub-step loop of the latest step that ran, with the forces applied
// in it; 0 before the first.
double PhysicsWorld::LibraryStepSeconds() const
{
    return m_impl->librarySeconds;
}

}
