#include "Foundation/Config/PreviewMode.h"

namespace QOR {

bool PreviewMode = false;

} // namespace QOR
