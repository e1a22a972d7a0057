#include "platform/core/routine.h"

#include <cassert>
#include <cstdio>
#include <exception>
#include <vector>

namespace platform {

void Routine::promise_type::unhandled_exception()
{
    std::fputs("dragrace: error: a timed routine threw\n", stderr);
    std::terminate();
}

Routine& Routine::operator=(Routine&& other) noexcept
{
    if (this != &other) {
        if (m_handle)
            m_handle.destroy();
        m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
}

Routine::~Routine()
{
    if (m_handle)
        m_handle.destroy();
}

void Wait::await_suspend(Routine::Handle handle) const
{
    auto& promise = handle.promise();
    assert(promise.scheduler && "a routine must be started through StartRoutine before it waits");
    promise.wakeTime = promise.scheduler->Now() + SecondsToTicks(seconds);
    promise.suspendedFrame = promise.scheduler->Frame();
}

Scheduler::~Scheduler()
{
    Clear();
}

void Scheduler::Start(std::uint64_t owner, std::uint64_t componentOwner, Routine routine)
{
    Routine::Handle handle = routine.Release();
    if (!handle)
        return;
    handle.promise().scheduler = this;
    m_runs.push_back(Run{handle, owner, componentOwner, m_nextOrder++, false});
    Resume(std::prev(m_runs.end()));
}

void Scheduler::Resume(std::list<Run>::iterator it)
{
    ++m_depth;
    it->handle.resume();
    --m_depth;
    if (it->handle.done())
        it->ended = true;
    if (m_depth == 0)
        SweepEnded();
}

void Scheduler::SweepEnded()
{
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        if (it->ended) {
            it->handle.destroy();
            it = m_runs.erase(it);
        } else {
            ++it;
        }
    }
}

void Scheduler::ResumeDue()
{
    // Take the due runs first: a run that waits again inside this call, or a run started by
    // one of them, waits for a later frame.
    std::vector<std::list<Run>::iterator> due;
    for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
        const auto& p = it->handle.promise();
        if (!it->ended && p.suspendedFrame < m_frame && p.wakeTime <= m_now)
            due.push_back(it);
    }
    ++m_depth;
    for (auto it : due) {
        if (!it->ended)
            Resume(it);
    }
    --m_depth;
    SweepEnded();
}

void Scheduler::EndRunsOf(std::uint64_t owner)
{
    for (Run& run : m_runs) {
        if (run.owner == owner || run.componentOwner == owner)
            run.ended = true;
    }
    if (m_depth == 0)
        SweepEnded();
}

void Scheduler::Clear()
{
    for (Run& run : m_runs)
        run.ended = true;
    if (m_depth == 0)
        SweepEnded();
}

}
