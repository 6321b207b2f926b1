#pragma once

#include <cstdint>

namespace QOR {

namespace Platform {
class TheoraVideoManager;
}

// The process-wide video player: one Theora video manager, whose worker thread decodes the frames
// of every open clip ahead. The application frame owns it:
//   start-up:   CreateVideoManager(1)
//   each frame: UpdateVideoManager(time step), while the game is active, before the Game's update
//   shutdown:   DestroyVideoManager(), after the Game (joins the worker, destroys the clips left)
// Videos find it here when they open a clip; without one they open none and warn. Main thread only.

void CreateVideoManager(int workerThreads = 1);
// Advances the clock of every playing clip by the frame's time step in seconds.
void UpdateVideoManager(double timeStep);
void DestroyVideoManager();
// The manager while it exists, or null.
Platform::TheoraVideoManager* CurrentVideoManager();
// Changes whenever a manager is made or destroyed (never 0): a clip taken from one manager is known to
// be gone once the count differs.
uint64_t VideoManagerSerial();

} // namespace QOR
