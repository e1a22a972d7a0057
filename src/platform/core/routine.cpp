/*
 * Keeps coroutine frames in size-classed free lists, and starts, suspends, resumes and ends the
 * runs made from them. Start takes a routine's handle and resumes it at once. Each Wait then
 * writes a wake time and the current frame into the promise, which ResumeDue compares with the
 * time last given to SetNow. Ending a run only marks it while m_depth is above 0; SweepEnded
 * destroys marked frames once no routine is on the stack.
 */
#include "platform/core/routine.h"

#include <array>
#include <cassert>
#include <cstdio>
#include <exception>
#include <vector>

namespace platform {
namespace {

// Routine frames by size, in steps of kFrameGrain bytes up to kPooledFrames steps; larger
// frames come from the heap each time. Blocks are kept per thread, on which they are made
// and freed.
constexpr std::size_t kFrameGrain = 64;
constexpr std::size_t kPooledFrames = 32;

// The link lies in the freed frame's own memory, so a parked block needs no extra storage.
struct FreeBlock
{
    FreeBlock* next;
};

struct FramePool
{
    std::array<FreeBlock*, kPooledFrames> free{};
    ~FramePool()
    {
        for (FreeBlock* block : free)
            while (block) {
                FreeBlock* next = block->next;
                ::operator delete(block);
                block = next;
            }
    }
};

thread_local FramePool t_frames;

// Rounds up: 100 bytes give (100 + 63) / 64 = 2 grains, a 128-byte block kept in slot 1.
std::size_t SizeClass(std::size_t size)
{
    return (size + kFrameGrain - 1) / kFrameGrain;
}

}

void* Routine::promise_type::operator new(std::size_t size)
{
    const std::size_t grains = SizeClass(size);
    if (grains == 0 || grains > kPooledFrames)
        return ::operator new(size);
    FreeBlock*& head = t_frames.free[grains - 1];
    // Allocates the whole class size, not `size`, so that a later frame of the same class fits the
    // block.
    if (head == nullptr)
        return ::operator new(grains* kFrameGrain);
    FreeBlock* block = head;
    head = block->next;
    return block;
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept
{
    const std::size_t grains = SizeClass(size);
    if (grains == 0 || grains > kPooledFrames) {
        ::operator delete(frame);
        return;
    }
    auto* block = static_cast<FreeBlock*>(frame);
    block->next = t_frames.free[grains - 1];
    t_frames.free[grains - 1] = block;
}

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

// A wait begun in frame 10 stores 10, and ResumeDue asks for a smaller number than its own frame,
// so frame 11 is the earliest.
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
    const Run run{handle, owner, componentOwner, m_nextOrder++, false};
    if (m_spare.empty()) {
        m_runs.push_back(run);
    } else {
        // Reuses a swept list node instead of allocating one; the assignment below replaces its
        // stale handle.
        m_runs.splice(m_runs.end(), m_spare, m_spare.begin());
        m_runs.back() = run;
    }
    Resume(std::prev(m_runs.end()));
}

// List iterators stay valid when the routine starts further runs, so `it` can still be read after
// the resume.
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
            // `it++` steps on before the node moves to the other list.
            m_spare.splice(m_spare.end(), m_runs, it++);
        } else {
            ++it;
        }
    }
}

void Scheduler::ResumeDue()
{
    // Take the due runs first: a run that waits again inside this call, or a run started by
    // one of them, waits for a later frame.
    m_due.clear();
    for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
        const auto& p = it->handle.promise();
        if (!it->ended && p.suspendedFrame < m_frame && p.wakeTime <= m_now)
            m_due.push_back(it);
    }
    // Held above 0 for the whole walk, so that no nested Resume or EndRunsOf sweeps a run m_due
    // still points to.
    ++m_depth;
    for (auto it : m_due) {
        if (!it->ended)
            Resume(it);
    }
    --m_depth;
    SweepEnded();
}

// A routine may end its own run this way: it goes on to its next suspension and is destroyed
// afterwards.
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
