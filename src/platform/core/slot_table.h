#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

/// Things kept in slots with generations: an id names a slot (`index`) and the generation it
/// was made in (`generation`, never 0), so that an id of something removed misses once its
/// slot is taken again, and a freed slot is reused instead of kept for good. The id type is an
/// aggregate of `index` and `generation`, in that order; its generation 0 is the invalid id.
template <class T> class SlotTable
{
public:
    /// Puts `value` in a free slot (one freed before, else a new one) and returns its id.
    template <class Id> Id Add(T value)
    {
        std::uint32_t index;
        if (m_free.empty()) {
            index = static_cast<std::uint32_t>(m_slots.size());
            m_slots.push_back({});
        } else {
            index = m_free.back();
            m_free.pop_back();
        }
        Slot& slot = m_slots[index];
        slot.value = std::move(value);
        slot.live = true;
        return {index, slot.generation};
    }

    /// The live value `id` names; nullptr for the invalid id, a removed one and one of
    /// another table.
    template <class Id> T* Find(Id id)
    {
        if (id.generation == 0 || id.index >= m_slots.size())
            return nullptr;
        Slot& slot = m_slots[id.index];
        return slot.live && slot.generation == id.generation ? &slot.value : nullptr;
    }

    template <class Id> const T* Find(Id id) const
    {
        return const_cast<SlotTable*>(this)->Find(id);
    }

    /// The value in slot `index`, which must be live.
    T& At(std::uint32_t index) { return m_slots[index].value; }
    const T& At(std::uint32_t index) const { return m_slots[index].value; }

    /// The id of the value in slot `index`.
    template <class Id> Id IdOf(std::uint32_t index) const
    {
        return {index, m_slots[index].generation};
    }

    /// Frees slot `index`: its value is dropped (reset to a default one) and its ids miss.
    void Remove(std::uint32_t index)
    {
        Slot& slot = m_slots[index];
        slot.live = false;
        slot.value = {};
        slot.generation = slot.generation == 0xFFFFFFFFu ? 1 : slot.generation + 1;
        m_free.push_back(index);
    }

    template <class F> void ForEachLive(F&& f)
    {
        for (Slot& slot : m_slots)
            if (slot.live)
                f(slot.value);
    }

    template <class F> void ForEachLive(F&& f) const
    {
        for (const Slot& slot : m_slots)
            if (slot.live)
                f(slot.value);
    }

    /// Slots made so far, live or free.
    std::size_t Slots() const { return m_slots.size(); }

    /// Drops every value.
    void Clear()
    {
        m_slots.clear();
        m_free.clear();
    }

private:
    struct Slot
    {
        T value{};
        std::uint32_t generation = 1;
        bool live = false;
    };
    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_free;
};

}
