#include "Objects/Sequence.h"

namespace QOR {

void Sequence::Update(double) {}

} // namespace QOR
