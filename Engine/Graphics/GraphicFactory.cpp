#include "Graphics/AnimationList.h"
#include "Graphics/Graphic.h"
#include "Graphics/Label.h"
#include "Graphics/ParticleSystem.h"
#include "Graphics/Video.h"

#include <cstring>

namespace QOR {
namespace {

template <class Kind> std::unique_ptr<Graphic> Make()
{
    return std::make_unique<Kind>();
}

struct GraphicKind {
    const char* typeName; // the saved name, compared exactly
    std::unique_ptr<Graphic> (*make)();
};

// One line per kind.
constexpr GraphicKind kKinds[] = {
    {"AnimationList", &Make<AnimationList>},
    {"Label", &Make<Label>},
    {"ParticleSystem", &Make<ParticleSystem>},
    {"Video", &Make<Video>},
};

} // namespace

std::unique_ptr<Graphic> Graphic::Create(const char* typeName)
{
    if (!typeName)
        return nullptr;
    for (const GraphicKind& kind : kKinds) {
        if (std::strcmp(kind.typeName, typeName) == 0)
            return kind.make();
    }
    return nullptr;
}

} // namespace QOR
