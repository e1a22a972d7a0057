#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/object_def.h"
#include "platform/core/routine.h"
#include "platform/store/pass_file.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class ProfileStore;
}

namespace vehicle {
class car;
}

namespace race {

/// Seconds the director holds both cars at the line before the green.
inline constexpr float kStartWaitSeconds = 4.0f;

/// Whether a car at `x` has crossed the finish line at `finishX` (world units), as the HUD
/// calls a finish.
inline bool PastFinishLine(float x, float finishX)
{
    return x > finishX - 2.0f;
}

/// Where a replayed car drives. It is simulated where the pass's car drove, in the player's
/// lane, on physics layers of its own (its car and a copy of the player's ground line, which
/// touch nothing else), and drawn `drawnOffset` away from there.
struct ReplayLane
{
    /// The car's physics layer and that of its own ground line.
    int carLayer = 10;
    int groundLayer = 11;
    /// Where the car is drawn from where it is simulated, and its depth.
    platform::Vec2 drawnOffset;
    float depth = 0.0f;
    /// The far lane: the car is the HUD's opponent (tag "bot"), drawn behind the player's car
    /// with its shadow on the far lane's ground line and its engine quiet.
    bool opponent = false;
};

/// The far lane of a race scene: the opponent's ground line `laneGround` against the player's
/// `playerGround`.
ReplayLane OpponentReplayLane(const platform::Object& playerGround,
                              const platform::Object& laneGround);

/// A car driven by a pass inside a live race: made from the pass's car template with the pass's
/// set-up and looks, it runs the pass's inputs on the pass's own frames (each input where in its
/// frame it came, each gear change and the green timed from those frames), whatever frames the
/// live race runs, so that it crosses the line at the pass's finish step. Its object is made by
/// whoever races it (the director), before the car.
class replayed_car : public platform::Component
{
public:
    ~replayed_car() override;

    /// Makes the pass's car from `model` at `at` (where the pass's car started: the director's
    /// place) in `lane`, on `playerGround`'s copy, and drives it from the next fixed step on,
    /// the pass's step 0. The car leaves at the green of the pass's own frames, or with the
    /// pro launch as the pass lets go of the rev control. `pass` outlives
    /// the car. Nullptr when the pass's set-up is none of `model`'s.
    platform::Object* Drive(const platform::PassData& pass, const platform::ObjectDef& model,
                            platform::Vec3 at, float rotation, const platform::Object& playerGround,
                            const ReplayLane& lane, const platform::Object* finish);

    /// The car, or nullptr before Drive and after it is gone.
    platform::Object* Car() const { return m_car.Get(); }
    /// The pass's step (counted as the pass counts them) at which the car crossed the finish;
    /// -1 before.
    std::int64_t FinishStep() const { return m_finishStep; }
    /// The car's quarter-mile time at its finish, seconds from its green; 0 before.
    float Time() const { return m_time; }

    void OnFixedStep() override;
    void OnLateFixedStep() override;
    void OnDestroy() override;

private:
    platform::Routine Green();
    // Runs pass frame `f` up to its steps: the inputs that came before them and the due waits.
    void RunFrame(std::size_t f);
    void HandLate(std::int64_t frame);
    void Hand(const platform::PassInput& input);
    std::int64_t StepsBy(std::size_t frame) const;

    const platform::PassData* m_pass = nullptr;
    std::unique_ptr<platform::ProfileStore> m_setUp;
    platform::ObjectRef m_car;
    platform::ObjectRef m_ground;
    platform::ObjectRef m_finish;
    // The pass's own clock: its frames' times from its first frame, ticks, and the waits of
    // its gear changes and its green.
    std::vector<std::int64_t> m_frameTimes;
    platform::Scheduler m_scheduler;
    std::size_t m_frame = 0;
    std::size_t m_next = 0;
    std::int64_t m_baseStep = 0;
    bool m_started = false;
    std::int64_t m_finishStep = -1;
    float m_time = 0.0f;
};

}
