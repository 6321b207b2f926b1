#pragma once

#include <cstddef>

namespace QOR {

// Deeper than any record the engine writes by far; the parser recurses once per level.
constexpr size_t kMaxTagNesting = 1024;

// The deepest element nesting of a tagged text, found without parsing it (comments, CDATA
// sections and declarations are skipped). Stops counting once past kMaxTagNesting.
size_t TagNestingDepth(const char* text);

} // namespace QOR
