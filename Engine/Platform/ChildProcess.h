#pragma once

#include <string>
#include <vector>

namespace QOR::Platform {

// Starts a program without a shell: each argument reaches it as one word, whatever it contains. The
// program is looked up in PATH when it holds no '/'. The child gets the default signal handling and
// an empty signal mask, and a process group of its own, so that a terminal's Ctrl+C meant for the
// game does not also end what the game started. Returns the child's id, or -1 when it could not be
// started.
int SpawnProgram(const std::string& program, const std::vector<std::string>& arguments);

// Collects the exit status of children started by SpawnProgram that have ended, so that they do not
// stay as zombies; never waits. Each SpawnProgram call does this first.
void ReapEndedPrograms();

} // namespace QOR::Platform
