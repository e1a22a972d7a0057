/*
 * Looks up rows of the stage and part tables by exact, case-sensitive name or by effect, scanning
 * from the front. The results point into the constant tables themselves, so they stay valid
 * throughout the run and StageOf can take an index from them.
 */
#include "profile/tables.h"

#include <algorithm>
#include <cassert>

namespace profile {

const EngineStage* FindEngineStage(std::string_view key)
{
    const auto found = std::find_if(kEngineStages.begin(), kEngineStages.end(),
                                    [key](const EngineStage& s) { return s.key == key; });
    return found == kEngineStages.end() ? nullptr : &*found;
}

const EngineStage& EngineStageWith(StageEffect effect)
{
    const auto found = std::find_if(kEngineStages.begin(), kEngineStages.end(),
                                    [effect](const EngineStage& s) { return s.effect == effect; });
    // Each effect needs a row in kEngineStages, because the iterator is dereferenced next with no
    // fallback.
    assert(found != kEngineStages.end() && "every effect has a stage");
    return *found;
}

const BodyPart* FindBodyPart(std::string_view name)
{
    const auto found = std::find_if(kBodyParts.begin(), kBodyParts.end(),
                                    [name](const BodyPart& p) { return p.name == name; });
    return found == kBodyParts.end() ? nullptr : &*found;
}

}
