#pragma once

#include <cstddef>
#include <string>

namespace QOR {

// An external tool sends Lua commands to the running game through a small shared block:
// bytes 0-3 a sequence number (unsigned 32-bit, little-endian) that the tool changes after
// writing a new command, bytes 4-511 the command, NUL-terminated. Main thread only.
inline constexpr size_t kDebugConsoleBlockSize = 512;
inline constexpr size_t kDebugConsoleCommandOffset = 4;

// Runs a command as Lua source in the main state.
using DebugConsoleCommandRunner = void (*)(const char* source);
void SetDebugConsoleCommandRunner(DebugConsoleCommandRunner runner);

// The block's shared-memory name: per user by default; tests give their own. An empty name
// restores the default. Takes effect at the next open.
void SetDebugConsoleBlockName(const std::string& name);
std::string DebugConsoleBlockName();

// Opens (or creates, zero-filled) the block. Its current sequence number counts as seen, so a
// command left there by an earlier run does not run again. A block that cannot be opened leaves
// the console reading nothing.
void OpenDebugConsole();
void CloseDebugConsole();

// The new command when the sequence number has changed since the last read, else "".
std::string ReadDebugConsoleCommand();
// Once per frame: runs a new command unless it is empty or begins with "@".
void PollDebugConsole();

} // namespace QOR
