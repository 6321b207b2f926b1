#include "Effects/NamedSounds.h"

namespace QOR {
namespace {

// Constant-initialised, so an installation from another unit's dynamic initialiser holds in any order.
constinit NamedSoundsLookup namedSoundsLookup = nullptr;

} // namespace

NamedSounds* CurrentNamedSounds()
{
    return namedSoundsLookup ? namedSoundsLookup() : nullptr;
}

void SetNamedSoundsLookup(NamedSoundsLookup lookup)
{
    namedSoundsLookup = lookup;
}

} // namespace QOR
