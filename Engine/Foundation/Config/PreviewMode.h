#pragma once

namespace QOR {

// Set at start-up when the environment option "preview" is exactly "true": content is then read from
// the ".preview" variants of the game and scene definitions, and changing location does not save.
// Main thread.
extern bool PreviewMode;

} // namespace QOR
