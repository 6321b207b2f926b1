#pragma once

#include "Foundation/Serialization/TaggedTextTree.h"

#include <cstddef>

namespace QOR {

// The deepest element nesting the tagged-text parser reaches on a text, found without parsing it:
// the walk follows the parser's own grammar and character classes (its default flags), so a quote,
// a '<' or a '>' counts where the parser counts it, and the walk stops where the parser would stop
// with a syntax error. Stops counting once past kMaxTagNesting.
size_t TagNestingDepth(const char* text);

} // namespace QOR
