#pragma once

#include "Effects/Effect.h"
#include "Effects/Interpolator.h"

#include <memory>
#include <vector>

namespace QOR {

// The owner's frame step of its list of effects, in their order: true when any of them changed the
// owner. The effects of an object made together lie side by side in their pool, but one added later
// or into a freed slot may lie anywhere, so the ones a few places ahead are asked for before they
// are needed, and a long list waits for memory about once rather than once per effect. The list is
// read afresh at each place: nothing an update does may leave it being walked stale.
inline bool AdvanceEffects(const std::vector<std::unique_ptr<Effect>>& effects, double step)
{
    constexpr size_t kAhead = 2;
    bool changed = false;
    for (size_t i = 0; i < effects.size(); ++i) {
        if (i + kAhead < effects.size()) {
            const char* ahead = reinterpret_cast<const char*>(effects[i + kAhead].get());
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        // The most common kind is updated without the virtual call, its update inlined here.
        Effect& effect = *effects[i];
        const bool changedNow = effect.GetDirectKind() == Effect::DirectKind::Interpolator
                                    ? effect.AdvanceAs<Interpolator>(step)
                                    : effect.Advance(step);
        if (changedNow)
            changed = true;
    }
    return changed;
}

} // namespace QOR
