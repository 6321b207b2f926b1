#include "Graphics/GraphicsContext.h"

namespace QOR {
namespace {

GraphicsContext& Context()
{
    static GraphicsContext context;
    return context;
}

} // namespace

void SetGraphicsContext(const GraphicsContext& context)
{
    Context() = context;
}

const GraphicsContext& CurrentGraphicsContext()
{
    return Context();
}

} // namespace QOR
