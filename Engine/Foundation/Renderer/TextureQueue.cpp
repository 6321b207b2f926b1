/*
 * Holds posted texture commands in order; the commands own the pixels of uploads until execution,
 * cancellation or clearing.
 */
#include "Foundation/Renderer/TextureQueue.h"

#include <SDL.h>

#include <vector>

namespace QOR {

TextureQueue::~TextureQueue()
{
    Clear();
}

void TextureQueue::Clear()
{
    for (TextureCommand& command : commands_)
        SDL_free(command.pixels);
    commands_.clear();
}

void TextureQueue::Cancel(const Texture* texture)
{
    for (TextureCommand& command : commands_) {
        if (command.texture == texture) {
            // The pixels are freed before erase_if discards the commands, so no owned buffer is
            // lost.
            SDL_free(command.pixels);
            command.pixels = nullptr;
        }
    }
    std::erase_if(commands_, [&](const TextureCommand& command) { return command.texture == texture; });
}

size_t TextureQueue::Process(uint64_t (*ticks)(), int32_t budgetMs, Executor execute, void* context)
{
    const uint64_t start = ticks();
    size_t done = 0;
    while (done < commands_.size()) {
        // The clock is read once at the start; each later check compares elapsed ticks with the
        // budget.
        if (budgetMs >= 0 && ticks() - start > uint64_t(budgetMs))
            break;
        execute(context, commands_[done]);
        ++done;
    }
    commands_.erase(commands_.begin(), commands_.begin() + std::ptrdiff_t(done));
    return done;
}

} // namespace QOR
