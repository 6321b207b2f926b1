#include "Objects/Object.h"

#include "Objects/Scene.h"

namespace QOR {

std::string Object::GetPath() const
{
    if (!parentScene_)
        return GetName();
    return parentScene_->GetPath() + GetName();
}

} // namespace QOR
