/*
 * Finds component types by name or C++ type, and their fields and operations by name, giving
 * nullptr when nothing matches. It also reads the bounded number arrays behind the colour and
 * vector codecs, reporting faults through the content node.
 */
#include "platform/content/registry.h"

#include "platform/core/std_compat.h"

namespace platform {

// Scans in registration order, so the first of two equal names wins.
const FieldInfo* ComponentType::FindField(std::string_view name) const
{
    for (const FieldInfo& f : m_fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

const OperationInfo* ComponentType::FindOperation(std::string_view name) const
{
    for (const OperationInfo& o : m_operations)
        if (o.name == name)
            return &o;
    return nullptr;
}

// If a name is registered twice the later type wins, as Register overwrites this entry; the type
// map keeps its first.
const ComponentType* ComponentRegistry::Find(std::string_view name) const
{
    auto it = m_byName.find(std::string(name));
    return it == m_byName.end() ? nullptr : it->second;
}

const ComponentType* ComponentRegistry::Find(std::type_index type) const
{
    auto it = m_byType.find(type);
    return it == m_byType.end() ? nullptr : it->second;
}

std::string FormatFloat(float v)
{
    return ShortestText(v);
}

bool ReadNumbers(const ContentNode& n, std::size_t minCount, std::size_t maxCount, float lo,
                 float hi, std::vector<float>& out)
{
    const std::string expected = minCount == maxCount
                                     ? "an array of " + std::to_string(minCount) + " numbers"
                                     : "an array of " + std::to_string(minCount) + " to " +
                                           std::to_string(maxCount) + " numbers";
    if (!n.IsArray() || n.Size() < minCount || n.Size() > maxCount) {
        n.Expected(expected);
        return false;
    }
    out.clear();
    bool ok = true;
    // A bad element does not stop the loop, so one load reports them all: [0.5, 2, "x"] within 0
    // to 1 records two problems, leaves only 0.5 in out and returns false.
    for (std::size_t i = 0; i < n.Size(); ++i) {
        float v = 0.0f;
        if (!FieldCodec<float>::ReadValue(n.At(i), v)) {
            ok = false;
            continue;
        }
        if (v < lo || v > hi) {
            n.At(i).Expected("a number from " + FormatFloat(lo) + " to " + FormatFloat(hi));
            ok = false;
            continue;
        }
        out.push_back(v);
    }
    return ok;
}

}
