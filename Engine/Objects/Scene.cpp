#include "Objects/Scene.h"

namespace QOR {

std::string Scene::GetPath() const
{
    std::string path = parentScene_ ? parentScene_->GetPath() : std::string();
    path += GetName();
    path += '/';
    return path;
}

} // namespace QOR
