#include "Foundation/Report/DebugConsole.h"

#include "Platform/SharedMemory.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

namespace QOR {

namespace {

// Touched by the main thread only (start-up, the frame's poll, shutdown), so no lock.
struct DebugConsoleState {
    Platform::SharedMemory block;
    uint32_t lastSequenceSeen = 0;
    std::string nameOverride;
};

DebugConsoleState& State()
{
    static DebugConsoleState state;
    return state;
}

std::atomic<DebugConsoleCommandRunner> commandRunner{nullptr};

uint32_t ReadSequenceNumber(uint8_t* block)
{
    // Acquire: the command the writer stored before changing the number is visible after it.
    uint32_t value = std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block)).load(std::memory_order_acquire);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    return value;
}

} // namespace

void SetDebugConsoleCommandRunner(DebugConsoleCommandRunner runner)
{
    commandRunner.store(runner);
}

void SetDebugConsoleBlockName(const std::string& name)
{
    State().nameOverride = name;
}

std::string DebugConsoleBlockName()
{
    const std::string& name = State().nameOverride;
    return name.empty() ? Platform::SharedMemory::PerUserName("QORDebugConsoleSendFile") : name;
}

void OpenDebugConsole()
{
    DebugConsoleState& state = State();
    state.lastSequenceSeen = 0;
    if (state.block.Open(DebugConsoleBlockName(), kDebugConsoleBlockSize))
        state.lastSequenceSeen = ReadSequenceNumber(state.block.Data());
}

void CloseDebugConsole()
{
    State().block.Close();
}

std::string ReadDebugConsoleCommand()
{
    DebugConsoleState& state = State();
    if (!state.block.IsOpen())
        return std::string();
    uint8_t* block = state.block.Data();
    uint32_t sequence = ReadSequenceNumber(block);
    if (sequence == state.lastSequenceSeen)
        return std::string();
    state.lastSequenceSeen = sequence;
    // Copied first so that the length and the text come from the same bytes even while the
    // writer is busy; a command with no NUL ends at the block's end.
    char command[kDebugConsoleBlockSize - kDebugConsoleCommandOffset];
    std::memcpy(command, block + kDebugConsoleCommandOffset, sizeof command);
    return std::string(command, strnlen(command, sizeof command));
}

void PollDebugConsole()
{
    std::string command = ReadDebugConsoleCommand();
    if (command.empty() || command[0] == '@')
        return;
    if (DebugConsoleCommandRunner run = commandRunner.load())
        run(command.c_str());
}

} // namespace QOR
