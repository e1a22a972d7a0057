#pragma once

#include "platform/core/clock.h"
#include "platform/core/std_compat.h"

#include <cstdint>
#include <list>
#include <type_traits>
#include <utility>

namespace platform {

class Component;
class Scheduler;

/// A timed routine: a C++20 coroutine that waits in game seconds with `co_await Wait{s}`.
/// Calling a routine function only makes the routine; `Object::StartRoutine` (or
/// `Component::StartRoutine`) starts it, running it up to its first wait inside that call.
/// Each start is an independent run that belongs to the object it was started on and ends
/// when that object is destroyed. A routine that is a member of a component also ends when
/// that component's object is destroyed.
class Routine
{
public:
    struct promise_type
    {
        promise_type() = default;
        /// Member routines of a component remember the component they run on.
        template <class Self, class... Args> explicit promise_type(Self& self, Args&...)
        {
            if constexpr (std::is_base_of_v<Component, std::remove_cvref_t<Self>>)
                component = &self;
        }

        Routine get_return_object()
        {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        Component* component = nullptr;
        Scheduler* scheduler = nullptr;
        Ticks wakeTime = 0;
        std::int64_t suspendedFrame = 0;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    /// Gives up ownership of the coroutine (the scheduler takes it).
    Handle Release() { return std::exchange(m_handle, {}); }
    /// Takes ownership of a released coroutine again.
    static Routine Adopt(Handle handle) { return Routine(handle); }

private:
    explicit Routine(Handle handle) : m_handle(handle) {}
    Handle m_handle;
};

/// `co_await Wait{seconds}` suspends a routine for that many game seconds, and at least until
/// the next frame: a wait of 0.01 s resumes on the next frame.
struct Wait
{
    float seconds = 0.0f;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}
};

/// Runs routines between frames. Owned by the world; one per run of the game.
class Scheduler
{
public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    ~Scheduler();

    /// Starts a run owned by the object with id `owner`: runs it to its first wait at once.
    void Start(std::uint64_t owner, std::uint64_t componentOwner, Routine routine);
    /// Resumes every run whose wait is over at `now`, in the order they were suspended; runs
    /// that suspend again during this call wait for a later frame.
    void ResumeDue();
    /// Ends every run that belongs to `owner`; none of them resumes afterwards.
    void EndRunsOf(std::uint64_t owner);
    /// Ends every run.
    void Clear();

    /// The time and frame that waits count from; set by the world as time moves on.
    void SetNow(Ticks now, std::int64_t frame)
    {
        m_now = now;
        m_frame = frame;
    }
    Ticks Now() const { return m_now; }
    std::int64_t Frame() const { return m_frame; }
    /// Number of runs that have not ended.
    std::size_t RunCount() const { return m_runs.size(); }

private:
    struct Run
    {
        Routine::Handle handle;
        std::uint64_t owner = 0;
        std::uint64_t componentOwner = 0;
        std::uint64_t order = 0;
        bool ended = false;
    };
    void Resume(std::list<Run>::iterator it);
    void SweepEnded();

    std::list<Run> m_runs;
    Ticks m_now = 0;
    std::int64_t m_frame = 0;
    std::uint64_t m_nextOrder = 0;
    // While a routine runs (depth above 0), ended runs are only marked; they are removed when
    // the outermost resume returns, so no run is destroyed under its own feet.
    int m_depth = 0;
};

}
