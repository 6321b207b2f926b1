#include "Objects/Object.h"

#include "Objects/Scene.h"

namespace QOR {

std::string Object::GetPath() const
{
    if (!parentScene_)
        return GetName();
    return parentScene_->GetPath() + GetName();
}

bool Object::IsActiveForGlobalEvents() const
{
    return parentScene_ && parentScene_->IsActive();
}

} // namespace QOR
