/*
 * Checks that the follow camera keeps a fixed offset from the car tagged "Player". Each test
 * places or moves a car, runs fixed steps and compares the camera with Behind, which works out the
 * expected position separately. Without a car the camera stays put, and a new car is picked up in
 * the next step.
 */
#include "shell/cam1.h"

#include "../support/game_fixture.h"

#include <gtest/gtest.h>

namespace {

using platform::Object;
using platform::Vec3;

// Height of the camera above the car in this scene, world units.
constexpr float kYOffset = 2.5f;

// Where the camera belongs for a car at `car`: 3 units ahead, kYOffset up, 10 towards the
// viewer.
Vec3 Behind(Vec3 car)
{
    // A car at (10, 1, 0) puts the camera at (13, 3.5, -10).
    return {car.x + 3.0f, car.y + kYOffset, car.z - 10.0f};
}

class FollowCamera : public ::testing::Test
{
protected:
    FollowCamera()
    {
        camera.SetPosition(kStart);
        camera.AddComponent<shell::cam1>().yoffset = kYOffset;
        game.RunSetUps();
    }

    Object& Car(const char* name, Vec3 at)
    {
        Object& car = game.GetWorld().CreateObject(name);
        car.SetTag("Player");
        car.SetPosition(at);
        return car;
    }

    static constexpr Vec3 kStart{-50.0f, 5.0f, -10.0f};
    testsupport::GameWorld game;
    // Initialised from `game`, so it has to be declared after it.
    Object& camera = game.GetWorld().CreateObject("camera");
};

TEST_F(FollowCamera, StaysWhereItIsWhileThereIsNoCar)
{
    game.Step(3);
    EXPECT_EQ(camera.Position(), kStart);
}

TEST_F(FollowCamera, MovesWithTheCarInTheSameStep)
{
    Object& car = Car("car", {10.0f, 1.0f, 0.0f});
    game.Step();
    EXPECT_EQ(camera.Position(), Behind(car.Position()));

    car.SetPosition({11.5f, 1.0f, 0.0f});
    game.Step();
    EXPECT_EQ(camera.Position().x, 14.5f) << "the car moved 1.5 units, so did the camera";
    EXPECT_EQ(camera.Position(), Behind(car.Position()));
}

TEST_F(FollowCamera, FollowsTheCarThatReplacesARemovedOneFromTheNextStep)
{
    Object& first = Car("first", {10.0f, 1.0f, 0.0f});
    game.Step();
    ASSERT_EQ(camera.Position(), Behind(first.Position()));
    first.Destroy();
    game.Step(); // freed at the end of this frame
    // Taken after the car is freed, to show that creating another car moves nothing until a step
    // runs.
    const Vec3 left = camera.Position();

    Object& second = Car("second", {40.0f, 2.0f, 0.5f});
    EXPECT_EQ(camera.Position(), left);
    game.Step();
    EXPECT_EQ(camera.Position(), Behind(second.Position()));
}

}
